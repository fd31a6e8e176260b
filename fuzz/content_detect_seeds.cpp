// Writes the seed corpus of content_detect_fuzz into the folder given as the
// argument: small files of each layout the detection and the capture dates
// read: DV and motion-JPEG AVI files (with the maker's stream name, software
// entry and date chunk), MPEG-1 and MPEG-2 program streams with the private
// date record, transport streams of 188- and 192-byte packets registered
// "TSHV" (with the HDV date packet) and "HDMV", and JPEG and TIFF files with
// EXIF dates and a burst maker note.

#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "fixtures/MovieBuilder.h"

using namespace xpfixtures::movie;

namespace {

// Pack, video, a short private packet, the record in a 0xBD (after 4 bytes)
// or 0xBF packet (after 60 bytes), another pack.
Bytes programStream(uint8_t recordId)
{
    Bytes s = PackHeader(0x44);
    Append(s, PsPacket(0xE0, Bytes(100, 0x11)));
    Append(s, PsPacket(0xBD, Bytes(10, 0x22)));
    Bytes body(recordId == 0xBD ? 4 : 60, 0);
    Append(body, AriRecord(2008, 3, 15, 14, 25, 36));
    body.resize(body.size() + 30, 0);
    Append(s, PsPacket(recordId, body));
    Append(s, PackHeader(0x44));
    return s;
}

Bytes hdvStream()
{
    Bytes s;
    Append(s, TsPacket(0x000, true, {0, 0, 0xB0, 0x0D}));
    Append(s, TsPacket(0x100, true, ProgramMap("TSHV", 11)));
    Append(s, TsPacket(0x1011, false, {}));
    Append(s, TsPacket(0x811, true, HdvPayload(2006, 11, 23, 17, 45, 12), 20));
    Append(s, TsPacket(0x1011, false, {}));
    Append(s, TsPacket(0x1011, false, {})); // the detection reads 960 bytes
    return s;
}

// 192-byte packets: a time stamp before each sync byte.
Bytes stampedStream()
{
    const Bytes packets[] = {TsPacket(0x000, true, {0, 0, 0xB0, 0x0D}), TsPacket(0x081, true, ProgramMap("HDMV", 4)),
                             TsPacket(0x1011, false, {}), TsPacket(0x1011, false, {}), TsPacket(0x1011, false, {}),
                             TsPacket(0x1011, false, {})};
    Bytes s;
    for (const Bytes& p : packets) {
        Append(s, {0x00, 0x00, 0x12, 0x34});
        Append(s, p);
    }
    return s;
}

// DateTime in IFD0, DateTimeOriginal in the EXIF IFD, a burst maker note
// when burst is not negative.
Bytes stillTags(int burst) { return StillTags("2010:05:06 12:00:01", "2009:01:02 03:04:05", burst); }

} // namespace

int main(int argc, char** argv)
{
    return xpfuzz::SeedMain(argc, argv, [](xpfuzz::SeedFolder& seeds) {
        AviLayout dv;
        dv.movi = DvFrame(Bcd(5), 4, 4);
        AviLayout named;
        named.handler = "MJPG";
        named.streamName = true;
        named.dateText = "SAT JAN 06 10:20:30 2007";
        AviLayout software;
        software.handler = "mjpg";
        software.software = true;
        software.dateText = "Wed dec 31 23:59:59 1999";

        Bytes mpeg1 = PackHeader(0x21);
        Append(mpeg1, PsPacket(0xE0, Bytes(40, 0)));

        seeds.Write({
            {"dv.avi", MakeAvi(dv)},
            {"mjpeg-named-date.avi", MakeAvi(named)},
            {"mjpeg-software-date.avi", MakeAvi(software)},
            {"program-stream-bf.mpg", programStream(0xBF)},
            {"program-stream-bd.mpg", programStream(0xBD)},
            {"mpeg1.mpg", mpeg1},
            {"hdv.mts", hdvStream()},
            {"hdmv-stamped.m2ts", stampedStream()},
            {"exif.jpg", ExifJpeg(stillTags(-1))},
            {"burst.jpg", ExifJpeg(stillTags(1))},
            {"tags.tif", stillTags(0)},
        });
    });
}
