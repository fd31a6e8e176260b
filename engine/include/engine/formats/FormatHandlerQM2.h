#pragma once
// FormatHandlerQM2: the format handler of .QM2 files (format type 2).
//
// A .QM2 file is TIFF-structured: IFD0 points at the raw SubIFD (0x014A),
// the EXIF IFD (0x8769, whose 0x927C is the maker note) and the private IFD
// (0xC634). The maker note names the format (0xB000 byte 0: 1 or 2), the
// camera model (0xB001: 0, 1, 2 or 256) and the colour mode the picture was
// taken in (0xB020). The private IFD locates a scrambled block (0x7200, its
// length less 4 in 0x7201, the seed in 0x7221) and the version IFD with the
// stored development settings (0x7240). Unscrambled, the block begins with
// the camera IFD, whose 0x74C0 lists one mode IFD per colour mode the file
// carries (at most 14); every offset inside the block is a file offset.
// The samples are 16-bit, row by row, big-endian when the SubIFD's 0x7001
// is 0.
//
// parse fills the base fields (FormatHandler) from the file: geometry and
// orientation; per mode IFD one camera processing record ("File Mode") and
// its camera parameter set, whose registers and tone table come from the
// camera and mode IFDs (Qm2CameraTags.h) and from which the record is
// filled (CameraRecordFill.h); the latest pair ("File As Short"), a copy of
// the pair of the picture's colour mode with the camera's latest tone
// points (0x7320 to 0x7323); the white-balance table of the model in every
// set; the valid sensor area of the model; the as-shot settings and four
// tone curves of the version IFD in its older form (VersionSettings.h); and
// the raw plane filled with the samples. It keeps its own copy of the
// unscrambled block for writing the file back.
//
// Results of parse (engine/core/EngineResult.h): 0; 3 when memory runs out;
// 5 for a model other than 0, 1, 2, 256; 4 for anything unreadable or
// inconsistent, among them a strip or private block that does not lie
// inside the image, a strip shorter than width x height 16-bit samples, a
// picture colour mode that none of the mode IFDs carries, and a version IFD
// that names no colour mode. The parse
// computes with rounding to nearest whatever the calling thread's mode, as
// the file bridge opens files.
//
// After the parse the caller's image is no longer referred to: decodeRawData
// then answers 4, the raw plane holding the samples already.
//
// write turns the file, laid out by Parser::rewrite in the fixed layout
// (Qm2FixedLayout.h), into a file of format 3 in place: the maker note
// declares format 3; the private IFD is rebuilt with nine entries; the
// camera data is re-encoded in the VZK form from the handler's records and
// scrambled with a fresh seed, with the file's own private block carried
// along behind it (its offsets moved to its new place); the SubIFD gets the
// new strip offset, the resolutions, the colour-filter layout and the block
// tone curve; IFD0, IFD1 and the SubIFD the orientation of rotation(); the
// settings go into the version IFD. 4 when the layout or a directory of it
// is not as expected, 7 when the settings cannot be stored; the buffer is
// then not a file. Every check that needs no write comes first, so a file
// that does not fit fails before a byte is changed.
//
// One thread at a time, like every handler.

#include <cstdint>
#include <memory>

#include "engine/formats/FormatHandler.h"

namespace vize_moriva {

class TiffIfd;

class FormatHandlerQM2 : public FormatHandler {
public:
    // The models whose files this handler reads.
    static bool supportsModel(int32_t modelCode)
    {
        return modelCode == 0 || modelCode == 1 || modelCode == 2 || modelCode == 256;
    }

    FormatHandlerQM2();
    ~FormatHandlerQM2() override;

    int32_t parse(const uint8_t* image, int32_t size, int32_t flag) override;
    // Never for "AsShot" (1); otherwise whether one of the file's mode IFDs
    // carries the mode.
    bool supportsColorMode(int32_t mode) const override;
    // The 16-bit samples into `plane` (width x height); only while the
    // parse has the image: 0, or 4.
    int32_t decodeRawData(PlaneBuffer* plane) override;
    // `image`: the fixed layout, `size` its header area; `output` unused.
    int32_t write(const UserAdjuster* settings, uint8_t* image, int32_t size, uint8_t* output) override;

    // The room the fixed layout gives the file's own private block.
    static constexpr int32_t kPrivateBlockRoom = 12288;
    // Whether the parsed private block fits that room.
    bool fitsFixedLayout() const { return m_privateBlockSize > 0 && m_privateBlockSize <= kPrivateBlockRoom; }

    // The scrambler seed of the private block (private tag 0x7221).
    int32_t scrambleSeed() const { return m_scrambleSeed; }
    // The file offset of the private block, and its unscrambled copy with
    // its length (null and 0 before a parse).
    int32_t privateBlockOffset() const { return m_privateBlockOffset; }
    const uint8_t* privateBlock() const { return m_privateBlock.get(); }
    int32_t privateBlockSize() const { return m_privateBlockSize; }

    // The sixteen white-balance triples (red, green, blue; 256 = 1.0) of a
    // model, from the triples 0x7480 to 0x7483 and 0x7486 of its camera IFD
    // (model 256 has a fixed table and reads nothing).
    static void whiteBalanceGains(int32_t modelCode, const TiffIfd& cameraIfd,
                                  int32_t gains[CameraParameterValues::kWhiteBalanceGainCount][3]);

protected:
    // The camera IFD and a mode IFD in the VZK form (136 and 93 entries),
    // added to the empty directory `target` with their data, from the
    // relocated camera or mode IFD of the file and the record; false when
    // they cannot be written. Tests put stand-ins in their place.
    virtual bool writeVzkCameraIfd(TiffIfd* target, const TiffIfd* sourceCameraIfd,
                                   const CameraProcessingRecord* record);
    virtual bool writeVzkModeIfd(TiffIfd* target, const TiffIfd* sourceModeIfd, const CameraProcessingRecord* record);

private:
    struct Directories;

    int32_t writeInOrder(const UserAdjuster* settings, uint8_t* image, int32_t size);

    int32_t parseInOrder(const uint8_t* image, int32_t size, int32_t flag);
    int32_t readGeometry(Directories& d, const uint8_t* image, int32_t size);
    int32_t readPrivateBlock(Directories& d, const uint8_t* image, int32_t size);
    int32_t readColorModeRecords(Directories& d);
    int32_t makeLatestPair(Directories& d);
    void setValidArea();

    int32_t m_scrambleSeed = 0;
    int32_t m_privateBlockOffset = 0;
    std::unique_ptr<uint8_t[]> m_privateBlock;
    int32_t m_privateBlockSize = 0;
};

} // namespace vize_moriva
