#pragma once
// An ICC colour profile in memory, in the layout of the ICC profile format:
// the 128-byte header, the tag table and the typed tag elements, one class per
// element type, named after the format's type names.
//
// Profiles are only read here, never written. The reader keeps the header and
// the description tags ("desc"); the other tags of the table are skipped. The
// element classes can also be built from values, and each can read its own
// element from a stream.
//
// Everything is a value: copied on construction, on assignment and whenever
// an accessor answers it. Reads never trust the profile: every count and
// length found in an element is checked against the element's size and the
// stream's size before anything is allocated or read for it. An element that
// claims more than it holds answers 0x8801, one that runs past the end of the
// stream 0x8103.
//
// Signatures are four-character codes held as unsigned 32-bit numbers, the
// first character in the highest byte.

#include <cstdint>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"

class XpAbstractFile;

// The answer of iccSignatureFromText for a text that is not four characters.
inline constexpr uint32_t ICC_NO_SIGNATURE = 0xFFFFFFFF;

// The four characters of a signature, highest byte first.
XpStringA iccSignatureToText(uint32_t signature);
// The signature of a four-character text; ICC_NO_SIGNATURE for any other
// length.
uint32_t iccSignatureFromText(const XpStringA& text);

class icc_tools {
public:
    virtual ~icc_tools() = default;
};

// A tag element: starts with its type signature and four reserved bytes.
// read() takes the element's size from the tag table and reads at the
// stream's position. A type signature other than the class's own answers
// 0x8801 and leaves the element unchanged.
class icc_type : public icc_tools {
public:
    virtual XpResult read(XpAbstractFile& stream, uint32_t elementSize) = 0;
};

// A number inside elements and the header.
class icc_basic_type : public icc_tools {
public:
    virtual XpResult read(XpAbstractFile& stream) = 0;
};

// --- Numbers -----------------------------------------------------------------

// Signed fixed point with 16 fraction bits: the value is raw / 65536.
class s15Fixed16Number : public icc_basic_type {
public:
    s15Fixed16Number() = default;
    explicit s15Fixed16Number(int32_t raw) : m_raw(raw) {}
    // Through setDouble; 0 when x is out of range.
    explicit s15Fixed16Number(double x) { setDouble(x); }

    XpResult read(XpAbstractFile& stream) override;

    int32_t getRaw() const { return m_raw; }
    void setRaw(int32_t raw) { m_raw = raw; }
    double toDouble() const { return m_raw / 65536.0; }
    // Truncates toward zero to the nearest 1/65536; a value outside
    // -32768 .. 32767.99998474121 (or not a number) leaves it unchanged.
    void setDouble(double x);

private:
    int32_t m_raw = 0;
};

class XYZNumber : public icc_basic_type {
public:
    XYZNumber() = default;
    XYZNumber(const s15Fixed16Number& x, const s15Fixed16Number& y, const s15Fixed16Number& z) : m_x(x), m_y(y), m_z(z)
    {
    }

    XpResult read(XpAbstractFile& stream) override;

    s15Fixed16Number getX() const { return m_x; }
    s15Fixed16Number getY() const { return m_y; }
    s15Fixed16Number getZ() const { return m_z; }
    void setX(const s15Fixed16Number& x) { m_x = x; }
    void setY(const s15Fixed16Number& y) { m_y = y; }
    void setZ(const s15Fixed16Number& z) { m_z = z; }

private:
    s15Fixed16Number m_x, m_y, m_z;
};

class dateTimeNumber : public icc_basic_type {
public:
    dateTimeNumber() = default;
    dateTimeNumber(uint16_t year, uint16_t month, uint16_t day, uint16_t hours, uint16_t minutes, uint16_t seconds)
        : m_year(year), m_month(month), m_day(day), m_hours(hours), m_minutes(minutes), m_seconds(seconds)
    {
    }

    XpResult read(XpAbstractFile& stream) override;

