#pragma once
// BfDocument: one image file opened in the converter (a RAW file, a JPEG or a
// TIFF) and everything the programs keep about it: its paths, its two image
// slots (pixmaps, histograms, development parameters), facts read from the
// file, the selection, the undo history, how its windows show it,
// its versions of development settings and, for RAW files, the engine's
// RawImageFile.
//
// It is pure state with accessors. The readers fill it, the document
// controller changes it, the convert tasks render into it, the writers read
// it and the views observe it. It is always held through
// XpSharedPtr<BfDocument>; the last holder destroys it. The commands in its
// history hold it too: closing the document clears the history, which lets
// it go.
//
// Locks, always taken in this order:
//  1. operationLock(): a critical section (re-entrant) held by every
//     controller operation for its whole duration, so that two operations
//     on one document never interleave.
//  2. The access lock: shared (lockRead) or exclusive (lockWrite), taken
//     briefly inside an operation around reads or changes of the content
//     (image slots, information, selection, view settings, versions). The
//     reader holds it exclusively while it reads the file, prompts
//     included, so code that shows prompts never locks the document. The
//     writer may re-enter the exclusive lock; once a writer waits, no new
//     reader enters. A thread holding it exclusively must not ask for it
//     shared, and a reader must not ask for it exclusively.
//  3. The locks inside the members: each image slot's level and histogram
//     locks, each development-parameter record's own.
// None of them is needed for the loaded, batch, full-size and palette flags
// (atomic), the reader and writer pointers and the embedded preview (guarded
// on their own) or the RAW file.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/XpFileOperation.h"
#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"
#include "base/XpWaitable.h"
#include "framework/BfCommand.h"
#include "framework/BfDevelopmentParameters.h"
#include "framework/BfImage.h"
#include "framework/BfObject.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewSettings.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpRawPicture.h"

class BfDocumentReader;
class BfFullSizeBands;
class BfDocumentWriter;
namespace vize_moriva {
class RawImageFile;
}
using vize_moriva::RawImageFile;
class XpTiffTagManager;

// Facts read from the file: colour spaces, orientation, tile size, the
// as-shot development parameters, the usable image area, the display frame
// and the file's tags. The reader fills them under the document's exclusive
// lock; everyone else reads them under the shared one.
class BfImageInformation {
public:
    BfImageInformation();
    virtual ~BfImageInformation();
    BfImageInformation(const BfImageInformation&) = delete;
    BfImageInformation& operator=(const BfImageInformation&) = delete;

