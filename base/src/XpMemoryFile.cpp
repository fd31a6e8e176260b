/*
 * Offers two file-like stores. The first keeps an owned or borrowed block of memory with a
 * position, a size and time stamps; a write secures capacity before it copies. The second maps
 * windows of a disk file: the file object and its views share one file record, which owns the
 * descriptor and the size and carries the mutex for them. Mapping a view opens the file if needed,
 * aligns the window and notes both the mapped range and the window's address inside it, so that
 * later moves can stay within that range.
 */
#include "base/XpMemoryFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "XpFsInternal.h"
#include "base/XpDateTime.h"

// --- XpFileTime -------------------------------------------------------------

namespace {

int64_t NowSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

XpDateTime StampOf(int64_t seconds, int64_t never)
{
    return seconds == never ? XpDateTime() : XpDateTime(seconds);
}

} // namespace

void XpFileTime::TouchAll()
{
    m_created = m_modified = m_accessed = NowSeconds();
}

void XpFileTime::TouchWrite()
{
    m_modified = m_accessed = NowSeconds();
}

void XpFileTime::TouchRead()
{
    m_accessed = NowSeconds();
}

XpDateTime XpFileTime::GetCreated() const { return StampOf(m_created, kNever); }
XpDateTime XpFileTime::GetModified() const { return StampOf(m_modified, kNever); }
XpDateTime XpFileTime::GetAccessed() const { return StampOf(m_accessed, kNever); }

// --- XpMemoryFile -----------------------------------------------------------

namespace {

constexpr uint64_t kGrowStep = 65536;
// Positions and sizes stay representable as signed 64-bit values (Tell).
constexpr uint64_t kMaxExtent = static_cast<uint64_t>(INT64_MAX);

} // namespace

XpMemoryFile::XpMemoryFile() : XpMemoryFile(nullptr, 0, XP_ORDER_NOT_SET, false) {}

XpMemoryFile::XpMemoryFile(void* block, uint64_t size, bool owned)
    : XpMemoryFile(block, size, XP_ORDER_NOT_SET, owned)
{
}

XpMemoryFile::XpMemoryFile(int32_t order) : XpMemoryFile(nullptr, 0, order, false) {}

// An owned block must come from malloc or realloc, since it is later passed to std::realloc and
// std::free.
XpMemoryFile::XpMemoryFile(void* block, uint64_t size, int32_t order, bool owned)
{
    if (order == XP_ORDER_BIG_ENDIAN || order == XP_ORDER_LITTLE_ENDIAN)
        SetByteOrder(order);
    if (block != nullptr) {
        m_block = static_cast<uint8_t*>(block);
        m_size = m_capacity = size;
        m_ownership = owned ? kOwned : kBorrowed;
    }
    TouchAll();
}

XpMemoryFile::~XpMemoryFile()
{
    if (m_ownership == kOwned)
        std::free(m_block);
    m_block = nullptr;
}

XpString XpMemoryFile::GetTitle() const
{
    char text[96];
    std::snprintf(text, sizeof text, "Memory File(%32p)", static_cast<const void*>(m_block));
    text[64] = '\0';
    return XpString::FromUtf8(text);
}

int64_t XpMemoryFile::GetSize() const
{
    return static_cast<int64_t>(m_size);
}

XpResult XpMemoryFile::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const
{
    if (created)
        *created = GetCreated();
    if (modified)
        *modified = GetModified();
    if (accessed)
        *accessed = GetAccessed();
    return XP_OK;
}

// Write mode empties the contents and so rewinds the position; other modes leave the position
// where it was. The error SetLength gives without a block is ignored, as there is nothing to
// empty.
XpResult XpMemoryFile::Open(int32_t mode, int32_t /*share*/)
{
    TouchAll();
    if (mode & XP_FILE_WRITE)
        SetLength(0);
    return XP_OK;
}

XpResult XpMemoryFile::Close()
{
    TouchRead();
    return XP_OK;
}

