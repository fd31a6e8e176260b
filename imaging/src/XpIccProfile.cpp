// Reading ICC profiles. Every value is big-endian. Nothing read is trusted:
// a count or length is checked against the element's size from the tag table
// (0x8801 when the element cannot hold it) and against the bytes left in the
// stream (0x8103) before memory is allocated or bytes are read for it.

#include "imaging/XpIccProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "base/XpAbstractFile.h"

namespace {

// Taking an array of five characters admits just four-letter literals with their terminator. The
// first letter lands in the highest byte, so the constant compares equal to what load32 makes of
// the same letters in a file.
constexpr uint32_t signatureOf(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

constexpr uint32_t kText = signatureOf("text");
constexpr uint32_t kDesc = signatureOf("desc");
constexpr uint32_t kCurv = signatureOf("curv");
constexpr uint32_t kMluc = signatureOf("mluc");
constexpr uint32_t kPara = signatureOf("para");
constexpr uint32_t kXyz = signatureOf("XYZ ");
constexpr uint32_t kSf32 = signatureOf("sf32");

// Type signature and reserved bytes in front of every element's data.
constexpr uint32_t kElementHead = 8;
// The tag count follows directly behind these bytes, so reading exactly this many leaves the
// stream in front of it.
constexpr uint32_t kHeaderSize = 128;

// A profile read keeps at most this many description tags; a tag table
// asking for more describes no real profile.
constexpr uint32_t kMaxDescriptionTags = 64;

uint32_t load32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; a first byte of 0x80 or more would
    // otherwise be shifted into the sign bit of an int.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t load16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Bytes between the stream's position and its end; UINT64_MAX when the
// stream does not know.
uint64_t bytesLeft(const XpAbstractFile& stream)
{
    const int64_t size = stream.GetSize();
    const int64_t position = stream.Tell();
    // With an unknown size the length checks against the stream let everything pass, and a short
    // read is then noticed only when the bytes are fetched.
    if (size < 0 || position < 0)
        return UINT64_MAX;
    // A position behind the end counts as nothing left; the plain difference would be negative and
    // turn into a huge unsigned number.
    return position >= size ? 0 : uint64_t(size - position);
}

// Exactly `count` bytes, or the stream's code (0x8103 for a short read).
XpResult readBytes(XpAbstractFile& stream, void* buffer, uint64_t count)
{
    // An empty request succeeds without touching the stream, even at its end.
    if (count == 0)
        return XP_OK;
    uint64_t got = 0;
    const XpResult result = stream.Read(buffer, count, &got);
    if (result != XP_OK)
        return result;
    return got == count ? XP_OK : XP_E_FILE_EOF;
}

// The start of every element: its type signature, which must be `expected`,
// and the four reserved bytes. The element's size must hold both.
XpResult readElementHead(XpAbstractFile& stream, uint32_t elementSize, uint32_t expected)
{
    // The order stays set on the stream, and the element readers rely on it for their later
    // integer reads that name no order.
    stream.SetByteOrder(XP_ORDER_BIG_ENDIAN);
    uint32_t type = 0;
    XpResult result = stream.ReadUInt32(&type);
    if (result != XP_OK)
        return result;
    // Once this test has passed, elementSize - kElementHead cannot wrap around, and the callers
    // subtract without a check of their own.
    if (type != expected || elementSize < kElementHead)
        return XP_E_ICC_ELEMENT_TYPE;
    uint32_t reserved = 0;
    return stream.ReadUInt32(&reserved);
}

// Whether `bytes` more can be read: inside the element's data (0x8801
// otherwise) and inside the stream (0x8103 otherwise).
XpResult checkAvailable(const XpAbstractFile& stream, uint64_t bytes, uint64_t dataLeft)
{
    // The element is tested before the stream, so a count that exceeds both is reported as a bad
    // element and not as the end of the file.
    if (bytes > dataLeft)
        return XP_E_ICC_ELEMENT_TYPE;
    if (bytes > bytesLeft(stream))
        return XP_E_FILE_EOF;
    return XP_OK;
}

// The head of an element that starts with a 32-bit count: the count, and in
// `dataLeft` the element's bytes behind it.
XpResult readCountedHead(XpAbstractFile& stream, uint32_t elementSize, uint32_t expected, uint32_t& count,
                         uint64_t& dataLeft)
{
    XpResult result = readElementHead(stream, elementSize, expected);
    if (result != XP_OK)
        return result;
    dataLeft = elementSize - kElementHead;
    // The four bytes of the count itself must lie inside the element too; an element of 8 to 11
    // bytes fails here.
    if ((result = checkAvailable(stream, 4, dataLeft)) != XP_OK)
        return result;
    if ((result = stream.ReadUInt32(&count)) != XP_OK)
        return result;
    dataLeft -= 4;
    return XP_OK;
}

// The text before the first zero byte of a buffer.
XpStringA textBefore(const char* bytes, size_t size)
{
    // The search is bounded by the size, so a text without a zero byte is taken whole.
    return XpStringA(bytes, static_cast<int32_t>(strnlen(bytes, size)));
}

// Turns running out of memory inside a read into its result code.
template <class F>
XpResult guarded(F&& read)
{
    // A vector throws length_error, not bad_alloc, when asked for more elements than it can ever
    // hold, so both are caught. Other exceptions pass through to the caller.
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

}  // namespace

XpStringA iccSignatureToText(uint32_t signature)
{
    // The array has no terminator, which is why the length is passed along; it also keeps
    // signatures that contain zero bytes at four characters.
    const char text[4] = {char(signature >> 24), char(signature >> 16), char(signature >> 8), char(signature)};
    return XpStringA(text, 4);
}

uint32_t iccSignatureFromText(const XpStringA& text)
{
    // Exactly four characters are needed because load32 reads four bytes whatever the length is.
    if (text.GetLength() != 4)
        return ICC_NO_SIGNATURE;
    return load32(reinterpret_cast<const uint8_t*>(text.GetString()));
}

// --- Numbers -----------------------------------------------------------------

void s15Fixed16Number::setDouble(double x)
{
    // Written so that a NaN fails the test too.
    if (!(x >= -32768.0 && x <= 32767.99998474121))
        return;
    // The sign is set aside so that the fraction is cut towards zero on both sides: -1.5 becomes 1
    // and 32768, then -98304. Flooring the signed value would treat negative numbers differently.
    const double m = std::fabs(x);
    const double whole = std::floor(m);
    // For 2.2 this gives 13107 of 65536 (13107.2 cut off), so the raw value is 2 * 65536 + 13107 =
    // 144179.
    const int64_t fraction = static_cast<int64_t>(std::floor((m - whole) * 65536.0));
    // Computed in 64 bits because -32768 has the magnitude 2147483648, which fits an int32_t only
    // after the sign is back.
    const int64_t magnitude = static_cast<int64_t>(whole) * 65536 + fraction;
    m_raw = static_cast<int32_t>(x < 0 ? -magnitude : magnitude);
}

XpResult s15Fixed16Number::read(XpAbstractFile& stream)
{
    uint32_t raw = 0;
    const XpResult result = stream.ReadUInt32(&raw, XP_ORDER_BIG_ENDIAN);
    // The bits are taken as a two's complement number in units of 1/65536, so 0xFFFF8000 is -0.5.
    // On a failed read the old value stays.
    if (result == XP_OK)
        m_raw = static_cast<int32_t>(raw);
    return result;
}

XpResult XYZNumber::read(XpAbstractFile& stream)
{
    // The components are stored as they arrive; a failure in the second or third leaves the
    // earlier ones already replaced.
    XpResult result = m_x.read(stream);
    if (result == XP_OK)
        result = m_y.read(stream);
    if (result == XP_OK)
        result = m_z.read(stream);
    return result;
}

XpResult dateTimeNumber::read(XpAbstractFile& stream)
{
    stream.SetByteOrder(XP_ORDER_BIG_ENDIAN);
    // The list must keep the order of the fields in the file, since each read takes the next two
    // bytes. A failure leaves the fields before it changed.
    for (uint16_t* field : {&m_year, &m_month, &m_day, &m_hours, &m_minutes, &m_seconds}) {
        const XpResult result = stream.ReadUInt16(field);
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

// --- Elements ----------------------------------------------------------------

XpResult textType::read(XpAbstractFile& stream, uint32_t elementSize)
{
    return guarded([&]() -> XpResult {
        XpResult result = readElementHead(stream, elementSize, kText);
        if (result != XP_OK)
            return result;
        const uint32_t length = elementSize - kElementHead;
        // The text fills the rest of the element, so the element test always holds and the stream
        // test is the one that counts. It comes before the allocation, so a huge size in a small
        // file costs no memory.
        if ((result = checkAvailable(stream, length, length)) != XP_OK)
            return result;
        std::unique_ptr<char[]> buffer(new char[size_t(length) + 2]());
        if ((result = readBytes(stream, buffer.get(), length)) != XP_OK)
            return result;
        // Assigned only after a complete read, so a failed one keeps the previous text.
        m_text = textBefore(buffer.get(), length);
        return XP_OK;
    });
}

XpResult textDescriptionType::read(XpAbstractFile& stream, uint32_t elementSize)
{
    return guarded([&]() -> XpResult {
        uint32_t count = 0;
        uint64_t dataLeft = 0;
        XpResult result = readCountedHead(stream, elementSize, kDesc, count, dataLeft);
        if (result != XP_OK)
            return result;
        // The ASCII part must lie inside the element; the Unicode and
        // ScriptCode parts behind it are not read.
        if ((result = checkAvailable(stream, count, dataLeft)) != XP_OK)
            return result;
        std::unique_ptr<char[]> buffer(new char[size_t(count) + 1]());
        if ((result = readBytes(stream, buffer.get(), count)) != XP_OK)
            return result;
        // The count normally includes the closing zero, which is dropped here: a count of 5 for
        // "sRGB" gives four characters.
        m_text = textBefore(buffer.get(), count);
        return XP_OK;
    });
}

XpResult curveType::read(XpAbstractFile& stream, uint32_t elementSize)
{
    return guarded([&]() -> XpResult {
        uint32_t count = 0;
        uint64_t dataLeft = 0;
        XpResult result = readCountedHead(stream, elementSize, kCurv, count, dataLeft);
        if (result != XP_OK)
            return result;
        // Widened first, because a count of 0x80000000 doubled in 32 bits would wrap to 0 and pass
        // the check.
        const uint64_t bytes = 2 * uint64_t(count);
        if ((result = checkAvailable(stream, bytes, dataLeft)) != XP_OK)
            return result;

        std::vector<uint8_t> raw(bytes);
        // The old entries go before the read, so unlike the text elements a curve is already
        // replaced when the read fails.
        m_entries.assign(count, 0);
        uint64_t got = 0;
        // The stream is read directly and not through readBytes because the number of bytes that
        // did arrive is needed. Five bytes out of eight fill two entries, and the odd byte is
        // dropped.
        result = bytes ? stream.Read(raw.data(), bytes, &got) : XP_OK;
        // Entries not delivered stay zero.
        for (uint64_t i = 0; i < got / 2; ++i)
            m_entries[i] = load16(&raw[2 * i]);
        // The caller is told of the short read although the entries that arrived are kept.
        if (result == XP_OK && got != bytes)
            result = XP_E_FILE_EOF;
        return result;
    });
}

XpResult multiLocalizedUnicodeType::read(XpAbstractFile& stream, uint32_t elementSize)
{
    XpResult result = readElementHead(stream, elementSize, kMluc);
    if (result != XP_OK)
        return result;
    // Room for both numbers is checked at once, so an element that ends between them is refused
    // before either is read.
    if ((result = checkAvailable(stream, 8, elementSize - kElementHead)) != XP_OK)
        return result;
    // Number of records and record size; the records are not decoded.
    uint32_t records = 0, recordSize = 0;
    if ((result = stream.ReadUInt32(&records)) != XP_OK)
        return result;
    // Both numbers are dropped, so success means only that the type matched and the two fields
    // could be read.
    return stream.ReadUInt32(&recordSize);
}

// A single parameter makes this function type 0, a plain power curve with exponent 2.2.
parametricCurveType::parametricCurveType() : m_parameters{s15Fixed16Number(2.2)} {}

parametricCurveType::parametricCurveType(const s15Fixed16Number& g) { setParameters(g); }

parametricCurveType::parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                         const s15Fixed16Number& b)
{
    setParameters(g, a, b);
}

parametricCurveType::parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                         const s15Fixed16Number& b, const s15Fixed16Number& c)
{
    setParameters(g, a, b, c);
}

parametricCurveType::parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                         const s15Fixed16Number& b, const s15Fixed16Number& c,
                                         const s15Fixed16Number& d)
{
    setParameters(g, a, b, c, d);
}

parametricCurveType::parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                         const s15Fixed16Number& b, const s15Fixed16Number& c,
                                         const s15Fixed16Number& d, const s15Fixed16Number& e,
                                         const s15Fixed16Number& f)
{
    setParameters(g, a, b, c, d, e, f);
}