    // The colour space found in the file: 1 sRGB, 2 Adobe RGB, 3 Wide Gamut
    // RGB; 0 until the reader sets it.
    int32_t fileColorSpace() const { return m_fileColorSpace; }
    void setFileColorSpace(int32_t colorSpace) { m_fileColorSpace = colorSpace; }
    // The working space the document is developed in (default sRGB).
    int32_t colorSpace() const { return m_colorSpace; }
    void setColorSpace(int32_t colorSpace) { m_colorSpace = colorSpace; }
    // What the embedded ICC profile of a JPEG or TIFF was recognised as by
    // its colours (xpColorSpaceOfProfile): 1, 2 or 3 for a known space,
    // XP_COLOR_SPACE_OTHER (0) for another one, whose pixels were converted
    // into fileColorSpace() as they were read; XP_COLOR_SPACE_NO_PROFILE
    // (-1, the default) without a usable profile.
    int32_t embeddedProfileSpace() const { return m_embeddedProfileSpace; }
    // The profile's own description, kept for a profile of another space
    // (empty when it has none): the only name such a space has.
    const XpString& embeddedProfileName() const { return m_embeddedProfileName; }
    void setEmbeddedProfile(int32_t space, const XpString& name)
    {
        m_embeddedProfileSpace = space;
        m_embeddedProfileName = name;
    }
    // How a colour space is named to the user for this file: a space of
    // its own by its name (bfGetColorSpaceName); for pixels converted from
    // a profile of another space, that profile's description with the
    // space it is shown in ("Strings/ColorSpace/ConvertedProfile",
    // "Generic RGB Profile, shown as Wide Gamut RGB (D50)").
    XpString colorSpaceName(int32_t shownSpace) const;
    // Quarter turns counter-clockwise applied for display, 0 to 3.
    int32_t orientation() const { return m_orientation; }
    void setOrientation(int32_t turns) { m_orientation = turns; }
    // The file stores a mirror image (EXIF orientation 2, 4, 5 or 7): the
    // reader flips its pixels left to right as it decodes them, so that
    // the quarter turns above make it upright, and every export of it
    // is written unmirrored.
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored) { m_mirrored = mirrored; }
    // Width and height of the conversion tiles: always 256 x 256.
    const XpSize& tileSize() const { return m_tileSize; }

    // RAW files: the adjustment record and colour mode of the version the
    // file was opened with, and the colour modes the file allows; default
    // settings for JPEG and TIFF files.
    BfDevelopmentParameters& asShotParameters() { return m_asShotParameters; }
    const BfDevelopmentParameters& asShotParameters() const { return m_asShotParameters; }

    // The usable image rectangle in full-size coordinates; empty by default.
    const XpRect& imageArea() const { return m_imageArea; }
    void setImageArea(const XpRect& area) { m_imageArea = area; }

    // The display frame of a RAW file: (kind << 24) | (width << 12) | height,
    // or kNoFrame; 0 by default.
    int32_t frameCode() const { return m_frameCode; }
    void setFrameCode(int32_t code) { m_frameCode = code; }
    // The frame code with all but its top byte cleared: kAspectFrame1080
    // (1616 or 1620 x 1080), kAspectFrame16_9 (1440 or 1920 x 1080) or
    // kNoFrame.
    int32_t aspectMaskMode() const { return m_aspectMaskMode; }
    void setAspectMaskMode(int32_t mode) { m_aspectMaskMode = mode; }

    // The file's TIFF/EXIF tags; empty by default.
    XpSharedPtr<XpTiffTagManager> tagManager() const { return m_tagManager; }
    void setTagManager(const XpSharedPtr<XpTiffTagManager>& tags) { m_tagManager = tags; }

    static constexpr int32_t kNoFrame = static_cast<int32_t>(0x80000000u);
    static constexpr int32_t kAspectFrame1080 = 0x01000000;
    static constexpr int32_t kAspectFrame16_9 = 0x02000000;

private:
    int32_t m_fileColorSpace = 0;
    int32_t m_colorSpace = 1;
    int32_t m_embeddedProfileSpace = -1;
    XpString m_embeddedProfileName;
    int32_t m_orientation = 0;
    bool m_mirrored = false;
    const XpSize m_tileSize{256, 256};
    BfDevelopmentParameters m_asShotParameters;
    XpRect m_imageArea;
    int32_t m_frameCode = 0;
    int32_t m_aspectMaskMode = 0;
    XpSharedPtr<XpTiffTagManager> m_tagManager;
};

// The rectangle selected for the selected-area histogram, in the
// coordinates of the image slot it was selected in.
class BfImageSelection {
public:
    // The slot index of a selection that is not active.
    static constexpr int32_t kNoImage = 2;

    BfImageSelection() = default;
    virtual ~BfImageSelection() = default;
    BfImageSelection(const BfImageSelection&) = delete;
    BfImageSelection& operator=(const BfImageSelection&) = delete;

    // Selects the rectangle in slot imageIndex (0 or 1).
    void set(int32_t imageIndex, const XpRect& rect);
    // Nothing selected; the rectangle is kept as it was.
    void clear();

    bool isActive() const { return m_active; }
    // Active, and selected in that slot.
    bool isActiveOn(int32_t imageIndex) const { return m_active && m_imageIndex == imageIndex; }
    int32_t imageIndex() const { return m_imageIndex; }
    const XpRect& rect() const { return m_rect; }

private:
    bool m_active = false;
    XpRect m_rect;
    int32_t m_imageIndex = kNoImage;
};

class BfDocument : public BfObject {
public:
    // Kinds of documents.
    static constexpr int32_t kKindRaw = 1;   // .QMT, .QM2, .VZK
    static constexpr int32_t kKindJpeg = 2;
    static constexpr int32_t kKindTiff = 3;