XpResult XpMemoryFile::Read(void* buffer, uint64_t count, uint64_t* countRead)
{
    if (countRead)
        *countRead = 0;
    // Tested before the buffer, so even a read of 0 bytes at the end reports end of file. Past
    // this point m_size - m_position cannot wrap.
    if (m_position >= m_size)
        return XP_E_FILE_EOF;
    if (buffer == nullptr && count != 0)
        return XP_E_FILE_ARG;
    const uint64_t n = std::min(count, m_size - m_position);
    if (n != 0)
        std::memcpy(buffer, m_block + m_position, n);
    m_position += n;
    TouchRead();
    if (countRead)
        *countRead = n;
    return XP_OK;
}

// Gives the next step strictly above bytes: 0 and 65535 give 65536, and 65536 gives 131072. A
// realloc is thus never asked for 0 bytes, and the result 0 is free to mean overflow.
uint64_t XpMemoryFile::CapacityFor(uint64_t bytes) const
{
    const uint64_t floor = bytes - bytes % kGrowStep;
    if (floor > UINT64_MAX - kGrowStep)
        return 0;
    return floor + kGrowStep;
}

XpResult XpMemoryFile::Reserve(uint64_t needed)
{
    if (m_block != nullptr && needed <= m_capacity)
        return XP_OK;
    // A borrowed block belongs to the caller and is never moved.
    if (m_ownership == kBorrowed || needed > kMaxExtent)
        return XP_E_FILE_DISK_FULL;
    // Blocks grow in 64 KiB steps, but by at least half their size once
    // they are large, so a stream written piece by piece is copied a
    // bounded number of times instead of once per step.
    uint64_t wanted = needed;
    // A full block of 262144 bytes that needs one byte more wants 393216, which CapacityFor turns
    // into 458752.
    if (m_block != nullptr && m_capacity >= 4 * kGrowStep)
        wanted = std::max(wanted, std::min<uint64_t>(m_capacity + m_capacity / 2, kMaxExtent));
    const uint64_t capacity = CapacityFor(wanted);
    if (capacity == 0)
        return XP_E_FILE_DISK_FULL;
    // realloc allocates when m_block is null, and on failure it leaves the old block valid, so the
    // members change only after the test.
    void* grown = std::realloc(m_block, static_cast<size_t>(capacity));
    if (grown == nullptr)
        return XP_E_FILE_DISK_FULL;
    m_block = static_cast<uint8_t*>(grown);
    m_capacity = capacity;
    m_ownership = kOwned;
    return XP_OK;
}

XpResult XpMemoryFile::Write(const void* buffer, uint64_t count, uint64_t* countWritten)
{
    if (countWritten)
        *countWritten = 0;
    if (buffer == nullptr && count != 0)
        return XP_E_FILE_ARG;
    // Whatever can fail is settled before contents, position or size change, so a refused write
    // leaves them as they were.
    uint64_t needed = 0;
    if (__builtin_add_overflow(m_position, count, &needed))
        return XP_E_FILE_DISK_FULL;
    if (const XpResult result = Reserve(needed); result != XP_OK)
        return result;
    // A gap left by seeking past the end reads as zeros.
    if (m_position > m_size)
        std::memset(m_block + m_size, 0, m_position - m_size);
    if (count != 0)
        std::memcpy(m_block + m_position, buffer, count);
    m_position = needed;
    m_size = std::max(m_size, m_position);
    TouchWrite();
    if (countWritten)
        *countWritten = count;
    return XP_OK;
}

// The target may lie past the end; the size changes only when something is written there. An
// origin other than begin or end counts from the current position.
XpResult XpMemoryFile::Seek(int64_t offset, int32_t origin)
{
    int64_t base;
    if (origin == XP_SEEK_BEGIN)
        base = 0;
    else if (origin == XP_SEEK_END)
        base = static_cast<int64_t>(std::min(m_size, kMaxExtent));
    else
        base = static_cast<int64_t>(m_position);
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        return XP_E_FILE_ARG;
    m_position = static_cast<uint64_t>(target);
    TouchRead();
    return XP_OK;
}