// Each overload replaces the whole list, in the order in which the file stores the parameters. The
// length of the list is what later tells the function type, so no type is kept beside it.
void parametricCurveType::setParameters(const s15Fixed16Number& g) { m_parameters = {g}; }

void parametricCurveType::setParameters(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                        const s15Fixed16Number& b)
{
    m_parameters = {g, a, b};
}

void parametricCurveType::setParameters(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                        const s15Fixed16Number& b, const s15Fixed16Number& c)
{
    m_parameters = {g, a, b, c};
}

void parametricCurveType::setParameters(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                        const s15Fixed16Number& b, const s15Fixed16Number& c,
                                        const s15Fixed16Number& d)
{
    m_parameters = {g, a, b, c, d};
}

void parametricCurveType::setParameters(const s15Fixed16Number& g, const s15Fixed16Number& a,
                                        const s15Fixed16Number& b, const s15Fixed16Number& c,
                                        const s15Fixed16Number& d, const s15Fixed16Number& e,
                                        const s15Fixed16Number& f)
{
    m_parameters = {g, a, b, c, d, e, f};
}

// Derived from the number of parameters alone. The overloads produce 1, 3, 4, 5 or 7 of them;
// another number, as after a read that failed midway, gives 5.
uint16_t parametricCurveType::getFunctionType() const
{
    switch (m_parameters.size()) {
    case 1:
        return 0;
    case 3:
        return 1;
    case 4:
        return 2;
    case 5:
        return 3;
    case 7:
        return 4;
    default:
        return 5;
    }
}

