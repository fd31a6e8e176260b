/*
 * Stores cached data about source files in one data file of equal slots, each with a header (path,
 * kind, times, size, checksum) followed by the data. XpDiskCache finds a slot's offset by kind and
 * path in m_index, which a loading thread fills from a saved index or else by scanning the data
 * file. OpenEntry hands out XpDiskCacheFile views, which work on a copy of the slot and write it
 * back whole. Views share the cache's m_data and m_dataLock, so the cache must outlive them. Where
 * both locks are held, m_indexLock is taken before m_dataLock.
 */
#include "base/XpDiskCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "XpFsInternal.h"
#include "base/XpFileOperation.h"
#include "base/XpThread.h"

using namespace XpDiskCacheLayout;

namespace {

constexpr XpResult kInvalid = 0x8101;
constexpr XpResult kBadArgument = 0x8102;
constexpr XpResult kEndOfData = 0x8103;
constexpr XpResult kMissing = 0x8105;
constexpr XpResult kFull = 0x8109;
constexpr XpResult kOtherPath = 0x810D;
constexpr XpResult kTooLong = 0x8111;
constexpr XpResult kNoMemory = 0x8401;

// Batch size of both loaders: LoadIndex reads this many records at a time and ScanDataFile this
// many slots, so their buffers do not grow with the file.
constexpr int64_t kSlotsPerRead = 100;

// Goes from the highest byte down, so the result does not depend on the machine's byte order: the
// bytes 01 02 followed by six zeros give 0x0201, which is 513.
uint64_t getLe64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void putLe64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A text field of `units` UTF-16 units: the units before the first zero; false
// when there is no zero within the field.
bool getText(const uint8_t* p, int32_t units, std::u16string& text)
{
    text.clear();
    for (int32_t i = 0; i < units; ++i) {
        // The low byte comes first: 41 00 gives the unit 0x0041, the letter A.
        const char16_t unit = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (unit == 0)
            return true;
        text.push_back(unit);
    }
    return false;
}

void putText(uint8_t* p, int32_t units, std::u16string_view text)
{
    // Clears the whole field first, so that nothing of a longer earlier text stays behind the new
    // one.
    std::memset(p, 0, static_cast<size_t>(units) * 2);
    // One unit is kept for the closing zero that getText insists on. In a field of 4 units a text
    // of 5 is cut to 3, which is why callers refuse texts that are too long beforehand.
    const size_t n = std::min(text.size(), static_cast<size_t>(units - 1));
    for (size_t i = 0; i < n; ++i) {
        p[2 * i] = static_cast<uint8_t>(text[i]);
        p[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

// An FNV-1a hash over the whole slot. The eight bytes of the checksum itself count as zero, so the
// result is the same before and after it is stored.
uint64_t slotChecksum(const uint8_t* slot)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int64_t i = 0; i < kSlotSize; ++i) {
        const uint8_t byte = (i >= kChecksumOffset && i < kChecksumOffset + 8) ? 0 : slot[i];
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return hash;
}

// The fields of a header read from either file, checked.
struct HeaderFields {
    std::u16string path;
    std::u16string kind;
    int64_t created = 0;
    int64_t modified = 0;
    int64_t size = 0;
};

// Accepts a header from a slot or from an index record. It does not look at the checksum; those
// who read slots compare that themselves. An empty path marks a free slot and is refused.
bool parseHeader(const uint8_t* header, HeaderFields& fields)
{
    if (!getText(header + kPathOffset, kPathUnits, fields.path) || fields.path.empty())
        return false;
    if (!getText(header + kKindOffset, kKindUnits, fields.kind))
        return false;
    fields.created = static_cast<int64_t>(getLe64(header + kCreatedOffset));
    fields.modified = static_cast<int64_t>(getLe64(header + kModifiedOffset));
    const uint64_t size = getLe64(header + kSizeOffset);
    // Compared unsigned, so a stored size with its top bit set is refused too instead of turning
    // negative.
    if (size > static_cast<uint64_t>(kDataSize))
        return false;
    fields.size = static_cast<int64_t>(size);
    return true;
}

// The source file's creation and last-write times as C times.
bool sourceTimes(const XpString& path, int64_t& created, int64_t& modified)
{
    XpDateTime c;
    XpDateTime m;
    // On failure the two outputs keep their values; OpenEntry counts on this and passes zeros in.
    if (XpFile(path).GetTimes(&c, &m, nullptr) != XP_OK)
        return false;
    created = c.ToTime64();
    modified = m.ToTime64();
    return true;
}

// Gives -1 when the time cannot be read. LoadIndex requires a value of at least 0, so two
// unreadable times do not pass as equal.
int64_t lastWriteSeconds(const XpString& path)
{
    XpDateTime modified;
    if (XpFile(path).GetTimes(nullptr, &modified, nullptr) != XP_OK)
        return -1;
    return modified.ToTime64();
}

bool isPrivateFolder(const std::string& native)
{
    struct stat info {};
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test.
    if (::lstat(native.c_str(), &info) != 0)
        return false;
    // No rights for group or others: mode 0700 passes, while 0750 leaves 050 after the mask and
    // fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

void makePrivateFile(const XpString& path)
{
    ::chmod(XpFsInternal::OsPath(path).c_str(), 0600);
}

} // namespace

// --- XpDiskCacheFile ---------------------------------------------------------

XpDiskCacheFile::XpDiskCacheFile(const XpString& path, const XpString& kind, XpFile* data, XpCriticalSection* dataLock,
                                 int64_t offset, bool initialise)
    : m_data(data), m_dataLock(dataLock), m_offset(offset)
{
    // A constructor cannot return a result, so it goes to m_constructionResult, which Open,
    // IsUpToDate and OpenEntry check. With initialise set, a new slot of size zero is written at
    // the offset; without it, the slot found there is read and checked.
    std::memset(m_slot, 0, sizeof(m_slot));
    SetPath(path);
    if (initialise) {
        // Refused instead of cut by putText: two long paths with the same beginning would
        // otherwise look alike in the slot.
        if (path.GetLength() >= kPathUnits || kind.GetLength() >= kKindUnits) {
            m_constructionResult = kTooLong;
            return;
        }
        putText(m_slot + kPathOffset, kPathUnits, path.GetView());
        putText(m_slot + kKindOffset, kKindUnits, kind.GetView());
        m_constructionResult = WriteSlot();
        return;
    }
    m_constructionResult = ReadSlot();
    if (m_constructionResult != XP_OK)
        return;
    HeaderFields fields;
    // A valid checksum is not enough: FillSlot moves slots, so the offset may by now hold the
    // record of another path or kind.
    if (!parseHeader(m_slot, fields) || fields.path != path.GetView() || fields.kind != kind.GetView())
        m_constructionResult = kOtherPath;
}

XpResult XpDiskCacheFile::ReadSlot()
{
    // Seek and Read stay under one lock because the file position of m_data is shared with the
    // other views and the cache.
    XpSingleLock lock(m_dataLock);
    XpResult result = m_data->Seek(m_offset, XP_SEEK_BEGIN);
    uint64_t read = 0;
    if (result == XP_OK)
        result = m_data->Read(m_slot, sizeof(m_slot), &read);
    if (result == XP_OK && read != sizeof(m_slot))
        result = kEndOfData;
    if (result == XP_OK && getLe64(m_slot + kChecksumOffset) != slotChecksum(m_slot))
        result = kOtherPath;
    return result;
}

XpResult XpDiskCacheFile::WriteSlot()
{
    // The checksum comes last, after the fields it covers. Whoever changes m_slot has to write it
    // through here, or ReadSlot will refuse the slot.
    putLe64(m_slot + kChecksumOffset, slotChecksum(m_slot));
    XpSingleLock lock(m_dataLock);
    XpResult result = m_data->Seek(m_offset, XP_SEEK_BEGIN);
    if (result == XP_OK)
        result = m_data->Write(m_slot, sizeof(m_slot), nullptr);
    return result;
}

XpString XpDiskCacheFile::GetTitle() const
{
    XpString title;
    title.Format(u"Cache of %s", GetPath());
    return title;
}

int64_t XpDiskCacheFile::GetSize() const
{
    return static_cast<int64_t>(getLe64(m_slot + kSizeOffset));
}

XpResult XpDiskCacheFile::GetTimes(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) const
{
    const int32_t offsets[] = {kCreatedOffset, kModifiedOffset, kAccessedOffset};
    XpDateTime* stamps[] = {created, modified, accessed};
    for (int i = 0; i < 3; ++i)
        if (stamps[i])
            *stamps[i] = XpDateTime(static_cast<int64_t>(getLe64(m_slot + offsets[i])));
    return XP_OK;
}

XpResult XpDiskCacheFile::SetTimes(const XpDateTime* created, const XpDateTime* modified, const XpDateTime* accessed)
{
    // Reads the slot again so that the new times are put on what the file holds now; another view
    // of the same entry may have written since this copy was made.
    const XpResult read = ReadSlot();
    if (read != XP_OK)
        return read;
    const int32_t offsets[] = {kCreatedOffset, kModifiedOffset, kAccessedOffset};
    const XpDateTime* stamps[] = {created, modified, accessed};
    for (int i = 0; i < 3; ++i)
        if (stamps[i])
            putLe64(m_slot + offsets[i], static_cast<uint64_t>(stamps[i]->ToTime64()));
    return WriteSlot();
}

XpResult XpDiskCacheFile::Open(int32_t mode, int32_t)
{
    if (m_constructionResult != XP_OK)
        return m_constructionResult;
    m_mode = mode;
    m_position = 0;
    // Opening for writing starts the entry anew: the size drops to 0, though the old data bytes
    // stay in the slot. The source's times are stamped now, before the data is written, so a
    // source that changes during the writing no longer matches and IsUpToDate returns false.
    if (mode & XP_FILE_WRITE) {
        int64_t created = 0;
        int64_t modified = 0;
        if (sourceTimes(GetPath(), created, modified)) {
            putLe64(m_slot + kCreatedOffset, static_cast<uint64_t>(created));
            putLe64(m_slot + kModifiedOffset, static_cast<uint64_t>(modified));
        }
        putLe64(m_slot + kSizeOffset, 0);
        const XpResult written = WriteSlot();
        if (written != XP_OK)
            return written;
    }
    // A slot with an emptied path is free and cannot be opened.
    std::u16string path;
    getText(m_slot + kPathOffset, kPathUnits, path);
    return path.empty() ? kOtherPath : XP_OK;
}

XpResult XpDiskCacheFile::Close()
{
    m_mode = 0;
    return XP_OK;
}

XpResult XpDiskCacheFile::Read(void* buffer, uint64_t count, uint64_t* countRead)
{
    if (countRead)
        *countRead = 0;
    if (!buffer)
        return kBadArgument;
    const int64_t size = GetSize();
    if (m_position >= size)
        return kEndOfData;
    // Fewer bytes than asked for is still XP_OK. With size 10, position 8 and count 5, this call
    // gives 2 bytes and the next one gives kEndOfData.
    const uint64_t n = std::min<uint64_t>(count, static_cast<uint64_t>(size - m_position));
    std::memcpy(buffer, m_slot + kHeaderSize + m_position, n);
    m_position += static_cast<int64_t>(n);
    if (countRead)
        *countRead = n;
    return XP_OK;
}

XpResult XpDiskCacheFile::Write(const void* buffer, uint64_t count, uint64_t* countWritten)
{
    if (countWritten)
        *countWritten = 0;
    if (!buffer)
        return kBadArgument;
    // All or nothing: data that does not fit is refused before a byte is copied. Seek, SetLength
    // and this method keep m_position between 0 and kDataSize, so the difference is not negative.
    if (count > static_cast<uint64_t>(kDataSize - m_position))
        return kFull;
    const int64_t oldPosition = m_position;
    const int64_t oldSize = GetSize();
    std::memcpy(m_slot + kHeaderSize + m_position, buffer, count);
    m_position += static_cast<int64_t>(count);
    // Overwriting inside the entry keeps its size. With size 10, writing 4 bytes at 2 leaves it at
    // 10, and writing 4 at 8 raises it to 12.
    if (m_position > oldSize)
        putLe64(m_slot + kSizeOffset, static_cast<uint64_t>(m_position));
    const XpResult result = WriteSlot();
    // The position and the size go back to what they were, and the slot is written once more so
    // that the file gets the old size back if it can.
    if (result != XP_OK) {
        m_position = oldPosition;
        putLe64(m_slot + kSizeOffset, static_cast<uint64_t>(oldSize));
        WriteSlot();
        return result;
    }
    if (countWritten)
        *countWritten = count;
    return XP_OK;
}

XpResult XpDiskCacheFile::Flush()
{
    const XpResult result = WriteSlot();
    if (result != XP_OK)
        return result;
    // Taken only now, because WriteSlot takes and releases the same lock itself.
    XpSingleLock lock(m_dataLock);
    return m_data->Flush();
}

XpResult XpDiskCacheFile::Seek(int64_t offset, int32_t origin)
{
    int64_t base = 0;
    if (origin == XP_SEEK_CURRENT)
        base = m_position;
    else if (origin == XP_SEEK_END)
        base = GetSize();
    // Keeps the new position between 0 and kDataSize: from base 10 an offset of -11 is refused and
    // -10 leads to 0. A position beyond the current size is allowed.
    if ((offset < 0 && -offset > base) || offset > kDataSize - base)
        return kBadArgument;
    m_position = base + offset;
    return XP_OK;
}

XpResult XpDiskCacheFile::SetLength(uint64_t length)
{
    if (length > static_cast<uint64_t>(kDataSize))
        return kFull;
    const int64_t size = GetSize();
    if (static_cast<int64_t>(length) <= size) {
        putLe64(m_slot + kSizeOffset, length);
        // The position must not stay behind the new end.
        m_position = std::min<int64_t>(m_position, static_cast<int64_t>(length));
        return WriteSlot();
    }
    const int64_t position = m_position;
    // Growing is a Write of zeros at the old end, because the slot may still hold bytes of an
    // earlier, longer content there. The caller's position is put back afterwards, whether the
    // write worked or not.
    m_position = size;
    const std::vector<uint8_t> zeros(static_cast<size_t>(static_cast<int64_t>(length) - size), 0);
    const XpResult result = Write(zeros.data(), zeros.size(), nullptr);
    m_position = position;
    return result;
}

bool XpDiskCacheFile::IsUpToDate() const
{
    if (m_constructionResult != XP_OK)
        return false;
    int64_t created = 0;
    int64_t modified = 0;
    // The times must be equal, not just no newer: a source replaced by an older file counts as
    // changed too. A source whose times cannot be read makes the entry out of date.
    return sourceTimes(GetPath(), created, modified) &&
           created == static_cast<int64_t>(getLe64(m_slot + kCreatedOffset)) &&
           modified == static_cast<int64_t>(getLe64(m_slot + kModifiedOffset));
}

// --- XpDiskCache -------------------------------------------------------------

XpDiskCache::XpDiskCache(const XpString& folder, const XpString& part1, const XpString& part2,
                         const XpString& part3)
{
    // If the folder is not private, the cache stays disabled: lookups then find nothing and
    // OpenEntry returns an empty pointer.
    if (!folder.IsEmpty() && isPrivateFolder(XpFsInternal::OsPath(folder))) {
        m_dataPath = XpFileOperation::JoinPath(folder, MakeFileName(part1, part2, part3));
        m_enabled = true;
    }
    Start();
}

XpDiskCache::XpDiskCache(const XpString& dataPath) : m_dataPath(dataPath), m_enabled(!dataPath.IsEmpty())
{
    Start();
}

void XpDiskCache::Start()
{
    if (m_enabled) {
        // The data file itself must not be a link someone planted.
        struct stat info {};
        const std::string native = XpFsInternal::OsPath(m_dataPath);
        // A data file that does not exist yet makes lstat fail and passes; only something present
        // that is not a regular file disables the cache.
        if (::lstat(native.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
            m_enabled = false;
    }
    if (m_enabled && m_data.OpenPath(m_dataPath, XP_FILE_READ_WRITE | XP_FILE_RANDOM, XP_SHARE_READ) == XP_OK)
        makePrivateFile(m_dataPath);
    else
        m_enabled = false;
    m_loader = m_enabled ? XpThread::Create(&XpDiskCache::LoaderBody, this) : nullptr;
    // With no loading thread, nobody else would set m_ready.
    if (!m_loader)
        m_ready = true;
}

XpDiskCache::~XpDiskCache()
{
    // The thread works on members of this object, so it has to end before they go.
    WaitForLoader();
    if (!m_enabled)
        return;
    {
        XpSingleLock lock(&m_dataLock);
        // Closed before SaveIndex, which gives the index the data file's last-write time; a later
        // write would make the two differ.
        m_data.Close();
    }
    SaveIndex();
}

XpString XpDiskCache::PrivateCacheFolder(const XpString& sub)
{
    std::string base;
    // Only absolute values are used; an empty or relative one falls through to the next choice,
    // and with none left the result is empty.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        base = std::string(home) + "/.cache";
    else
        return XpString();
    // Every level below the base is made private when we make it; the last
    // one must be private whoever made it.
    std::string path = base;
    ::mkdir(path.c_str(), 0700);
    const std::string rest = XpFsInternal::OsPath(sub);
    size_t start = 0;
    while (start < rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        // Empty parts between separators are skipped: "a//b" makes the levels a and a/b. The
        // results of mkdir are not needed, since an existing level is fine and the check after the
        // loop decides.
        if (end > start) {
            path.push_back('/');
            path.append(rest, start, end - start);
            ::mkdir(path.c_str(), 0700);
        }
        start = end + 1;
    }
    if (!isPrivateFolder(path))
        return XpString();
    return XpString::FromUtf8(path);
}

// Joins the parts that are not empty: "a", "" and "c" give ".a_c". The flag, and not the part's
// place, decides about the underscore, so an empty first part leaves none at the front.
XpString XpDiskCache::MakeFileName(const XpString& part1, const XpString& part2, const XpString& part3)
{
    XpString name = u".";
    bool first = true;
    for (const XpString* part : {&part1, &part2, &part3}) {
        if (part->IsEmpty())
            continue;
        if (!first)
            name += u"_";
        name += *part;
        first = false;
    }
    return name;
}

uint32_t XpDiskCache::LoaderBody(void* cache)
{
    auto* self = static_cast<XpDiskCache*>(cache);
    // The saved index is the quick way; the scan of the data file runs when the index is absent,
    // does not match or cannot be read.
    XpResult result = self->LoadIndex();
    self->m_loadedFromIndex = result == XP_OK;
    if (result != XP_OK)
        result = self->ScanDataFile();
    self->m_loadResult = result;
    // Set last, after the results it announces.
    self->m_ready = true;
    return static_cast<uint32_t>(result);
}

void XpDiskCache::WaitForLoader()
{
    // One caller joins the thread while others wait at this lock and then find m_loader null. The
    // loader itself takes m_indexLock and m_dataLock, so calling this with either held can leave
    // both threads waiting for each other.
    XpSingleLock lock(&m_threadLock);
    if (m_loader) {
        XpThread::Join(m_loader);
        m_loader = nullptr;
    }
}

XpResult XpDiskCache::LoadIndex()
{
    const XpString indexPath = GetIndexPath();
    const int64_t indexSize = XpFile(indexPath).GetSize();
    if (indexSize < 0)
        return kInvalid;
    int64_t dataSize = 0;
    {
        XpSingleLock lock(&m_dataLock);
        dataSize = m_data.GetSize();
    }
    const int64_t dataSeconds = lastWriteSeconds(m_dataPath);
    // The index counts only if it has one record for each slot and the same last-write time, in
    // seconds, that SaveIndex gave it. With 5 slots but 4 records, because one slot was damaged,
    // it is refused and the data file is scanned.
    const bool matches = dataSize >= 0 && dataSize / kSlotSize == indexSize / kIndexRecordSize &&
                         indexSize % kIndexRecordSize == 0 && dataSeconds >= 0 &&
                         lastWriteSeconds(indexPath) == dataSeconds;
    // Filled on the side and put into m_index only when the whole file was good, because Contains
    // and OpenEntry may search m_index while this thread is still loading.
    Index loaded;
    XpResult result = matches ? XP_OK : kInvalid;
    if (result == XP_OK) {
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kIndexRecordSize * kSlotsPerRead]);
        XpFile index;
        if (!buffer)
            result = kNoMemory;
        else
            result = index.OpenPath(indexPath, XP_FILE_READ | XP_FILE_SEQUENTIAL, XP_SHARE_READ);
        while (result == XP_OK) {
            uint64_t read = 0;
            const XpResult step = index.Read(buffer.get(), kIndexRecordSize * kSlotsPerRead, &read);
            if (step != XP_OK && step != kEndOfData) {
                result = step;
                break;
            }
            if (read % kIndexRecordSize != 0) {
                result = kInvalid;
                break;
            }
            for (uint64_t at = 0; at < read; at += kIndexRecordSize) {
                const uint8_t* record = buffer.get() + at;
                HeaderFields fields;
                const int64_t offset = static_cast<int64_t>(getLe64(record + kHeaderSize));
                // One bad record makes the whole file untrustworthy.
                if (!parseHeader(record, fields) || offset < 0 || offset % kSlotSize != 0 || offset >= dataSize) {
                    result = kInvalid;
                    // Leaves only the loop over this batch; the changed result then ends the outer
                    // loop.
                    break;
                }
                loaded.emplace(Key(fields.kind, fields.path),
                               Entry{offset, fields.created, fields.modified,
                                     std::string(reinterpret_cast<const char*>(record), kHeaderSize)});
            }
            if (step == kEndOfData || read == 0)
                break;
        }
        index.Close();
    }
    // Loaded or not, an index file is used once: after a crash it would be
    // stale.
    if (indexSize >= 0)
        XpFileOperation::DeleteFile(indexPath, false);
    if (result != XP_OK)
        return result;
    XpSingleLock lock(&m_indexLock);
    for (auto& [key, entry] : loaded)
        m_index.emplace(key, std::move(entry));
    return XP_OK;
}

XpResult XpDiskCache::ScanDataFile()
{
    {
        XpSingleLock lock(&m_indexLock);
        m_index.clear();
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kSlotSize * kSlotsPerRead]);
    if (!buffer)
        return kNoMemory;
    int64_t offset = 0;
    for (;;) {
        uint64_t read = 0;
        XpResult result;
        {
            // Each lock is held for a part of one batch only, so callers can already find and use
            // the entries scanned so far.
            XpSingleLock lock(&m_dataLock);
            result = m_data.Seek(offset, XP_SEEK_BEGIN);
            if (result == XP_OK)
                result = m_data.Read(buffer.get(), kSlotSize * kSlotsPerRead, &read);
        }
        if (result != XP_OK && result != kEndOfData)
            return result;
        const uint64_t slots = read / kSlotSize;
        {
            XpSingleLock lock(&m_indexLock);
            // The offset advances in the loop head, so a slot skipped by continue still counts. An
            // incomplete slot at the end of the file is left out by the division above.
            for (uint64_t i = 0; i < slots; ++i, offset += kSlotSize) {
                const uint8_t* slot = buffer.get() + i * kSlotSize;
                HeaderFields fields;
                // Free and damaged slots get no index entry.
                if (getLe64(slot + kChecksumOffset) != slotChecksum(slot) || !parseHeader(slot, fields))
                    continue;
                m_index.emplace(Key(fields.kind, fields.path),
                                Entry{offset, fields.created, fields.modified,
                                      std::string(reinterpret_cast<const char*>(slot), kHeaderSize)});
            }
        }
        // A short batch is the last: 250 slots come as 100, 100 and 50. With exactly 200, the
        // third read brings nothing and ends the loop.
        if (result == kEndOfData || read < static_cast<uint64_t>(kSlotSize * kSlotsPerRead))
            return XP_OK;
    }
}

XpResult XpDiskCache::SaveIndex()
{
    const int64_t dataSize = XpFile(m_dataPath).GetSize();
    if (dataSize < 0)
        return kMissing;
    // Written beside the data file under a name made for this write alone,
    // then renamed over the index: a crash leaves no half index behind.
    const XpString folder = XpFileOperation::GetFolder(m_dataPath);
    XpString temporary;
    XpResult result =
        XpFileOperation::CreateNumberedFile(folder, XpFileOperation::GetFileName(m_dataPath) + u".", 6, u".tmp",
                                            temporary);
    if (result != XP_OK)
        return result;
    makePrivateFile(temporary);
    {
        XpFile index;
        result = index.OpenPath(temporary, XP_FILE_WRITE | XP_FILE_SEQUENTIAL, XP_SHARE_READ);
        XpSingleLock lock(&m_indexLock);
        uint8_t offsetBytes[8];
        for (const auto& [key, entry] : m_index) {
            if (result != XP_OK)
                break;
            // LoadIndex would refuse the whole index because of one offset outside the data file.
            if (entry.offset >= dataSize)
                continue;
            result = index.Write(entry.header.data(), kHeaderSize, nullptr);
            putLe64(offsetBytes, static_cast<uint64_t>(entry.offset));
            if (result == XP_OK)
                result = index.Write(offsetBytes, sizeof(offsetBytes), nullptr);
        }
        // Closed after an error as well; its own result counts only if nothing failed earlier, so
        // the first error is returned.
        const XpResult closed = index.Close();
        if (result == XP_OK)
            result = closed;
    }
    // Done after Close, since writing the index changes its own last-write time, and before the
    // rename, so that the index appears under its final name with the time LoadIndex compares.
    XpDateTime modified;
    if (result == XP_OK)
        result = XpFile(m_dataPath).GetTimes(nullptr, &modified, nullptr);
    if (result == XP_OK)
        result = XpFile(temporary).ApplyTimes(nullptr, &modified, nullptr);
    if (result == XP_OK && ::rename(XpFsInternal::OsPath(temporary).c_str(),
                                    XpFsInternal::OsPath(GetIndexPath()).c_str()) != 0)
        result = XpFsInternal::ResultFromSystemError(errno);
    if (result != XP_OK)
        XpFileOperation::DeleteFile(temporary, false);
    return result;
}

size_t XpDiskCache::GetRecordCount()
{
    WaitForLoader();
    XpSingleLock lock(&m_indexLock);
    return m_index.size();
}

bool XpDiskCache::Contains(const XpString& path, const XpString& kind)
{
    if (!m_enabled)
        return false;
    const Key key(std::u16string(kind.GetView()), std::u16string(path.GetView()));
    int64_t offset = -1;
    // Tried before and after waiting: an entry already loaded is found at once, and only a miss
    // has to wait for the loader to finish. The offset is copied out because the lock is released
    // on return.
    const auto lookUp = [&] {
        XpSingleLock lock(&m_indexLock);
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return false;
        offset = found->second.offset;
        return true;
    };
    // The loading thread inserts under the index lock: it is not held
    // while waiting for that thread.
    if (!lookUp()) {
        WaitForLoader();
        if (!lookUp())
            return false;
    }
    // The slot itself must be sound, not only its index entry: a record
    // vouched for here is one that can be read.
    const XpDiskCacheFile view(path, kind, &m_data, &m_dataLock, offset, false);
    // The index lock is no longer held, so the slot may have been moved since the lookup. The view
    // then finds another path or no valid slot, and the answer is false.
    return view.IsUpToDate();
}

XpSharedPtr<XpAbstractFile> XpDiskCache::OpenEntry(const XpString& path, const XpString& kind, bool forReading)
{
    if (!m_enabled)
        return XpSharedPtr<XpAbstractFile>();
    if (!forReading) {
        // Refused before any slot is made.
        if (path.IsEmpty() || path.GetLength() >= kPathUnits || kind.GetLength() >= kKindUnits)
            return XpSharedPtr<XpAbstractFile>();
        // A writer waits for the full index, or an entry not loaded yet would get a second slot. A
        // reader does not wait; an entry not loaded yet is simply a miss.
        WaitForLoader();
    }
    const Key key(std::u16string(kind.GetView()), std::u16string(path.GetView()));
    // Held to the end, so two callers cannot append a slot for the same key or at the same offset.
    XpSingleLock lock(&m_indexLock);
    const auto found = m_index.find(key);
    if (found != m_index.end()) {
        auto* view = new XpDiskCacheFile(path, kind, &m_data, &m_dataLock, found->second.offset, false);
        // An outdated entry is not given to readers, but it stays in the index, and the next
        // writer reuses its slot.
        if (forReading && !view->IsUpToDate()) {
            delete view;
            return XpSharedPtr<XpAbstractFile>();
        }
        if (!forReading && view->GetConstructionResult() != XP_OK) {
            // A damaged slot is made anew in place.
            delete view;
            view = new XpDiskCacheFile(path, kind, &m_data, &m_dataLock, found->second.offset, true);
            if (view->GetConstructionResult() != XP_OK) {
                delete view;
                return XpSharedPtr<XpAbstractFile>();
            }
        }
        return XpSharedPtr<XpAbstractFile>(view);
    }
    if (forReading)
        return XpSharedPtr<XpAbstractFile>();
    int64_t offset = 0;
    {
        XpSingleLock dataLock(&m_dataLock);
        const int64_t size = m_data.GetSize();
        if (size < 0)
            return XpSharedPtr<XpAbstractFile>();
        // Rounds up to the next slot start, so an incomplete slot at the end is passed over: two
        // slots and 10 more bytes give the start of the fourth slot, exactly two slots give the
        // start of the third.
        offset = (size + kSlotSize - 1) / kSlotSize * kSlotSize;
        if (m_data.SetLength(static_cast<uint64_t>(offset + kSlotSize)) != XP_OK)
            return XpSharedPtr<XpAbstractFile>();
    }
    auto* view = new XpDiskCacheFile(path, kind, &m_data, &m_dataLock, offset, true);
    if (view->GetConstructionResult() != XP_OK) {
        delete view;
        return XpSharedPtr<XpAbstractFile>();
    }
    int64_t created = 0;
    int64_t modified = 0;
    sourceTimes(path, created, modified);
    // The index keeps a header of its own for SaveIndex. Its size and checksum stay zero, which
    // LoadIndex accepts; the slot remains the source for both.
    uint8_t header[kHeaderSize] = {};
    putText(header + kPathOffset, kPathUnits, path.GetView());
    putText(header + kKindOffset, kKindUnits, kind.GetView());
    putLe64(header + kCreatedOffset, static_cast<uint64_t>(created));
    putLe64(header + kModifiedOffset, static_cast<uint64_t>(modified));
    m_index.emplace(key, Entry{offset, created, modified, std::string(reinterpret_cast<const char*>(header), kHeaderSize)});
    return XpSharedPtr<XpAbstractFile>(view);
}

XpResult XpDiskCache::Remove(const XpString& path, const XpString& kind)
{
    if (!m_enabled)
        return kMissing;
    // The loader must be done first: it could otherwise enter the removed record again, or read
    // slots while FillSlot moves them.
    WaitForLoader();
    XpSingleLock lock(&m_indexLock);
    const auto found = m_index.find(Key(std::u16string(kind.GetView()), std::u16string(path.GetView())));
    if (found == m_index.end())
        return kMissing;
    return RemoveLocked(found);
}

// Needs m_indexLock held by the caller and makes the iterator invalid once it succeeds in erasing.
// The slot is marked free before the index entry goes: if that write fails, the entry stays, and
// if FillSlot fails later, a scan still skips the free slot.
XpResult XpDiskCache::RemoveLocked(Index::iterator found)
{
    const int64_t offset = found->second.offset;
    {
        // An emptied path marks the slot free (and fails its checksum).
        XpSingleLock dataLock(&m_dataLock);
        const uint8_t zero[2] = {0, 0};
        XpResult result = m_data.Seek(offset, XP_SEEK_BEGIN);
        if (result == XP_OK)
            result = m_data.Write(zero, sizeof(zero), nullptr);
        if (result != XP_OK)
            return result;
    }
    m_index.erase(found);
    return FillSlot(offset);
}

XpResult XpDiskCache::FillSlot(int64_t freed)
{
    XpSingleLock dataLock(&m_dataLock);
    const int64_t size = m_data.GetSize();
    if (size < kSlotSize)
        return kInvalid;
    // Keeps the file without gaps by moving the last slot into the hole. Of 5 slots numbered from
    // 0, freeing slot 1 copies slot 4 over it and cuts the file to 4; freeing slot 4 only cuts.
    const int64_t last = (size / kSlotSize - 1) * kSlotSize;
    if (freed < last) {
        std::unique_ptr<uint8_t[]> slot(new uint8_t[kSlotSize]);
        uint64_t read = 0;
        XpResult result = m_data.Seek(last, XP_SEEK_BEGIN);
        if (result == XP_OK)
            result = m_data.Read(slot.get(), kSlotSize, &read);
        if (result == XP_OK)
            result = m_data.Seek(freed, XP_SEEK_BEGIN);
        if (result == XP_OK)
            result = m_data.Write(slot.get(), kSlotSize, nullptr);
        if (result != XP_OK)
            return result;
        // The moved record's entry must follow it. The slot's checksum does not cover its offset,
        // so the copy is valid as it is. If the last slot was not in the index, nothing matches.
        for (auto& [key, entry] : m_index)
            if (entry.offset == last)
                entry.offset = freed;
    }
    // The last slot is now a copy or free: the file loses it.
    return m_data.SetLength(static_cast<uint64_t>(last));
}

XpResult XpDiskCache::RemoveFolder(const XpString& folder)
{
    if (!m_enabled)
        return XP_OK;
    WaitForLoader();
    XpString prefix = folder;
    // With the separator at the end, the folder /a does not match /ab/x.
    XpFileOperation::AppendSeparator(prefix);
    const std::u16string_view start = prefix.GetView();
    XpSingleLock lock(&m_indexLock);
    for (auto it = m_index.begin(); it != m_index.end();) {
        const std::u16string& path = it->first.second;
        // Takes only entries directly in the folder, of whatever kind: for /a, the path /a/x goes,
        // while /a/b/x has a further separator and stays.
        if (path.size() > start.size() && std::u16string_view(path).substr(0, start.size()) == start &&
            path.find(u'/', start.size()) == std::u16string::npos) {
            const XpResult result = RemoveLocked(it);
            if (result != XP_OK)
                return result;
            // RemoveLocked erased the element the iterator pointed to, so the search starts again
            // from the front.
            it = m_index.begin();
        } else {
            ++it;
        }
    }
    return XP_OK;
}

XpResult XpDiskCache::Relocate(const XpString& folder)
{
    constexpr XpResult kNoFolder = 0x8114;
    // The same demand as in the constructor that takes a folder: it must belong to this user and
    // be closed to others.
    if (!XpFileOperation::FolderExists(folder) || !isPrivateFolder(XpFsInternal::OsPath(folder)))
        return kNoFolder;
    const XpString target = XpFileOperation::JoinPath(folder, XpFileOperation::GetFileName(m_dataPath));
    if (target == m_dataPath)
        return XP_OK;
    // Waits before m_dataLock is taken, because the loader needs that lock to finish.
    WaitForLoader();
    if (m_enabled) {
        XpSingleLock lock(&m_dataLock);
        m_data.Close();
        const XpResult copied = XpFileOperation::CopyFileAs(m_dataPath, target, false, nullptr);
        if (copied != XP_OK) {
            // The copy failed, so the cache goes on with the old file, which is deleted only after
            // a successful copy.
            m_data.OpenPath(m_dataPath, XP_FILE_READ_WRITE | XP_FILE_RANDOM, XP_SHARE_READ);
            return copied;
        }
        XpFileOperation::DeleteFile(m_dataPath, false);
        XpFileOperation::DeleteFile(GetIndexPath(), false);
    }
    XpSingleLock lock(&m_dataLock);
    // The copy has the same layout, so the offsets in m_index stay valid and nothing is loaded
    // again.
    m_dataPath = target;
    m_enabled = true;
    const XpResult opened = m_data.OpenPath(m_dataPath, XP_FILE_READ_WRITE | XP_FILE_RANDOM, XP_SHARE_READ);
    if (opened == XP_OK)
        makePrivateFile(m_dataPath);
    else
        m_enabled = false;
    return opened;
}
