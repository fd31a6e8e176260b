#include "imaging/XpContentDetect.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "XpFileTypeNames.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpTiffTagManager.h"

namespace {

// --- Reading ---------------------------------------------------------------

// A file opened for reading; closed when it goes.
class Reader {
public:
    explicit Reader(const XpString& path) : m_file(path)
    {
        m_open = !path.IsEmpty() && m_file.Open(XP_FILE_READ, XP_SHARE_READ | XP_SHARE_WRITE) == XP_OK;
    }

    // Exactly count bytes at the position, else false.
    bool ReadAt(uint64_t position, void* buffer, uint64_t count)
    {
        if (!m_open || position > uint64_t(INT64_MAX) || m_file.Seek(int64_t(position), XP_SEEK_BEGIN) != XP_OK)
            return false;
        return m_file.Read(buffer, count, nullptr) == XP_OK;
    }

    // Up to count bytes at the position; the number read (0 on failure).
    uint64_t ReadUpTo(uint64_t position, void* buffer, uint64_t count)
    {
        if (!m_open || position > uint64_t(INT64_MAX) || m_file.Seek(int64_t(position), XP_SEEK_BEGIN) != XP_OK)
            return 0;
        uint64_t got = 0;
        const XpResult result = m_file.Read(buffer, count, &got);
        return result == XP_OK || result == XP_E_FILE_EOF ? got : 0;
    }

    // A buffer size for reading at most `most` bytes at the position: no
    // more than the file holds there, so a small file costs no large buffer.
    uint64_t BufferFor(uint64_t position, uint64_t most) const
    {
        const int64_t size = m_open ? m_file.GetSize() : -1;
        if (size < 0)
            return most;
        return uint64_t(size) > position ? std::min(most, uint64_t(size) - position) : 0;
    }

private:
    XpFile m_file;
    bool m_open = false;
};

uint32_t LittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes read from a file, addressed by offsets taken from the file itself:
// every access is checked against the bytes held, in 64 bits.
class Bytes {
public:
    Bytes(const uint8_t* data, uint64_t size) : m_data(data), m_size(size) {}

    bool Has(uint64_t offset, uint64_t count) const { return offset <= m_size && count <= m_size - offset; }

    bool Is(uint64_t offset, const char* text, uint64_t count) const
    {
        return Has(offset, count) && std::memcmp(m_data + offset, text, count) == 0;
    }
    bool Is(uint64_t offset, const char (&tag)[5]) const { return Is(offset, tag, 4); }

