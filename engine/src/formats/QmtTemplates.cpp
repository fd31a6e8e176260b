#include "QmtTemplates.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "engine/formats/KeyStream.h"
#include "engine/formats/TiffEntry.h"

namespace vize_moriva {

namespace {

// The template's own seed of its private block.
constexpr uint32_t kTemplateSeed = 0x3C5A9E17;

// One entry as the template lays it out: its data, which stands in the
// value field when it fits and otherwise behind the directory.
struct Field {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> data;
};

void put16(std::vector<uint8_t>& d, uint32_t v)
{
    d.push_back(uint8_t(v));
    d.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& d, uint32_t v)
{
    put16(d, v & 0xFFFF);
    put16(d, v >> 16);
}

Field shorts(uint16_t tag, std::initializer_list<uint32_t> values)
{
    Field f{tag, kTiffShort, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        put16(f.data, v);
    return f;
}

Field shortArray(uint16_t tag, uint32_t count, uint32_t first = 0, uint32_t step = 0)
{
    Field f{tag, kTiffShort, count, {}};
    for (uint32_t i = 0; i < count; ++i)
        put16(f.data, first + step * i);
    return f;
}

Field sshort(uint16_t tag, int32_t value)
{
    Field f = shorts(tag, {uint32_t(value) & 0xFFFF});
    f.type = kTiffSShort;
    return f;
}

Field longs(uint16_t tag, std::initializer_list<uint32_t> values)
{
    Field f{tag, kTiffLong, uint32_t(values.size()), {}};
    for (uint32_t v : values)
        put32(f.data, v);
    return f;
}

Field rational(uint16_t tag, uint32_t numerator, uint32_t denominator, uint16_t type = kTiffRational)
{
    Field f{tag, type, 1, {}};
    put32(f.data, numerator);
    put32(f.data, denominator);
    return f;
}

Field bytes(uint16_t tag, uint16_t type, std::initializer_list<uint8_t> values)
{
    return {tag, type, uint32_t(values.size()), std::vector<uint8_t>(values)};
}

// A text of `count` bytes: the text, then zeros.
Field ascii(uint16_t tag, const std::string& text, uint32_t count)
{
    Field f{tag, kTiffAscii, count, std::vector<uint8_t>(count, 0)};
    for (size_t i = 0; i < text.size() && i + 1 < count; ++i)
        f.data[i] = uint8_t(text[i]);
    return f;
}

// Same tag type and count for a run of tags, all zero.
void zeroRun(std::vector<Field>& fields, uint16_t first, uint16_t last, uint32_t count = 1)
{
    for (uint32_t tag = first; tag <= last; ++tag)
        fields.push_back(shortArray(uint16_t(tag), count));
}

// Writes a part of the header area that starts at file offset `origin`.
class PartWriter {
public:
    PartWriter(std::vector<uint8_t>& part, uint32_t origin) : m_part(part), m_origin(origin) {}

    // The directory at file offset `at` and, right behind it, the data of
    // its entries that do not fit their value fields, with `room` bytes of
    // zeros after each datum; the file offset behind the last datum.
    uint32_t ifd(uint32_t at, const std::vector<Field>& fields, uint32_t next, uint32_t room = 0)
    {
        uint32_t data = at + 2 + 12 * uint32_t(fields.size()) + 4;
        std::vector<uint8_t> d;
        put16(d, uint32_t(fields.size()));
        for (const Field& f : fields) {
            put16(d, f.tag);
            put16(d, f.type);
            put32(d, f.count);
            if (f.data.size() <= 4) {
                std::vector<uint8_t> inlineValue = f.data;
                inlineValue.resize(4, 0);
                d.insert(d.end(), inlineValue.begin(), inlineValue.end());
            } else {
                put32(d, data);
                place(data, f.data);
                data += uint32_t(f.data.size()) + room;
            }
        }
        put32(d, next);
        place(at, d);
        return data;
    }

    void place(uint32_t at, const std::vector<uint8_t>& d)
    {
        const size_t local = at - m_origin;
        if (m_part.size() < local + d.size())
            m_part.resize(local + d.size(), 0);
        std::copy(d.begin(), d.end(), m_part.begin() + std::ptrdiff_t(local));
    }

private:
    std::vector<uint8_t>& m_part;
    uint32_t m_origin;
};

struct Sensor {
    const char* model;
    uint32_t width, height;
    uint32_t exposureDenominator;
    uint8_t cfa0;
    uint32_t validArea[4];
};

// The bytes an IFD of these entries takes with the data of those that do
// not fit their value fields.
uint32_t ifdBytes(const std::vector<Field>& fields)
{
    uint32_t bytes = 2 + 12 * uint32_t(fields.size()) + 4;
    for (const Field& f : fields)
        if (f.data.size() > 4)
            bytes += uint32_t(f.data.size());
    return bytes;
}

// Make and Model stand in IFD0 and IFD1 alike: four texts of the longest
// length and the rest of the metadata stay in front of the small preview.
static_assert(4 * (kQmtMaxCameraTextBytes + 1) + 4096 < QmtTemplate::kSmallPreviewAt);

// A camera's text whole, up to the longest the header area holds.
std::string cameraText(const char* text, const char* fallback)
{
    std::string out = text && *text ? text : fallback;
    if (out.size() > size_t(kQmtMaxCameraTextBytes))
        out.resize(size_t(kQmtMaxCameraTextBytes));
    return out;
}

std::vector<uint8_t> headerPart(const Sensor& s, const char* makeText, const char* modelText)
{
    std::vector<uint8_t> part;
    PartWriter w(part, 0);
    const std::string make = cameraText(makeText, "VIZE");
    const std::string model = cameraText(modelText, s.model);
    const std::string spaces(19, ' ');
    std::vector<uint8_t> header = {'I', 'I', 42, 0};
    put32(header, 8);
    w.place(0, header);

    // Maker, model, orientation, resolution and date, alike in both.
    const std::vector<Field> picture = {
        ascii(0x010F, make, uint32_t(make.size()) + 1), ascii(0x0110, model, uint32_t(model.size()) + 1),
        shorts(0x0112, {1}),
        rational(0x011A, 72, 1),
        rational(0x011B, 72, 1),
        shorts(0x0128, {2}),
        ascii(0x0132, spaces, 20),
    };
    // IFD0 with its values; the places of IFD1 and the EXIF IFD follow from
    // the lengths of the Make and Model texts.
    const uint32_t privateIfd = QmtTemplate::kBlockPartAt;
    auto ifd0Fields = [&](uint32_t exif) {
        std::vector<Field> fields0 = {longs(0x00FE, {1}), shorts(0x0103, {6}), ascii(0x010E, "", 32)};
        fields0.insert(fields0.end(), picture.begin(), picture.end());
        fields0.insert(fields0.end(), {
                                          longs(0x014A, {uint32_t(QmtTemplate::kSubIfdAt)}),
                                          longs(0x0201, {169408}),
                                          longs(0x0202, {1994752}),
                                          longs(0x8769, {exif}),
                                          bytes(0xC634, kTiffByte,
                                                {uint8_t(privateIfd), uint8_t(privateIfd >> 8),
                                                 uint8_t(privateIfd >> 16), uint8_t(privateIfd >> 24)}),
                                      });
        return fields0;
    };
    const uint32_t ifd0 = 8;
    const uint32_t ifd0End = ifd0 + ifdBytes(ifd0Fields(0));
    const uint32_t exif = ifd0End;
    const uint32_t exifEnd = exif + 2 + 25 * 12 + 4 + 80;
    const uint32_t makerNote = exifEnd;
    const uint32_t makerNoteEnd = makerNote + 2 + 20 * 12 + 4 + 9 + 8;
    const uint32_t interop = makerNoteEnd;
    const uint32_t ifd1 = interop + 2 + 2 * 12 + 4;
    w.ifd(ifd0, ifd0Fields(exif), ifd1);

    std::vector<Field> exifFields = {
        rational(0x829A, 0, s.exposureDenominator),
        rational(0x829D, 0, 10),
        shorts(0x8822, {0}),
        shorts(0x8827, {0}),
        bytes(0x9000, kTiffUndefined, {'0', '2', '2', '1'}),
        ascii(0x9003, spaces, 20),
        ascii(0x9004, spaces, 20),
        rational(0x9204, 0, 10, kTiffSRational),
        rational(0x9205, 0, 16),
        shorts(0x9207, {0}),
        shorts(0x9208, {0}),
        shorts(0x9209, {0}),
        rational(0x920A, 0, 10),
        Field{0x927C, kTiffUndefined, interop - makerNote, {}},
        shorts(0xA001, {1}),
        longs(0xA005, {interop}),
        bytes(0xA300, kTiffUndefined, {3}),
        bytes(0xA301, kTiffUndefined, {1}),
        shorts(0xA401, {0}),
        shorts(0xA402, {0}),
        shorts(0xA403, {0}),
        shorts(0xA406, {0}),
        shorts(0xA408, {0}),
        shorts(0xA409, {0}),
        shorts(0xA40A, {0}),
    };
    w.ifd(exif, exifFields, 0);
    // The maker note's value is the directory behind the EXIF values.
    std::vector<uint8_t> makerNoteOffset;
    put32(makerNoteOffset, makerNote);
    w.place(exif + 2 + 13 * 12 + 8, makerNoteOffset);

    // The rating's place (0x2002, none given) as a camera's .VZK has it: a
    // picture rated as a .QMT keeps its rating, and can be rated again.
    std::vector<Field> maker = {
        bytes(0x2000, kTiffUndefined, {0}),
        longs(0x2002, {0}),
        bytes(0xB000, kTiffByte, {3, 0, 0, 192}),
        shorts(0xB001, {0}),
        ascii(0xB020, "Standard", 9),
    };
    zeroRun(maker, 0xB040, 0xB046);
    maker.push_back(shorts(0xB047, {1}));
    maker.push_back(sshort(0xB048, 0));
    zeroRun(maker, 0xB049, 0xB04B);
    maker.push_back(rational(0xB04C, 1, 1));
    zeroRun(maker, 0xB04D, 0xB04E);
    w.ifd(makerNote, maker, 0);

    w.ifd(interop, {ascii(0x0001, "R98", 4), bytes(0x0002, kTiffUndefined, {'0', '1', '0', '0'})}, 0);

    std::vector<Field> fields1 = {longs(0x00FE, {1}), shorts(0x0103, {6})};
    fields1.insert(fields1.end(), picture.begin(), picture.end());
    fields1.insert(fields1.end(), {longs(0x0201, {103872}), longs(0x0202, {65536})});
    w.ifd(ifd1, fields1, 0);
    return part;
}

// The camera IFD of the QM2 form: every tag its encoders write, the
// camera's own gains and mixing coefficients, tone points, white-balance
// triples, the valid area and the list of its one mode IFD.
std::vector<Field> qm2CameraFields(const Sensor& s, uint32_t modeIfd)
{
    std::vector<Field> f = {
        shortArray(0x7300, 4),
        shorts(0x7301, {256}),
        shortArray(0x7302, 4, 256),
        shortArray(0x7303, 4, 256),
        shortArray(0x7304, 3, 256),
        shortArray(0x7305, 3, 256),
        shorts(0x7306, {0, 8192, 0, 0}),
        shorts(0x7307, {0, 0, 16384, 0}),
        shorts(0x7308, {0, 0, 0, 0, 111, 48, 67, 65}),
        shortArray(0x7320, 80, 16, 16),
    };
    zeroRun(f, 0x7321, 0x7323);
    zeroRun(f, 0x7340, 0x7341);
    zeroRun(f, 0x7360, 0x7372);
    zeroRun(f, 0x7390, 0x7397);
    zeroRun(f, 0x73B0, 0x73B6);
    zeroRun(f, 0x73D0, 0x73D4);
    zeroRun(f, 0x73F0, 0x73F3);
    f.push_back(shorts(0x7430, {19, 38, 7}));
    zeroRun(f, 0x7431, 0x743F);
    zeroRun(f, 0x7461, 0x7466);
    for (uint16_t tag = 0x7480; tag <= 0x7486; ++tag)
        f.push_back(shorts(tag, {256, 256, 256}));
    f.push_back(longs(0x74C0, {modeIfd}));
    f.push_back(shorts(0x74C3, {s.validArea[0], s.validArea[1], s.validArea[2], s.validArea[3]}));
    return f;
}

// The mode IFD of the QM2 form, named "Standard" with room for longer
// names.
std::vector<Field> qm2ModeFields()
{
    std::vector<Field> f = {shorts(0x7600, {1024, 0, 0, 0, 0, 1024, 0, 0, 0, 0, 1024, 0})};
    zeroRun(f, 0x7601, 0x7608);
    zeroRun(f, 0x7609, 0x760D, 8);
    zeroRun(f, 0x7630, 0x7632, 96);
    f.push_back(shortArray(0x7633, 80, 16, 16));
    zeroRun(f, 0x7650, 0x7656);
    f.push_back(shortArray(0x7657, 3));
    zeroRun(f, 0x7658, 0x7660);
    f.push_back(shortArray(0x7661, 4));
    zeroRun(f, 0x7662, 0x7665);
    zeroRun(f, 0x7680, 0x768D);
    f.push_back(shortArray(0x768E, 8));
    zeroRun(f, 0x76C0, 0x76C4);
    zeroRun(f, 0x76C5, 0x76C9, 4);
    f.push_back(shortArray(0x76CA, 1));
    zeroRun(f, 0x76D0, 0x76E0);
    zeroRun(f, 0x7700, 0x7705);
    zeroRun(f, 0x7706, 0x7709, 8);
    zeroRun(f, 0x770A, 0x770B);
    zeroRun(f, 0x7720, 0x772C);
    zeroRun(f, 0x7740, 0x774B);
    zeroRun(f, 0x774D, 0x7755);
    f.push_back(ascii(0x7770, "Standard", 16));
    f.back().count = 9;
    f.push_back(shorts(0x7771, {0}));
    return f;
}

std::vector<uint8_t> blockPart(const Sensor& s)
{
    constexpr uint32_t kOrigin = QmtTemplate::kBlockPartAt;
    std::vector<uint8_t> part(QmtTemplate::kBlockPartBytes, 0);
    PartWriter w(part, kOrigin);

    const uint32_t block = QmtTemplate::kPrivateBlockAt;
    const uint32_t camera = QmtTemplate::kCameraIfdAt;
    w.ifd(QmtTemplate::kBlockPartAt,
          {
              longs(0x7200, {block, camera}),
              longs(0x7201, {uint32_t(QmtTemplate::kPrivateBlockBytes)}),
              shorts(0x7202, {0, 1}),
              shorts(0x7220, {1}),
              bytes(0x7221, kTiffUndefined,
                    {uint8_t(kTemplateSeed), uint8_t(kTemplateSeed >> 8), uint8_t(kTemplateSeed >> 16),
                     uint8_t(kTemplateSeed >> 24)}),
              longs(0x7240, {uint32_t(QmtTemplate::kVersionIfdAt)}),
              longs(0x7241, {0}),
              Field{0x7250, kTiffShort, 5120, {}},
              shorts(0x7251, {1}),
          },
          0);
    // The 0x7250 table lies behind the block, not behind the directory.
    std::vector<uint8_t> tableOffset;
    put32(tableOffset, 2256832);
    w.place(kOrigin + 2 + 7 * 12 + 8, tableOffset);

    // The block: the VZK-form camera IFD's place (an empty directory until
    // the writer builds it), the QM2-form camera IFD and its mode IFD.
    w.ifd(block, {}, 0);
    const std::vector<Field> cameraFields = qm2CameraFields(s, 0);
    const uint32_t modeIfd = w.ifd(camera, cameraFields, 0);
    w.ifd(camera, qm2CameraFields(s, modeIfd), 0);
    w.ifd(modeIfd, qm2ModeFields(), 0);

    uint8_t* blockStart = part.data() + (block - kOrigin);
    KeyStream().seed(kTemplateSeed).apply(blockStart, blockStart + QmtTemplate::kPrivateBlockBytes);

    w.ifd(QmtTemplate::kSubIfdAt,
          {
              longs(0x00FE, {0}),
              longs(0x0100, {s.width}),
              longs(0x0101, {s.height}),
              shorts(0x0102, {14}),
              shorts(0x0103, {1}),
              shorts(0x0106, {32803}),
              longs(0x0111, {uint32_t(QmtTemplate::kHeaderAreaBytes)}),
              shorts(0x0112, {1}),
              shorts(0x0115, {1}),
              longs(0x0116, {s.height}),
              longs(0x0117, {s.width * s.height * 2}),
              rational(0x011A, 72, 1),
              rational(0x011B, 72, 1),
              shorts(0x011C, {1}),
              shorts(0x0128, {2}),
              shorts(0x7000, {0}),
              shorts(0x7001, {0}),
              shorts(0x828D, {2, 2}),
              bytes(0x828E, kTiffByte, {s.cfa0, 0, 2, 1}),
              shorts(0x7010, {8000, 10400, 12900, 14100}),
              shorts(0x7011, {4000, 7200, 10050, 12075}),
          },
          0);
    return part;
}

QmtTemplate build(const Sensor& s)
{
    QmtTemplate t;
    t.header = headerPart(s, nullptr, nullptr);
    t.block = blockPart(s);
    return t;
}

const Sensor kSensorA = {"QRX-B512", 3360, 2460, 2305, 11, {16, 6, 3279, 2453}};
const Sensor kSensorB = {"QRX-T6", 3168, 2324, 1, 1, {64, 6, 3136, 2318}};

} // namespace

const QmtTemplate& qmtTemplate(int32_t modelCode)
{
    static const QmtTemplate a = build(kSensorA);
    static const QmtTemplate b = build(kSensorB);
    return modelCode == 0 ? a : b;
}

std::vector<uint8_t> qmtHeaderPart(int32_t modelCode, const char* make, const char* model)
{
    return headerPart(modelCode == 0 ? kSensorA : kSensorB, make, model);
}

} // namespace vize_moriva
