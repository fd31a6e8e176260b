// Reading the messages the programs hand each other (a socket message as
// UTF-8 bytes, a dragged item as UTF-16 units): whatever is decoded must be
// encoded into a text that decodes to the same message.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/XpPipeMessage.h"
#include "platform/XpUtf.h"

namespace {

void decodeAndReencode(std::u16string_view text)
{
    const PipeMessage message = decodePipeMessage(XpString(text.data(), int32_t(text.size())));
    const PipeMessage again = decodePipeMessage(encodePipeMessage(message));
    if (!(again.path == message.path) || again.command != message.command || again.version != message.version)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size > (1u << 16))
        return 0;
    decodeAndReencode(xpUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size)));
    std::u16string units(size / 2, u'\0');
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    decodeAndReencode(units);
    return 0;
}
