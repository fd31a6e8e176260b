#pragma once
// BfDocumentReaderQMT: reads a RAW document (.QMT, .QM2, .VZK; see
// BfDocumentReader).
//
// The engine opens the file into the document's RawImageFile (through the
// RAW container reader, which may repair a short file with the user's
// consent). The reader then stores RAW-data pixmaps (dimensions only) at the
// full, preview and small levels, takes the allowed colour modes, the
// adjustments and tone curves of the version to open, the colour space,
// orientation, tags, display frame and image area, and loads the version
// stack.
//
// The version to open: the one entered for the file's path in
// pendingVersionByPath (the entry is taken), or the file's current version
// when none is entered or the file has no version of that key. A file that
// had no stored versions gets an as-shot version and a working copy (key 1);
// the working copy opens, whatever was asked for.
//
// The file's embedded JPEG preview comes first: the engine hands it out as
// soon as the file's tags are read, the reader decodes it on its thread,
// turns it like the image, gives it to the document and posts 20041, all
// before the samples are decoded. A preview that does not decode, or whose
// size is beyond any camera's, is left out; the open goes on without it.
//
// Engine results: 3 gives 0x8401, 4 0x8602, 5 (or no engine) 0x8608, 6
// 0x8110, any other failure 0x8000.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/BfDocumentReader.h"
#include "imaging/XpPixmap.h"

class BfDocumentReaderQMT final : public BfDocumentReader {
public:
    // Frame codes: (kind << 24) | (width << 12) | height of the display
    // frame a camera marked in the maker note.
    static constexpr uint16_t kTagDisplayFrame = 45100;

    BfDocumentReaderQMT();
    ~BfDocumentReaderQMT() override;

    // The result code of an engine's open result.
    static XpResult resultOfEngineCode(int32_t code);
    // The frame code of a file's tags: 0x80000000 without a known frame.
    static int32_t frameCodeOf(const XpTiffTagManager* tags);

    // The longest side a decoded preview may have: a larger one is decoded
    // at 1/2, 1/4 or 1/8, and one still larger at 1/8 is refused.
    static constexpr int32_t kPreviewMaxSide = 2048;
    // A RAW file's embedded JPEG decoded, flipped left to right when the
    // file stores a mirror image, and turned by rotation quarter turns
    // anticlockwise (the RAW file's rotation code); null when the bytes are
    // not a JPEG stream that decodes or the picture is too large.
    static std::unique_ptr<XpPixmapBgra> decodeEmbeddedPreview(const uint8_t* jpeg, size_t size, int32_t rotation,
                                                               bool mirrored = false);

protected:
    XpResult read(XpImageIoProgressCallback* progress) override;
};
