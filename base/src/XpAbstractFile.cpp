/*
 * Gives file-system objects and byte streams their shared behaviour on top of a few calls that
 * concrete classes supply, such as GetTimes, Read, Write and Flush. Typed reads and writes run
 * through two templates, which set the stream's byte order for values wider than a byte, move the
 * raw bytes and swap them where SwapsBytes asks for it. That order is state of the stream: it
 * stays in force for later calls that pass XP_ORDER_KEEP. System error numbers are mapped to
 * result codes at the end.
 */
#include "base/XpAbstractFile.h"

#include <cstring>
#include <type_traits>

#include "base/XpDateTime.h"

// --- XpAbstractFSObj --------------------------------------------------------

XpAbstractFSObj::~XpAbstractFSObj() = default;

XpResult XpAbstractFSObj::SetPath(const XpString& path)
{
    m_path = path;
    return XP_OK;
}

XpString XpAbstractFSObj::GetPath() const
{
    return m_path;
}

// The null arguments tell GetTimes which stamps are not wanted. On failure a fresh XpDateTime is
// returned instead of stamp, which a failing GetTimes might have filled in part; the result code
// itself does not reach the caller.
XpDateTime XpAbstractFSObj::GetCreationTime() const
{
    XpDateTime stamp;
    if (GetTimes(&stamp, nullptr, nullptr) != XP_OK)
        return XpDateTime();
    return stamp;
}

XpDateTime XpAbstractFSObj::GetModificationTime() const
{
    XpDateTime stamp;
    if (GetTimes(nullptr, &stamp, nullptr) != XP_OK)
        return XpDateTime();
    return stamp;
}

XpDateTime XpAbstractFSObj::GetAccessTime() const
{
    XpDateTime stamp;
    if (GetTimes(nullptr, nullptr, &stamp) != XP_OK)
        return XpDateTime();
    return stamp;
}

XpResult XpAbstractFSObj::SetTimes(const XpDateTime*, const XpDateTime*, const XpDateTime*)
{
    return XP_E_FILE_NOT_SUPPORTED;
}

// --- XpAbstractFile ---------------------------------------------------------

namespace {

// Goes through the unsigned type so that the sign bit moves like any other bit: int16_t -2 is
// 0xFFFE, becomes 0xFEFF and comes back as -257. A one-byte value matches no branch and returns
// unchanged.
template <class T>
T SwapBytes(T value)
{
    using U = std::make_unsigned_t<T>;
    U bits = static_cast<U>(value);
    if constexpr (sizeof(T) == 2)
        bits = xpSwapBytes16(bits);
    else if constexpr (sizeof(T) == 4)
        bits = xpSwapBytes32(bits);
    else if constexpr (sizeof(T) == 8)
        bits = xpSwapBytes64(bits);
    return static_cast<T>(bits);
}

} // namespace

XpResult XpAbstractFile::WriteAndFlush(const void* buffer, uint64_t count, uint64_t* countWritten)
{
    const XpResult result = Write(buffer, count, countWritten);
    return result == XP_OK ? Flush() : result;
}

// Changes the order only for the two real orders. XP_ORDER_KEEP succeeds without touching it, and
// any other number fails and leaves the former order in force.
XpResult XpAbstractFile::SetByteOrder(int32_t order)
{
    switch (order) {
    case XP_ORDER_BIG_ENDIAN:
    case XP_ORDER_LITTLE_ENDIAN:
        m_byteOrder = order;
        return XP_OK;
    case XP_ORDER_KEEP:
        return XP_OK;
    default:
        return XP_E_FAIL;
    }
}

void XpAbstractFile::SetHostByteOrder()
{
    m_hostByteOrder = XP_ORDER_LITTLE_ENDIAN;
}

template <class T>
XpResult XpAbstractFile::ReadTyped(T* value, int32_t order)
{
    if (value == nullptr)
        return XP_E_FILE_ARG;
    // Bytes a short read does not deliver stay zero rather than whatever the
    // caller's variable held.
    *value = 0;
    // One-byte values skip this, so their order argument does not alter the stream's order.
    if constexpr (sizeof(T) > 1)
        SetByteOrder(order);
    uint64_t got = 0;
    XpResult result = Read(value, sizeof(T), &got);
    // Some streams answer success for a short read; a typed value is whole
    // or missing.
    if (result == XP_OK && got < sizeof(T))
        result = XP_E_FILE_EOF;
    if constexpr (sizeof(T) > 1) {
        // Runs after a failed read too, on zero or on the bytes that did arrive; only the result
        // code tells whether the value is usable.
        if (SwapsBytes())
            *value = SwapBytes(*value);
    }
    return result;
}