    uint16_t getYear() const { return m_year; }
    uint16_t getMonth() const { return m_month; }
    uint16_t getDay() const { return m_day; }
    uint16_t getHours() const { return m_hours; }
    uint16_t getMinutes() const { return m_minutes; }
    uint16_t getSeconds() const { return m_seconds; }
    void setYear(uint16_t v) { m_year = v; }
    void setMonth(uint16_t v) { m_month = v; }
    void setDay(uint16_t v) { m_day = v; }
    void setHours(uint16_t v) { m_hours = v; }
    void setMinutes(uint16_t v) { m_minutes = v; }
    void setSeconds(uint16_t v) { m_seconds = v; }

private:
    uint16_t m_year = 0, m_month = 0, m_day = 0, m_hours = 0, m_minutes = 0, m_seconds = 0;
};

// --- Elements ----------------------------------------------------------------

// "text": the text up to its first zero byte.
class textType : public icc_type {
public:
    XpResult read(XpAbstractFile& stream, uint32_t elementSize) override;
    XpStringA getText() const { return m_text; }
    void setText(const XpStringA& text) { m_text = text; }

private:
    XpStringA m_text;
};

// "desc": the ASCII description, up to its first zero byte. The Unicode and
// ScriptCode parts of the element are not read.
class textDescriptionType : public icc_type {
public:
    XpResult read(XpAbstractFile& stream, uint32_t elementSize) override;
    XpStringA getText() const { return m_text; }
    void setText(const XpStringA& text) { m_text = text; }

private:
    XpStringA m_text;
};

// "curv": a table of 16-bit entries.
class curveType : public icc_type {
public:
    curveType() = default;
    explicit curveType(const std::vector<uint16_t>& entries) : m_entries(entries) {}

    XpResult read(XpAbstractFile& stream, uint32_t elementSize) override;
    uint32_t getCount() const { return static_cast<uint32_t>(m_entries.size()); }
    std::vector<uint16_t> getEntries() const { return m_entries; }
    void setEntries(const std::vector<uint16_t>& entries) { m_entries = entries; }

private:
    std::vector<uint16_t> m_entries;
};

// "mluc": language and country codes and a text of 16-bit characters. A read
// checks the record count and size and decodes no record.
class multiLocalizedUnicodeType : public icc_type {
public:
    XpResult read(XpAbstractFile& stream, uint32_t elementSize) override;
    uint16_t getLanguage() const { return m_language; }
    void setLanguage(uint16_t code) { m_language = code; }
    uint16_t getCountry() const { return m_country; }
    void setCountry(uint16_t code) { m_country = code; }
    std::vector<uint16_t> getText() const { return m_text; }
    void setText(const std::vector<uint16_t>& text) { m_text = text; }

private:
    uint16_t m_language = 0x656E;  // "en"
    uint16_t m_country = 0x7573;   // "us"
    std::vector<uint16_t> m_text;
};

// "para": the parameters of a parametric curve. Function types 0 to 4 carry
// 1, 3, 4, 5 and 7 parameters. A new one is the gamma curve 2.2.
class parametricCurveType : public icc_type {
public:
    parametricCurveType();
    explicit parametricCurveType(const s15Fixed16Number& g);
    parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b);
    parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                        const s15Fixed16Number& c);
    parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                        const s15Fixed16Number& c, const s15Fixed16Number& d);
    parametricCurveType(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                        const s15Fixed16Number& c, const s15Fixed16Number& d, const s15Fixed16Number& e,
                        const s15Fixed16Number& f);

    XpResult read(XpAbstractFile& stream, uint32_t elementSize) override;
    std::vector<s15Fixed16Number> getParameters() const { return m_parameters; }
    // Each replaces all parameters.
    void setParameters(const s15Fixed16Number& g);
    void setParameters(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b);
    void setParameters(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                       const s15Fixed16Number& c);
    void setParameters(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                       const s15Fixed16Number& c, const s15Fixed16Number& d);
    void setParameters(const s15Fixed16Number& g, const s15Fixed16Number& a, const s15Fixed16Number& b,
                       const s15Fixed16Number& c, const s15Fixed16Number& d, const s15Fixed16Number& e,
                       const s15Fixed16Number& f);
    // From the number of parameters: 1 → 0, 3 → 1, 4 → 2, 5 → 3, 7 → 4,
    // any other count → 5.
    uint16_t getFunctionType() const;