XpResult parametricCurveType::read(XpAbstractFile& stream, uint32_t elementSize)
{
    return guarded([&]() -> XpResult {
        XpResult result = readElementHead(stream, elementSize, kPara);
        if (result != XP_OK)
            return result;
        uint64_t dataLeft = elementSize - kElementHead;
        if ((result = checkAvailable(stream, 4, dataLeft)) != XP_OK)
            return result;
        uint16_t functionType = 0, reserved = 0;
        if ((result = stream.ReadUInt16(&functionType)) != XP_OK || (result = stream.ReadUInt16(&reserved)) != XP_OK)
            return result;
        // The function type and the reserved field have used four bytes of the element.
        dataLeft -= 4;
        // Types 0 to 3 carry 1, 3, 4 and 5 parameters, 4 and above 7.
        static constexpr uint32_t kCounts[] = {1, 3, 4, 5};
        // Type 3 needs five parameters or 20 bytes, so with 8 bytes of head and 4 of type the
        // element must have at least 32. A type above 4 is read like type 4, and getFunctionType
        // then reports 4.
        const uint32_t count = functionType < 4 ? kCounts[functionType] : 7;
        if ((result = checkAvailable(stream, 4 * uint64_t(count), dataLeft)) != XP_OK)
            return result;
        // Cleared only after the size checks, so a bad length keeps the old curve; a stream error
        // inside the loop leaves a partial list.
        m_parameters.clear();
        for (uint32_t i = 0; i < count; ++i) {
            s15Fixed16Number number;
            if ((result = number.read(stream)) != XP_OK)
                return result;
            m_parameters.push_back(number);
        }
        return XP_OK;
    });
}