// Needs a block, so an empty file must first get one through Write or Attach. A borrowed block can
// change length only within its capacity; an owned one is reallocated each time, also to shrink,
// so pointers into it may go stale.
XpResult XpMemoryFile::SetLength(uint64_t length)
{
    if (m_block == nullptr)
        return XP_E_FILE_STATE;
    if (m_ownership == kBorrowed) {
        if (length > m_capacity)
            return XP_E_FILE_DISK_FULL;
    } else {
        const uint64_t capacity = length > kMaxExtent ? 0 : CapacityFor(length);
        if (capacity == 0)
            return XP_E_OUT_OF_MEMORY;
        void* resized = std::realloc(m_block, static_cast<size_t>(capacity));
        if (resized == nullptr)
            return XP_E_OUT_OF_MEMORY;
        m_block = static_cast<uint8_t*>(resized);
        m_capacity = capacity;
    }
    // Bytes past the old size may hold leftovers of earlier contents.
    if (length > m_size)
        std::memset(m_block + m_size, 0, length - m_size);
    m_size = length;
    m_position = std::min(m_position, length);
    TouchWrite();
    return XP_OK;
}

// Attaching the block already held does not free it, so its size or ownership can be changed this
// way. The position is kept.
XpResult XpMemoryFile::Attach(void* block, uint64_t size, bool owned)
{
    if (m_ownership == kOwned && m_block != block)
        std::free(m_block);
    if (block == nullptr) {
        m_block = nullptr;
        m_size = m_capacity = 0;
        m_ownership = kNoBlock;
        return XP_OK;
    }
    m_block = static_cast<uint8_t*>(block);
    m_size = m_capacity = size;
    m_ownership = owned ? kOwned : kBorrowed;
    return XP_OK;
}

// Only a borrowed block comes back to the caller; an owned one is freed here and the result is
// nullptr.
void* XpMemoryFile::Detach()
{
    void* block = m_block;
    if (m_ownership == kOwned) {
        std::free(m_block);
        block = nullptr;
    }
    Reset();
    return block;
}

void XpMemoryFile::Reset()
{
    m_block = nullptr;
    m_size = m_capacity = m_position = 0;
    m_ownership = kNoBlock;
    TouchAll();
}

// --- XpMemoryMappedFile -----------------------------------------------------

namespace {

std::atomic<uint32_t> g_granularity{0};

uint32_t PageSize()
{
    static const uint32_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<uint32_t>(size) : 4096u;
    }();
    return page;
}

// A failed system call of a mapping, by the access it asked for.
XpResult MappingError(int32_t access, int error)
{
    return xpResultFromErrno(access == XpMemoryMappedFile::kReadWrite ? XP_FILE_READ_WRITE : XP_FILE_READ, error);
}

// The page-aligned range that covers [address, address + size).
void PageRange(uint8_t* address, uint64_t size, void** start, size_t* length)
{
    // The mask works because a page size is a power of two. With 4096-byte pages, address 0x5010
    // and size 0x20 give start 0x5000 and length 0x30.
    const uintptr_t page = PageSize();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    *start = reinterpret_cast<void*>(begin);
    *length = static_cast<size_t>(reinterpret_cast<uintptr_t>(address) - begin + size);
}

int ProtectionOf(int32_t access, int32_t /*mode*/)
{
    switch (access) {
    case XpMemoryMappedFile::kReadWrite:
        return PROT_READ | PROT_WRITE;
    case XpMemoryMappedFile::kNoAccess:
        return PROT_NONE;
    default:
        return PROT_READ;
    }
}

} // namespace

uint32_t XpMemoryMappedFile::GetAllocationGranularity()
{
    // 0 stands for not set, so storing 0 brings the page size back.
    const uint32_t set = g_granularity.load(std::memory_order_relaxed);
    return set != 0 ? set : PageSize();
}

XpResult XpMemoryMappedFile::SetAllocationGranularity(uint32_t bytes)
{
    // Map aligns file offsets to this number, and mmap takes only offsets on a page border.
    if (bytes % PageSize() != 0)
        return XP_E_FILE_ARG;
    g_granularity.store(bytes, std::memory_order_relaxed);
    return XP_OK;
}

XpMemoryMappedFile::FileImpl::~FileImpl()
{
    if (fd >= 0)
        ::close(fd);
}