    // A little-endian 32-bit value (the RIFF order).
    bool U32(uint64_t offset, uint64_t& value) const
    {
        if (!Has(offset, 4))
            return false;
        value = LittleEndian32(m_data + offset);
        return true;
    }

private:
    const uint8_t* m_data;
    uint64_t m_size;
};

// A BCD byte: units in the low four bits, tens in the high four bits masked.
int32_t Bcd(uint8_t value, uint8_t tensMask)
{
    return (value & 0x0F) + 10 * ((value >> 4) & tensMask);
}

// A two-digit year of a DV or HDV date pack.
int32_t FullYear(uint8_t value)
{
    const int32_t y = Bcd(value, 0x0F);
    return y >= 95 ? 1900 + y : 2000 + y;
}

// --- Tags of still images ---------------------------------------------------

// The tags of a still image, read by the reader of its type: the RAW reader
// for the maker's RAW formats, the TIFF reader for TIFF files, none for GIF
// files, the JPEG reader for every other code. The reader goes with the call.
XpSharedPtr<XpTiffTagManager> ReadStillTags(const XpString& path, uint32_t code)
{
    uint32_t readerCode = XP_FILE_TYPE_JPEG;
    switch (code) {
    case XP_FILE_TYPE_QMT:
    case XP_FILE_TYPE_QM2:
    case XP_FILE_TYPE_VZK:
    case XP_FILE_TYPE_TIFF:
        readerCode = code;
        break;
    case XP_FILE_TYPE_GIF:
    case XP_FILE_TYPE_MOVIE_20000301:
        return XpSharedPtr<XpTiffTagManager>();
    default:
        break;
    }
    const XpSharedPtr<XpImageIo> reader = xpCreateImageIo(readerCode);
    return reader ? reader->ReadTagManager(path) : XpSharedPtr<XpTiffTagManager>();
}

bool IsStillDateCode(uint32_t code)
{
    switch (code) {
    case XP_FILE_TYPE_JPEG:
    case XP_FILE_TYPE_JPEG_BURST:
    case XP_FILE_TYPE_JPEG_DUAL:
    case XP_FILE_TYPE_JPEG_VOICE:
    case XP_FILE_TYPE_THM:
    case XP_FILE_TYPE_TIFF:
    case XP_FILE_TYPE_GIF:
    case XP_FILE_TYPE_QMT:
    case XP_FILE_TYPE_QM2:
    case XP_FILE_TYPE_OTHER_RAW:
    case XP_FILE_TYPE_VZK:
    case XP_FILE_TYPE_MOVIE_20000301:
        return true;
    default:
        return false;
    }
}

// --- Detection ---------------------------------------------------------------

XpFileType DetectJpeg(const XpString& path)
{
    const XpSharedPtr<XpTiffTagManager> tags = ReadStillTags(path, XP_FILE_TYPE_JPEG);
    return tags && tags->IsBurstGrid() ? XP_FILE_TYPE_JPEG_BURST : XP_FILE_TYPE_JPEG;
}

XpFileType DetectMpeg(const XpString& path)
{
    Reader reader(path);
    uint8_t head[5];
    if (!reader.ReadAt(0, head, sizeof head) || head[0] != 0 || head[1] != 0 || head[2] != 1 || head[3] != 0xBA)
        return XP_FILE_TYPE_UNKNOWN;
    if (head[4] & 0x20)
        return XP_FILE_TYPE_MPEG1_PS;
    if (head[4] & 0x40)
        return XP_FILE_TYPE_MPEG2_PS;
    return XP_FILE_TYPE_UNKNOWN;
}

constexpr uint64_t kAviHeadBytes = 1000;

// The RIFF "AVI" file with its header list and main header; a = the size of
// the main header.
bool ReadAviHead(const XpString& path, std::vector<uint8_t>& head, uint64_t& a)
{
    head.resize(kAviHeadBytes);
    Reader reader(path);
    if (!reader.ReadAt(0, head.data(), head.size()))
        return false;
    const Bytes b(head.data(), head.size());
    return b.Is(0, "RIFF") && b.Is(8, "AVI", 3) && b.Is(12, "LIST") && b.Is(20, "hdrl") && b.Is(24, "avih") &&
           b.U32(28, a);
}

// The stream name the maker's cameras give their motion-JPEG video stream:
// strh, strf, strd, then strn "VIZE QRX MOVIE".
bool HasMakerStreamName(const Bytes& b, uint64_t a)
{
    uint64_t size = 0;
    if (!b.U32(48 + a, size))
        return false;
    uint64_t p = 52 + a + size;
    if (!b.Is(p, "strf") || !b.U32(p + 4, size))
        return false;
    p += 8 + size;
    if (!b.Is(p, "strd") || !b.U32(p + 4, size))
        return false;
    p += 8 + size;
    return b.Is(p, "strn") && b.Is(p + 8, "VIZE QRX MOVIE", 15);
}

// The software entry the maker's cameras write behind the header list.
bool HasMakerSoftware(const Bytes& b)
{
    uint64_t s = 0;
    return b.U32(16, s) && b.Is(20 + s, "LIST") && b.Is(28 + s, "INFO") && b.Is(32 + s, "ISFT") &&
           b.Is(40 + s, "VIZE QRX MJPEG ", 15);
}

XpFileType DetectAvi(const XpString& path)
{
    std::vector<uint8_t> head;
    uint64_t a = 0;
    if (!ReadAviHead(path, head, a))
        return XP_FILE_TYPE_UNKNOWN;
    const Bytes b(head.data(), head.size());
    if (!b.Is(32 + a, "LIST") || !b.Is(40 + a, "strl") || !b.Is(44 + a, "strh") || !b.Is(52 + a, "vids"))
        return XP_FILE_TYPE_UNKNOWN;
    if (b.Is(56 + a, "dvsd"))
        return XP_FILE_TYPE_AVI_DV;
    if (b.Is(56 + a, "MJPG") || b.Is(56 + a, "mjpg"))
        return HasMakerStreamName(b, a) || HasMakerSoftware(b) ? XP_FILE_TYPE_AVI_MJPEG : XP_FILE_TYPE_UNKNOWN;
    return XP_FILE_TYPE_UNKNOWN;
}

constexpr uint32_t kTsPacketBytes = 188;
constexpr uint8_t kTsSync = 0x47;

// The registration of a program map section in one transport packet:
// XP_FILE_TYPE_MPEG2_TS_TSHV, XP_FILE_TYPE_MPEG2_TS_HDMV, or 0.
uint32_t ProgramMapRegistration(const uint8_t* packet)
{
    if (packet[0] != kTsSync || !(packet[1] & 0x40))
        return 0;
    const uint32_t pid = uint32_t(packet[1] & 0x1F) << 8 | packet[2];
    if (pid != 0x81 && pid != 0x100)
        return 0;
    const uint32_t control = (packet[3] >> 4) & 3;
    uint32_t payload = 0;
    if (control == 1)
        payload = 4;
    else if (control == 3)
        payload = 5 + uint32_t(packet[4]);
    else
        return 0;
    if (payload >= kTsPacketBytes)
        return 0;
    const uint32_t section = payload + 1 + packet[payload];
    if (section + 12 > kTsPacketBytes || packet[section] != 2)
        return 0;
    const uint32_t infoLength = uint32_t(packet[section + 10] & 0x0F) << 8 | packet[section + 11];
    const uint32_t end = std::min(section + 12 + infoLength, kTsPacketBytes);
    for (uint32_t d = section + 12; d + 2 <= end;) {
        const uint8_t tag = packet[d];
        const uint8_t length = packet[d + 1];
        if (tag == 5 && d + 6 <= kTsPacketBytes) {
            if (length == 11 && std::memcmp(packet + d + 2, "TSHV", 4) == 0)
                return XP_FILE_TYPE_MPEG2_TS_TSHV;
            if (length == 4 && std::memcmp(packet + d + 2, "HDMV", 4) == 0)
                return XP_FILE_TYPE_MPEG2_TS_HDMV;
        }
        d += 2 + uint32_t(length);
    }
    return 0;
}

XpFileType DetectTransportStream(const XpString& path)
{
    Reader reader(path);
    uint8_t head[960];
    if (!reader.ReadAt(0, head, sizeof head))
        return XP_FILE_TYPE_UNKNOWN;

    // The first sync byte confirmed by two more one packet apart: plain
    // 188-byte packets, or 192-byte ones with a time stamp before each.
    uint32_t start = 0;
    uint32_t packetBytes = 0;
    for (uint32_t i = 0; i < 576 && packetBytes == 0; ++i) {
        if (head[i] != kTsSync)
            continue;
        if (head[i + 188] == kTsSync && head[i + 376] == kTsSync)
            packetBytes = 188;
        else if (head[i + 192] == kTsSync && head[i + 384] == kTsSync)
            packetBytes = 192;
        else
            continue;
        start = i;
    }
    if (packetBytes == 0)
        return XP_FILE_TYPE_UNKNOWN;

    // The packets that begin in the first 400 KiB, read in one go.
    constexpr uint64_t kSearchBytes = 409600;
    const uint64_t packets = (kSearchBytes - start + packetBytes - 1) / packetBytes;
    std::vector<uint8_t> data(reader.BufferFor(start, packets * packetBytes));
    const uint64_t got = reader.ReadUpTo(start, data.data(), data.size());
    for (uint64_t at = 0; at + packetBytes <= got; at += packetBytes) {
        if (const uint32_t code = ProgramMapRegistration(data.data() + at))
            return XpFileType(code);
    }
    return XP_FILE_TYPE_UNKNOWN;
}

// --- Capture dates of movies ---------------------------------------------------

// The recording date and time packs of DV: a header byte and four data bytes.
constexpr uint8_t kDvDatePack = 0x62;
constexpr uint8_t kDvTimePack = 0x63;
constexpr uint32_t kDvBlockBytes = 80;

// A VAUX block holding both a date and a time pack.
bool ReadDvBlockDate(const uint8_t* block, XpDateTime& date)
{
    if ((block[0] & 0xE0) != 0x40)
        return false;
    const uint8_t* datePack = nullptr;
    const uint8_t* timePack = nullptr;
    for (uint32_t offset = 3; offset + 5 <= 78; offset += 5) {
        const uint8_t* pack = block + offset;
        if (pack[0] == kDvDatePack && !datePack)
            datePack = pack;
        else if (pack[0] == kDvTimePack && !timePack)
            timePack = pack;
    }
    if (!datePack || !timePack)
        return false;
    date.SetDateTime(FullYear(datePack[4]), Bcd(datePack[3], 1), Bcd(datePack[2], 3), Bcd(timePack[4], 3),
                     Bcd(timePack[3], 7), Bcd(timePack[2], 7));
    return true;
}

// The date of the first DV frame ("00db" chunk of the "movi" list).
bool ReadDvAviDate(const XpString& path, XpDateTime& date)
{
    Reader reader(path);
    uint8_t field[12];
    if (!reader.ReadAt(4, field, 4))
        return false;
    const uint64_t riffEnd = 8 + uint64_t(LittleEndian32(field));

    // The "movi" list among the top-level chunks.
    uint64_t list = 12;
    uint64_t listSize = 0;
    for (;;) {
        if (list + 12 > riffEnd || !reader.ReadAt(list, field, 12))
            return false;
        listSize = LittleEndian32(field + 4);
        if (std::memcmp(field + 8, "movi", 4) == 0)
            break;
        list += 8 + listSize;
    }

    // Its first "00db" chunk.
    const uint64_t listEnd = list + 8 + listSize;
    uint64_t chunk = list + 12;
    uint64_t chunkSize = 0;
    for (;;) {
        if (chunk + 8 > listEnd || !reader.ReadAt(chunk, field, 8))
            return false;
        chunkSize = LittleEndian32(field + 4);
        if (chunkSize == 0)
            return false;
        if (std::memcmp(field, "00db", 4) == 0)
            break;
        chunk += 8 + chunkSize;
    }

    // Its 80-byte blocks, read a few hundred at a time.
    const uint64_t blocks = chunkSize / kDvBlockBytes;
    constexpr uint64_t kBatch = 512;
    std::vector<uint8_t> buffer(kBatch * kDvBlockBytes);
    for (uint64_t first = 0; first < blocks; first += kBatch) {
        const uint64_t count = std::min(kBatch, blocks - first);
        const uint64_t got = reader.ReadUpTo(chunk + 8 + first * kDvBlockBytes, buffer.data(), count * kDvBlockBytes);
        for (uint64_t i = 0; i < got / kDvBlockBytes; ++i) {
            if (ReadDvBlockDate(buffer.data() + i * kDvBlockBytes, date))
                return date.IsValid();
        }
        if (got < count * kDvBlockBytes)
            return false;
    }
    return false;
}

// One text field of the date chunk: a run of characters other than blanks.
const char* NextWord(const char* p, const char* end, const char*& wordEnd)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    wordEnd = p;
    while (wordEnd < end && *wordEnd != ' ' && *wordEnd != '\t' && *wordEnd != '\n' && *wordEnd != '\r' &&
           *wordEnd != '\0')
        ++wordEnd;
    return p;
}

