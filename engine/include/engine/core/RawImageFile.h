#pragma once
// RawImageFile: one RAW file (.QMT, .QM2, .VZK) opened for the engine, and
// the versions of development settings stored in it.
//
// The object is created empty and closed; opening (the engine's bridge,
// imaging/XpRawEngine.h) reads the file into the engine's own structures
// (parser, raw tile document, current development settings, supported
// colour modes, version stack), and closing releases everything read. The
// framework's RAW document owns one, made on first use and kept until the
// document dies.
//
// What the documents read of an opened file is reached through the virtual
// operations below: a closed file answers nothing (no versions, no sizes,
// no colour modes), an opened one what it read; stand-ins of tests answer
// their own values. Opening, closing and setAdjuster run on one thread
// while no render of the file runs; renders take lock() while they hand
// settings to the tile document. The document's reader fills its document
// from the file under the document's exclusive lock, and later readers of
// the file hold the document's lock too.
//
// The version stack (RawVersionList.h) is read on opening with versions
// and owned by the file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/XpAbstractFile.h"
#include "base/XpFileOperation.h"
#include "base/XpGeometry.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "engine/core/RawVersionList.h"
#include "engine/core/Renderer.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpToneCurve.h"
#include "records/UserAdjuster.h"

namespace vize_moriva {

class Parser;
class RawImageFile;
class RawTileDocument;

class PlaneBuffer;

// Stops one open from another thread: the requester keeps the token and
// cancels it; the open polls it between its steps and answers -1. Each
// request has its own token, so cancelling one never stops another open.
class RawCancelToken {
public:
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled{false};
};

// How a preview of w x h pixels is fitted for display: resampled to width x
// height, then cut to `crop` when that is not empty.
struct PreviewFit {
    int32_t width = 0;
    int32_t height = 0;
    XpRect crop;
};
// Reduced: fitted into the display size, then into 640 x 480. Full: as it
// is when it has the display size; for a display wider than 1.7 : 1 resampled
// to the display's width and cut to its height around the middle; else
// stretched to the display size.
PreviewFit previewFit(int32_t width, int32_t height, int32_t displayWidth, int32_t displayHeight, bool reduced);
// Applies four curve records (0 luminance, 1 red, 2 green, 3 blue) to an
// 8-bit preview: a luminance curve other than the identity through luma and
// colour differences, then the colour curves on each channel. Alpha stays.
void applyPreviewCurves(XpPixmapBgra& pixmap, const ToneCurveRecord curves[4]);

// The file is what a render develops (RenderSource): its raw tile document.
class RawImageFile : public RenderSource {
public:
    // Open options: where the first development settings come from.
    static constexpr int32_t kSettingsFromCamera = 1;
    static constexpr int32_t kSettingsFromFile = 2;
    // Tile edge passed to the tile document's levels.
    static constexpr int32_t kTileSize = 256;
    // The smallest width and height that open: the smallest level (a
    // fifteenth) is then at least one 2 x 2 colour cell.
    static constexpr int32_t kMinimumImageSide = 30;
    // Display size of previews unless the file's maker note names one.
    static constexpr int32_t kDefaultDisplayWidth = 1616;
    static constexpr int32_t kDefaultDisplayHeight = 1080;
    // Reduced previews fit into this box; full ones take the display size.
    static constexpr int32_t kReducedPreviewWidth = 640;
    static constexpr int32_t kReducedPreviewHeight = 480;
    // Threads that develop a preview at most (no more than its level has
    // tiles), each taking every n-th tile for n threads.
    static constexpr int32_t kPreviewWorkers = 4;
    // The name of the older abort marker file, for callers that still
    // cancel through one (setAbortMarkerPath): a file whose first four
    // bytes, little-endian, hold 1 cancels the open (answer -1).
    static constexpr const char* kAbortMarkerName = "889946F8-7AD5-4fee-8480-3A3F0C4D4A54";

    // An empty, closed file.
    RawImageFile();
    // Closes the file.
    ~RawImageFile() override;
    RawImageFile(const RawImageFile&) = delete;
    RawImageFile& operator=(const RawImageFile&) = delete;

    // Reads the RAW file at `path` (.QMT, .QM2 or .VZK in any letter case)
    // into the engine: the file's tags (versions IFD, display size,
    // orientation), the parser, the tile document with its three levels,
    // the as-shot settings and the supported colour modes. 0, or an engine
    // code: 4 for another extension (the file is not touched), a file
    // without any supported colour mode, an image narrower or lower than
    // kMinimumImageSide or a .QMT file shorter than its model's files, 6 when the file cannot be opened
    // or read whole, its sample strip included (lastError holds the file's error), 3 when memory runs
    // out, -1 when the cancel token (or the abort marker) cancels it, the
    // parser's code when it refuses the image, and the tile document's code
    // when it cannot be set up. After a non-zero answer the object is to be closed. With
    // readVersions the version stack is read too (RawVersionList::
    // importAll); when that fails the answer is 3 and versions() is null.
    int32_t open(const XpString& path, bool readVersions);