namespace {

// An element of fixed-point numbers in groups of `group` (an XYZ number is
// three): as many whole groups as its size holds, read in one block. The
// element's previous `values` are dropped once the numbers are known to be
// there.
template <class Values>
XpResult readFixedNumbers(XpAbstractFile& stream, uint32_t elementSize, uint32_t expected, uint64_t group,
                          Values& values, std::vector<int32_t>& raws)
{
    XpResult result = readElementHead(stream, elementSize, expected);
    if (result != XP_OK)
        return result;
    // The division rounds down to whole groups before multiplying back. An XYZ element of 34 bytes
    // has 26 bytes of data, which gives 26 / 12 = 2 groups or 6 numbers, and the last 2 bytes are
    // ignored.
    const uint64_t count = (elementSize - kElementHead) / (4 * group) * group;
    // The count comes from the element's own size and cannot exceed it, so only the stream is a
    // limit here.
    if ((result = checkAvailable(stream, 4 * count, UINT64_MAX)) != XP_OK)
        return result;
    // From here on a failure leaves the element empty, not with its former values.
    values.clear();
    std::vector<uint8_t> bytes(4 * count);
    if ((result = readBytes(stream, bytes.data(), bytes.size())) != XP_OK)
        return result;
    raws.resize(count);
    for (uint64_t i = 0; i < count; ++i)
        raws[i] = static_cast<int32_t>(load32(&bytes[4 * i]));
    return XP_OK;
}

}  // namespace

