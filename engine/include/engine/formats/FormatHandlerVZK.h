#pragma once
// FormatHandlerVZK: the format handler of .VZK files (format type 3).
//
// A .VZK file has the directories of a .QM2 file (IFD0 → raw SubIFD, EXIF
// IFD with the maker note, private IFD → version IFD); its maker note says
// format 3 (0xB000 byte 0), the model (0xB001: 0, 1, 2, 256 or 258 to 261)
// and the picture's colour mode (0xB020). The private IFD locates one
// scrambled block (0x7200, its length in 0x7201, the seed in 0x7221) that
// holds the camera data in the VZK form (VzkCameraTags.h): a camera IFD and
// the mode IFDs it lists. The files the engine writes from .QM2 and .QMT
// files name a second offset in 0x7200, where the same block carries a
// camera IFD of the QM2 form with its own mode IFDs (Qm2CameraTags.h).
// The SubIFD names the coding of the samples (Compression 1, or 32767 with
// the kind in 0x7000, RawSampleDecoder.h).
//
// parse fills the base fields (FormatHandler): the camera's latest settings
// as the record "As Shot Mode", one record "File Mode" per mode IFD except
// the modes Sunset, BW and Sepia, the valid sensor area (fixed for the
// models 0, 1, 2 and 256, recorded by the others), the development
// settings stored in the version IFD (current form), and the raw plane. A
// file with two offsets also gives every record whose colour mode its
// embedded mode IFDs carry a camera parameter set, and the latest record a
// set of its own; a file with one offset has no sets. The caller's image is
// never changed: the private block is unscrambled in a copy that the
// handler keeps.
//
// Results of parse (engine/core/EngineResult.h): 0; 3 when memory runs
// out; 5 for a model the handler does not read (257 among them); 4 for
// anything unreadable or inconsistent, among them a strip or a private
// block that does not lie inside the image, a block length that is not a
// whole number of 32-bit words, a coding the samples cannot be decoded
// with, a recorded valid area below the picture, and, in a file with two
// offsets, a picture colour mode that none of the embedded mode IFDs
// carries.
//
// write stores the rotation and new development settings into a copy of
// the file (Parser::rewrite): Orientation in IFD0, IFD1 and the SubIFD, and
// a new version IFD of 32 entries. The version IFD is rebuilt where it is
// when its old entries and data leave room for the largest one (four
// curves of ten points); otherwise it goes behind the raw samples
// (outputSize keeps that room there) and the private IFD's 0x7240 is
// pointed at it, so that nothing the old one is followed by is overwritten. The private block, the camera
// data and the samples are left as they are. What earlier saves put
// behind the samples (their version IFD, whose room there is used again,
// and a copy of the private IFD linking the versions block) is part of the
// copy: outputSize reaches to the versions block, which the version list
// writes anew.
//
// One thread at a time, like every handler.

#include <cstdint>
#include <memory>

#include "engine/formats/FormatHandler.h"
#include "engine/formats/RawSampleDecoder.h"

namespace vize_moriva {

class FormatHandlerVZK : public FormatHandler {
public:
    // The models whose files this handler reads.
    static bool supportsModel(int32_t modelCode)
    {
        return (modelCode >= 0 && modelCode <= 2) || modelCode == 256 || (modelCode >= 258 && modelCode <= 261);
    }

    FormatHandlerVZK();
    ~FormatHandlerVZK() override;

    int32_t parse(const uint8_t* image, int32_t size, int32_t flag) override;
    // `image` holds a copy of the parsed file up to its versions block (the
    // end of its samples when nothing of ours follows them) and is
    // outputSize() bytes long (`size`); 0, or 4 when its directories
    // cannot be read or the rotation is not 0 to 3, nothing written then; 7
    // when the settings cannot be written.
    int32_t write(const UserAdjuster* settings, uint8_t* image, int32_t size, uint8_t* output) override;
    // "AsShot" (1) for the models 257 to 261; any other mode when one of
    // the records carries it.
    bool supportsColorMode(int32_t mode) const override;
    // The samples into `plane` (width x height) with the file's coding;
    // only while the parse has the image: 0, or 4.
    int32_t decodeRawData(PlaneBuffer* plane) override;

    // The coding of the samples (0 to 3 are known) and, for coding 2, the
    // block tone curve (SubIFD 0x7010, 0x7011).
    int32_t compressionKind() const { return m_compressionKind; }
    const int32_t* curveBreakpoints() const { return m_curveBreakpoints; }
    const int32_t* curveOffsets() const { return m_curveOffsets; }
    // The file offset of the version IFD (private tag 0x7240).
    int32_t versionIfdOffset() const { return m_versionIfdOffset; }
    // The file offset of the private block and its unscrambled copy (null
    // and 0 before a parse); the file offset of its embedded QM2-form
    // camera IFD, 0 in a file with one offset.
    int32_t privateBlockOffset() const { return m_privateBlockOffset; }
    const uint8_t* privateBlock() const { return m_privateBlock.get(); }
    int32_t privateBlockSize() const { return m_privateBlockSize; }
    int32_t embeddedCameraIfdOffset() const { return m_embeddedCameraIfdOffset; }

private:
    struct Directories;

    int32_t parseInOrder(const uint8_t* image, int32_t size, int32_t flag);
    int32_t readSamples(Directories& d, const uint8_t* image, int32_t size);
    int32_t readPrivateBlock(Directories& d, const uint8_t* image, int32_t size);
    int32_t readRecords(Directories& d);
    int32_t readParameterSets(Directories& d);
    void measureVersionIfd(Directories& d);
    // A decoder of the samples as the parse found them.
    RawSampleDecoder sampleDecoder() const;

    int32_t m_compressionKind = 0;
    int32_t m_curveBreakpoints[4] = {};
    int32_t m_curveOffsets[4] = {};
    int32_t m_versionIfdOffset = 0;
    // Bytes from the version IFD's offset that its entries and data take;
    // when they are fewer than the largest new IFD needs, it goes behind
    // the samples, into the last m_appendedRoom bytes of outputSize.
    int32_t m_versionIfdRoom = 0;
    int32_t m_appendedRoom = 0;
    int32_t m_cfaPattern[4] = {};

    int32_t m_privateBlockOffset = 0;
    std::unique_ptr<uint8_t[]> m_privateBlock;
    int32_t m_privateBlockSize = 0;
    int32_t m_embeddedCameraIfdOffset = 0;
};

} // namespace vize_moriva
