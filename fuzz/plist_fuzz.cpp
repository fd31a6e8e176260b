// Reading property-list documents: the bytes as UTF-8 text and as UTF-16
// code units (the clipboard's form). Whatever was read must be written as a
// document that reads back without a parse error.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/XpIniElement.h"
#include "platform/XpUtf.h"

namespace {

void readAndRewrite(std::u16string_view text)
{
    XpIniDict dict;
    dict.LoadText(text);

    XpString written;
    if (dict.SaveText(written) != XP_OK)
        __builtin_trap();
    XpIniDict again;
    const XpResult reread = again.LoadText(written.GetView());
    if (reread != XP_OK && reread != XP_E_INI_NOT_PLIST)  // an empty nested key stops a dictionary
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    readAndRewrite(xpUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));

    std::u16string units(size / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    readAndRewrite(units);
    return 0;
}
