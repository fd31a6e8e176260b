#include "tessaro_browser/BbProperty.h"

#include <cmath>
#include <limits>

namespace tessaro_browser {

namespace {

// Toward zero, and clamped to the target's range (a cast of an
// out-of-range real is undefined).
template <class I>
I truncated(double value)
{
    if (std::isnan(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole <= static_cast<double>(std::numeric_limits<I>::min()))
        return std::numeric_limits<I>::min();
    if (whole >= static_cast<double>(std::numeric_limits<I>::max()))
        return std::numeric_limits<I>::max();
    return static_cast<I>(whole);
}

} // namespace

int32_t BbPropertyTiffTag::intValue() const
{
    return truncated<int32_t>(m_value);
}

int64_t BbPropertyTiffTag::int64Value() const
{
    return truncated<int64_t>(m_value);
}

BbPropertyDateTime::BbPropertyDateTime(const XpDateTime& date) : m_date(date), m_text(date.Format(0, 1))
{
}

} // namespace tessaro_browser
