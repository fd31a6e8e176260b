// printf-style formatting of XpStringT over typed arguments.
//
// The formatter writes into a fixed buffer and keeps counting past its end,
// so one pass tells both the text (when it fits) and the length it needs.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "base/XpString.h"
#include "base/XpThread.h"
#include "platform/XpUtf.h"

namespace {

// Also the ceiling for a width and a precision, so one conversion can't push the count far past
// the limit before Run checks it.
constexpr int64_t kFormatLimit = int64_t(1) << 24;  // longest result, in units
// Size of the first-pass buffer. Results of up to 255 units, plus a NUL, need no heap buffer for
// formatting.
constexpr int32_t kStackUnits = 256;
constexpr int32_t kHeapStep = 512;
constexpr int64_t kMaxRealPrecision = 1100;  // enough for every digit of a double

using Kind = XpFormatArg::Kind;

enum class SizePrefix { None, Char, Short, Long, LongLong, Int32, Int64, Native, LongDouble, Wide };

// One parsed conversion. It doesn't settle conflicts between flags; Emit and the conversion
// methods do, for instance by letting left win over zero.
struct Conversion {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    int64_t width = 0;
    int64_t precision = -1;  // -1: not given
    SizePrefix size = SizePrefix::None;
};

// Output of one formatting pass: writes what fits, counts everything.
template <class T>
class Sink {
public:
    Sink(T* buffer, int64_t size) : m_buffer(buffer), m_size(size) {}

    void Put(T c)
    {
        if (m_pos < m_size)
            m_buffer[m_pos] = c;
        ++m_pos;
    }
    void Put(const T* text, int64_t n)
    {
        // Past the end, m_size - m_pos is negative, hence the clamp to 0. With size 256, position
        // 250 and 10 units, 6 are written and the position becomes 260.
        const int64_t room = std::max<int64_t>(0, std::min(n, m_size - m_pos));
        if (room > 0)
            std::memcpy(m_buffer + m_pos, text, static_cast<std::size_t>(room) * sizeof(T));
        m_pos += n;
    }
    void Fill(T c, int64_t n)
    {
        const int64_t room = std::max<int64_t>(0, std::min(n, m_size - m_pos));
        for (int64_t i = 0; i < room; ++i)
            m_buffer[m_pos + i] = c;
        // A negative count moves nothing, so the position never goes backwards.
        m_pos += std::max<int64_t>(0, n);
    }
    int64_t Length() const { return m_pos; }

private:
    T* m_buffer;
    int64_t m_size;
    int64_t m_pos = 0;
};

// Length up to the NUL or the limit, whichever comes first; a negative limit means none. The limit
// is tested before text[n] is read, so text with a precision needs no terminator within that
// range.
template <class C>
int64_t BoundedLength(const C* text, int64_t limit)
{
    int64_t n = 0;
    while ((limit < 0 || n < limit) && text[n])
        ++n;
    return n;
}

int IntegerBits(SizePrefix size)
{
    switch (size) {
    case SizePrefix::None:
    case SizePrefix::Long:  // long is 32 bits in every stored format string
    case SizePrefix::Int32:
        return 32;
    case SizePrefix::Char:
        return 8;
    case SizePrefix::Short:
        return 16;
    case SizePrefix::LongLong:
    case SizePrefix::Int64:
    case SizePrefix::Native:
        return 64;
    default:
        // Zero tells Integer that the prefix doesn't suit an integer, so "%Ld" and "%wd" fail.
        return 0;
    }
}

// The low `bits` bits of an integer argument, when its value fits that size
// as a signed or an unsigned number.
bool IntegerValue(const XpFormatArg& arg, int bits, uint64_t& raw)
{
    // 64 bits is a case of its own because shifting a 64-bit value by 64 is undefined.
    const uint64_t mask = bits == 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
    if (arg.kind == Kind::Signed) {
        if (bits < 64) {
            // The accepted range spans both readings of the size. For 8 bits it is -128 to 255: -1
            // gives 0xFF, while 300 and -129 are refused rather than cut.
            const int64_t lowest = -(int64_t(1) << (bits - 1));
            if (arg.asSigned < lowest || arg.asSigned > static_cast<int64_t>(mask))
                return false;
        }
        raw = static_cast<uint64_t>(arg.asSigned) & mask;
        return true;
    }
    if (arg.kind == Kind::Unsigned) {
        if (arg.asUnsigned > mask)
            return false;
        raw = arg.asUnsigned;
        return true;
    }
    // Pointers, texts and reals are refused rather than reinterpreted as numbers.
    return false;
}

// Walks a format once and sends the result to the Sink. Arguments are taken strictly in order, a
// '*' width first, then a '*' precision, then the value, and each is checked against its
// conversion. One object serves one pass, as the argument position isn't reset.
template <class T>
class Formatter {
public:
    Formatter(Sink<T>& out, std::span<const XpFormatArg> args) : m_out(out), m_args(args) {}

