#pragma once
// The root of every file-system object (disk file, memory file, folder,
// volume) and the one byte-stream interface of the system.
//
// XpAbstractFSObj is a path plus a fixed set of queries. XpAbstractFile adds
// open, close, read, write, seek and resize with 64-bit counts and positions,
// and typed reads and writes of 8- to 64-bit integers in a chosen byte order.
// Image readers and writers, the tag parser, the profile reader and the
// settings store are written against XpAbstractFile only, and are handed a
// disk file (XpFile), a memory block (XpMemoryFile) or another subclass.
//
// Every result-returning operation answers a code of XpResult.h (0 success,
// the 0x81xx family for files). A stream object is used by one thread at a
// time; nothing here is locked.

#include <cerrno>
#include <cstdint>

#include "base/XpResult.h"
#include "base/XpString.h"

class XpDateTime;

// Mode word of Open. Read alone: the file must exist. Write alone: created
// when missing, emptied when present. Both: created when missing, kept as it
// is when present. Memory streams look only at the write bit.
inline constexpr int32_t XP_FILE_READ = 0x1;
inline constexpr int32_t XP_FILE_WRITE = 0x2;
inline constexpr int32_t XP_FILE_READ_WRITE = 0x3;
inline constexpr int32_t XP_FILE_SEQUENTIAL = 0x10000; // access-pattern hint
inline constexpr int32_t XP_FILE_RANDOM = 0x20000;     // hint, only without XP_FILE_SEQUENTIAL
// With a write bit: the file must not exist yet and is made by this open
// (nothing named so, not even a link, is opened instead); 0x810A when the
// name is taken. Disk files only.
inline constexpr int32_t XP_FILE_CREATE_NEW = 0x40000;

// Share word of Open: what others may do with the file meanwhile. Kept for
// callers; the system here has no mandatory sharing, so it is advisory only.
inline constexpr int32_t XP_SHARE_DELETE = 0x1;
inline constexpr int32_t XP_SHARE_READ = 0x2;
inline constexpr int32_t XP_SHARE_WRITE = 0x4;

// Byte orders of a stream and of the typed operations.
inline constexpr int32_t XP_ORDER_NOT_SET = 0;       // a stream's initial order: reads big-endian
inline constexpr int32_t XP_ORDER_BIG_ENDIAN = 1;    // TIFF "MM"
inline constexpr int32_t XP_ORDER_LITTLE_ENDIAN = 2; // TIFF "II"; the host order
inline constexpr int32_t XP_ORDER_KEEP = 3;          // keep the stream's current order

// Origins of Seek.
inline constexpr int32_t XP_SEEK_BEGIN = 0;
inline constexpr int32_t XP_SEEK_CURRENT = 1;
inline constexpr int32_t XP_SEEK_END = 2;

// Sizes are signed 64-bit; -1 means unknown.
inline constexpr int64_t XP_SIZE_UNKNOWN = -1;

class XpAbstractFSObj {
public:
    XpAbstractFSObj() = default;
    virtual ~XpAbstractFSObj();

    // Stores the path; 0.
    virtual XpResult SetPath(const XpString& path);
    virtual XpString GetPath() const;

    // Display title. It may carry the bytes of a name that is not UTF-8
    // (it names the file's stem): shown to the user through
    // xpGetDisplayText.
    virtual XpString GetTitle() const = 0;
    // Size in bytes, XP_SIZE_UNKNOWN (-1) when unknown.
    virtual int64_t GetSize() const = 0;
    // Fills each non-null stamp.
    virtual XpResult GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const = 0;
    // One stamp each through GetTimes; the default (invalid) date-time when
    // GetTimes fails.
    virtual XpDateTime GetCreationTime() const;
    virtual XpDateTime GetModificationTime() const;
    virtual XpDateTime GetAccessTime() const;
    // Null stamps are left as they are. Here: 0x8116, not supported.
    virtual XpResult SetTimes(const XpDateTime* created, const XpDateTime* modified, const XpDateTime* accessed);

    virtual bool IsReadOnly() const = 0;
    virtual bool IsHidden() const = 0;
    // Every file class answers true and false, every folder class false and true.
    virtual bool IsFile() const = 0;
    virtual bool IsDirectory() const = 0;

protected:
    XpAbstractFSObj(const XpAbstractFSObj&) = default;
    XpAbstractFSObj& operator=(const XpAbstractFSObj&) = default;

private:
    XpString m_path;
};

class XpAbstractFile : public XpAbstractFSObj {
public:
    XpAbstractFile() = default;

    bool IsFile() const override { return true; }
    bool IsDirectory() const override { return false; }

