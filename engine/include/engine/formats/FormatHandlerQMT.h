#pragma once
// FormatHandlerQMT: the format handler of .QMT files (format type 1), the
// oldest of the maker's three RAW formats.
//
// A .QMT file is a TIFF file whose IFD0 holds the picture's size and
// orientation; its maker note (tag 3, byte 2 the model code, byte 3 the
// format version 1) links to a private area of three scrambled ranges:
//   - the first area (36,296 bytes from the maker note's link), with the
//     first private IFD, whose tags 0 and 1 hold the seeds of the other two
//     ranges and whose link is the second area; its own seed stands in the
//     key table behind it (byte 0 of the table, times four, is the place of
//     a big-endian seed in the table);
//   - the second area, up to the samples: the IFD of the colour mode the
//     picture was taken in and, at its link, the IFD of the camera's latest
//     settings (both in the QMT form, QmtCameraData.h);
//   - the raw samples, the last width x height x 2 bytes of the file,
//     16-bit big-endian, row by row.
//
// parse never changes the caller's image: it unscrambles a copy, which it
// drops before returning. It fills the base fields (FormatHandler): one
// record "as Shot Mode(KADJ:ColorMode)" for the picture's colour mode
// (Standard or Real) with its camera parameter set, the record "Latest
// Mode(KADJ:AsShot)" with the camera's latest settings, the as-shot
// development settings, four identity tone curves, the valid sensor area
// of the models 0 and 1, and the raw plane.
//
// A .QMT file is not written back in its own form: write builds a .VZK file
// (format 3) of the fixed layout of the engine's writers from the file as
// stored (Parser::rewrite): a header area of kHeaderAreaBytes made from
// the template of the model (QmtTemplates.h), with the shot's EXIF values,
// the rotation, the settings, the camera data and a fresh scrambler seed,
// followed by the raw samples, unscrambled. The source is only read.
//
// Results (engine/core/EngineResult.h): parse 0, 3 when memory runs out,
// 4 for anything unreadable (among them a private area, key table or
// sample range that does not lie inside the image, and a size whose
// samples the image cannot hold); write 0, 2 when the template or the
// parsed camera data is missing, 4 when the source cannot be read, 5 for a
// model without a template (above 2), 7 when a value cannot be written.
//
// One thread at a time, like every handler.

#include <cstdint>

#include "engine/formats/FormatHandler.h"

namespace vize_moriva {

class TiffIfd;

class FormatHandlerQMT : public FormatHandler {
public:
    // The output's header area; the raw samples follow it.
    static constexpr int32_t kHeaderAreaBytes = 2282384;
    // Bytes of the first private area, and where its seed is looked up.
    static constexpr int32_t kFirstAreaBytes = 36296;

    FormatHandlerQMT();
    ~FormatHandlerQMT() override;

    int32_t parse(const uint8_t* image, int32_t size, int32_t flag) override;
    // `image` is the source file as stored (size bytes), only read; `output`
    // holds outputSize() bytes.
    int32_t write(const UserAdjuster* settings, uint8_t* image, int32_t size, uint8_t* output) override;
    // Only the picture's own colour mode; never "AsShot" (1).
    bool supportsColorMode(int32_t mode) const override;
    // The samples into `plane` (width x height); only while the parse has
    // the unscrambled samples: 0, or 4.
    int32_t decodeRawData(PlaneBuffer* plane) override;

    int32_t rawSeed() const { return m_rawSeed; }
    // EXIF contrast (0xA408), saturation (0xA409) and sharpness (0xA40A) of
    // a written file.
    int32_t exifContrast() const { return m_exifContrast; }
    int32_t exifSaturation() const { return m_exifSaturation; }
    int32_t exifSharpness() const { return m_exifSharpness; }

private:
    struct Directories;

    int32_t parseCopy(uint8_t* image, int32_t size, int32_t flag);
    int32_t readColorModeRecord(const TiffIfd& second);
    int32_t readLatestModeRecord(const TiffIfd& third);
    void readAsShotAdjuster(const TiffIfd& third);
    int32_t writeOutput(const UserAdjuster* settings, const uint8_t* source, int32_t size, uint8_t* output);

    int32_t m_rawSeed = 0;
    int32_t m_exifContrast = 0;
    int32_t m_exifSaturation = 0;
    int32_t m_exifSharpness = 0;
};

} // namespace vize_moriva
