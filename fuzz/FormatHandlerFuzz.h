// The entry shared by the format-handler fuzz targets: the whole input goes
// to the handler's parse; a parsed file is handed on for its own checks, and
// any failure other than the ones the handler may answer stops the run.

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace vize_moriva {

template <class Handler, class OnParsed>
int fuzzHandlerParse(const uint8_t* data, size_t length, std::initializer_list<int32_t> allowedFailures,
                     OnParsed onParsed)
{
    if (length > size_t(INT32_MAX))
        return 0;
    const auto size = int32_t(length);
    Handler h;
    const int32_t result = h.parse(data, size, 1);
    if (result == 0)
        onParsed(h, size);
    else if (std::find(allowedFailures.begin(), allowedFailures.end(), result) == allowedFailures.end())
        __builtin_trap();
    return 0;
}

} // namespace vize_moriva