XpResult XYZType::read(XpAbstractFile& stream, uint32_t elementSize)
{
    return guarded([&]() -> XpResult {
        std::vector<int32_t> raws;
        const XpResult result = readFixedNumbers(stream, elementSize, kXyz, 3, m_values, raws);
        if (result != XP_OK)
            return result;
        const size_t count = raws.size() / 3;
        m_values.reserve(count);
        // The list was emptied by readFixedNumbers, so the appended numbers start at index 0.
        // Three neighbouring raw values form one X, Y, Z triple.
        for (size_t i = 0; i < count; ++i)
            m_values.emplace_back(s15Fixed16Number(raws[3 * i]), s15Fixed16Number(raws[3 * i + 1]),
                                  s15Fixed16Number(raws[3 * i + 2]));
        return XP_OK;
    });
}

// An index behind the end gives a default number, so a caller that must tell the two apart has to
// compare with the number of values.
XYZNumber XYZType::getAt(uint32_t index) const { return index < m_values.size() ? m_values[index] : XYZNumber(); }

void XYZType::setAt(uint32_t index, const XYZNumber& number)
{
    // An index outside the list is ignored; setting a value never makes the list longer.
    if (index < m_values.size())
        m_values[index] = number;
}

XpResult s15Fixed16ArrayType::read(XpAbstractFile& stream, uint32_t elementSize)
{
    return guarded([&]() -> XpResult {
        std::vector<int32_t> raws;
        const XpResult result = readFixedNumbers(stream, elementSize, kSf32, 1, m_values, raws);
        if (result != XP_OK)
            return result;
        m_values.reserve(raws.size());
        for (int32_t raw : raws)
            m_values.emplace_back(raw);
        return XP_OK;
    });
}

s15Fixed16Number s15Fixed16ArrayType::getAt(uint32_t index) const
{
    return index < m_values.size() ? m_values[index] : s15Fixed16Number();
}

void s15Fixed16ArrayType::setAt(uint32_t index, const s15Fixed16Number& number)
{
    if (index < m_values.size())
        m_values[index] = number;
}

// --- Tags --------------------------------------------------------------------

bool icc_tag::setSignatures(const XpStringA& signature, const char* typeSignature)
{
    // The false result makes the constructors below skip storing their element, so a signature of
    // the wrong length yields a tag with neither signatures nor content.
    if (signature.GetLength() != 4)
        return false;
    m_signature = iccSignatureFromText(signature);
    m_typeSignature = load32(reinterpret_cast<const uint8_t*>(typeSignature));
    return true;
}