    // Stops at the first bad conversion, leaving partial output in the sink that the caller must
    // ignore. Surplus arguments are not an error.
    XpResult Run(const T* format)
    {
        const T* p = format;
        while (*p) {
            if (*p != T('%')) {
                const T* run = p;
                while (*p && *p != T('%'))
                    ++p;
                // Literal text goes out as a whole run instead of unit by unit.
                m_out.Put(run, p - run);
                continue;
            }
            ++p;
            Conversion conv;
            if (!ParseConversion(p, conv))
                return XP_E_FAIL;
            const T type = *p;
            if (!type)
                return XP_E_FAIL;  // a lone '%' at the end
            ++p;
            if (!Convert(conv, type))
                return XP_E_FAIL;
            // Checked after each conversion, so a format with many wide fields stops early. The
            // check after the loop catches a format that ends in literal text.
            if (m_out.Length() > kFormatLimit)
                return XP_E_OUT_OF_MEMORY;
        }
        return m_out.Length() > kFormatLimit ? XP_E_OUT_OF_MEMORY : XP_OK;
    }

private:
    static constexpr bool kWideFormat = std::is_same_v<T, char16_t>;

    // Null once the arguments are used up; the callers turn that into a failed format.
    const XpFormatArg* NextArg() { return m_next < m_args.size() ? &m_args[m_next++] : nullptr; }

    static bool ParseNumber(const T*& p, int64_t& value)
    {
        // Without digits the value is 0 and parsing succeeds, so "%.f" means precision 0 and a
        // missing width means no padding.
        value = 0;
        while (*p >= T('0') && *p <= T('9')) {
            value = value * 10 + (*p - T('0'));
            // Tested after each digit, so value stays small enough that the next multiplication by
            // 10 can't overflow.
            if (value > kFormatLimit)
                return false;
            ++p;
        }
        return true;
    }

    // A '*' takes an int argument.
    bool StarValue(int64_t& value)
    {
        const XpFormatArg* arg = NextArg();
        uint64_t raw;
        if (!arg || !IntegerValue(*arg, 32, raw))
            return false;
        // Read back as a signed 32-bit int, so an argument of 4294967295 counts as -1.
        value = static_cast<int32_t>(static_cast<uint32_t>(raw));
        return true;
    }