// Callers hold the record's lock, so this must not take it: std::mutex is not recursive. fd is set
// only at the end, so after a failure the record counts as closed.
XpResult XpMemoryMappedFile::FileImpl::OpenMapping()
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    const std::string osPath = path.ToUtf8();
    // open would stop at an embedded NUL and reach a different file.
    if (osPath.find('\0') != std::string::npos)
        return XP_E_FILE_ARG;

    // Sharing (exclusive mode) has no mandatory form here and is not asked for.
    int flags = O_CLOEXEC;
    flags |= access == kReadWrite ? (O_RDWR | O_CREAT) : O_RDONLY;
    if (writeThrough == 1)
        flags |= O_DSYNC;
    const int handle = XpFsInternal::OpenNoInterrupt(osPath.c_str(), flags, 0666);
    if (handle < 0)
        return MappingError(access, errno);

    struct stat status {};
    if (::fstat(handle, &status) != 0) {
        const int error = errno;
        ::close(handle);
        return MappingError(access, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(handle);
        return XP_E_FILE_ACCESS;
    }
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
    if (size == 0) {
        // The file's size replaces the 0 for good, so a later reopen asks for that number.
        size = fileSize;
    } else if (size > fileSize) {
        // Only a shared writable mapping extends the file; the others cannot
        // reach bytes the file does not have.
        if (access != kReadWrite || mode == kCopyOnWrite || size > static_cast<uint64_t>(INT64_MAX)) {
            ::close(handle);
            return XP_E_FILE_ARG;
        }
        // The file must really have these bytes, since touching mapped pages beyond its end raises
        // SIGBUS.
        if (::ftruncate(handle, static_cast<off_t>(size)) != 0) {
            const int error = errno;
            ::close(handle);
            return MappingError(access, error);
        }
    }
    fd = handle;
    return XP_OK;
}

// fd is cleared first and EINTR counts as closed: Linux has released the descriptor by then, and a
// second close could hit a reused one. Views already mapped stay usable, as a mapping does not
// need the descriptor.
XpResult XpMemoryMappedFile::FileImpl::CloseMapping()
{
    if (fd < 0)
        return XP_OK;
    const int handle = fd;
    fd = -1;
    if (::close(handle) != 0 && errno != EINTR)
        return MappingError(access, errno);
    return XP_OK;
}

XpMemoryMappedFile::ViewImpl::~ViewImpl()
{
    Unmap();
}

void XpMemoryMappedFile::ViewImpl::Unmap()
{
    if (mappedBase != nullptr)
        ::munmap(mappedBase, static_cast<size_t>(mappedEnd - mappedBase));
    mappedBase = mappedEnd = address = nullptr;
    mappedOffset = 0;
}

// The old window is given up first, so a failure leaves the view unmapped. A closed file is opened
// again here, so Close does not keep a view from mapping later.
XpResult XpMemoryMappedFile::ViewImpl::Map()
{
    Unmap();
    if (!file)
        return XP_E_FILE_STATE;

    std::lock_guard<std::mutex> guard(file->lock);
    if (file->fd < 0) {
        if (const XpResult result = file->OpenMapping(); result != XP_OK)
            return result;
    }
    const uint64_t fileSize = file->size;
    // This also catches an empty file, for which mmap would refuse the length 0.
    if (offset >= fileSize)
        return XP_E_FILE_EOF;
    // The window never reaches past the end of the file: size 0 asks for
    // the rest of it, a larger size is cut there.
    const uint64_t rest = fileSize - offset;
    // The cut size is stored back and stays after later moves: 1000 bytes asked for at offset 9500
    // of a 10000-byte file become 500.
    if (size == 0 || size > rest)
        size = static_cast<uint32_t>(std::min<uint64_t>(rest, UINT32_MAX));

    // With granularity 4096, a 10000-byte file, offset 5000 and size 1000, aligned is 4096, span
    // 1904 and mappedBytes 4096; the window starts 904 bytes into the mapping. The rounding leaves
    // spare bytes that SetOffset and SetSize can use without a new mapping.
    const uint64_t granularity = GetAllocationGranularity();
    const uint64_t aligned = offset - offset % granularity;
    const uint64_t span = size + (offset - aligned);
    const uint64_t roundedSpan = (span + granularity - 1) / granularity * granularity;
    const uint64_t mappedBytes = std::min(fileSize - aligned, roundedSpan);
    if (mappedBytes > SIZE_MAX)
        return XP_E_OUT_OF_MEMORY;

    int protection = ProtectionOf(access, mode);
    // Private pages keep writes in this process; shared ones carry them to the file.
    int flags = (access == kReadWrite && mode == kCopyOnWrite) ? MAP_PRIVATE : MAP_SHARED;
    void* base = ::mmap(preferredBase, static_cast<size_t>(mappedBytes), protection, flags, file->fd,
                        static_cast<off_t>(aligned));
    if (base == MAP_FAILED)
        return MappingError(access, errno);
    ::madvise(base, static_cast<size_t>(mappedBytes), file->randomAccess ? MADV_RANDOM : MADV_SEQUENTIAL);

    mappedBase = static_cast<uint8_t*>(base);
    mappedEnd = mappedBase + mappedBytes;
    mappedOffset = aligned;
    address = mappedBase + (offset - aligned);
    return XP_OK;
}

