#pragma once
// Many small records in one file: XpDiskCache.
//
// Each record holds at most 4,096 bytes, is named by a kind ("Thumbnail")
// and the path of a source file, and is valid while that file keeps the
// creation and last-write times it had when the record was written. All
// records live in one data file of 6,144-byte slots (slot n at n x 6,144):
//
//   header, 2,048 bytes, integers little-endian, texts UTF-16 (char16_t):
//     0      path, at most 511 units and a zero unit, rest zero
//     1,024  checksum of the slot (64-bit FNV-1a with this field as zero)
//     1,032  created, 1,040 modified, 1,048 accessed: signed 64-bit C times
//     1,056  bytes in use of the data area, 0 to 4,096
//     1,064  kind, at most 31 units and a zero unit, rest zero
//     1,128  920 reserved bytes, zero
//   data area, 4,096 bytes.
//
// An in-memory index maps (kind, path), compared unit by unit and case-
// sensitively, to the slot. At start a loading thread fills it from the
// index file ("<data file>.idx": records of a header copy and the slot's
// signed 64-bit offset, 2,056 bytes each), which only an orderly shutdown
// writes and which loading deletes, or, when that file is missing, stale
// or damaged in any record, by scanning the data file. Everything read
// from either file is checked before use; a slot whose checksum fails (torn
// by a crash) or whose fields are out of range counts as absent.
//
// The cache lies in a folder of the user's own (mode 0700, not a link; its
// files 0600). When that folder cannot be made or trusted the cache is off:
// every lookup misses and nothing is written.
//
// XpDiskCacheFile presents one record as a stream. A view is used by one
// thread at a time; the cache serialises its access to the data file, so
// views of different records may be used on different threads. The cache
// must outlive its views.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "base/XpAbstractFile.h"
#include "base/XpDateTime.h"
#include "base/XpFile.h"
#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "base/XpSyncObject.h"

class XpThread;

namespace XpDiskCacheLayout {
inline constexpr int64_t kSlotSize = 6144;
inline constexpr int64_t kHeaderSize = 2048;
inline constexpr int64_t kDataSize = 4096;
inline constexpr int64_t kIndexRecordSize = 2056;
inline constexpr int32_t kPathOffset = 0;
inline constexpr int32_t kPathUnits = 512;
inline constexpr int32_t kChecksumOffset = 1024;
inline constexpr int32_t kCreatedOffset = 1032;
inline constexpr int32_t kModifiedOffset = 1040;
inline constexpr int32_t kAccessedOffset = 1048;
inline constexpr int32_t kSizeOffset = 1056;
inline constexpr int32_t kKindOffset = 1064;
inline constexpr int32_t kKindUnits = 32;
} // namespace XpDiskCacheLayout

// One record as a stream: reads and writes within its 4,096-byte data area.
class XpDiskCacheFile : public XpAbstractFile {
public:
    // A view of the slot at `offset`. With initialise the slot is made anew
    // for path and kind and written; else it is read and must hold path.
    XpDiskCacheFile(const XpString& path, const XpString& kind, XpFile* data, XpCriticalSection* dataLock,
                    int64_t offset, bool initialise);

    // 0 when the slot was read or made correctly.
    XpResult GetConstructionResult() const { return m_constructionResult; }
    int64_t GetSlotOffset() const { return m_offset; }

    XpString GetTitle() const override;
    int64_t GetSize() const override;
    XpResult GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    // Reads the slot, fills the null stamps from the header, writes it.
    XpResult SetTimes(const XpDateTime* created, const XpDateTime* modified, const XpDateTime* accessed) override;
    bool IsReadOnly() const override { return false; }
    bool IsHidden() const override { return false; }

    // Position 0; with the write bit the record is emptied and takes the
    // source file's current times. 0x810D when the slot has no path.
    XpResult Open(int32_t mode, int32_t share) override;
    XpResult Close() override;
    // 0x8102 for a null buffer, 0x8103 at or past the size; a short read
    // answers 0.
    XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) override;
    // 0x8109 beyond 4,096 bytes (nothing written, size and position kept).
    XpResult Write(const void* buffer, uint64_t count, uint64_t* countWritten) override;
    XpResult Flush() override;
    // 0x8102 for a position before 0 or beyond 4,096 (the position stays).
    XpResult Seek(int64_t offset, int32_t origin) override;
    int64_t Tell() const override { return m_position; }
    // 0x8109 beyond 4,096 bytes; else the slot write's code.
    XpResult SetLength(uint64_t length) override;

    // The slot is sound and the source file still has the header's times.
    virtual bool IsUpToDate() const;

