#pragma once
// XpStringT: the string class of every interface.
//
// XpString (char16_t) holds UTF-16 code units: paths, user texts, keys and
// messages. XpStringA (char) holds narrow text, which is UTF-8 wherever it
// meets the outside world. Lengths and indices are int32_t counts of
// code units.
//
// Copies share one reference-counted buffer and copy the characters only when
// one of them is written (copy-on-write), so strings are passed and returned
// by value. All default-constructed strings of a thread share that thread's
// empty buffer, so an empty string costs no allocation after the first.
//
// Buffers grow and shrink in blocks of 64 units: a buffer about to hold n
// units needs (n / 64 + 1) * 64; it keeps its block when that fits and is at
// least half the block (blocks of up to 128 units are never shrunk),
// otherwise it is reallocated to exactly the needed size.
//
// A null character pointer is read as the empty text everywhere. Running out
// of memory (or a length beyond the int32_t range) throws std::bad_alloc /
// std::length_error like the standard containers; Replace and the Format
// family report failure through their result instead.

#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/XpResult.h"

template <class T>
class XpStringT;

using XpString = XpStringT<char16_t>;
using XpStringA = XpStringT<char>;

// Shared character buffer of one or more strings.
template <class T>
struct XpStringBuffer {
    T* chars;                    // block of `capacity` units, NUL at [length]
    int32_t length;              // units before the terminating NUL
    int32_t capacity;            // units in the block, a multiple of 64
    std::atomic<int32_t> refs;   // strings holding this buffer
};

// One argument of a Format call, captured with its type so that every
// conversion can be checked against what it is given.
//
// Integers keep their value (any integer type, bool and unscoped or scoped
// enums); reals are held as double; char16_t / char pointers, XpString /
// XpStringA and string views are texts (wide / narrow); other pointers
// (and nullptr) are pointers.
struct XpFormatArg {
    enum class Kind : uint8_t { None, Signed, Unsigned, Real, Pointer, Wide, Narrow };

    Kind kind = Kind::None;
    union {
        int64_t asSigned = 0;
        uint64_t asUnsigned;
        double asReal;
        const void* asPointer;
        const char16_t* asWide;
        const char* asNarrow;
    };
    int64_t length = -1;  // texts: units, or -1 when NUL-terminated

    constexpr XpFormatArg() = default;

    template <std::signed_integral I>
    constexpr XpFormatArg(I value) : kind(Kind::Signed), asSigned(value) {}
    template <std::unsigned_integral U>
    constexpr XpFormatArg(U value) : kind(Kind::Unsigned), asUnsigned(value) {}
    template <class E>
        requires std::is_enum_v<E>
    constexpr XpFormatArg(E value) : XpFormatArg(static_cast<std::underlying_type_t<E>>(value)) {}
    template <std::floating_point F>
    constexpr XpFormatArg(F value) : kind(Kind::Real), asReal(static_cast<double>(value)) {}

    constexpr XpFormatArg(const char16_t* text) : kind(Kind::Wide), asWide(text) {}
    constexpr XpFormatArg(const char* text) : kind(Kind::Narrow), asNarrow(text) {}
    constexpr XpFormatArg(std::u16string_view text)
        : kind(Kind::Wide), asWide(text.data()), length(static_cast<int64_t>(text.size())) {}
    constexpr XpFormatArg(std::string_view text)
        : kind(Kind::Narrow), asNarrow(text.data()), length(static_cast<int64_t>(text.size())) {}
    template <class C>
    XpFormatArg(const XpStringT<C>& text);

    template <class P>
        requires(!std::is_same_v<std::remove_cv_t<P>, char> && !std::is_same_v<std::remove_cv_t<P>, char16_t> &&
                 !std::is_same_v<std::remove_cv_t<P>, wchar_t>)
    constexpr XpFormatArg(P* pointer) : kind(Kind::Pointer), asPointer(pointer) {}
    constexpr XpFormatArg(std::nullptr_t) : kind(Kind::Pointer), asPointer(nullptr) {}

    // wchar_t is 32-bit here and never a text of the system.
    XpFormatArg(const wchar_t*) = delete;
};

template <class T>
class XpStringT {
    static_assert(std::is_same_v<T, char16_t> || std::is_same_v<T, char>,
                  "XpStringT holds char16_t or char");

public:
    using CharType = T;
    using View = std::basic_string_view<T>;