XpMemoryMappedFile::View::View(uint64_t offset, uint32_t size, void* preferredBase, int32_t access, int32_t mode)
    : m_impl(xpMakeShared<ViewImpl>())
{
    const uintptr_t granularity = GetAllocationGranularity();
    m_impl->offset = offset;
    m_impl->size = size;
    // Only a hint, as Map does not pass MAP_FIXED: the kernel may choose another place.
    m_impl->preferredBase =
        reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(preferredBase) / granularity * granularity);
    m_impl->access = access;
    m_impl->mode = mode;
}

uint64_t XpMemoryMappedFile::View::GetFileSize() const
{
    if (!m_impl->file)
        return 0;
    std::lock_guard<std::mutex> guard(m_impl->file->lock);
    return m_impl->file->size;
}

XpResult XpMemoryMappedFile::View::SetFile(XpMemoryMappedFile& file)
{
    return file.MapView(*this);
}

XpResult XpMemoryMappedFile::View::SetOffset(uint64_t offset)
{
    ViewImpl& view = *m_impl;
    // Stored even when the view is not mapped, so the next Map uses it despite the error returned
    // here.
    view.offset = offset;
    if (!view.IsMapped())
        return XP_E_FILE_STATE;
    // Keep the mapping while the moved window lies inside it and ends before
    // its end.
    const uint64_t mappedBytes = static_cast<uint64_t>(view.mappedEnd - view.mappedBase);
    if (offset < view.mappedOffset)
        return view.Map();
    const uint64_t start = offset - view.mappedOffset;
    // In a 4096-byte mapping at 4096 with size 1000, offset 7000 gives start 2904 and stays, as
    // 1000 is below the remaining 1192; offset 7192 leaves exactly 1000 and maps anew.
    if (start >= mappedBytes || view.size >= mappedBytes - start)
        return view.Map();
    view.address = view.mappedBase + start;
    return XP_OK;
}

XpResult XpMemoryMappedFile::View::MoveBy(int32_t delta)
{
    const uint64_t offset = m_impl->offset;
    // Widened before the minus, because -INT32_MIN does not fit 32 bits. Below, a negative delta
    // wraps as unsigned to the right sum: 5000 and -1000 give 4000.
    if (delta < 0 && static_cast<uint64_t>(-static_cast<int64_t>(delta)) > offset)
        return XP_E_FILE_ARG;
    return SetOffset(offset + static_cast<uint64_t>(static_cast<int64_t>(delta)));
}

XpResult XpMemoryMappedFile::View::SetSize(uint32_t size)
{
    ViewImpl& view = *m_impl;
    view.size = size;
    if (!view.IsMapped())
        return XP_E_FILE_STATE;
    const uint64_t start = static_cast<uint64_t>(view.address - view.mappedBase);
    const uint64_t mappedBytes = static_cast<uint64_t>(view.mappedEnd - view.mappedBase);
    // Size 0 asks for the rest of the file and so maps anew, which may change the address; a
    // window that ends before the mapping does keeps it.
    if (size != 0 && start + size < mappedBytes)
        return XP_OK;
    return view.Map();
}

