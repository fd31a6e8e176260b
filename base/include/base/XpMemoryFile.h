#pragma once
// Memory as file content.
//
// XpFileTime: the three stamps of a file-like object that is not a disk file.
// XpMemoryFile: a byte stream over a heap block that grows in steps of
// 64 KiB; used for embedded data (EXIF blocks, ICC profiles, thumbnails,
// binary settings values) exactly as disk files are.
// XpMemoryMappedFile: a disk file mapped into memory, with movable views
// aligned to the allocation granularity.
//
// None of them locks; one object belongs to one thread at a time. Views of
// one mapping may be used on different threads when each has its own View.

#include <cstdint>
#include <mutex>

#include "base/XpAbstractFile.h"
#include "base/XpSharedPtr.h"

// The stamps of a file-like object: created, modified, accessed; all
// invalid after construction. "Now" is the current local time.
class XpFileTime {
public:
    XpFileTime() = default;

    // All three to now.
    void TouchAll();
    // Modified and accessed to now.
    void TouchWrite();
    // Accessed to now.
    void TouchRead();

    // Each stamp; invalid until touched.
    XpDateTime GetCreated() const;
    XpDateTime GetModified() const;
    XpDateTime GetAccessed() const;

private:
    // Seconds since 1970-01-01 UTC; kNever until touched. Turned into local
    // date-times only when asked, so that touching on every read stays cheap.
    static constexpr int64_t kNever = INT64_MIN;
    int64_t m_created = kNever;
    int64_t m_modified = kNever;
    int64_t m_accessed = kNever;
};

class XpMemoryFile : public XpAbstractFile, public XpFileTime {
public:
    // Who releases the block.
    enum Ownership : int32_t {
        kNoBlock = 0,
        kOwned = 1,    // from malloc/realloc, freed here
        kBorrowed = 2, // the caller's, never freed, never grown
    };

    // Each constructor touches all three stamps; the byte order stays 0
    // (not set) unless 1 or 2 is given. A given block is the content: size
    // and capacity = size, position 0. An owned block must come from malloc.
    XpMemoryFile();
    XpMemoryFile(void* block, uint64_t size, bool owned);
    explicit XpMemoryFile(int32_t order);
    XpMemoryFile(void* block, uint64_t size, int32_t order, bool owned);
    // Frees an owned block.
    ~XpMemoryFile() override;

    XpMemoryFile(const XpMemoryFile&) = delete;
    XpMemoryFile& operator=(const XpMemoryFile&) = delete;

    // "Memory File(<address>)".
    XpString GetTitle() const override;
    // The size of the content.
    int64_t GetSize() const override;
    // Copies of the three stamps; 0.
    XpResult GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const override;
    bool IsReadOnly() const override { return false; }
    bool IsHidden() const override { return false; }

    // Touches all stamps; with the write bit the content is emptied (the
    // block stays). The position is kept otherwise. 0.
    XpResult Open(int32_t mode, int32_t share) override;
    // Touches the access stamp; the content stays readable. 0.
    XpResult Close() override;
    // At or after the end: 0x8103 and 0 bytes. Otherwise copies what is
    // there up to count bytes and answers 0, also when that was less than
    // asked. 0x8102 for a null buffer with a count.
    XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) override;
    // Grows the block in steps of 64 KiB as needed. 0x8109 when it cannot
    // grow (allocation failed, a borrowed block too small, an end beyond the
    // addressable). A gap left by seeking past the end reads as zeros.
    XpResult Write(const void* buffer, uint64_t count, uint64_t* countWritten) override;
    XpResult Flush() override { return XP_OK; }
    // From the start (0), the end (2) or the position (any other origin).
    // A target before the start or beyond the largest signed 64-bit position
    // is refused with 0x8102 and the position kept.
    XpResult Seek(int64_t offset, int32_t origin) override;
    int64_t Tell() const override { return static_cast<int64_t>(m_position); }
    // 0x8101 without a block. Resizes the block to CapacityFor (length)
    // (owned blocks may shrink); bytes added read as zeros; a position
    // beyond length becomes length. 0x8401 when allocation fails, 0x8109
    // when a borrowed block is too small; nothing changes on failure.
    XpResult SetLength(uint64_t length) override;

    // The block; null when none.
    virtual void* GetBuffer() const { return m_block; }
    // Takes the block as the content: size and capacity = size. The position
    // is kept. A different owned block held before is freed. 0.
    virtual XpResult Attach(void* block, uint64_t size, bool owned);
    // Gives the block up: an owned block is freed and null answered, a
    // borrowed block's pointer is answered. Then Reset.
    virtual void* Detach();
    // Forgets the block without freeing it; size, capacity, position 0;
    // touches all stamps.
    virtual void Reset();
    // The next multiple of 64 KiB strictly above bytes (65,536 for 0,
    // 131,072 for 65,536); 0 when that is not representable.
    virtual uint64_t CapacityFor(uint64_t bytes) const;

    uint64_t GetCapacity() const { return m_capacity; }
    Ownership GetOwnership() const { return m_ownership; }

private:
    // Makes the block hold at least `needed` bytes; growth only.
    XpResult Reserve(uint64_t needed);

    uint64_t m_size = 0;
    uint64_t m_capacity = 0;
    uint64_t m_position = 0;
    uint8_t* m_block = nullptr;
    Ownership m_ownership = kNoBlock;
};

