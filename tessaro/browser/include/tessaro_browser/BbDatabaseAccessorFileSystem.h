#pragma once
// The converter browser's accessor of the "file" scheme.
//
// It lists a folder into records, reads each record's file facts, tags,
// thumbnail (disk cache first, then the file's embedded thumbnail, then a
// scaled read), its 220 x 220 large image and its histogram when the
// commands ask, keeps thumbnails and histograms in the disk cache, turns the
// folder watch's reports into records, commands and notifications, and
// carries out the file operations.
//
// Threads: listing and reads on the command executor's worker; the watch's
// callbacks on the watch's thread; the file operations on the caller's
// thread. The list of files whose large image could not be read is shared by
// the first two and kept under a lock of its own. Pictures of a record are
// never repainted in place: a new thumbnail replaces the old one.
//
// The folder watch follows the listing: opening a folder stops it, and the
// listing, just before it reads the folder, has it take its snapshot and
// start, so that a file that comes or goes after the reading is reported.
// What the watch reports while a listing is under way (the records it
// concerns may be half made) is held and carried out, in order, once the
// listing has posted its end.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/XpDirWatchDog.h"
#include "tessaro_browser/BbContents.h"
#include "tessaro_browser/BbDatabaseAccessor.h"

class XpAbstractFSObj;
class XpImageIo;
class XpImageIoJpeg;
class XpImageIoQMT_RAW;
class XpImageIoTiff;

namespace tessaro_browser {

class BbDiskCache;

inline constexpr XpResult kBbDeleteFailed = 0x8303;
inline constexpr XpResult kBbCopyFailed = 0x8304;
inline constexpr XpResult kBbMoveFailed = 0x8305;
inline constexpr XpResult kBbNoSuchFile = 0x8306;
inline constexpr XpResult kBbReadOnlyFile = 0x8307;
inline constexpr XpResult kBbNoReader = 0x8308;
inline constexpr XpResult kBbOrientationFailed = 0x8309;
inline constexpr XpResult kBbWriteAccessDenied = 0x830A;
inline constexpr XpResult kBbNoOrientationTag = 0x830B;

// The prompt that asks whether a file of the destination is to be replaced:
// 4 replace, 8 keep it (skip the source), 16 stop asking, 2 cancel all.
inline constexpr int32_t kBbOverwritePrompt = 30005;

class BbDatabaseAccessorFileSystem : public BbDatabaseAccessor, public IXpDirWatchDogCallback {
public:
    // Answers one overwrite question (the message names the file).
    using OverwritePrompt = std::function<int32_t(const XpString& message)>;

    BbDatabaseAccessorFileSystem(BbCommandScheduler* scheduler, BbContentsNotificationSender* sender,
                                 BbContentsTree* tree);
    ~BbDatabaseAccessorFileSystem() override;

    // Before initialize: where the disk cache lies (default: the user's
    // private cache folder), the picture shown for unreadable files
    // (default: "BrokenFileImage.jpg" beside the program, else in its share
    // folder, else a crossed-out frame drawn here), the watch's interval, the details columns whose tags are
    // read, and who answers overwrite questions (default: a warning on the
    // application's bus).
    void setCacheFolder(const XpString& folder) { m_cacheFolder = folder; }
    void setBrokenFileImagePath(const XpString& path) { m_brokenImagePath = path; }
    void setWatchInterval(int32_t milliseconds) { m_watchInterval = milliseconds; }
    void setColumns(const std::vector<int32_t>& columns) { m_columns = columns; }
    void setOverwritePrompt(OverwritePrompt prompt) { m_prompt = std::move(prompt); }
    // Called before each entry of a listing, on the worker (tests).
    void setListingHook(std::function<void()> hook) { m_listingHook = std::move(hook); }

    bool isAvailable() const override { return true; }
    // The readers, the folder watch, the disk cache and the levels "file://"
    // and "/" of the tree.
    XpResult initialize() override;
    XpString getScheme() const override { return u"file"; }
    XpString getSchemePrefix() const override { return u"file://"; }

    // Each file on its own: one that fails is recorded and the next goes.
    XpResult copyItems(const std::vector<XpString>& identities, const XpString& destination,
                       BbFileFailures* failures = nullptr) override;
    XpResult moveItems(const std::vector<XpString>& identities, const XpString& destination,
                       BbFileFailures* failures = nullptr) override;
    // To the desktop's trash; never a permanent delete.
    XpResult deleteItems(const std::vector<XpString>& identities, BbFileFailures* failures = nullptr) override;
    XpResult setOrientation(const XpString& identity, int32_t orientation) override;
    // Only .qmt and .qm2 files (0 for others).
    XpResult copyDevelopmentParameters(const XpString& identity) override;
    // Only into a .vzk file that needs no conversion (the writer's code);
    // 0 for every other file.
    XpResult pasteDevelopmentParameters(const XpString& identity) override;
    bool exists(const XpString& identity) override;