// A decimal number after optional blanks and sign, as %d reads it.
bool NextNumber(const char*& p, const char* end, int32_t& value)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9')
        return false;
    int64_t number = 0;
    while (p < end && *p >= '0' && *p <= '9' && number < 100000000)
        number = number * 10 + (*p++ - '0');
    value = int32_t(negative ? -number : number);
    return true;
}

// "SAT JAN 06 10:20:30 2007": weekday, month name, day, time, year.
bool ParseAviDateText(const char* text, size_t length, XpDateTime& date)
{
    static const char* const kMonths[] = {"Dum", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* end = text + length;
    const char* wordEnd = nullptr;
    const char* weekday = NextWord(text, end, wordEnd);
    if (weekday == wordEnd)
        return false;
    const char* monthName = NextWord(wordEnd, end, wordEnd);
    const size_t monthLength = size_t(wordEnd - monthName);
    const char* p = wordEnd;
    int32_t day = 0, hour = 0, minute = 0, second = 0, year = 0;
    if (!NextNumber(p, end, day) || !NextNumber(p, end, hour) || p >= end || *p++ != ':' ||
        !NextNumber(p, end, minute) || p >= end || *p++ != ':' || !NextNumber(p, end, second) ||
        !NextNumber(p, end, year))
        return false;
    int32_t month = 0;
    if (monthLength >= 3) {
        for (int32_t m = 0; m < 13; ++m) {
            bool same = true;
            for (int k = 0; k < 3 && same; ++k) {
                const char a = monthName[k] >= 'a' && monthName[k] <= 'z' ? char(monthName[k] - 32) : monthName[k];
                const char b = kMonths[m][k] >= 'a' && kMonths[m][k] <= 'z' ? char(kMonths[m][k] - 32) : kMonths[m][k];
                same = a == b;
            }
            if (same) {
                month = m;
                break;
            }
        }
    }
    return date.SetDateTime(year, month, day, hour, minute, second);
}

// The date chunk ("IDIT", 26 bytes of text) of the maker's AVI files.
bool ReadAviDateChunk(const XpString& path, XpDateTime& date)
{
    std::vector<uint8_t> head;
    uint64_t a = 0;
    if (!ReadAviHead(path, head, a))
        return false;
    const Bytes b(head.data(), head.size());
    uint64_t size = 0;
    if (!b.Is(32 + a, "LIST") || !b.U32(36 + a, size))
        return false;
    const uint64_t p = 40 + a + size;
    if (!b.Is(p, "LIST") || !b.U32(p + 4, size))
        return false;
    const uint64_t q = p + 8 + size;
    uint64_t textSize = 0;
    if (!b.Is(q, "IDIT") || !b.U32(q + 4, textSize) || textSize != 26 || !b.Is(q + 32, "\n", 1) ||
        !b.Is(q + 33, "\0", 1))
        return false;
    return ParseAviDateText(reinterpret_cast<const char*>(head.data() + q + 8), 26, date);
}

// The private data record ("ARI_DATA") of MPEG-2 program streams.
bool ReadProgramStreamDate(const XpString& path, XpDateTime& date)
{
    constexpr uint64_t kSearchBytes = 2000000;
    constexpr uint32_t kRecordBytes = 170;
    Reader reader(path);
    uint8_t head[6];
    uint64_t packet = 0;
    if (!reader.ReadAt(packet, head, 6) || head[0] != 0 || head[1] != 0 || head[2] != 1)
        return false;
    while (packet < kSearchBytes) {
        const uint8_t id = head[3];
        const uint64_t length = uint64_t(head[4]) << 8 | head[5];
        uint64_t next = packet + 6 + length;
        if (id == 0xBA) {
            next = packet + 6 + 8;
        } else if (id == 0xBD || id == 0xBF) {
            uint8_t d[kRecordBytes];
            if (!reader.ReadAt(packet + 6 + (id == 0xBD ? 4 : 60), d, sizeof d))
                return false;
            if (std::memcmp(d, "ARI_DATA\x01", 9) == 0 && (d[9] >> 4) == 0) {
                const int32_t year = int32_t(d[162]) << 6 | d[163] >> 2;
                const int32_t month = (d[163] & 3) << 2 | d[164] >> 6;
                const int32_t day = (d[164] >> 1) & 0x1F;
                const int32_t hour = (d[164] & 1) << 4 | d[165] >> 4;
                const int32_t minute = (d[165] & 0x0F) << 2 | d[166] >> 6;
                const int32_t second = d[166] & 0x3F;
                return date.SetDateTime(year, month, day, hour, minute, second);
            }
        }
        // The next packet starts after this one's header whatever its length
        // says, so the walk always moves on.
        packet = next;
        if (!reader.ReadAt(packet, head, 6) || head[0] != 0 || head[1] != 0 || head[2] != 1)
            return false;
    }
    return false;
}

// The recording date in the private packets (PID 0x811) of HDV transport
// streams.
bool ReadHdvDate(const XpString& path, XpDateTime& date)
{
    constexpr uint64_t kSearchBytes = 20000000;
    Reader reader(path);
    uint8_t first[kTsPacketBytes];
    if (!reader.ReadAt(0, first, sizeof first))
        return false;
    const uint64_t start = uint64_t(std::find(first, first + kTsPacketBytes, kTsSync) - first);

    constexpr uint64_t kBatch = 1024;
    std::vector<uint8_t> buffer(reader.BufferFor(start, kBatch * kTsPacketBytes));
    for (uint64_t position = start; position < kSearchBytes;) {
        const uint64_t wanted = std::min<uint64_t>(
            buffer.size(), std::min(kBatch, (kSearchBytes - position + kTsPacketBytes - 1) / kTsPacketBytes) * kTsPacketBytes);
        const uint64_t got = wanted == 0 ? 0 : reader.ReadUpTo(position, buffer.data(), wanted);
        for (uint64_t at = 0; at + kTsPacketBytes <= got; at += kTsPacketBytes) {
            const uint8_t* packet = buffer.data() + at;
            if (packet[0] != kTsSync || (uint32_t(packet[1] & 0x1F) << 8 | packet[2]) != 0x811)
                continue;
            const uint32_t control = (packet[3] >> 4) & 3;
            if (control != 1 && control != 3)
                continue;
            const uint32_t p = control == 1 ? 4 : 5 + uint32_t(packet[4]);
            if (p + 49 > kTsPacketBytes)
                continue;
            const uint8_t* payload = packet + p;
            if (payload[0] != 0 || payload[1] != 0 || payload[2] != 1 || payload[3] != 0xBF || payload[6] != 0x44 ||
                payload[7] != 0x39)
                continue;
            return date.SetDateTime(FullYear(payload[44]), Bcd(payload[43], 1), Bcd(payload[42], 3),
                                    Bcd(payload[48], 3), Bcd(payload[47], 7), Bcd(payload[46], 7));
        }
        if (got < wanted || got == 0)
            return false;
        position += got;
    }
    return false;
}

} // namespace