    // An empty document of the kind, with empty paths; not loaded.
    explicit BfDocument(int32_t kind);
    // Lets go of the slots' pixmaps first (the engine's pixmaps may view
    // planes that the RAW file keeps), then closes and deletes the RAW file,
    // then everything else.
    ~BfDocument() override;
    BfDocument(const BfDocument&) = delete;
    BfDocument& operator=(const BfDocument&) = delete;

    // The kind of file it was opened from: 1 RAW, 2 JPEG, 3 TIFF.
    int32_t kind() const { return m_kind; }

    // The access lock (see the top of this file). Both wait without limit.
    void lockRead();
    void unlockRead();
    void lockWrite();
    void unlockWrite();

    // The document was opened from path: it is read from and written back
    // to the same file, and named after it.
    void setPath(const XpString& path);
    // The file was converted into path on opening: it is read from and
    // written back to path, while it is still known and named by the path
    // it was opened with.
    void setReadPath(const XpString& path);
    // The file the reader reads.
    const XpString& readPath() const { return m_readPath; }
    // The path the document was opened with; it identifies the document.
    const XpString& filePath() const { return m_filePath; }
    // The last component of filePath, shown in titles and messages.
    const XpString& fileName() const { return m_fileName; }
    // The file into which RAW development parameters are written back.
    const XpString& writePath() const { return m_writePath; }

    // The file the document last read or wrote as its own: its path, what
    // it was at that moment (taken before a read, after a write), and the
    // capture date (EXIF DateTimeOriginal as stored, empty when it has
    // none) of what was read. A save refuses to write from or into a file
    // of that path that is no longer the same file: a picture copied over
    // it, even one of the same second, must not take this one's settings.
    // A RAW document also records the file's picture (XpRawPicture), read
    // from the file at path when it is still the one identified.
    void setFileRecord(const XpString& path, const XpFileIdentity& identity);
    void setCaptureDate(const XpStringA& date);
    // False for a document that never read a file (its date is then
    // unknown).
    bool recordedCaptureDate(XpStringA& date) const;
    // True when path is the recorded file and another file is there now
    // (a missing one is not); false for any other path and for a document
    // without a record.
    bool recordedFileChanged(const XpString& path) const;
    // path is the recorded file.
    bool recordsFile(const XpString& path) const;
    // The recorded identity when path is the recorded file.
    bool recordedIdentity(const XpString& path, XpFileIdentity& identity) const;
    // The recorded file at path rewritten in place since (the same file,
    // of the same size) with the same picture, as the suite's tag writers
    // leave it: every byte what the document read or wrote but the values
    // they rewrite (a rating, the orientation, with the date of the
    // change; XpRawPicture). The record takes the file as it is now, so
    // that a save goes on from it and keeps what was written; true then,
    // and true when the file is unchanged. False for another path, a file
    // put in its place, another file's bytes written into it (another
    // picture, or the same samples with other private data or settings:
    // its contents are not the document's to overwrite), and a document
    // that recorded no picture.
    bool takeRewrittenFile(const XpString& path);
    // Something else (a batch) replaced the file this document saves into:
    // its saves into its own file are refused from now on.
    void markFileReplaced();
    bool fileReplaced() const { return m_fileReplaced.load(std::memory_order_acquire); }

    // Saving keeps the parameters of a .QMT or .QM2 file, or of a .VZK file
    // the maker's converter must turn into a .QM2 first, in a new .VZK file
    // beside it: the extension of filePath, whatever its case, decides, and
    // for a .VZK file its Software tag.
    bool requiresRawConversionOnSave() const;

    // Set once the reader finished successfully; cleared when the document
    // is closed.
    void setLoaded(bool loaded) { m_loaded.store(loaded, std::memory_order_release); }
    bool isLoaded() const { return m_loaded.load(std::memory_order_acquire); }

    // Non-zero on documents that the batch conversion opens; the views that
    // follow the current document ignore them.
    void setBatchDocument(int32_t batch) { m_batchDocument.store(batch, std::memory_order_release); }
    int32_t isBatchDocument() const { return m_batchDocument.load(std::memory_order_acquire); }