    // Releases everything read; always 0.
    virtual int32_t close();

    // Framework result code of the last failed file access of open, saveTo
    // or saveAs; 0 after close.
    int32_t lastError() const { return m_lastError; }
    // The identity of the file the last open read, taken on the descriptor
    // it read from once it was read (size -1 when unknown or closed): what
    // a write-back compares with the file it is about to copy.
    const XpFileIdentity& openedIdentity() const { return m_openedIdentity; }

    // Set before opening: kSettingsFromCamera or kSettingsFromFile (handed
    // to the parser as its open flag), and whether the levels keep work
    // planes (developed tiles kept in memory).
    void setOpenOptions(int32_t settingsSource, bool useMemoryCache)
    {
        m_settingsSource = settingsSource;
        m_useMemoryCache = useMemoryCache;
    }
    int32_t settingsSource() const { return m_settingsSource; }
    bool useMemoryCache() const { return m_useMemoryCache; }

    // The token the next opens poll (null: none); kept until replaced.
    void setCancelToken(std::shared_ptr<const RawCancelToken> token) { m_cancelToken = std::move(token); }
    // An abort marker file the opens poll as well; none by default (empty).
    void setAbortMarkerPath(const XpString& path) { m_abortMarker = path; }

    // Called by open as soon as the file is read and its tags are known:
    // the bytes of the file's embedded JPEG preview (IFD0's
    // JPEGInterchangeFormat and its length, when both lie inside the file),
    // valid during the call only. It runs on a thread of its own while the
    // open parses and decodes the samples, so that decoding the preview
    // does not hold the open up; open returns only after the handler has
    // returned (also when the open fails), and an exception the handler
    // throws is dropped. A viewer decodes and shows the preview at once
    // while the open and the first development go on. Not called for a file
    // without one, nor for an open that fails before its tags are read.
    // Kept until replaced (an empty handler: none).
    using EmbeddedPreviewHandler = std::function<void(const uint8_t* jpeg, size_t size)>;
    void setEmbeddedPreviewHandler(EmbeddedPreviewHandler handler) { m_embeddedPreview = std::move(handler); }

    // The parser and the tile document of the opened file; null when
    // closed.
    Parser* parser() const { return m_parser.get(); }
    RawTileDocument* tileDocument() const override { return m_tileDocument.get(); }

    // The file's current development settings: the as-shot ones after
    // open; null when closed.
    UserAdjuster* adjuster() const { return m_adjuster.get(); }
    // Takes every field of `settings`; a colour mode the file does not
    // support keeps the current one. The tile document is not told: renders
    // hand the settings over themselves.
    void setAdjuster(const UserAdjuster& settings);

    // The parser's stored tone curves (its count and records); 0 and null
    // when closed.
    int32_t toneCurveCount() const;
    ToneCurveRecord* const* toneCurves() const;

    // Develops the whole image with `settings` (null: the current
    // adjuster) and answers it as an 8-bit BGRA pixmap: reduced, from the
    // fifth-size level fitted into the display size and then into 640 x
    // 480; otherwise from the full-size level fitted to the display size
    // (previewFit). Four threads develop the tiles, each with its own
    // pipeline; the new settings reach the tile document through its
    // development lock. `curves`, when given, are four curve records (0 luminance, 1 red, 2
    // green, 3 blue) applied to the result. *error is 0, or 0x8401 when the
    // pixmap cannot be allocated. Null on any failure, also when a tile
    // could not be developed.
    std::unique_ptr<XpPixmapBgra> renderPreview(const UserAdjuster* settings, const ToneCurveRecord* curves,
                                                int32_t* error, bool reduced);
    // A copy of a preview of this file, flipped left to right when the file
    // stores a mirror image. A rendered preview lies as the samples are
    // developed (flipped); what the file stores (its large preview and
    // thumbnail, the versions' previews) lies as the samples are stored, as
    // the camera's own previews do, so that a reader's turn and flip by the
    // orientation tag makes it upright once. The flip undoes itself: the
    // same call takes a preview either way. Null when memory runs out.
    std::unique_ptr<XpPixmapBgra> flipMirroredPreview(const XpPixmapBgra& preview) const;

    // File offset of the versions IFD; 0 when the file has none.
    uint64_t versionsIfdOffset() const { return m_versionsIfdOffset; }
    // Size in which previews are shown.
    int32_t displayWidth() const { return m_displayWidth; }
    int32_t displayHeight() const { return m_displayHeight; }
    // The parser's colour mode and its parameter; 1 and -1 when closed.
    int32_t colorMode() const { return m_colorMode; }
    int32_t colorModeParameter() const { return m_colorModeParameter; }

    // Guards the hand-over of settings to the tile document (renders and
    // previews take it).
    XpCriticalSection& lock() { return m_lock; }

    // invalidateAll on the tile document when there is one.
    void resetTiles();