// --- Interface -------------------------------------------------------------------

XpFileType xpGetFileTypeByContent(const XpString& path)
{
    if (XpFileOperation::FolderExists(path))
        return XP_FILE_TYPE_FOLDER;
    if (xpHasExtension(path, u".jpg"))
        return DetectJpeg(path);
    if (xpHasExtension(path, u".modd"))
        return XP_FILE_TYPE_MODD;
    switch (xpFileTypeOfExtension(path)) {
    case XP_FILE_TYPE_JPEG_NAME:
        return XP_FILE_TYPE_JPEG;
    case XP_FILE_TYPE_MPEG_NAME:
        return DetectMpeg(path);
    case XP_FILE_TYPE_MPEG2_NAME:
        return xpHasExtension(path, u".m2p") ? XP_FILE_TYPE_MPEG2_PS : DetectTransportStream(path);
    case XP_FILE_TYPE_AVI_NAME:
        return DetectAvi(path);
    default:
        return xpFileTypeOfExtension(path);
    }
}

XpResult xpGetFileTimes(const XpString& path, XpDateTime* created, XpDateTime* modified, XpDateTime* accessed)
{
    if (path.IsEmpty())
        return XP_E_FILE_ARG;
    XpFile file(path);
    return file.GetTimes(created, modified, accessed);
}