    // Image slot 0 (the image being developed) or 1 (the comparison image);
    // any other index gives slot 0.
    BfImage& image(int32_t index) { return m_images[index == 1 ? 1 : 0]; }
    const BfImage& image(int32_t index) const { return m_images[index == 1 ? 1 : 0]; }
    BfImageInformation& imageInformation() { return m_information; }
    const BfImageInformation& imageInformation() const { return m_information; }
    // The slot's full-size display as the windows show it, in the image
    // coordinates of the views: the display pixmap's rectangle, or, before
    // a conversion made that pixmap, the one it will have, turned as the
    // document is. The caller holds the read lock.
    XpRect shownImageRect(int32_t index) const
    {
        return image(index).pixmapRect(BfPixmap::kTypeDisplay, BfImage::kLevelFull, m_information.orientation());
    }
    BfImageSelection& selection() { return m_selection; }
    const BfImageSelection& selection() const { return m_selection; }
    // Runs, undoes and redoes the document's commands.
    BfCommandProcessor& commandProcessor() { return m_commandProcessor; }
    // The undo and redo stacks.
    BfCommandHistory& commandHistory() { return m_commandHistory; }
    BfViewSettings& viewSettings() { return m_viewSettings; }
    const BfViewSettings& viewSettings() const { return m_viewSettings; }
    // The versions of development settings; only RAW documents fill them.
    BfVersionList& versions() { return m_versions; }
    const BfVersionList& versions() const { return m_versions; }
    // Serialises the controller's operations on this document.
    XpCriticalSection& operationLock() { return m_operationLock; }

    // The reader transaction made for this document's kind (empty until the
    // document manager sets it), and the running or last writer transaction
    // (empty until a save starts). Setting takes the new pointer before the
    // old one is let go; both may be read and set from any thread.
    void setReader(const XpSharedPtr<BfDocumentReader>& reader);
    XpSharedPtr<BfDocumentReader> reader() const;
    void setWriter(const XpSharedPtr<BfDocumentWriter>& writer);
    XpSharedPtr<BfDocumentWriter> writer() const;

    // 1 once the RAW converter rendered into a full-size pixmap; the zoom
    // converter stops early while it is 1, and applying new development
    // parameters resets it to 0.
    int32_t fullSizeRendered() const { return m_fullSizeRendered.load(std::memory_order_acquire); }
    void setFullSizeRendered(int32_t rendered) { m_fullSizeRendered.store(rendered, std::memory_order_release); }

    // The read of a full size that the open left unread (a large JPEG),
    // while the conversions that need it wait for it; set and read by the
    // document controller under the operation lock.
    const XpSharedPtr<BfTransaction>& fullSizeRead() const { return m_fullSizeRead; }
    void setFullSizeRead(const XpSharedPtr<BfTransaction>& read) { m_fullSizeRead = read; }
    // Whether the open left the full size unread: a window's display of it
    // is then developed only around the part in view, read or not. Set by
    // the reader before the document is shared.
    bool fullSizeOnDemand() const { return m_fullSizeOnDemand.load(std::memory_order_acquire); }
    void setFullSizeOnDemand(bool onDemand) { m_fullSizeOnDemand.store(onDemand, std::memory_order_release); }
    // That full size as read for a window (its 8-bit rows, widened into the
    // level tile by tile); null before such a read and once every tile is
    // widened. Any thread.
    std::shared_ptr<BfFullSizeBands> fullSizeBands() const
    {
        std::lock_guard<std::mutex> hold(m_bandsLock);
        return m_fullSizeBands;
    }
    void setFullSizeBands(std::shared_ptr<BfFullSizeBands> bands)
    {
        std::lock_guard<std::mutex> hold(m_bandsLock);
        m_fullSizeBands.swap(bands);
    }

    // Set before an undo, a redo or loading parameters from a file; the
    // palettes then refresh themselves from the document and clear it.
    bool palettesNeedRefresh() const { return m_palettesNeedRefresh.load(std::memory_order_acquire); }
    void setPalettesNeedRefresh(bool refresh) { m_palettesNeedRefresh.store(refresh, std::memory_order_release); }