private:
    XpResult ReadSlot();
    XpResult WriteSlot();

    XpFile* m_data;
    XpCriticalSection* m_dataLock;
    int64_t m_offset;
    int32_t m_mode = 0;
    int64_t m_position = 0;
    uint8_t m_slot[XpDiskCacheLayout::kSlotSize];
    XpResult m_constructionResult = XP_OK;
};

class XpDiskCache {
public:
    // The data file ".<part1>_<part2>_<part3>" (empty parts skipped) in the
    // folder, which must exist, belong to the user, not be a link and admit
    // nobody else; else the cache is off.
    XpDiskCache(const XpString& folder, const XpString& part1, const XpString& part2, const XpString& part3);
    // The data file at that path (its folder is trusted as given).
    explicit XpDiskCache(const XpString& dataPath);
    // Waits for the loading thread, closes the data file and writes the
    // index file.
    virtual ~XpDiskCache();

    XpDiskCache(const XpDiskCache&) = delete;
    XpDiskCache& operator=(const XpDiskCache&) = delete;

    // The user's own cache folder $XDG_CACHE_HOME/<sub> (else
    // ~/.cache/<sub>), made with mode 0700 where missing; empty when it
    // cannot be made or is not the user's private folder.
    static XpString PrivateCacheFolder(const XpString& sub);
    // ".Vize_tessaro_BrowserDiskCache" for ("Vize", "tessaro", "BrowserDiskCache").
    static XpString MakeFileName(const XpString& part1, const XpString& part2, const XpString& part3);

    // False when the cache could not be placed or opened.
    bool IsEnabled() const { return m_enabled; }

    // A record of (kind, path) exists and its source file is unchanged.
    bool Contains(const XpString& path, const XpString& kind);
    // A view of the record: for reading an up-to-date record (else empty);
    // for writing the record, made when missing (empty when no slot can be
    // made: the cache is off, the path has 512 or more units or the kind 32
    // or more).
    XpSharedPtr<XpAbstractFile> OpenEntry(const XpString& path, const XpString& kind, bool forReading);
    // 0, or 0x8105 when there is no such record.
    XpResult Remove(const XpString& path, const XpString& kind);
    // Removes the records of the files directly inside the folder.
    XpResult RemoveFolder(const XpString& folder);
    // Moves the cache into another folder of the user's own: 0x8114 when it
    // does not exist, the copy's code when the data file cannot be copied
    // (the cache stays where it was).
    XpResult Relocate(const XpString& folder);

    bool IsReady() const { return m_ready.load(); }
    void WaitForLoader();
    // What the loading thread answered (0: index file or scan read).
    XpResult GetLoadResult() const { return m_loadResult.load(); }
    // How the index was filled: true from the index file, false by scan.
    bool WasLoadedFromIndex() const { return m_loadedFromIndex.load(); }
    size_t GetRecordCount();

    XpString GetDataPath() const { return m_dataPath; }
    XpString GetIndexPath() const { return m_dataPath + u".idx"; }

private:
    struct Entry {
        int64_t offset;
        int64_t created;
        int64_t modified;
        std::string header; // the 2,048 header bytes, for the index file
    };
    using Key = std::pair<std::u16string, std::u16string>; // kind, path
    using Index = std::map<Key, Entry>;

    void Start();
    static uint32_t LoaderBody(void* cache);
    XpResult LoadIndex();
    XpResult ScanDataFile();
    XpResult SaveIndex();
    XpResult FillSlot(int64_t freed);
    XpResult RemoveLocked(Index::iterator found);

    XpString m_dataPath;
    bool m_enabled = false;
    XpFile m_data;
    XpCriticalSection m_dataLock;
    Index m_index;
    XpCriticalSection m_indexLock;
    std::atomic<bool> m_ready{false};
    std::atomic<XpResult> m_loadResult{XP_OK};
    std::atomic<bool> m_loadedFromIndex{false};
    XpThread* m_loader = nullptr;
    XpCriticalSection m_threadLock;
};