    // Reads flags, width, precision and size prefix in that order and leaves p on the type
    // character. It fails only on a bad number or '*' argument; an unknown type is left for
    // Convert to refuse.
    bool ParseConversion(const T*& p, Conversion& conv)
    {
        // Flags may come in any order and repeat. Leading zeros are consumed here, so "%08d" gives
        // the zero flag and width 8.
        for (;; ++p) {
            if (*p == T('-'))
                conv.left = true;
            else if (*p == T('+'))
                conv.plus = true;
            else if (*p == T(' '))
                conv.space = true;
            else if (*p == T('#'))
                conv.alt = true;
            else if (*p == T('0'))
                conv.zero = true;
            else
                break;
        }

        if (*p == T('*')) {
            ++p;
            if (!StarValue(conv.width))
                return false;
            // A negative '*' width means left alignment: -6 gives left and width 6. The value is
            // 64 bits wide, so negating even the lowest int is fine; the limit check then refuses
            // it.
            if (conv.width < 0) {
                conv.left = true;
                conv.width = -conv.width;
            }
            if (conv.width > kFormatLimit)
                return false;
        } else if (!ParseNumber(p, conv.width)) {
            return false;
        }

        if (*p == T('.')) {
            ++p;
            if (*p == T('*')) {
                ++p;
                if (!StarValue(conv.precision))
                    return false;
                if (conv.precision < 0)
                    conv.precision = -1;  // as if not given
                else if (conv.precision > kFormatLimit)
                    return false;
            } else if (!ParseNumber(p, conv.precision)) {
                return false;
            }
        }

        switch (*p) {
        case T('h'):
            ++p;
            conv.size = SizePrefix::Short;
            if (*p == T('h')) {
                ++p;
                conv.size = SizePrefix::Char;
            }
            break;
        case T('l'):
            ++p;
            conv.size = SizePrefix::Long;
            if (*p == T('l')) {
                ++p;
                conv.size = SizePrefix::LongLong;
            }
            break;
        case T('L'):
            ++p;
            conv.size = SizePrefix::LongDouble;
            break;
        case T('w'):
            ++p;
            conv.size = SizePrefix::Wide;
            break;
        case T('j'):
        case T('z'):
        case T('t'):
            ++p;
            conv.size = SizePrefix::Native;
            break;
        case T('I'):
            // The && order matters: p[2] is read only when p[1] matched, so a format ending in
            // "%I" isn't read past its NUL.
            if (p[1] == T('6') && p[2] == T('4')) {
                p += 3;
                conv.size = SizePrefix::Int64;
            } else if (p[1] == T('3') && p[2] == T('2')) {
                p += 3;
                conv.size = SizePrefix::Int32;
            } else {
                ++p;
                conv.size = SizePrefix::Native;
            }
            break;
        default:
            break;
        }
        return true;
    }

    bool Convert(const Conversion& conv, T type)
    {
        switch (type) {
        case T('d'):
        case T('i'):
            return Integer(conv, 10, true, false);
        case T('u'):
            return Integer(conv, 10, false, false);
        case T('o'):
            return Integer(conv, 8, false, false);
        case T('x'):
            return Integer(conv, 16, false, false);
        case T('X'):
            return Integer(conv, 16, false, true);
        case T('c'):
        case T('C'):
            return Character(conv, type);
        case T('s'):
        case T('S'):
            return Text(conv, type);
        case T('p'):
            return Pointer(conv);
        case T('f'):
        case T('F'):
        case T('e'):
        case T('E'):
        case T('g'):
        case T('G'):
        case T('a'):
        case T('A'):
            return Real(conv, static_cast<char>(type));
        case T('%'):
            // Flags, width and precision are ignored here, so "%5%" writes a single '%', and no
            // value argument is taken.
            m_out.Put(T('%'));
            return true;
        default:
            return false;  // unknown conversions and %n
        }
    }

    // Writes sign/prefix, then `zeros` zeros, then the body, padded to the
    // width; with the 0 flag the padding goes between prefix and body.
    void Emit(const Conversion& conv, const T* prefix, int64_t prefixLength, int64_t zeros, const T* body,
              int64_t bodyLength, bool zeroPad)
    {
        // Example with width 8, prefix "-", 2 zeros and body "7": the length is 4 and the pad 4.
        // Right-aligned this gives four spaces and "-007", zero-padded "-0000007", left-aligned
        // "-007" and four spaces.
        const int64_t length = prefixLength + zeros + bodyLength;
        const int64_t pad = conv.width > length ? conv.width - length : 0;
        if (conv.left) {
            m_out.Put(prefix, prefixLength);
            m_out.Fill(T('0'), zeros);
            m_out.Put(body, bodyLength);
            m_out.Fill(T(' '), pad);
        } else if (zeroPad) {
            m_out.Put(prefix, prefixLength);
            m_out.Fill(T('0'), zeros + pad);
            m_out.Put(body, bodyLength);
        } else {
            m_out.Fill(T(' '), pad);
            m_out.Put(prefix, prefixLength);
            m_out.Fill(T('0'), zeros);
            m_out.Put(body, bodyLength);
        }
    }