    // mode: XP_FILE_* bits; share: XP_SHARE_* bits.
    virtual XpResult Open(int32_t mode, int32_t share) = 0;
    virtual XpResult Close() = 0;
    // countRead / countWritten may be null. How a short read is reported is
    // the subclass's (a disk file answers 0x8103, a memory file 0).
    virtual XpResult Read(void* buffer, uint64_t count, uint64_t* countRead) = 0;
    virtual XpResult Write(const void* buffer, uint64_t count, uint64_t* countWritten) = 0;
    // Write, then Flush when the write succeeded; the write's code or the flush's.
    virtual XpResult WriteAndFlush(const void* buffer, uint64_t count, uint64_t* countWritten);
    virtual XpResult Flush() = 0;
    // origin: XP_SEEK_BEGIN, XP_SEEK_CURRENT or XP_SEEK_END.
    virtual XpResult Seek(int64_t offset, int32_t origin) = 0;
    // The position; -1 when the stream has none (a closed disk file).
    virtual int64_t Tell() const = 0;
    virtual XpResult SetLength(uint64_t length) = 0;

    // Typed reads. An order of 1 or 2 becomes the stream's order for this
    // and all later calls (3 keeps it); the value is then read in the
    // stream's order. Fewer bytes than the width give 0x8103 whatever the
    // stream reports; the bytes not delivered read as zero.
    virtual XpResult ReadUInt64(uint64_t* value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult ReadInt64(int64_t* value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult ReadUInt32(uint32_t* value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult ReadInt32(int32_t* value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult ReadUInt16(uint16_t* value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult ReadInt16(int16_t* value, int32_t order = XP_ORDER_KEEP);
    // One byte; the order argument is ignored and the stream's order kept.
    virtual XpResult ReadUInt8(uint8_t* value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult ReadInt8(int8_t* value, int32_t order = XP_ORDER_KEEP);

    // Typed writes: the order argument as for the reads; the code of Write.
    virtual XpResult WriteUInt64(uint64_t value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult WriteInt64(int64_t value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult WriteUInt32(uint32_t value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult WriteInt32(int32_t value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult WriteUInt16(uint16_t value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult WriteInt16(int16_t value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult WriteUInt8(uint8_t value, int32_t order = XP_ORDER_KEEP);
    virtual XpResult WriteInt8(int8_t value, int32_t order = XP_ORDER_KEEP);

    // 1 or 2 become the stream's order (0); 3 changes nothing (0); any other
    // value changes nothing and answers 0x8000.
    virtual XpResult SetByteOrder(int32_t order);
    // The host order is always little-endian (2).
    virtual void SetHostByteOrder();

    // The stream's order: 0 (not set: typed values are big-endian), 1 or 2.
    int32_t GetByteOrder() const { return m_byteOrder; }
    int32_t GetHostByteOrder() const { return m_hostByteOrder; }
    // Whether typed values are byte-reversed against the host.
    bool SwapsBytes() const { return m_byteOrder != m_hostByteOrder; }

protected:
    XpAbstractFile(const XpAbstractFile&) = default;
    XpAbstractFile& operator=(const XpAbstractFile&) = default;

private:
    template <class T>
    XpResult ReadTyped(T* value, int32_t order);
    template <class T>
    XpResult WriteTyped(T value, int32_t order);

    int32_t m_byteOrder = XP_ORDER_NOT_SET;
    int32_t m_hostByteOrder = XP_ORDER_LITTLE_ENDIAN;
};

// Byte reversal of 16-, 32- and 64-bit values.
inline uint16_t xpSwapBytes16(uint16_t v) { return __builtin_bswap16(v); }
inline uint32_t xpSwapBytes32(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t xpSwapBytes64(uint64_t v) { return __builtin_bswap64(v); }

// The result code of an errno after a failed system call on a file or
// folder. mode is the open mode of the attempt and decides only the code of
// a missing entry: 0x8105 when (mode & 3) is 1 (reading only), else 0x8111.
//   ENOENT 0x8105/0x8111; EBADF, EACCES, EROFS, EPERM 0x8108; EEXIST 0x810A;
//   ENOTDIR, EISDIR, ENAMETOOLONG 0x8101; EINVAL 0x8102; EMFILE, ENFILE 0x810B;
//   ENOSPC, EDQUOT, EFBIG 0x8109; ENOTEMPTY 0x8117; EBUSY, ETXTBSY 0x811B;
//   ENXIO, ENODEV, ENOMEDIUM 0x811A; ESTALE 0x8119; ENOMEM 0x8401;
//   0 gives 0, anything else 0x8100.
XpResult xpResultFromErrno(int32_t mode, int error = errno);
