#pragma once
// Displayable properties of a file, read from its tags: a text for the tile
// and numbers for sorting. Identifier 7 is the last-write date; every other
// identifier is the number of the TIFF or EXIF tag it was read from.
//
// Properties never change once made: a record replaces a property by a new
// one, so a caller may keep and read a property on any thread.

#include <cstdint>

#include "base/XpDateTime.h"
#include "base/XpString.h"

namespace tessaro_browser {

// The property of the last-write date.
inline constexpr int32_t kBbPropertyLastWriteDate = 7;

class BbPropertyBase {
public:
    virtual ~BbPropertyBase() = default;

    virtual XpString text() const = 0;
    virtual int32_t intValue() const = 0;
    virtual double realValue() const = 0;
    virtual int64_t int64Value() const = 0;
    virtual XpDateTime dateValue() const = 0;
};

// A tag's display text and numeric value (exposure times in seconds).
class BbPropertyTiffTag final : public BbPropertyBase {
public:
    BbPropertyTiffTag(const XpString& text, double value) : m_text(text), m_value(value) {}

    XpString text() const override { return m_text; }
    // Truncated toward zero whatever the thread's rounding mode: 2.9 is 2,
    // -2.9 is -2.
    int32_t intValue() const override;
    double realValue() const override { return m_value; }
    int64_t int64Value() const override;
    // Not a date: the default (invalid) one.
    XpDateTime dateValue() const override { return XpDateTime(); }

private:
    const XpString m_text;
    const double m_value;
};

// A date shown as the short date, a blank and hours:minutes; its numbers
// are 0.
class BbPropertyDateTime final : public BbPropertyBase {
public:
    explicit BbPropertyDateTime(const XpDateTime& date);

    XpString text() const override { return m_text; }
    int32_t intValue() const override { return 0; }
    double realValue() const override { return 0.0; }
    int64_t int64Value() const override { return 0; }
    XpDateTime dateValue() const override { return m_date; }

private:
    const XpDateTime m_date;
    const XpString m_text;
};

} // namespace tessaro_browser