    // Formats a value of 8 to 64 bits. The signed conversions take the sign from the top bit of
    // the chosen size, so 4294967295 under %d prints -1, and -1 under %u prints 4294967295.
    bool Integer(const Conversion& conv, unsigned base, bool isSigned, bool upper)
    {
        const int bits = IntegerBits(conv.size);
        const XpFormatArg* arg = NextArg();
        uint64_t raw;
        if (!bits || !arg || !IntegerValue(*arg, bits, raw))
            return false;

        bool negative = false;
        uint64_t magnitude = raw;
        if (isSigned && ((raw >> (bits - 1)) & 1)) {
            negative = true;
            // Two's complement by size: 8-bit 0xFB is 256 - 251 = 5 with a minus sign. For 64
            // bits, ~raw + 1 does the same without a shift by 64 and also holds for the lowest
            // value.
            magnitude = bits == 64 ? ~raw + 1 : (uint64_t(1) << bits) - raw;
        }

        T digits[24];  // 64 bits in octal need 22
        int count = 0;
        // Zero with precision 0 has no digits at all. Otherwise the do loop runs at least once, so
        // a zero prints as "0".
        if (!(magnitude == 0 && conv.precision == 0)) {
            const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
            uint64_t v = magnitude;
            do {
                // Filled from the right end, since the lowest digit comes first; the number is the
                // last count units of the array.
                digits[sizeof(digits) / sizeof(T) - 1 - count++] = T(set[v % base]);
                v /= base;
            } while (v);
        }
        // The precision is a minimum digit count: 42 with precision 5 gets 3 zeros and becomes
        // "00042".
        int64_t zeros = conv.precision > count ? conv.precision - count : 0;

        // Holds either a sign or "0x", not both, because signed conversions use base 10 only.
        T prefix[3];
        int prefixLength = 0;
        if (negative)
            prefix[prefixLength++] = T('-');
        else if (isSigned && conv.plus)
            prefix[prefixLength++] = T('+');
        else if (isSigned && conv.space)
            prefix[prefixLength++] = T(' ');
        // Octal '#' promises a leading 0 and adds one only if it is missing: 8 becomes "010", a
        // plain 0 stays "0", and 0 with precision 0, which has no digits, becomes "0".
        if (conv.alt && base == 8 && zeros == 0 && (count == 0 || digits[sizeof(digits) / sizeof(T) - count] != T('0')))
            zeros = 1;
        if (conv.alt && base == 16 && magnitude != 0) {
            prefix[prefixLength++] = T('0');
            prefix[prefixLength++] = upper ? T('X') : T('x');
        }
        // A given precision switches the 0 flag off: "%08.3d" of 5 is five spaces and "005".
        Emit(conv, prefix, prefixLength, zeros, digits + (sizeof(digits) / sizeof(T) - count), count,
             conv.zero && conv.precision < 0);
        return true;
    }

    // Whether %c / %s (lower) or %C / %S (upper) names a wide argument here.
    static bool WantsWide(const Conversion& conv, T type, bool& ok)
    {
        ok = true;
        switch (conv.size) {
        case SizePrefix::None:
            return (type == T('c') || type == T('s')) ? kWideFormat : !kWideFormat;
        case SizePrefix::Short:
            return false;
        case SizePrefix::Long:
        case SizePrefix::Wide:
            return true;
        default:
            ok = false;
            return false;
        }
    }

    void PutPadded(const Conversion& conv, const T* body, int64_t length)
    {
        Emit(conv, nullptr, 0, 0, body, length, false);
    }

    bool Character(const Conversion& conv, T type)
    {
        bool ok;
        const bool wide = WantsWide(conv, type, ok);
        const XpFormatArg* arg = NextArg();
        uint64_t raw;
        // The value must fit one unit of the requested width, so a wide 0x20AC passed to %hc fails
        // the format.
        if (!ok || !arg || !IntegerValue(*arg, wide ? 16 : 8, raw))
            return false;

        T units[4];
        int64_t count = 1;
        if constexpr (kWideFormat) {
            // A single byte from 0x80 up is no complete UTF-8 character and can't be widened, so
            // the replacement character stands in for it.
            units[0] = wide || raw < 0x80 ? T(raw) : T(XP_REPLACEMENT_CHAR);
        } else {
            if (wide)
                count = static_cast<int64_t>(xpEncodeUtf8(static_cast<char32_t>(raw), units));
            else
                units[0] = T(raw);
        }
        PutPadded(conv, units, count);
        return true;
    }