// The constructors differ only in the element they keep and in the type signature paired with it.
// That pairing must match the one the element's read method expects.
icc_tag::icc_tag(const XpStringA& signature, const curveType& element)
{
    if (setSignatures(signature, "curv"))
        m_curve = element;
}

icc_tag::icc_tag(const XpStringA& signature, const multiLocalizedUnicodeType& element)
{
    if (setSignatures(signature, "mluc"))
        m_multiLocalizedUnicode = element;
}

icc_tag::icc_tag(const XpStringA& signature, const parametricCurveType& element)
{
    if (setSignatures(signature, "para"))
        m_parametricCurve = element;
}

icc_tag::icc_tag(const XpStringA& signature, const s15Fixed16ArrayType& element)
{
    if (setSignatures(signature, "sf32"))
        m_s15Fixed16Array = element;
}

icc_tag::icc_tag(const XpStringA& signature, const textType& element)
{
    if (setSignatures(signature, "text"))
        m_text = element;
}

icc_tag::icc_tag(const XpStringA& signature, const textDescriptionType& element)
{
    if (setSignatures(signature, "desc"))
        m_textDescription = element;
}

icc_tag::icc_tag(const XpStringA& signature, const XYZType& element)
{
    if (setSignatures(signature, "XYZ "))
        m_xyz = element;
}

// --- Header ------------------------------------------------------------------

void icc_profile_header::setProfileId(const std::vector<uint8_t>& id)
{
    // An id of another length is ignored and the present one stays.
    if (id.size() == 16)
        m_profileId = id;
}

XpResult icc_profile_header::read(XpAbstractFile& stream)
{
    stream.SetByteOrder(XP_ORDER_BIG_ENDIAN);
    // The whole header is fetched before any member is set, so a truncated one changes nothing.
    uint8_t h[kHeaderSize];
    const XpResult result = readBytes(stream, h, sizeof h);
    if (result != XP_OK)
        return result;
    m_profileSize = load32(h + 0);
    m_cmmType = load32(h + 4);
    m_version = load32(h + 8);
    m_deviceClass = load32(h + 12);
    m_colorSpace = load32(h + 16);
    m_connectionSpace = load32(h + 20);
    // Six 16-bit fields from year to seconds fill bytes 24 to 35.
    m_date = dateTimeNumber(load16(h + 24), load16(h + 26), load16(h + 28), load16(h + 30), load16(h + 32),
                            load16(h + 34));
    m_magic = load32(h + 36);
    m_platform = load32(h + 40);
    m_flags = load32(h + 44);
    m_manufacturer = load32(h + 48);
    m_model = load32(h + 52);
    // Bytes 56 to 63: device attributes, not kept.
    m_renderingIntent = load32(h + 64);
    m_illuminant = XYZNumber(s15Fixed16Number(int32_t(load32(h + 68))), s15Fixed16Number(int32_t(load32(h + 72))),
                             s15Fixed16Number(int32_t(load32(h + 76))));
    m_creator = load32(h + 80);
    // The end is exclusive, so this takes the 16 bytes 84 to 99.
    m_profileId.assign(h + 84, h + 100);
    // Bytes 100 to 127: reserved.
    return XP_OK;
}

// --- Profile -----------------------------------------------------------------

