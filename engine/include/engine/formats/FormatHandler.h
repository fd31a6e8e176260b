#pragma once
// FormatHandler: the common base of the handlers of the three RAW formats
// (.QMT, .QM2, .VZK).
//
// The container parser (Parser) creates one handler for one file image,
// lets it parse the image once and then forwards every question about the
// file to it. After a successful parse the handler holds everything the
// engine needs about the file: geometry, the raw plane, the settings the
// camera recorded, one camera processing record (with its camera parameter
// set) per colour mode the file carries, the camera's latest settings as a
// record of their own, four tone curves and what writing the file back
// needs. Everything is the handler's own copy except `rawData`, a pointer
// into the caller's image that only the decoding of the samples during the
// parse reads; the caller may free the image once the parse has returned.
//
// The base class holds the fields, their accessors, the defaults of what a
// format may leave out (parse, write and decodeRawData answer 2: not
// available) and the lookup of colour-mode records. The format handlers
// fill the fields in parse and implement write and decodeRawData; a parse
// that fails answers an engine code (engine/core/EngineResult.h) and the
// handler is deleted at once.
//
// A handler belongs to one Parser and is used by one thread at a time.
// Construction throws std::bad_alloc when the settings record cannot be
// made; the parser's boundary turns that into code 3.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/core/CameraParameterSet.h"
#include "engine/core/CameraProcessingRecord.h"
#include "engine/core/PlaneBuffer.h"
#include "engine/formats/RawSampleDecoder.h"
#include "engine/formats/TiffEntry.h"
#include "engine/formats/VersionSettings.h"
#include "records/ToneCurveRecord.h"
#include "records/UserAdjuster.h"

namespace vize_moriva {

class FormatHandler {
public:
    static constexpr int32_t kMaxColorModeRecords = 15;
    static constexpr int32_t kToneCurveCount = 4;

    // Every field at its initial value; the as-shot settings at the
    // record's defaults.
    FormatHandler();
    virtual ~FormatHandler();
    FormatHandler(const FormatHandler&) = delete;
    FormatHandler& operator=(const FormatHandler&) = delete;

    // Parses `size` bytes of `image`; `flag` is the caller's open option
    // (the RAW file bridge passes 1 or 2) and is kept. 0, or an engine code.
    virtual int32_t parse(const uint8_t* image, int32_t size, int32_t flag);
    // Bytes the image of the next parse leaves out (Parser::
    // setDeferredBytes); empty again after it.
    void setDeferredBytes(const RawDeferredBytes& bytes) { m_deferredBytes = bytes; }
    // Writes the file with `settings`, as Parser::rewrite calls it:
    //   .QMT  `image` is the source file as stored (size bytes), which the
    //         writer only reads; it builds the whole file in `output`
    //         (outputSize bytes);
    //   .QM2  `image` is the output, holding the source in its fixed layout
    //         (size is the length of that layout's header area), changed in
    //         place; `output` is null;
    //   .VZK  `image` is the output (outputSize bytes, `size`), holding a
    //         copy of the source up to the end of its raw strip (up to its
    //         versions block when earlier saves left settings behind the
    //         strip), changed in place; `output` is null.
    // 0, or an engine code.
    virtual int32_t write(const UserAdjuster* settings, uint8_t* image, int32_t size, uint8_t* output);

    // The rotation code (0, 1 a quarter turn anticlockwise, 2, 3).
    virtual void getRotation(int32_t* out) const;
    // The file stores a mirror image (Orientation 2, 4, 5 or 7): the parse
    // flips the raw plane and the valid area left to right, and the
    // rotation code is the turn that makes the flipped plane upright.
    bool mirrored() const { return m_mirrored; }
    virtual void setRotation(int32_t rotation);
    virtual int32_t modelCode() const { return m_modelCode; }
    // The Model text of the file, owned by the handler; null before a parse.
    virtual const char* modelName() const { return m_modelName.get(); }
    virtual int32_t width() const { return m_width; }
    virtual int32_t height() const { return m_height; }
    virtual int32_t rawDataSize() const { return m_rawDataSize; }
    virtual int32_t formatType() const { return m_formatType; }
    virtual CameraProcessingRecord* latestModeRecord() const { return m_latestModeRecord.get(); }
    // Bytes Parser::rewrite produces for this file.
    virtual int32_t outputSize() const { return m_outputSize; }
    virtual int32_t colorModeRecordCount() const { return m_colorModeRecordCount; }
    virtual int32_t effectMode() const { return m_effectMode; }
    virtual int32_t colorMode() const { return m_colorMode; }
    virtual int32_t colorModeParameter() const { return m_colorModeParameter; }
    // Left, top, right, bottom of the usable sensor area.
    virtual void getValidArea(int32_t out[4]) const;
    // Whether the file can be developed in colour mode `mode`; the base
    // knows of none.
    virtual bool supportsColorMode(int32_t mode) const;
    virtual UserAdjuster* asShotAdjuster() const { return m_asShotAdjuster.get(); }
    // Writes every field of `out` with the settings a file opens with when
    // nothing else is known; `out` (null does nothing).
    virtual UserAdjuster* defaultAdjuster(UserAdjuster* out) const;
    // Fills `plane`, already sized width x height, with the raw samples.
    virtual int32_t decodeRawData(PlaneBuffer* plane);
    virtual int32_t toneCurveCount() const { return m_toneCurveCount; }
    // The four tone-curve records (null entries before a parse).
    virtual ToneCurveRecord* const* toneCurves() const { return m_toneCurves.data(); }
    // Copies records source[0] .. source[toneCurveCount − 1] over the
    // handler's curves; the number copied.
    virtual int32_t setToneCurves(const ToneCurveRecord* source);
    virtual int32_t toneCurveFlag() const { return m_toneCurveFlag; }
    virtual void setToneCurveFlag(int32_t flag);
    virtual PlaneBuffer* rawPlane() const { return m_rawPlane.get(); }

