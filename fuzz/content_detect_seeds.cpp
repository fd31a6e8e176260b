// Writes the seed corpus of content_detect_fuzz into the folder given as the
// argument: small files of each layout the detection and the capture dates
// read: DV and motion-JPEG AVI files (with the maker's stream name, software
// entry and date chunk), MPEG-1 and MPEG-2 program streams with the private
// date record, transport streams of 188- and 192-byte packets registered
// "TSHV" (with the HDV date packet) and "HDMV", and JPEG and TIFF files with
// EXIF dates and a burst maker note.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/XpThread.h"
#include "fixtures/TiffBuilder.h"

using xpfixtures::TiffBuilder;

namespace {

using Bytes = std::vector<uint8_t>;

bool write(const std::string& folder, const std::string& name, const Bytes& bytes)
{
    const std::string path = folder + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

void append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }
void append(Bytes& to, const char* text, size_t length) { to.insert(to.end(), text, text + length); }
void tag(Bytes& to, const char (&name)[5]) { append(to, name, 4); }
void le32(Bytes& to, uint32_t v) { append(to, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }

uint8_t bcd(int value) { return uint8_t((value / 10) << 4 | value % 10); }

// --- AVI ---------------------------------------------------------------------

struct AviLayout {
    const char* handler = "dvsd";
    bool streamName = false;        // strf, strd, strn "VIZE QRX MOVIE"
    bool software = false;          // LIST INFO ISFT "VIZE QRX MJPEG "
    const char* dateText = nullptr; // 24 characters of the IDIT chunk
    Bytes movi;
};

// RIFF AVI: hdrl (avih, strl (strh [strf strd strn]) [LIST odml, IDIT]),
// [LIST INFO], JUNK up to 1000 bytes, LIST movi.
Bytes avi(const AviLayout& layout)
{
    Bytes strl;
    tag(strl, "strl");
    tag(strl, "strh");
    le32(strl, 56);
    tag(strl, "vids");
    append(strl, layout.handler, 4);
    strl.resize(strl.size() + 48, 0);
    if (layout.streamName) {
        tag(strl, "strf");
        le32(strl, 40);
        strl.resize(strl.size() + 40, 0);
        tag(strl, "strd");
        le32(strl, 6);
        append(strl, "abcdef", 6);
        tag(strl, "strn");
        le32(strl, 15);
        append(strl, "VIZE QRX MOVIE", 15);
    }

    Bytes hdrl;
    tag(hdrl, "hdrl");
    tag(hdrl, "avih");
    le32(hdrl, 56);
    hdrl.resize(hdrl.size() + 56, 0);
    tag(hdrl, "LIST");
    le32(hdrl, uint32_t(strl.size()));
    append(hdrl, strl);
    if (layout.dateText) {
        tag(hdrl, "LIST");
        le32(hdrl, 16);
        tag(hdrl, "odml");
        tag(hdrl, "dmlh");
        le32(hdrl, 4);
        le32(hdrl, 0);
        tag(hdrl, "IDIT");
        le32(hdrl, 26);
        append(hdrl, layout.dateText, 24);
        append(hdrl, {'\n', 0});
    }

    Bytes file;
    tag(file, "RIFF");
    le32(file, 0);
    tag(file, "AVI ");
    tag(file, "LIST");
    le32(file, uint32_t(hdrl.size()));
    append(file, hdrl);
    if (layout.software) {
        tag(file, "LIST");
        le32(file, 28);
        tag(file, "INFO");
        tag(file, "ISFT");
        le32(file, 16);
        append(file, "VIZE QRX MJPEG ", 16);
    }
    const size_t junk = file.size() + 8 < 1000 ? 1000 - file.size() - 8 : 0;
    tag(file, "JUNK");
    le32(file, uint32_t(junk));
    file.resize(file.size() + junk, 0);
    tag(file, "LIST");
    le32(file, uint32_t(4 + layout.movi.size()));
    tag(file, "movi");
    append(file, layout.movi);
    const uint32_t riff = uint32_t(file.size() - 8);
    for (int i = 0; i < 4; ++i)
        file[4 + i] = uint8_t(riff >> (8 * i));
    return file;
}

// An audio chunk, then a "00db" DV frame of six 80-byte blocks whose VAUX
// blocks (3 to 5) hold the recording date and time packs.
Bytes dvFrame()
{
    Bytes data(6 * 80, 0xFF);
    for (int b = 0; b < 6; ++b)
        data[b * 80] = uint8_t(b >= 3 ? 0x50 : 0x1F);
    uint8_t* date = &data[4 * 80 + 3 + 5 * 4];
    date[0] = 0x62;
    date[2] = bcd(6);
    date[3] = bcd(1);
    date[4] = bcd(5);
    uint8_t* time = &data[4 * 80 + 3 + 5 * 9];
    time[0] = 0x63;
    time[2] = bcd(30);
    time[3] = bcd(20);
    time[4] = bcd(10);

    Bytes chunk;
    tag(chunk, "01wb");
    le32(chunk, 8);
    chunk.resize(chunk.size() + 8, 0);
    tag(chunk, "00db");
    le32(chunk, uint32_t(data.size()));
    append(chunk, data);
    return chunk;
}

// --- MPEG program streams --------------------------------------------------------

Bytes psPacket(uint8_t id, const Bytes& body)
{
    Bytes p{0, 0, 1, id, uint8_t(body.size() >> 8), uint8_t(body.size())};
    append(p, body);
    return p;
}

Bytes packHeader(uint8_t marker) { return {0, 0, 1, 0xBA, marker, 0, 4, 0, 4, 1, 0, 0x03, 0xFF, 0xF8}; }

// The 170-byte private record, the date at bytes 162 to 166.
Bytes ariRecord(int year, int month, int day, int hour, int minute, int second)
{
    Bytes d(170, 0);
    std::memcpy(d.data(), "ARI_DATA\x01", 9);
    d[162] = uint8_t(year >> 6);
    d[163] = uint8_t((year & 0x3F) << 2 | month >> 2);
    d[164] = uint8_t((month & 3) << 6 | day << 1 | hour >> 4);
    d[165] = uint8_t((hour & 0x0F) << 4 | minute >> 2);
    d[166] = uint8_t((minute & 3) << 6 | second);
    return d;
}

// Pack, video, a short private packet, the record in a 0xBD (after 4 bytes)
// or 0xBF packet (after 60 bytes), another pack.
Bytes programStream(uint8_t recordId)
{
    Bytes s = packHeader(0x44);
    append(s, psPacket(0xE0, Bytes(100, 0x11)));
    append(s, psPacket(0xBD, Bytes(10, 0x22)));
    Bytes body(recordId == 0xBD ? 4 : 60, 0);
    append(body, ariRecord(2008, 3, 15, 14, 25, 36));
    body.resize(body.size() + 30, 0);
    append(s, psPacket(recordId, body));
    append(s, packHeader(0x44));
    return s;
}

// --- MPEG transport streams ------------------------------------------------------

Bytes tsPacket(uint16_t pid, bool unitStart, const Bytes& payload, int adaptation = -1)
{
    Bytes p{0x47, uint8_t((unitStart ? 0x40 : 0) | (pid >> 8)), uint8_t(pid), uint8_t(adaptation < 0 ? 0x10 : 0x30)};
    if (adaptation >= 0) {
        p.push_back(uint8_t(adaptation));
        p.resize(p.size() + size_t(adaptation), 0xFF);
    }
    append(p, payload);
    p.resize(188, 0xFF);
    return p;
}

// A program map section with one registration descriptor.
Bytes programMap(const char* registration, uint8_t descriptorLength)
{
    Bytes s{0x00, 0x02, 0xB0, 0x20, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x00};
    const uint16_t info = uint16_t(2 + descriptorLength);
    append(s, {uint8_t(0xF0 | info >> 8), uint8_t(info)});
    append(s, {0x05, descriptorLength});
    append(s, registration, 4);
    s.resize(s.size() + (descriptorLength - 4), 0);
    return s;
}

Bytes hdvPayload()
{
    Bytes p(60, 0);
    p[2] = 1;
    p[3] = 0xBF;
    p[6] = 0x44;
    p[7] = 0x39;
    p[42] = bcd(23);
    p[43] = bcd(11);
    p[44] = bcd(6);
    p[46] = bcd(12);
    p[47] = bcd(45);
    p[48] = bcd(17);
    return p;
}

Bytes hdvStream()
{
    Bytes s;
    append(s, tsPacket(0x000, true, {0, 0, 0xB0, 0x0D}));
    append(s, tsPacket(0x100, true, programMap("TSHV", 11)));
    append(s, tsPacket(0x1011, false, {}));
    append(s, tsPacket(0x811, true, hdvPayload(), 20));
    append(s, tsPacket(0x1011, false, {}));
    append(s, tsPacket(0x1011, false, {})); // the detection reads 960 bytes
    return s;
}

// 192-byte packets: a time stamp before each sync byte.
Bytes stampedStream()
{
    const Bytes packets[] = {tsPacket(0x000, true, {0, 0, 0xB0, 0x0D}), tsPacket(0x081, true, programMap("HDMV", 4)),
                             tsPacket(0x1011, false, {}), tsPacket(0x1011, false, {}), tsPacket(0x1011, false, {}),
                             tsPacket(0x1011, false, {})};
    Bytes s;
    for (const Bytes& p : packets) {
        append(s, {0x00, 0x00, 0x12, 0x34});
        append(s, p);
    }
    return s;
}

// --- Still images -------------------------------------------------------------------

// DateTime in IFD0; an EXIF IFD with DateTimeOriginal and, when burst is not
// negative, a maker note whose tag 0x1000 starts with it.
Bytes stillTags(int burst)
{
    TiffBuilder b;
    b.Header();
    std::vector<xpfixtures::TiffEntry> exif{b.Ascii(36867, "2009:01:02 03:04:05")};
    if (burst >= 0) {
        uint32_t bytes = 0;
        const uint32_t note = b.MakerNote({b.Undefined(0x1000, {uint8_t(burst), 0, 0, 0})}, 0, &bytes);
        exif.push_back(TiffBuilder::Field(37500, 7, bytes, note));
    }
    const uint32_t exifIfd = b.Ifd(exif);
    b.SetIfd0(b.Ifd({b.Ascii(306, "2010:05:06 12:00:01"), b.Long(34665, {exifIfd})}));
    return b.Bytes();
}

// SOI, APP0, APP1 "Exif" with the tags, a table marker, EOI.
Bytes jpeg(const Bytes& tiff)
{
    Bytes j{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const size_t length = 2 + 6 + tiff.size();
    append(j, {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f', 0, 0});
    append(j, tiff);
    append(j, {0xFF, 0xDB, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xD9});
    return j;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    xpInitProcess();
    const std::string folder = argv[1];

    AviLayout dv;
    dv.movi = dvFrame();
    AviLayout named;
    named.handler = "MJPG";
    named.streamName = true;
    named.dateText = "SAT JAN 06 10:20:30 2007";
    AviLayout software;
    software.handler = "mjpg";
    software.software = true;
    software.dateText = "Wed dec 31 23:59:59 1999";

    Bytes mpeg1 = packHeader(0x21);
    append(mpeg1, psPacket(0xE0, Bytes(40, 0)));

    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"dv.avi", avi(dv)},
        {"mjpeg-named-date.avi", avi(named)},
        {"mjpeg-software-date.avi", avi(software)},
        {"program-stream-bf.mpg", programStream(0xBF)},
        {"program-stream-bd.mpg", programStream(0xBD)},
        {"mpeg1.mpg", mpeg1},
        {"hdv.mts", hdvStream()},
        {"hdmv-stamped.m2ts", stampedStream()},
        {"exif.jpg", jpeg(stillTags(-1))},
        {"burst.jpg", jpeg(stillTags(1))},
        {"tags.tif", stillTags(0)},
    };
    for (const auto& [name, bytes] : seeds) {
        if (bytes.empty() || !write(folder, name, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