    // Shares the calling thread's empty buffer.
    XpStringT();
    XpStringT(const T* text);
    XpStringT(const T* text, int32_t length);  // length < 0 is taken as 0
    explicit XpStringT(View text);
    XpStringT(const XpStringT& other) noexcept : m_chars(other.m_chars), m_buffer(other.m_buffer)
    {
        m_buffer->refs.fetch_add(1, std::memory_order_relaxed);
    }
    ~XpStringT()
    {
        Release(m_buffer);
        m_chars = nullptr;
        m_buffer = nullptr;
    }

    // Share the other string's buffer.
    XpStringT& operator=(const XpStringT& other) noexcept { return Assign(other); }
    XpStringT& operator=(XpStringT&& other) noexcept
    {
        std::swap(m_chars, other.m_chars);
        std::swap(m_buffer, other.m_buffer);
        return *this;
    }
    XpStringT& Assign(const XpStringT& other) noexcept;

    // Replace the text (copy-on-write). The text may lie inside this string.
    XpStringT& operator=(const T* text);
    XpStringT& Assign(const T* text, int32_t length);
    // Back to the thread's shared empty buffer.
    void Empty();

    const T* GetString() const noexcept { return m_chars; }
    int32_t GetLength() const noexcept { return m_buffer->length; }
    int32_t GetCapacity() const noexcept { return m_buffer->capacity; }
    bool IsEmpty() const noexcept { return m_buffer->length == 0; }
    // No range check: callers keep 0 <= i <= GetLength().
    const T* CharAt(int32_t i) const noexcept { return m_chars + i; }
    T operator[](int32_t i) const noexcept { return m_chars[i]; }
    View GetView() const noexcept { return View(m_chars, static_cast<std::size_t>(m_buffer->length)); }
    const T* begin() const noexcept { return m_chars; }
    const T* end() const noexcept { return m_chars + m_buffer->length; }

    // Ordinal comparison of code units (unsigned): < 0, 0 or > 0.
    int Compare(const T* text) const noexcept;
    int Compare(const XpStringT& other) const noexcept;
    // Compares the simple lower-case forms of the code units.
    int CompareNoCase(const T* text) const noexcept
        requires std::is_same_v<T, char16_t>;

    friend bool operator==(const XpStringT& a, const XpStringT& b) noexcept
    {
        return a.m_buffer == b.m_buffer || a.GetView() == b.GetView();
    }
    friend bool operator==(const XpStringT& a, const T* b) noexcept { return a.Compare(b) == 0; }
    // Ordinal order of code units: the key order of every map keyed by strings.
    friend std::strong_ordering operator<=>(const XpStringT& a, const XpStringT& b) noexcept
    {
        return a.Compare(b) <=> 0;
    }
    friend std::strong_ordering operator<=>(const XpStringT& a, const T* b) noexcept
    {
        return a.Compare(b) <=> 0;
    }

    // Index of the first occurrence at or after `start`, -1 when absent or
    // when `start` lies outside 0..length. An empty text is found at `start`.
    int32_t Find(const T* text, int32_t start = 0) const noexcept;
    int32_t FindChar(T ch, int32_t start = 0) const noexcept;
    // Index of the last occurrence of `ch`, -1 when absent.
    int32_t ReverseFind(T ch) const noexcept;

    // n < 0 is taken as 0; when n >= length the result shares this buffer.
    XpStringT Left(int32_t n) const;
    XpStringT Right(int32_t n) const;
    // Right(length - start).Left(count), start < 0 taken as 0; a start past
    // the end gives the empty text.
    XpStringT Mid(int32_t start, int32_t count = INT32_MAX) const;

    // Append (copy-on-write). The text may lie inside this string.
    XpStringT& operator+=(const T* text);
    XpStringT& operator+=(const XpStringT& text);
    XpStringT& operator+=(T ch);
    XpStringT& Append(const T* text, int32_t length);

    // printf-style formatting (see FormatV). Answers 0, or 0x8000 when the
    // format is malformed or does not match its arguments, or 0x8401 when the
    // result would be too long. On failure Format leaves the string empty and
    // AppendFormat leaves it unchanged.
    template <class... A>
    XpResult Format(const T* format, const A&... args)
    {
        const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
        return FormatV(format, std::span<const XpFormatArg>(list, sizeof...(A)));
    }
    template <class... A>
    XpResult AppendFormat(const T* format, const A&... args)
    {
        const XpFormatArg list[sizeof...(A) + 1] = {XpFormatArg(args)...};
        return AppendFormatV(format, std::span<const XpFormatArg>(list, sizeof...(A)));
    }