    // Writes a copy of the opened file `input` (read whole from its start;
    // a memory file lends its buffer) that carries the current settings to
    // `output`. The versions block at the end of a file that has one is
    // left out of the copy. 0; 7 without an opened file or when the write
    // fails; 3 when memory runs out or the input cannot be read whole; else
    // the parser's code.
    int32_t rewriteTo(XpAbstractFile& output, XpAbstractFile& input);
    // rewriteTo from the file at inputPath into output (at its position).
    // 7 when the input cannot be opened or the write fails (lastError holds
    // the file's error); else rewriteTo's code.
    int32_t saveTo(XpAbstractFile& output, const XpString& inputPath);
    // saveTo into a temporary file beside outputPath that then replaces it
    // (XpFileReplacement: a link at outputPath stays and its file is
    // replaced; a planted name is never written through): the target is
    // never left half written and the source is read before anything is
    // replaced. 7 when outputPath names the input itself or a file cannot
    // be opened, written or renamed (lastError holds the file's error);
    // else rewriteTo's code.
    int32_t saveAs(const XpString& outputPath, const XpString& inputPath);

    // --- What an opened file tells (a closed one answers nothing) ---

    // The versions of the file, read when it was opened with them; null
    // otherwise.
    virtual RawVersionList* versions() { return m_versions.get(); }
    // Full size of the RAW image.
    virtual int32_t width() const { return m_width; }
    virtual int32_t height() const { return m_height; }
    // The preview level (a fifth of the full size) and the small level (a
    // fifteenth), both even.
    virtual int32_t previewWidth() const { return m_width / 5 & ~1; }
    virtual int32_t previewHeight() const { return m_height / 5 & ~1; }
    virtual int32_t smallWidth() const { return m_width / 15 & ~1; }
    virtual int32_t smallHeight() const { return m_height / 15 & ~1; }
    // The usable image area in full-size coordinates: the model's usable
    // sensor area within the image (the whole image when they do not meet).
    virtual XpRect areaRect() const { return m_validArea; }
    // The colour code of the file: 1 Adobe RGB, 3 wide gamut, others sRGB.
    virtual int32_t colorSpaceCode() const { return 0; }
    // The file's orientation as quarter turns counter-clockwise (tag 274:
    // 3 gives 2, 6 gives 3, 8 gives 1; a mirror image the turn after its
    // flip: 4 gives 2, 5 gives 1, 7 gives 3; others 0).
    virtual int32_t rotation() const { return m_rotation; }
    // The file stores a mirror image (tag 274 is 2, 4, 5 or 7): its samples
    // are developed flipped left to right, so that rotation() makes them
    // upright; the file's embedded previews are stored as the samples are.
    virtual bool mirrored() const { return m_mirrored; }
    // The colour modes the file's parser supports, ascending.
    virtual std::vector<int32_t> colorModes() const { return m_colorModes; }
    int32_t colorModeCount() const { return static_cast<int32_t>(colorModes().size()); }
    bool supportsColorMode(int32_t mode) const;

    // --- Developing ---

    // A developed plane of a level: 1 red, 2 green, 3 blue, of level 0 (full
    // size), 1 (a fifth) or 2 (a fifteenth); the engine pixmaps of the
    // conversion chain view them. Null for another plane or level, or while
    // the tile document has no such level.
    virtual PlaneBuffer* resultPlane(int32_t plane, int32_t level) const;

protected:
    // Makes the parser of the next open (tests give their own handlers).
    virtual std::unique_ptr<Parser> makeParser() const;

private:
    int32_t openGuarded(const XpString& path, bool readVersions);
    bool abortRequested() const;
    // Reads the versions IFD offset, display size and orientation from the
    // file's tags (`size` bytes); answers where the embedded JPEG preview
    // and the RAW data IFD's sample strip lie (size 0: none).
    struct ByteRange {
        uint64_t offset = 0;
        uint64_t size = 0;
    };
    struct FileLayout {
        ByteRange preview;
        ByteRange samples;
    };
    FileLayout readTags(XpAbstractFile& stream, uint64_t size, int32_t type);

    int32_t m_lastError = 0;
    XpFileIdentity m_openedIdentity;
    std::unique_ptr<Parser> m_parser;
    std::unique_ptr<RawTileDocument> m_tileDocument;
    std::unique_ptr<UserAdjuster> m_adjuster;
    std::unique_ptr<RawVersionList> m_versions;
    uint64_t m_versionsIfdOffset = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    XpRect m_validArea;
    int32_t m_displayWidth = kDefaultDisplayWidth;
    int32_t m_displayHeight = kDefaultDisplayHeight;
    int32_t m_rotation = 0;
    bool m_mirrored = false;
    std::vector<int32_t> m_colorModes;
    int32_t m_colorMode = 1;
    int32_t m_colorModeParameter = -1;
    int32_t m_settingsSource = kSettingsFromFile;
    bool m_useMemoryCache = true;
    std::shared_ptr<const RawCancelToken> m_cancelToken;
    XpString m_abortMarker;
    EmbeddedPreviewHandler m_embeddedPreview;
    XpCriticalSection m_lock;
};

} // namespace vize_moriva