XpResult icc_profile::read(XpAbstractFile& stream)
{
    return guarded([&]() -> XpResult {
        XpResult result = m_header.read(stream);
        if (result != XP_OK)
            return result;
        uint32_t count = 0;
        if ((result = stream.ReadUInt32(&count, XP_ORDER_BIG_ENDIAN)) != XP_OK)
            return result;

        // What keeps a hostile tag table from making the read slow or big:
        // an entry repeating an earlier description's offset and size shares
        // its text, and the description elements read may not add up to more
        // than a few times the stream.
        struct Seen {
            uint32_t offset, size;
            size_t tag;
        };
        std::vector<Seen> seen;
        const int64_t streamSize = stream.GetSize();
        // A stream of 1,000,000 bytes gets 4,065,536, enough for four elements as large as the
        // stream but not for a fifth. The fixed part leaves room for small profiles.
        uint64_t budget = streamSize < 0 ? UINT64_MAX : 4 * uint64_t(streamSize) + 65536;

        for (uint32_t i = 0; i < count; ++i) {
            uint8_t entry[12];
            // Entries are fetched one by one, so an absurd count needs no memory and ends with the
            // stream's own end.
            if ((result = readBytes(stream, entry, sizeof entry)) != XP_OK)
                return result;
            const uint32_t signature = load32(entry);
            const uint32_t offset = load32(entry + 4);
            const uint32_t size = load32(entry + 8);
            // Only description tags are kept; other elements are not visited.
            if (signature != kDesc)
                continue;
            if (m_tags.size() >= kMaxDescriptionTags)
                return XP_E_ICC_ELEMENT_TYPE;
            bool repeated = false;
            for (const Seen& s : seen) {
                if (s.offset == offset && s.size == size) {
                    // The list holds an index and not a pointer, because push_back may move the
                    // tags. Appending a copy of one of the vector's own elements is allowed.
                    m_tags.push_back(m_tags[s.tag]);
                    repeated = true;
                    break;
                }
            }
            if (repeated)
                continue;
            // An element cannot deliver more bytes than the stream has, so its cost is capped
            // there; a false size in the table then uses up no more than one stream length.
            const uint64_t cost = streamSize < 0 ? size : std::min<uint64_t>(size, uint64_t(streamSize));
            if (cost > budget)
                return XP_E_ICC_ELEMENT_TYPE;
            budget -= cost;

            // Reading the element moves the stream, so the place of the next table entry is
            // remembered first.
            const int64_t position = stream.Tell();
            if (position < 0)
                return XP_E_FILE_STATE;
            // Offsets count from the start of the stream, so the profile has to begin at its byte
            // 0.
            if ((result = stream.Seek(offset, XP_SEEK_BEGIN)) != XP_OK)
                return result;
            if ((result = readTag(iccSignatureToText(signature), stream, size)) != XP_OK)
                return result;
            // A successful readTag has appended exactly one tag for this signature, so the last
            // index is the right one to share later.
            seen.push_back({offset, size, m_tags.size() - 1});
            if ((result = stream.Seek(position, XP_SEEK_BEGIN)) != XP_OK)
                return result;
        }
        return XP_OK;
    });
}

XpResult icc_profile::readTag(const XpStringA& signature, XpAbstractFile& stream, uint32_t elementSize)
{
    // Other signatures succeed without reading, so OK does not mean that a tag was added.
    if (iccSignatureFromText(signature) != kDesc)
        return XP_OK;
    return guarded([&]() -> XpResult {
        // Read into a local first; an element that fails adds no tag.
        textDescriptionType description;
        const XpResult result = description.read(stream, elementSize);
        if (result != XP_OK)
            return result;
        m_tags.emplace_back(signature, description);
        return XP_OK;
    });
}

const icc_tag* icc_profile::findTag(const XpStringA& signature) const
{
    // Without this test a text of the wrong length would be looked up as ICC_NO_SIGNATURE.
    if (signature.GetLength() != 4)
        return nullptr;
    const uint32_t wanted = iccSignatureFromText(signature);
    // With several tags of one signature the first in table order wins. The returned pointer lasts
    // only until the tag list changes.
    for (const icc_tag& tag : m_tags) {
        if (tag.getSignatureValue() == wanted)
            return &tag;
    }
    return nullptr;
}

// Hands out a copy, so changing it does not change the profile. A missing tag gives a default one;
// hasTag tells the difference.
icc_tag icc_profile::getTag(const XpStringA& signature) const
{
    const icc_tag* tag = findTag(signature);
    return tag ? *tag : icc_tag();
}

bool icc_profile::hasTag(const XpStringA& signature) const { return findTag(signature) != nullptr; }

// Signatures come in the order of the tags and are not made unique, so two description tags give
// two equal values.
std::vector<uint32_t> icc_profile::getTagSignatures() const
{
    std::vector<uint32_t> signatures;
    signatures.reserve(m_tags.size());
    for (const icc_tag& tag : m_tags)
        signatures.push_back(tag.getSignatureValue());
    return signatures;
}