    // The record to develop colour mode `mode` with, or null: for mode 1
    // the camera's latest settings (models 258 to 261 only), otherwise the
    // first record of that mode, linked to its own camera parameter set.
    CameraProcessingRecord* findColorModeRecord(int32_t mode);

    // Models whose files carry the camera's latest settings as a colour
    // mode of their own ("AsShot").
    static bool hasAsShotMode(int32_t modelCode) { return modelCode >= 258 && modelCode <= 261; }

protected:
    // Runs the steps of a parse with rounding to nearest whatever the
    // calling thread's mode (as the file bridge opens files), turns what
    // they throw into an engine code, and lets go of the caller's image.
    int32_t runParse(const std::function<int32_t()>& steps);

    // One of the first colorModeRecordCount records carries colour mode
    // `mode`.
    bool carriesColorMode(int32_t mode) const;
    // Curve i (0..3) made fresh (no points yet) and handed out by
    // toneCurves(); the record.
    ToneCurveRecord* makeToneCurve(int32_t i);
    // The settings the file was developed with, from its version IFD in
    // the form of the format (VersionSettings.h), into asShotAdjuster, the
    // four tone curves (toneCurveCount becomes 4) and toneCurveFlag. An
    // empty IFD gives identity curves, keeps the flag and sets the colour
    // mode (the as-shot mode; in the current form "AsShot" for models
    // above 2), effect 1 and white balance 1; in the current form the hue-
    // turn, KLV and noise-reduction switches come from defaultAdjuster, so
    // latestModeRecord is read when it is there. The older form leaves
    // those three switches 0. Other fields keep their values. 0, or 4 when
    // the IFD names no colour mode.
    int32_t readAsShotSettings(const TiffIfd& versionIfd, VersionSettingsForm form);

    // Takes the file's Orientation (imaging's orientation helpers): the
    // rotation code (3 → 2, 6 → 3, 8 → 1, anything else 0) and, for a mirror
    // image, m_mirrored with the turn that follows the flip (2 → 0, 4 → 2,
    // 5 → 1, 7 → 3).
    void setOrientation(int32_t orientation);
    // The Orientation a write stores for the rotation code: the file's
    // samples stay as the camera stored them, so a mirror image keeps its
    // mirror (0, 1, 2, 3 → 2, 5, 4, 7).
    int32_t storedOrientation() const;
    // The usable sensor area (left, top, right, bottom) of the models whose
    // files do not record it (0, 1, 2 and 256) into `out`; false, with
    // `out` untouched, for another model.
    static bool fixedValidArea(int32_t modelCode, int32_t out[4]);

    int32_t m_modelCode = -1;
    int32_t m_modelClass = 0;          // 1; 4 for VZK models 258 to 261
    TiffText m_modelName;
    int32_t m_rotation = 0;            // from Orientation: 3 → 2, 6 → 3, 8 → 1, else 0
    bool m_mirrored = false;           // Orientation 2, 4, 5 or 7
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_validArea[4] = {};
    int32_t m_formatType = -1;
    const uint8_t* m_rawData = nullptr; // inside the caller's image; read only while parsing
    int32_t m_rawDataOffset = 0;
    // Lets `decoder` read the strip (m_rawDataOffset, m_rawDataSize bytes)
    // from the deferred bytes when they hold it all.
    void readDeferredSamples(RawSampleDecoder* decoder) const;
    // During a parse only: bytes the image leaves out, read where they are
    // decoded.
    RawDeferredBytes m_deferredBytes;
    int32_t m_outputSize = 0;
    bool m_bigEndianSamples = false;   // 16-bit samples stored big-endian (.QM2, .VZK)
    int32_t m_rawDataSize = 0;
    int32_t m_effectMode = 0;
    int32_t m_colorMode = 0;
    int32_t m_colorModeParameter = -1;
    int32_t m_parseFlag = 0;
    int32_t m_colorModeRecordCount = 0;
    std::array<std::unique_ptr<CameraProcessingRecord>, kMaxColorModeRecords> m_colorModeRecords;
    std::unique_ptr<CameraProcessingRecord> m_latestModeRecord;
    std::array<std::unique_ptr<CameraParameterSet>, kMaxColorModeRecords> m_parameterSets;
    std::unique_ptr<CameraParameterSet> m_latestModeParameterSet;
    int32_t m_toneCurveCount = 0;
    int32_t m_toneCurveFlag = 0;
    std::unique_ptr<UserAdjuster> m_asShotAdjuster;
    std::unique_ptr<PlaneBuffer> m_rawPlane;

    // Makes m_rawPlane for width x height with the margin of a level's
    // mosaic (LevelPlanes::kRawMargin), so that the full-size level takes
    // the decoded plane as it is instead of a copy. The block comes zeroed
    // from the system (no pass over it); the decoder writes every sample.
    // 0, or 3 when memory runs out (m_rawPlane is then left as it was).
    int32_t makeRawPlane(int32_t width, int32_t height);

private:
    // Flips the decoded raw plane left to right about the middle of its
    // colour cells, so that every site keeps its colour, and the valid
    // area with it.
    void takeOutMirror();

    // The records behind m_toneCurves, which point at them once made.
    std::array<ToneCurveRecord, kToneCurveCount> m_toneCurveRecords{};
    std::array<ToneCurveRecord*, kToneCurveCount> m_toneCurves{};
};

} // namespace vize_moriva