    // The formatter behind Format, for callers that forward arguments.
    //
    // Conversions: %d %i %u %o %x %X %c %C %s %S %p %f %F %e %E %g %G %a %A
    // and %%, with flags - + space # 0, a width and a precision (either may
    // be *), and the size prefixes hh h l ll I I32 I64 j z t (L, w accepted
    // where they make sense). l is 32 bits; ll and I64 are 64 bits.
    // In a wide format %s takes a wide text and %S a narrow one; in a narrow
    // format the other way round; %hs is always narrow, %ls and %ws always
    // wide (the same for %c / %C). Texts of the other width are converted
    // through UTF-8. A null text prints "(null)".
    // An integer conversion takes any integer argument whose value fits the
    // size the specifier names (as signed or unsigned); a real takes a real,
    // %p any pointer or text, %s / %S a text of the width it names. Anything
    // else, a missing argument, an unknown conversion or %n is refused.
    // Reals are formatted with round-to-nearest and the thread's decimal
    // point.
    //
    // The text is formatted into 256 units on the stack and, when it does
    // not fit there, into the first heap buffer of 512, 1024, 1536, ... units
    // that holds it with its NUL; `bufferSize`, when given, receives the size
    // of the buffer used. Results over 16 M units are refused.
    XpResult FormatV(const T* format, std::span<const XpFormatArg> args, int32_t* bufferSize = nullptr);
    XpResult AppendFormatV(const T* format, std::span<const XpFormatArg> args, int32_t* bufferSize = nullptr);

    // Replaces every occurrence of `pattern`, left to right without overlap,
    // and answers the number of replacements. A null replacement is the empty
    // text. An empty pattern, or a result that cannot be allocated, replaces
    // nothing and answers 0.
    int32_t Replace(const T* pattern, const T* replacement) noexcept;

    // Copies sharing this buffer.
    void Duplicate(XpStringT& out) const noexcept { out.Assign(*this); }
    XpStringT& Clone(XpStringT& into) const noexcept { return into.Assign(*this); }
    XpStringT GetCopy() const noexcept { return *this; }

    friend XpStringT operator+(const XpStringT& a, const XpStringT& b) { return Concat(a.GetView(), b.GetView()); }
    friend XpStringT operator+(const XpStringT& a, const T* b) { return Concat(a.GetView(), ViewOf(b)); }
    friend XpStringT operator+(const T* a, const XpStringT& b) { return Concat(ViewOf(a), b.GetView()); }

    // Wide <-> narrow; narrow text is UTF-8.
    XpStringT<char> ToNarrow() const
        requires std::is_same_v<T, char16_t>;
    XpStringT<char16_t> ToWide() const
        requires std::is_same_v<T, char>;

    std::string ToUtf8() const;
    static XpStringT FromUtf8(std::string_view utf8);

    // How many living threads hold an empty buffer of their own (a thread's
    // goes when it ends). For tests.
    static std::size_t ThreadEmptyCount();

private:
    template <class>
    friend class XpStringT;

    // A string owning a new buffer of `length` units (NUL-terminated, the
    // rest uninitialised) for the caller to fill.
    static XpStringT WithLength(int32_t length);
    static XpStringT Concat(View a, View b);
    static View ViewOf(const T* text) noexcept;
    static XpStringBuffer<T>* AcquireThreadEmpty();
    static XpStringBuffer<T>* NewBuffer(int32_t capacity);
    static void FreeBuffer(XpStringBuffer<T>* buffer) noexcept;
    static void Release(XpStringBuffer<T>* buffer) noexcept
    {
        if (buffer && buffer->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            FreeBuffer(buffer);
    }
    struct Adopt {};
    XpStringT(XpStringBuffer<T>* buffer, Adopt) noexcept : m_chars(buffer->chars), m_buffer(buffer) {}

    XpResult FormatInto(bool append, const T* format, std::span<const XpFormatArg> args, int32_t* bufferSize);

    T* m_chars;                     // always m_buffer->chars
    XpStringBuffer<T>* m_buffer;    // never null while the string lives
};

template <class C>
XpFormatArg::XpFormatArg(const XpStringT<C>& text)
    : kind(std::is_same_v<C, char16_t> ? Kind::Wide : Kind::Narrow), length(text.GetLength())
{
    if constexpr (std::is_same_v<C, char16_t>)
        asWide = text.GetString();
    else
        asNarrow = text.GetString();
}

// Writes the text as UTF-8 (for test output and logs).
std::ostream& operator<<(std::ostream& out, const XpString& text);
std::ostream& operator<<(std::ostream& out, const XpStringA& text);

template <class T>
struct std::hash<XpStringT<T>> {
    std::size_t operator()(const XpStringT<T>& s) const noexcept
    {
        return std::hash<std::basic_string_view<T>>{}(s.GetView());
    }
};

extern template class XpStringT<char16_t>;
extern template class XpStringT<char>;
