/*
 * Converts property values between text, integers and fractions. Numbers too large or too small
 * for the target type are clamped to its limits instead of wrapping, in the shared template for
 * tag values and in the hand-written parser for text.
 */
#include "browser/BbContentsProperty.h"

#include <cmath>
#include <limits>

namespace browser {

namespace {

template <class T>
T truncated(double value)
{
    // NaN is the one value unequal to itself, and casting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // For int64_t the limit becomes 2^63 as a double, one more than the type holds, so the test
    // must be >= to keep 2^63 away from the cast.
    if (value >= static_cast<double>(std::numeric_limits<T>::max()))
        return std::numeric_limits<T>::max();
    if (value <= static_cast<double>(std::numeric_limits<T>::min()))
        return std::numeric_limits<T>::min();
    return static_cast<T>(value);
}

} // namespace

// False tells the caller that there is no fraction and that neither output was written.
bool BbPropertyBase::toFraction(int32_t*, int32_t*) const
{
    return false;
}

int64_t BbPropertyString::toInt64() const
{
    int32_t i = 0;
    const int32_t length = m_text.GetLength();
    while (i < length && (m_text[i] == u' ' || m_text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < length && (m_text[i] == u'-' || m_text[i] == u'+'))
        negative = m_text[i++] == u'-';
    int64_t value = 0;
    for (; i < length && m_text[i] >= u'0' && m_text[i] <= u'9'; ++i) {
        value = value * 10 + (m_text[i] - u'0');
        // One past INT32_MAX is still accepted so that "-2147483648" parses exactly; stopping
        // beyond it keeps long digit runs from overflowing int64_t.
        if (value > int64_t(INT32_MAX) + 1)
            break;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return value;
}

XpString BbPropertyInt32::toString() const
{
    XpString text;
    text.Format(u"%d", m_value);
    return text;
}

int32_t BbPropertyTiffTag::toInt32() const
{
    return truncated<int32_t>(m_value);
}

int64_t BbPropertyTiffTag::toInt64() const
{
    return truncated<int64_t>(m_value);
}

bool BbPropertyTiffTagFraction::toFraction(int32_t* numerator, int32_t* denominator) const
{
    if (numerator)
        *numerator = m_numerator;
    if (denominator)
        *denominator = m_denominator;
    return true;
}

} // namespace browser