    // Writes a text argument of either width. The precision limits the units written in the
    // format's own width, which for a narrow format means bytes.
    bool Text(const Conversion& conv, T type)
    {
        bool ok;
        const bool wide = WantsWide(conv, type, ok);
        const XpFormatArg* arg = NextArg();
        if (!ok || !arg)
            return false;

        // Tested before the kind check, so a null of any pointer kind is accepted by %s and %S
        // alike.
        const bool isNull = (arg->kind == Kind::Pointer && !arg->asPointer) ||
                            (arg->kind == Kind::Wide && !arg->asWide) ||
                            (arg->kind == Kind::Narrow && !arg->asNarrow);
        if (isNull) {
            static constexpr T kNull[] = {T('('), T('n'), T('u'), T('l'), T('l'), T(')')};
            // The precision cuts this text as well: "%.3s" gives "(nu".
            PutPadded(conv, kNull, conv.precision >= 0 ? std::min<int64_t>(6, conv.precision) : 6);
            return true;
        }
        // The kind must match exactly; text of the other width is refused, not read as if it were
        // the expected one.
        if (arg->kind != (wide ? Kind::Wide : Kind::Narrow))
            return false;

        if (wide == kWideFormat) {
            const T* text;
            if constexpr (kWideFormat)
                text = arg->asWide;
            else
                text = arg->asNarrow;
            // A known length is used as it stands, so NULs inside the text are kept. Otherwise the
            // scan stops at the precision and doesn't read beyond it.
            int64_t length = arg->length >= 0 ? arg->length : BoundedLength(text, conv.precision);
            if (conv.precision >= 0)
                length = std::min(length, conv.precision);
            PutPadded(conv, text, length);
            return true;
        }

        // The other width: convert, then cut to the precision without
        // splitting a character.
        std::basic_string<T> converted;
        if constexpr (kWideFormat) {
            // A UTF-8 character has at most 4 bytes and yields at least one unit, so four times
            // the precision in bytes is enough input. Excess units are cut below.
            const int64_t limit = conv.precision >= 0 ? conv.precision * 4 : -1;
            const int64_t length = arg->length >= 0 ? arg->length : BoundedLength(arg->asNarrow, limit);
            converted = xpUtf8ToUtf16(std::string_view(arg->asNarrow, static_cast<std::size_t>(length)));
        } else {
            // Here the precision can bound the input directly, since each UTF-16 unit yields at
            // least one byte of UTF-8.
            const int64_t length = arg->length >= 0 ? arg->length : BoundedLength(arg->asWide, conv.precision);
            converted = xpUtf16ToUtf8(std::u16string_view(arg->asWide, static_cast<std::size_t>(length)));
        }
        int64_t length = static_cast<int64_t>(converted.size());
        if (conv.precision >= 0 && conv.precision < length) {
            length = conv.precision;
            if constexpr (kWideFormat) {
                // A high surrogate as the last kept unit would have lost its partner, so it goes
                // too.
                if (length > 0 && converted[length - 1] >= 0xD800 && converted[length - 1] <= 0xDBFF)
                    --length;
            } else {
                // Steps back while the first dropped byte is a continuation byte. With two 3-byte
                // characters and precision 4, byte 4 is a continuation and byte 3 starts a
                // character, so 3 bytes remain.
                while (length > 0 && (static_cast<unsigned char>(converted[length]) & 0xC0) == 0x80)
                    --length;
            }
        }
        PutPadded(conv, converted.data(), length);
        return true;
    }

    // Prints an address in upper-case hex at full width, 16 digits for 64-bit pointers. Text
    // arguments are accepted too and show their address, not their content. Precision and the 0
    // flag have no effect; '#' adds "0X".
    bool Pointer(const Conversion& conv)
    {
        const XpFormatArg* arg = NextArg();
        if (!arg)
            return false;
        uintptr_t value;
        switch (arg->kind) {
        case Kind::Pointer:
            value = reinterpret_cast<uintptr_t>(arg->asPointer);
            break;
        case Kind::Wide:
            value = reinterpret_cast<uintptr_t>(arg->asWide);
            break;
        case Kind::Narrow:
            value = reinterpret_cast<uintptr_t>(arg->asNarrow);
            break;
        default:
            return false;
        }
        constexpr int kDigits = sizeof(void*) * 2;
        T digits[kDigits];
        for (int i = kDigits - 1; i >= 0; --i, value >>= 4)
            digits[i] = T("0123456789ABCDEF"[value & 0xF]);
        static constexpr T kPrefix[] = {T('0'), T('X')};
        Emit(conv, kPrefix, conv.alt ? 2 : 0, 0, digits, kDigits, false);
        return true;
    }