namespace {

// Runs a call on the window of a mapped view: on its bytes, or on the whole
// pages under them. 0x8101 when the view is not mapped; a failure answers by
// the access given.
enum class Span { Bytes, Pages };

template <class Call>
XpResult OnWindow(const XpMemoryMappedFile::ViewImpl& view, Span span, int32_t access, Call&& call)
{
    if (!view.IsMapped())
        return XP_E_FILE_STATE;
    void* start = view.address;
    size_t length = view.size;
    if (span == Span::Pages)
        PageRange(view.address, view.size, &start, &length);
    if (call(start, length) != 0)
        return MappingError(access, errno);
    return XP_OK;
}

} // namespace

// msync and mprotect need a start on a page border, hence whole pages. MS_SYNC returns only once
// the data is written.
XpResult XpMemoryMappedFile::View::Flush()
{
    return OnWindow(*m_impl, Span::Pages, m_impl->access,
                    [](void* start, size_t length) { return ::msync(start, length, MS_SYNC); });
}

XpResult XpMemoryMappedFile::View::Lock()
{
    return OnWindow(*m_impl, Span::Bytes, m_impl->access, ::mlock);
}

XpResult XpMemoryMappedFile::View::Unlock()
{
    return OnWindow(*m_impl, Span::Bytes, m_impl->access, ::munlock);
}

// Whole pages change, so bytes next to the window are affected too. The new access and mode are
// kept only on success, for the next Map; until then the mapping stays shared or private as it
// was.
XpResult XpMemoryMappedFile::View::Protect(int32_t access, int32_t mode)
{
    const XpResult result = OnWindow(*m_impl, Span::Pages, access, [&](void* start, size_t length) {
        return ::mprotect(start, length, ProtectionOf(access, mode));
    });
    if (result == XP_OK) {
        m_impl->access = access;
        m_impl->mode = mode;
    }
    return result;
}

XpMemoryMappedFile::XpMemoryMappedFile() = default;

// Only notes what is wanted; the file itself is opened by Open, Reopen or the first mapped view.
XpMemoryMappedFile::XpMemoryMappedFile(const XpString& path, uint64_t size, int32_t access, int32_t mode,
                                       int32_t writeThrough, int32_t randomAccess)
    : m_file(xpMakeShared<FileImpl>())
{
    m_file->path = path;
    m_file->size = size;
    m_file->access = access;
    m_file->mode = mode;
    m_file->writeThrough = writeThrough;
    m_file->randomAccess = randomAccess;
}

XpResult XpMemoryMappedFile::Open(const XpString& path, uint64_t size, int32_t access, int32_t mode,
                                  int32_t writeThrough, int32_t randomAccess)
{
    *this = XpMemoryMappedFile(path, size, access, mode, writeThrough, randomAccess);
    return Reopen();
}

XpResult XpMemoryMappedFile::Reopen()
{
    if (!m_file)
        return XP_E_FILE_STATE;
    std::lock_guard<std::mutex> guard(m_file->lock);
    return m_file->OpenMapping();
}

XpResult XpMemoryMappedFile::Close()
{
    if (!m_file)
        return XP_E_FILE_STATE;
    std::lock_guard<std::mutex> guard(m_file->lock);
    return m_file->CloseMapping();
}

XpString XpMemoryMappedFile::GetPath() const
{
    return m_file ? m_file->path : XpString();
}

int64_t XpMemoryMappedFile::GetSize() const
{
    if (!m_file)
        return -1;
    std::lock_guard<std::mutex> guard(m_file->lock);
    // Until the file is first opened, this is the size asked for, which may be 0.
    return static_cast<int64_t>(m_file->size);
}

XpResult XpMemoryMappedFile::MapView(View& view)
{
    if (!m_file)
        return XP_E_FILE_STATE;
    // No lock is held here because Map takes it. The view now shares the record, so it keeps
    // working after this object opens another file or is destroyed.
    view.m_impl->file = m_file;
    return view.m_impl->Map();
}