// Swaps its own by-value copy, so the caller's variable keeps host order. The count of bytes
// written is not asked for, which leaves Write's result as the only report.
template <class T>
XpResult XpAbstractFile::WriteTyped(T value, int32_t order)
{
    if constexpr (sizeof(T) > 1) {
        SetByteOrder(order);
        if (SwapsBytes())
            value = SwapBytes(value);
    }
    return Write(&value, sizeof(T), nullptr);
}

XpResult XpAbstractFile::ReadUInt64(uint64_t* value, int32_t order) { return ReadTyped(value, order); }
XpResult XpAbstractFile::ReadInt64(int64_t* value, int32_t order) { return ReadTyped(value, order); }
XpResult XpAbstractFile::ReadUInt32(uint32_t* value, int32_t order) { return ReadTyped(value, order); }
XpResult XpAbstractFile::ReadInt32(int32_t* value, int32_t order) { return ReadTyped(value, order); }
XpResult XpAbstractFile::ReadUInt16(uint16_t* value, int32_t order) { return ReadTyped(value, order); }
XpResult XpAbstractFile::ReadInt16(int16_t* value, int32_t order) { return ReadTyped(value, order); }
XpResult XpAbstractFile::ReadUInt8(uint8_t* value, int32_t order) { return ReadTyped(value, order); }
XpResult XpAbstractFile::ReadInt8(int8_t* value, int32_t order) { return ReadTyped(value, order); }

XpResult XpAbstractFile::WriteUInt64(uint64_t value, int32_t order) { return WriteTyped(value, order); }
XpResult XpAbstractFile::WriteInt64(int64_t value, int32_t order) { return WriteTyped(value, order); }
XpResult XpAbstractFile::WriteUInt32(uint32_t value, int32_t order) { return WriteTyped(value, order); }
XpResult XpAbstractFile::WriteInt32(int32_t value, int32_t order) { return WriteTyped(value, order); }
XpResult XpAbstractFile::WriteUInt16(uint16_t value, int32_t order) { return WriteTyped(value, order); }
XpResult XpAbstractFile::WriteInt16(int16_t value, int32_t order) { return WriteTyped(value, order); }
XpResult XpAbstractFile::WriteUInt8(uint8_t value, int32_t order) { return WriteTyped(value, order); }
XpResult XpAbstractFile::WriteInt8(int8_t value, int32_t order) { return WriteTyped(value, order); }

// --- Result codes of system errors -----------------------------------------

XpResult xpResultFromErrno(int32_t mode, int error)
{
    switch (error) {
    case 0:
        return XP_OK;
    // A missing name means not found only when the access bits ask for reading alone; with writing
    // asked for, the same error is reported as a failed creation.
    case ENOENT:
        return (mode & XP_FILE_READ_WRITE) == XP_FILE_READ ? XP_E_FILE_NOT_FOUND : XP_E_FILE_CREATE_FAILED;
    case EBADF:
    case EACCES:
    case EROFS:
    case EPERM:
        return XP_E_FILE_ACCESS;
    case EEXIST:
        return XP_E_FILE_EXISTS;
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
        return XP_E_FILE_STATE;
    case EINVAL:
        return XP_E_FILE_ARG;
    case EMFILE:
    case ENFILE:
        return XP_E_FILE_TOO_MANY_OPEN;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return XP_E_FILE_DISK_FULL;
    case ENOTEMPTY:
        return XP_E_FILE_FOLDER_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY:
        return XP_E_FILE_SHARING;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return XP_E_FILE_DEVICE_NOT_READY;
    case ESTALE:
        return XP_E_FILE_INVALIDATED;
    case ENOMEM:
        return XP_E_OUT_OF_MEMORY;
    default:
        return XP_E_FILE_FAIL;
    }
}