    // Lets snprintf produce sign and digits, while width, alignment and zero padding are left to
    // Emit so that they work alike for both unit types.
    bool Real(const Conversion& conv, char type)
    {
        const XpFormatArg* arg = NextArg();
        if (!arg || arg->kind != Kind::Real || conv.precision > kMaxRealPrecision)
            return false;
        // The l and L prefixes are accepted but don't reach snprintf, because the argument is
        // passed as asReal under a format without a size prefix.
        if (conv.size != SizePrefix::None && conv.size != SizePrefix::Long && conv.size != SizePrefix::LongDouble)
            return false;

        // At most 8 characters are used: '%', three flags, ".*", the type and the NUL.
        char format[16];
        char* f = format;
        *f++ = '%';
        if (conv.plus)
            *f++ = '+';
        if (conv.space)
            *f++ = ' ';
        if (conv.alt)
            *f++ = '#';
        if (conv.precision >= 0) {
            *f++ = '.';
            *f++ = '*';
        }
        *f++ = type;
        *f = '\0';

        // Display texts round to nearest whatever the thread computes with.
        if (!m_nearest)
            m_nearest.emplace();
        char small[128];
        std::string large;
        const char* text = small;
        const int precision = static_cast<int>(conv.precision);
        int n = conv.precision >= 0 ? std::snprintf(small, sizeof(small), format, precision, arg->asReal)
                                    : std::snprintf(small, sizeof(small), format, arg->asReal);
        if (n < 0)
            return false;
        // snprintf reports the full length even when it cuts the text. 1e300 under %f needs 308
        // characters, so it is formatted again into a string of 309.
        if (static_cast<std::size_t>(n) >= sizeof(small)) {
            large.resize(static_cast<std::size_t>(n) + 1);
            n = conv.precision >= 0 ? std::snprintf(large.data(), large.size(), format, precision, arg->asReal)
                                    : std::snprintf(large.data(), large.size(), format, arg->asReal);
            if (n < 0 || static_cast<std::size_t>(n) >= large.size())
                return false;
            text = large.data();
        }

        // Sign, and the 0x of %a, stay in front of zero padding.
        int64_t prefixLength = (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? 1 : 0;
        if ((type == 'a' || type == 'A') && text[prefixLength] == '0' &&
            (text[prefixLength + 1] == 'x' || text[prefixLength + 1] == 'X'))
            prefixLength += 2;
        // Infinity and NaN are padded with spaces even under the 0 flag, as zeros in front of
        // "inf" would make no sense.
        const bool zeroPad = conv.zero && std::isfinite(arg->asReal);

        if constexpr (kWideFormat) {
            // The decimal point of the thread's locale may be outside ASCII.
            T units[sizeof(small)];
            std::u16string wide;
            const T* body = units;
            int64_t length = n;
            // Texts that don't fit units skip the plain widening and are converted as UTF-8, like
            // texts with a non-ASCII byte.
            bool ascii = static_cast<std::size_t>(n) < sizeof(small);
            for (int i = 0; ascii && i < n; ++i) {
                if (static_cast<unsigned char>(text[i]) >= 0x80)
                    ascii = false;
                else
                    units[i] = T(text[i]);
            }
            if (!ascii) {
                wide = xpUtf8ToUtf16(std::string_view(text, static_cast<std::size_t>(n)));
                body = wide.data();
                length = static_cast<int64_t>(wide.size());
            }
            Emit(conv, body, prefixLength, 0, body + prefixLength, length - prefixLength, zeroPad);
        } else {
            Emit(conv, text, prefixLength, 0, text + prefixLength, n - prefixLength, zeroPad);
        }
        return true;
    }

    // Held by reference, so the sink must outlive the formatter; FormatText reads the length from
    // it after Run.
    Sink<T>& m_out;
    std::span<const XpFormatArg> m_args;
    std::size_t m_next = 0;
    std::optional<XpFpuRoundingGuard> m_nearest;
};

// The length is what the whole text needs without a NUL, even when the buffer was smaller. It is
// meaningful only when result is XP_OK.
struct FormatOutcome {
    XpResult result;
    int64_t length;
};

template <class T>
FormatOutcome FormatText(T* buffer, int64_t size, const T* format, std::span<const XpFormatArg> args)
{
    // Sink and Formatter are new on each call, so a second pass starts again at the first
    // argument. The buffer gets no NUL; Assign and Append add their own.
    Sink<T> sink(buffer, size);
    const XpResult result = Formatter<T>(sink, args).Run(format);
    return {result, sink.Length()};
}

}  // namespace

// Formats on the stack first and, if that is too small, once more into a heap buffer of the right
// size. The text is built outside the string, so arguments may point at this string's own
// characters. If the first pass or an allocation fails, a replacing call empties the string, while
// an appending one leaves its text as it was.
template <class T>
XpResult XpStringT<T>::FormatInto(bool append, const T* format, std::span<const XpFormatArg> args,
                                  int32_t* bufferSize)
{
    static constexpr T kEmpty[1] = {T(0)};
    if (!format)
        format = kEmpty;

    T stack[kStackUnits];
    const FormatOutcome outcome = FormatText(stack, kStackUnits, format, args);
    XpResult result = outcome.result;
    if (result == XP_OK) {
        try {
            const int32_t length = static_cast<int32_t>(outcome.length);
            // Strictly less, so that the reported size would also have room for a NUL: 255 units
            // stay on the stack, 256 go to the heap.
            if (length < kStackUnits) {
                if (bufferSize)
                    *bufferSize = kStackUnits;
                append ? Append(stack, length) : Assign(stack, length);
            } else {
                // 512, 1024, 1536, ...: the first that holds the text and its NUL.
                const int32_t size = (length / kHeapStep + 1) * kHeapStep;
                std::unique_ptr<T, decltype(&std::free)> heap(
                    static_cast<T*>(std::malloc(static_cast<std::size_t>(size) * sizeof(T))), &std::free);
                if (!heap)
                    throw std::bad_alloc();
                const FormatOutcome again = FormatText(heap.get(), size, format, args);
                // length was measured in the first pass and is used for the copy below, so a
                // second pass of another length, for example because an argument's text changed
                // meanwhile, is refused.
                if (again.result != XP_OK || again.length != outcome.length)
                    return again.result != XP_OK ? again.result : XP_E_FAIL;
                if (bufferSize)
                    *bufferSize = size;
                append ? Append(heap.get(), length) : Assign(heap.get(), length);
            }
            return XP_OK;
        } catch (const std::exception&) {
            // Length errors from Append or Assign end here too, so callers of the format functions
            // see a result code instead of an exception.
            result = XP_E_OUT_OF_MEMORY;
        }
    }
    if (!append) {
        try {
            Empty();
        } catch (const std::exception&) {
            // Only a thread's very first empty buffer allocates; nothing more to do.
        }
    }
    return result;
}

template <class T>
XpResult XpStringT<T>::FormatV(const T* format, std::span<const XpFormatArg> args, int32_t* bufferSize)
{
    return FormatInto(false, format, args, bufferSize);
}

template <class T>
XpResult XpStringT<T>::AppendFormatV(const T* format, std::span<const XpFormatArg> args, int32_t* bufferSize)
{
    return FormatInto(true, format, args, bufferSize);
}

// The class instantiations in XpString.cpp cover only members whose bodies are visible there, so
// these three have to be instantiated here for both unit types.
template XpResult XpStringT<char16_t>::FormatInto(bool, const char16_t*, std::span<const XpFormatArg>, int32_t*);
template XpResult XpStringT<char>::FormatInto(bool, const char*, std::span<const XpFormatArg>, int32_t*);
template XpResult XpStringT<char16_t>::FormatV(const char16_t*, std::span<const XpFormatArg>, int32_t*);
template XpResult XpStringT<char16_t>::AppendFormatV(const char16_t*, std::span<const XpFormatArg>, int32_t*);
template XpResult XpStringT<char>::FormatV(const char*, std::span<const XpFormatArg>, int32_t*);
template XpResult XpStringT<char>::AppendFormatV(const char*, std::span<const XpFormatArg>, int32_t*);