private:
    std::vector<s15Fixed16Number> m_parameters;
};

// "XYZ ": a list of XYZ numbers.
class XYZType : public icc_type {
public:
    XpResult read(XpAbstractFile& stream, uint32_t elementSize) override;
    uint32_t getCount() const { return static_cast<uint32_t>(m_values.size()); }
    // An index at or past the count answers a zero number (getAt) or
    // changes nothing (setAt).
    XYZNumber getAt(uint32_t index) const;
    void setAt(uint32_t index, const XYZNumber& number);
    void append(const XYZNumber& number) { m_values.push_back(number); }

private:
    std::vector<XYZNumber> m_values;
};

// "sf32": a list of fixed-point numbers.
class s15Fixed16ArrayType : public icc_type {
public:
    XpResult read(XpAbstractFile& stream, uint32_t elementSize) override;
    uint32_t getCount() const { return static_cast<uint32_t>(m_values.size()); }
    // An index at or past the count answers a zero number (getAt) or
    // changes nothing (setAt).
    s15Fixed16Number getAt(uint32_t index) const;
    void setAt(uint32_t index, const s15Fixed16Number& number);
    void append(const s15Fixed16Number& number) { m_values.push_back(number); }
    void clear() { m_values.clear(); }

private:
    std::vector<s15Fixed16Number> m_values;
};

// --- Tags and profile --------------------------------------------------------

// One tag: its signature, the type signature of its element, and one member of
// every element kind, of which the one the type signature names carries the
// value. An empty tag has both signatures 0 and every member at its default.
class icc_tag : public icc_tools {
public:
    icc_tag() = default;
    // Each sets the tag signature from a four-character text and the type
    // signature of the element's kind, and copies the element. Any other text
    // leaves the tag empty.
    icc_tag(const XpStringA& signature, const curveType& element);
    icc_tag(const XpStringA& signature, const multiLocalizedUnicodeType& element);
    icc_tag(const XpStringA& signature, const parametricCurveType& element);
    icc_tag(const XpStringA& signature, const s15Fixed16ArrayType& element);
    icc_tag(const XpStringA& signature, const textType& element);
    icc_tag(const XpStringA& signature, const textDescriptionType& element);
    icc_tag(const XpStringA& signature, const XYZType& element);

    XpStringA getSignature() const { return iccSignatureToText(m_signature); }
    XpStringA getTypeSignature() const { return iccSignatureToText(m_typeSignature); }
    uint32_t getSignatureValue() const { return m_signature; }
    uint32_t getTypeSignatureValue() const { return m_typeSignature; }

    textType getText() const { return m_text; }
    textDescriptionType getTextDescription() const { return m_textDescription; }
    curveType getCurve() const { return m_curve; }
    multiLocalizedUnicodeType getMultiLocalizedUnicode() const { return m_multiLocalizedUnicode; }
    parametricCurveType getParametricCurve() const { return m_parametricCurve; }
    XYZType getXYZ() const { return m_xyz; }
    s15Fixed16ArrayType getS15Fixed16Array() const { return m_s15Fixed16Array; }

private:
    // The signatures of a four-character text and a type; false (nothing set)
    // for any other text.
    bool setSignatures(const XpStringA& signature, const char* typeSignature);

    uint32_t m_signature = 0;
    uint32_t m_typeSignature = 0;
    curveType m_curve;
    multiLocalizedUnicodeType m_multiLocalizedUnicode;
    parametricCurveType m_parametricCurve;
    s15Fixed16ArrayType m_s15Fixed16Array;
    textType m_text;
    textDescriptionType m_textDescription;
    XYZType m_xyz;
};

// The 128-byte header. The device attributes and the reserved bytes of the
// file's header are not kept; no field is validated.
class icc_profile_header : public icc_tools {
public:
    icc_profile_header() = default;

    // 128 bytes at the stream's position.
    virtual XpResult read(XpAbstractFile& stream);