// A disk file mapped into memory. The file part (path, settings, the open
// mapping) is shared by copies of this object and by the views bound to it;
// it stays alive while any of them holds it.
class XpMemoryMappedFile {
public:
    // access: 0 read only, 1 read and write (2 = no access, for View::Protect).
    // mode: 1 copy-on-write pages (changes stay private), 2 exclusive, other
    // values shared.
    enum Access : int32_t { kReadOnly = 0, kReadWrite = 1, kNoAccess = 2 };
    enum Mode : int32_t { kShared = 0, kCopyOnWrite = 1, kExclusive = 2 };

    struct FileImpl {
        FileImpl() = default;
        ~FileImpl();
        FileImpl(const FileImpl&) = delete;
        FileImpl& operator=(const FileImpl&) = delete;

        XpResult OpenMapping();
        XpResult CloseMapping();

        std::mutex lock;             // guards fd: views on other threads reopen it
        int fd = -1;                 // the open mapping; -1 when closed
        XpString path;
        uint64_t size = 0;           // 0: the whole file, replaced by its size when mapped
        int32_t access = kReadOnly;
        int32_t mode = kShared;
        int32_t writeThrough = 0;    // 1: writes reach the disk before they return
        int32_t randomAccess = 0;    // the access pattern hint of the views
    };

    struct ViewImpl {
        ViewImpl() = default;
        ~ViewImpl();
        ViewImpl(const ViewImpl&) = delete;
        ViewImpl& operator=(const ViewImpl&) = delete;

        XpResult Map();
        void Unmap();
        bool IsMapped() const { return mappedBase != nullptr; }

        uint8_t* mappedBase = nullptr; // start of the system mapping
        uint8_t* mappedEnd = nullptr;  // mappedBase + mapped bytes
        uint8_t* address = nullptr;    // the window's start inside the mapping
        uint64_t mappedOffset = 0;     // file offset of mappedBase
        XpSharedPtr<FileImpl> file;    // the bound file part
        uint64_t offset = 0;           // file offset of the window
        uint32_t size = 0;             // window bytes; 0: up to the end of the file
        uint8_t* preferredBase = nullptr; // a hint, rounded down to the granularity
        int32_t access = kReadOnly;
        int32_t mode = kShared;
    };

    // A window on a mapped file. Copies share the window.
    class View {
    public:
        // An unmapped window; size 0 reaches to the end of the file.
        explicit View(uint64_t offset = 0, uint32_t size = 0, void* preferredBase = nullptr,
                      int32_t access = kReadOnly, int32_t mode = kShared);

        void* GetAddress() const { return m_impl->address; }
        uint32_t GetSize() const { return m_impl->size; }
        uint64_t GetOffset() const { return m_impl->offset; }
        void* GetMappedBase() const { return m_impl->mappedBase; }
        void* GetMappedEnd() const { return m_impl->mappedEnd; }
        // The bound file's size; 0 when none.
        uint64_t GetFileSize() const;
        bool IsMapped() const { return m_impl->IsMapped(); }

        // Binds the view to the file and maps it (as MapView).
        XpResult SetFile(XpMemoryMappedFile& file);
        // Moves or resizes the window; 0x8101 when not mapped. A window that
        // still fits the current mapping moves without a new system mapping.
        // A window that would start before the file is refused with 0x8102.
        XpResult SetOffset(uint64_t offset);
        XpResult MoveBy(int32_t delta);
        XpResult SetSize(uint32_t size);

        // Over the window; 0x8101 when not mapped.
        XpResult Flush();
        XpResult Lock();
        XpResult Unlock();
        // access 1 with mode 1 or not: writable; 2: no access; other: read only.
        XpResult Protect(int32_t access, int32_t mode);

    private:
        friend class XpMemoryMappedFile;
        XpSharedPtr<ViewImpl> m_impl;
    };

    XpMemoryMappedFile();
    // The file part with these settings, not yet open.
    XpMemoryMappedFile(const XpString& path, uint64_t size, int32_t access, int32_t mode, int32_t writeThrough,
                       int32_t randomAccess);

    // Replaces the file part by a new one with these settings (views bound
    // to the old one keep it) and opens it: read only opens an existing file;
    // read and write creates a missing one and extends a shorter one to
    // size. size 0 maps the whole file.
    XpResult Open(const XpString& path, uint64_t size, int32_t access, int32_t mode, int32_t writeThrough,
                  int32_t randomAccess);
    // Opens the file part again; 0x8101 without one.
    XpResult Reopen();
    // 0x8101 without a file part; 0 when its mapping is closed already.
    // Mapped views stay valid.
    XpResult Close();
    // Empty without a file part.
    XpString GetPath() const;
    // -1 without a file part.
    int64_t GetSize() const;
    // 0x8101 without a file part; else binds the view and maps it. An offset
    // at or after the end of the file gives 0x8103 and an unmapped view.
    XpResult MapView(View& view);

    // The alignment of view offsets: the page size of the system unless set.
    static uint32_t GetAllocationGranularity();
    // Sets the alignment (a non-zero multiple of the page size, else 0x8102);
    // 0 goes back to the page size.
    static XpResult SetAllocationGranularity(uint32_t bytes);

private:
    XpSharedPtr<FileImpl> m_file;
};