bool xpReadTagDate(const XpString& path, uint32_t code, uint16_t tag, XpDateTime* date)
{
    const XpSharedPtr<XpTiffTagManager> tags = ReadStillTags(path, code);
    const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr;
    if (!ifd0)
        return false;
    const XpStringA text = ifd0->FindAscii(tag, true);
    if (text.IsEmpty())
        return false;
    XpDateTime parsed;
    const bool ok = parsed.Parse(text.ToWide(), XP_EXIF_DATE_FORMAT);
    if (ok && date)
        *date = parsed;
    return ok;
}

bool xpGetCaptureDate(const XpString& path, XpDateTime* date)
{
    const uint32_t code = xpGetFileTypeByContent(path);
    if (IsStillDateCode(code))
        return xpReadTagDate(path, code, XP_TAG_DATE_TIME_ORIGINAL, date);

    XpDateTime found;
    bool ok = false;
    switch (code) {
    case XP_FILE_TYPE_AVI_DV:
        ok = ReadDvAviDate(path, found);
        break;
    case XP_FILE_TYPE_AVI_MJPEG:
        ok = ReadAviDateChunk(path, found);
        break;
    case XP_FILE_TYPE_MPEG2_PS:
        ok = ReadProgramStreamDate(path, found);
        break;
    case XP_FILE_TYPE_MPEG2_TS_TSHV:
        ok = ReadHdvDate(path, found);
        break;
    default:
        break;
    }
    if (ok && date)
        *date = found;
    return ok;
}

bool xpGetFileDate(const XpString& path, XpDateTime* date)
{
    XpDateTime modified;
    xpGetFileTimes(path, nullptr, &modified, nullptr);
    XpDateTime shown = modified;

    const uint32_t code = xpGetFileTypeByContent(path);
    XpDateTime tagged;
    if (modified.IsValid() && IsStillDateCode(code) && xpReadTagDate(path, code, XP_TAG_DATE_TIME, &tagged)) {
        const int64_t difference = tagged.ToTime64() - modified.ToTime64();
        if (difference == 1 || difference == -1)
            shown = tagged;
    }
    if (date)
        *date = shown;
    return true;
}