    uint32_t getProfileSize() const { return m_profileSize; }
    uint32_t getCmmType() const { return m_cmmType; }
    uint32_t getVersion() const { return m_version; }
    uint32_t getDeviceClass() const { return m_deviceClass; }
    uint32_t getColorSpace() const { return m_colorSpace; }
    uint32_t getConnectionSpace() const { return m_connectionSpace; }
    dateTimeNumber getDate() const { return m_date; }
    uint32_t getMagic() const { return m_magic; }
    uint32_t getPlatform() const { return m_platform; }
    uint32_t getFlags() const { return m_flags; }
    uint32_t getManufacturer() const { return m_manufacturer; }
    uint32_t getModel() const { return m_model; }
    uint32_t getRenderingIntent() const { return m_renderingIntent; }
    XYZNumber getIlluminant() const { return m_illuminant; }
    uint32_t getCreator() const { return m_creator; }
    std::vector<uint8_t> getProfileId() const { return m_profileId; }

    void setProfileSize(uint32_t v) { m_profileSize = v; }
    void setCmmType(uint32_t v) { m_cmmType = v; }
    void setVersion(uint32_t v) { m_version = v; }
    void setDeviceClass(uint32_t v) { m_deviceClass = v; }
    void setColorSpace(uint32_t v) { m_colorSpace = v; }
    void setConnectionSpace(uint32_t v) { m_connectionSpace = v; }
    void setDate(const dateTimeNumber& date) { m_date = date; }
    void setPlatform(uint32_t v) { m_platform = v; }
    void setFlags(uint32_t v) { m_flags = v; }
    void setManufacturer(uint32_t v) { m_manufacturer = v; }
    void setModel(uint32_t v) { m_model = v; }
    void setRenderingIntent(uint32_t v) { m_renderingIntent = v; }
    void setIlluminant(const XYZNumber& illuminant) { m_illuminant = illuminant; }
    void setCreator(uint32_t v) { m_creator = v; }
    // Accepted only with exactly 16 bytes; otherwise the ID stays.
    void setProfileId(const std::vector<uint8_t>& id);

private:
    uint32_t m_profileSize = 0;
    uint32_t m_cmmType = 0;
    uint32_t m_version = 0;
    uint32_t m_deviceClass = 0;
    uint32_t m_colorSpace = 0;
    uint32_t m_connectionSpace = 0;
    dateTimeNumber m_date;
    uint32_t m_magic = 0x61637370;  // "acsp"
    uint32_t m_platform = 0;
    uint32_t m_flags = 0;
    uint32_t m_manufacturer = 0;
    uint32_t m_model = 0;
    uint32_t m_renderingIntent = 0;
    XYZNumber m_illuminant;
    uint32_t m_creator = 0;
    std::vector<uint8_t> m_profileId = std::vector<uint8_t>(16, 0);  // always 16 bytes
};

class icc_profile : public icc_tools {
public:
    icc_profile() = default;

    // Reads the header at the stream's position and the tag table behind it,
    // keeping the "desc" tags. Element offsets count from the start of the
    // stream, so the stream's first byte must be the profile's first byte.
    // 0, or the first failure; the tags read before a failure stay.
    virtual XpResult read(XpAbstractFile& stream);
    // Reads the element at the stream's position and appends it as a tag
    // when the signature is "desc"; any other signature reads nothing (0).
    XpResult readTag(const XpStringA& signature, XpAbstractFile& stream, uint32_t elementSize);

    icc_profile_header getHeader() const { return m_header; }
    void setHeader(const icc_profile_header& header) { m_header = header; }

    uint32_t getTagCount() const { return static_cast<uint32_t>(m_tags.size()); }
    // The first tag with the signature; an empty tag when there is none.
    icc_tag getTag(const XpStringA& signature) const;
    bool hasTag(const XpStringA& signature) const;
    void addTag(const icc_tag& tag) { m_tags.push_back(tag); }
    // The tags' signatures in tag order.
    std::vector<uint32_t> getTagSignatures() const;

private:
    // The first tag with the signature; null when there is none.
    const icc_tag* findTag(const XpStringA& signature) const;

    icc_profile_header m_header;
    std::vector<icc_tag> m_tags;
};