    // RAW documents: the file's embedded JPEG, decoded and turned like the
    // image (displayed orientation), shown in the image's place until the
    // development covers it; null before the reader decoded it, for a file
    // without a usable one, and once let go. Guarded on its own: the reader
    // sets it while it holds the access lock, windows read it at any time.
    std::shared_ptr<const XpPixmapBgra> embeddedPreview() const;
    void setEmbeddedPreview(std::shared_ptr<const XpPixmapBgra> preview);
    // Lets the preview go; the flag below stays.
    void releaseEmbeddedPreview();
    // Set once a preview was held: the windows then paint the developed
    // tiles over what was there before, level by level, so that nothing
    // blank shows while the first development runs.
    bool hadEmbeddedPreview() const { return m_hadEmbeddedPreview.load(std::memory_order_acquire); }

    // RAW documents: the engine's file, made on the first call (by the
    // reader, normally) and the same object on every later one, kept until
    // the document dies; null when it cannot be made. Null for JPEG and TIFF
    // documents.
    RawImageFile* rawFile();
    // Gives the document a RAW file made elsewhere (the engine's own kind
    // of file, or a test's stand-in) before any rawFile() call made one.
    // The document owns it either way: false, and the file deleted, for a
    // document that is not RAW or has its file already.
    bool setRawFile(RawImageFile* file);

private:
    XpRwLock m_accessLock;
    const int32_t m_kind;
    std::atomic<int32_t> m_batchDocument{0};
    std::atomic<bool> m_loaded{false};
    XpString m_writePath;
    XpString m_readPath;
    XpString m_filePath;
    XpString m_fileName;
    BfImage m_images[2];
    BfImageInformation m_information;
    BfImageSelection m_selection;
    BfCommandProcessor m_commandProcessor;
    BfCommandHistory m_commandHistory;
    BfViewSettings m_viewSettings;
    BfVersionList m_versions;
    mutable std::mutex m_transactionLock; // guards the two pointers below
    XpSharedPtr<BfDocumentReader> m_reader;
    XpSharedPtr<BfDocumentWriter> m_writer;
    XpCriticalSection m_operationLock;
    std::atomic<int32_t> m_fullSizeRendered{0};
    XpSharedPtr<BfTransaction> m_fullSizeRead;
    std::atomic<bool> m_fullSizeOnDemand{false};
    mutable std::mutex m_bandsLock; // guards m_fullSizeBands
    std::shared_ptr<BfFullSizeBands> m_fullSizeBands;
    std::atomic<bool> m_palettesNeedRefresh{false};
    std::atomic<RawImageFile*> m_rawFile{nullptr};
    mutable std::mutex m_previewLock; // guards m_embeddedPreview
    std::shared_ptr<const XpPixmapBgra> m_embeddedPreview;
    std::atomic<bool> m_hadEmbeddedPreview{false};
    mutable std::mutex m_recordLock; // guards the six members below
    bool m_hasRecord = false;
    XpString m_recordPath;
    XpFileIdentity m_recordIdentity;
    bool m_hasPicture = false;
    XpRawPicture m_recordPicture;
    XpStringA m_captureDate;
    std::atomic<bool> m_fileReplaced{false};
};

// Holds the document's access lock for one scope: BfDocumentReadLock shared,
// BfDocumentWriteLock exclusively.
template <void (BfDocument::*Take)(), void (BfDocument::*Give)()>
class BfDocumentScopedLock {
public:
    explicit BfDocumentScopedLock(BfDocument& document) : m_document(document) { (m_document.*Take)(); }
    ~BfDocumentScopedLock() { (m_document.*Give)(); }
    BfDocumentScopedLock(const BfDocumentScopedLock&) = delete;
    BfDocumentScopedLock& operator=(const BfDocumentScopedLock&) = delete;

private:
    BfDocument& m_document;
};

using BfDocumentReadLock = BfDocumentScopedLock<&BfDocument::lockRead, &BfDocument::unlockRead>;
using BfDocumentWriteLock = BfDocumentScopedLock<&BfDocument::lockWrite, &BfDocument::unlockWrite>;