    XpResult enumFiles(const XpSharedPtr<BbContents>& folder, int32_t tagsFlag) override;
    XpResult readFileInfo(const XpSharedPtr<BbContents>& contents) override;
    XpResult readThumbnail(const XpSharedPtr<BbContents>& contents) override;
    XpResult readTiffTag(const XpSharedPtr<BbContents>& contents) override;
    XpResult readLargeImage(const XpSharedPtr<BbContents>& contents) override;
    XpResult createHistogram(const XpSharedPtr<BbContents>& contents, const XpSharedPtr<XpPixmapBase>& pixmap) override;
    XpResult readHistogramFromDiskCache(const XpSharedPtr<BbContents>& contents) override;
    XpResult saveThumbnailToDiskCache(const XpSharedPtr<BbContents>& contents, const XpSharedPtr<XpPixmapBase>& pixmap,
                                      const XpDateTime& created, const XpDateTime& modified) override;

    void onFileAdded(const XpString& path) override;
    void onFileRemoved(const XpString& path) override;
    void onFileChanged(const XpString& path) override;
    void onFolderRemoved(const XpString& path) override;
    // Files that could not be read are tried again.
    void onNoChange(const XpString& path) override;

    // The sources to transfer into the folder after asking about each one
    // whose name is taken there (the question names the file and the
    // folder).
    std::vector<XpString> confirmOverwrite(const std::vector<XpString>& sources, const XpString& folder);

    static int32_t getFileType(const XpString& path);
    static bool isSupportedFileType(int32_t type);
    static bool isSupportedFile(const XpString& path);
    // The reader for the path's type, or null.
    XpImageIo* getImageIo(const XpString& path) const;
    // The reader's answer of an orientation write as the browser's code.
    static XpResult orientationResult(XpResult written, bool readOnly);
    // The clipboard format of development settings.
    static int32_t parametersClipboardFormat();

    BbDiskCache* diskCache() const { return m_cache.get(); }
    XpDirWatchDog* folderWatch() const { return m_watch.get(); }
    size_t brokenFileCount();

protected:
    void onOpeningFolder(const XpSharedPtr<BbContents>& folder) override;

private:
    enum class WatchReport { Added, Removed, Changed, FolderRemoved };
    struct HeldReport {
        WatchReport what;
        XpString path;
    };

    // The watch's report, carried out now or, during a listing, held.
    void report(WatchReport what, const XpString& path);
    void carryOut(WatchReport what, const XpString& path);
    void fileAdded(const XpString& path);
    void fileRemoved(const XpString& path);
    void fileChanged(const XpString& path);
    void folderRemoved(const XpString& path);
    // Moves the watch to the folder about to be read, unless another folder
    // is being opened.
    void watchFolder(const XpString& path);
    // Ends a listing: carries out the reports held meanwhile.
    void releaseReports();

    XpResult listFolder(const XpSharedPtr<BbContents>& folder, int32_t tagsFlag);
    XpResult readFileInfo(const XpSharedPtr<BbContents>& record, const XpAbstractFSObj* entry, bool notify);
    XpResult readTiffTag(const XpSharedPtr<BbContents>& record, bool notify);
    void post(int32_t kind, const XpSharedPtr<BbContents>& contents, const BbContentsSetPtr& set, int32_t code);
    void postRead(const XpSharedPtr<BbContents>& record, int32_t code);
    bool isBroken(const XpSharedPtr<BbContents>& record);
    XpResult transfer(const std::vector<XpString>& identities, const XpString& destination, bool move,
                      BbFileFailures* failures);

    std::unique_ptr<XpImageIoJpeg> m_jpeg;
    std::unique_ptr<XpImageIoQMT_RAW> m_raw;
    std::unique_ptr<XpImageIoTiff> m_tiff;
    std::unique_ptr<XpDirWatchDog> m_watch;
    // Stopping and starting the watch: the opening thread stops it, the
    // worker starts it.
    std::mutex m_watchLock;
    // Whether a listing is under way, and the reports held meanwhile; a
    // report carried out at once is carried out under it, so that it never
    // overlaps a listing's start.
    std::mutex m_reportLock;
    bool m_listing = false;
    std::vector<HeldReport> m_heldReports;
    std::unique_ptr<BbDiskCache> m_cache;
    std::mutex m_brokenLock;
    std::vector<XpSharedPtr<BbContents>> m_broken;

    XpString m_cacheFolder;
    XpString m_brokenImagePath;
    int32_t m_watchInterval = 2000;
    std::vector<int32_t> m_columns;
    OverwritePrompt m_prompt;
    std::function<void()> m_listingHook;
};

} // namespace tessaro_browser
