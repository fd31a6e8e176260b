#pragma once
// Properties of a contents record read by a numeric id: sorting, grouping,
// filters and captions read a field through them without knowing its type.
// Each is a small immutable value made on request.

#include <cstdint>

#include "base/XpDateTime.h"
#include "base/XpString.h"

namespace browser {

// Property ids a record answers itself; any other id is looked up among the
// properties set from outside.
enum bbPropertyId : int32_t {
    bbPropertyMake = 271,
    bbPropertyModel = 272,
    bbPropertyFNumber = 33437,
    bbPropertyIsoSpeed = 34855,
    bbPropertyDateTimeOriginal = 36867,
    bbPropertyExposureTime = 37377,
    bbPropertyFocalLength = 37386,
    bbPropertyDisplayName = 0x10001,
    bbPropertyFileType = 0x10002,
    bbPropertyModificationDate = 0x10003,
    bbPropertyCreationDate = 0x10004,
    bbPropertyImageSize = 0x30002,
    bbPropertyFlash = 0x30003,
};

class BbPropertyBase {
public:
    virtual ~BbPropertyBase() = default;
    virtual XpString toString() const = 0;
    virtual int32_t toInt32() const = 0;
    virtual double toDouble() const = 0;
    virtual int64_t toInt64() const = 0;
    // Invalid unless the property is a date.
    virtual XpDateTime toDateTime() const { return XpDateTime(); }
    // True for a fraction, with its numerator and denominator.
    virtual bool toFraction(int32_t* numerator, int32_t* denominator) const;
};

// A text; its numbers are those of its leading decimal digits.
class BbPropertyString final : public BbPropertyBase {
public:
    explicit BbPropertyString(const XpString& text) : m_text(text) {}
    XpString toString() const override { return m_text; }
    int32_t toInt32() const override { return static_cast<int32_t>(toInt64()); }
    double toDouble() const override { return 0.0; }
    // Leading blanks, a sign and decimal digits, clamped to the 32-bit
    // range; 0 without digits.
    int64_t toInt64() const override;

private:
    const XpString m_text;
};

class BbPropertyInt32 final : public BbPropertyBase {
public:
    explicit BbPropertyInt32(int32_t value) : m_value(value) {}
    XpString toString() const override;
    int32_t toInt32() const override { return m_value; }
    double toDouble() const override { return m_value; }
    int64_t toInt64() const override { return m_value; }

private:
    const int32_t m_value;
};

// A tag's display text and its number; integers truncate the number.
class BbPropertyTiffTag : public BbPropertyBase {
public:
    BbPropertyTiffTag(const XpString& text, double value) : m_text(text), m_value(value) {}
    XpString toString() const override { return m_text; }
    int32_t toInt32() const override;
    double toDouble() const override { return m_value; }
    int64_t toInt64() const override;

private:
    const XpString m_text;
    const double m_value;
};

class BbPropertyTiffTagFraction final : public BbPropertyTiffTag {
public:
    BbPropertyTiffTagFraction(const XpString& text, double value, int32_t numerator, int32_t denominator)
        : BbPropertyTiffTag(text, value), m_numerator(numerator), m_denominator(denominator)
    {
    }
    bool toFraction(int32_t* numerator, int32_t* denominator) const override;

private:
    const int32_t m_numerator;
    const int32_t m_denominator;
};

// A date with its display text (date, a blank, time with seconds), made once.
class BbPropertyDateTime final : public BbPropertyBase {
public:
    explicit BbPropertyDateTime(const XpDateTime& date) : m_date(date), m_text(date.Format(0, 2, false)) {}
    XpString toString() const override { return m_text; }
    int32_t toInt32() const override { return 0; }
    double toDouble() const override { return 0.0; }
    int64_t toInt64() const override { return 0; }
    XpDateTime toDateTime() const override { return m_date; }

private:
    const XpDateTime m_date;
    const XpString m_text;
};

} // namespace browser
