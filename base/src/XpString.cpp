/*
 * Implements a reference-counted, NUL-terminated string over UTF-16 units or bytes. A string
 * object points to a buffer header (character block, length, capacity, reference count) and keeps
 * its own copy of the block address, which has to be refreshed whenever the block changes.
 * Assigning one string to another shares the header; the text-changing Assign and Append write in
 * place only at a count of 1 and otherwise build a fresh buffer, so other holders keep their text.
 * Default-constructed strings share one empty buffer per thread, kept in a registry. Conversions
 * between the widths measure first and then fill a buffer of exactly that length.
 */
#include "base/XpString.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <stdexcept>

#include "base/XpThread.h"
#include "platform/XpUtf.h"

namespace {

// Blocks grow in steps of 64 units: a text of 63 units fits a block of 64 together with its NUL,
// while 64 units need a block of 128.
constexpr int32_t kBlock = 64;
// The longest text whose block size still fits in int32_t.
constexpr int32_t kMaxLength = (INT32_MAX / kBlock - 1) * kBlock + (kBlock - 1);

// Block size for n units: always more than n, so the NUL has room.
constexpr int32_t NeededCapacity(int32_t n) { return (n / kBlock + 1) * kBlock; }

// Whether a block of `capacity` units may hold text needing `needed` units:
// it must be large enough and not more than twice too large (small blocks are
// never shrunk).
constexpr bool KeepsBlock(int32_t capacity, int32_t needed)
{
    // A block of 256 is kept for a need of 128 but given up for a need of 64, which is below half.
    // A block of 128 is kept even for a need of 64, so short texts don't cause repeated
    // allocation.
    return capacity >= needed && (needed >= capacity / 2 || capacity <= 128);
}

// Capacity that a shared buffer of `length` units ends with when it is first
// copied (capacity rule from 0) and then made to hold `n` units.
constexpr int32_t DetachedCapacity(int32_t length, int32_t n)
{
    // With a shared text of 100 units and a new one of 10, copied is 128 and needed is 64, so the
    // 128 stays. With 300 and 10, copied is 320, more than twice 64, so the result is 64.
    const int32_t copied = NeededCapacity(length);
    const int32_t needed = NeededCapacity(n);
    return KeepsBlock(copied, needed) ? copied : needed;
}

int32_t CheckedLength(std::size_t n)
{
    // Compared as size_t before narrowing; a cast done first could wrap a huge size into a small
    // or negative length.
    if (n > static_cast<std::size_t>(kMaxLength))
        throw std::length_error("XpStringT: text too long");
    return static_cast<int32_t>(n);
}

template <class T>
bool PointsInto(const T* p, const T* block, int32_t capacity)
{
    // The pointers may belong to unrelated blocks, where the built-in < has no specified result;
    // std::less and std::less_equal give a total order over them.
    std::less_equal<const T*> le;
    return le(block, p) && std::less<const T*>()(p, block + capacity);
}

// Per-thread empty buffers: thread id -> a string holding the empty text.
// Each thread caches its buffer so that only its first default construction
// takes the lock; its entry goes when the thread ends, so that the registry
// does not grow with every thread a process starts (strings still holding
// the buffer keep it alive).
enum RegistryState : int { kRegistryUnused, kRegistryAlive, kRegistryGone };

template <class T>
struct EmptyRegistry {
    // A constant-initialized atomic without a destructor of its own, so it can be read before the
    // registry is built and after it is destroyed. Callers check it for kRegistryGone before they
    // touch Instance().
    static inline std::atomic<int> state{kRegistryUnused};

    // Guards strings. The reference counts inside the buffers are atomic and don't depend on it.
    std::mutex lock;
    std::map<uint32_t, XpStringT<T>> strings;

    EmptyRegistry() { state.store(kRegistryAlive, std::memory_order_release); }
    ~EmptyRegistry() { state.store(kRegistryGone, std::memory_order_release); }

    // Built on first use. The constructor moves state to alive and the destructor to gone, before
    // the map itself is torn down.
    static EmptyRegistry& Instance()
    {
        static EmptyRegistry registry;
        return registry;
    }
};

// Simple lower-case mapping of one UTF-16 unit (surrogates stay as they are),
// independent of the calling thread's locale.
char16_t FoldCase(char16_t c)
{
    // ASCII is handled without a locale, so it folds even when newlocale fails: 'A' (0x41) becomes
    // 'a' (0x61).
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c >= 0xD800 && c <= 0xDFFF)
        return c;
    // Created once and kept for the life of the process. If the locale can't be made, units from
    // 0x80 up are left unfolded.
    static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!utf8Locale)
        return c;
    const wint_t lower = towlower_l(wint_t(c), utf8Locale);
    // A result that doesn't fit one UTF-16 unit is dropped in favour of the original, so folding
    // never changes the length of a text.
    return lower <= 0xFFFF ? char16_t(lower) : c;
}

// Orders by unsigned unit value, then by length, so a prefix sorts before the longer text. Without
// the cast to unsigned, a byte such as 0xE9 would be negative where char is signed and sort before
// 'A'.
template <class T>
int CompareUnits(std::basic_string_view<T> a, std::basic_string_view<T> b)
{
    using U = std::make_unsigned_t<T>;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return U(a[i]) < U(b[i]) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// ---- buffers ----------------------------------------------------------------

template <class T>
XpStringBuffer<T>* XpStringT<T>::NewBuffer(int32_t capacity)
{
    // The header is allocated apart from the characters, so a sole owner can replace or realloc
    // the block while the header stays put. The characters come from malloc because Append resizes
    // them with realloc and FreeBuffer uses free.
    auto* buffer = new XpStringBuffer<T>;
    buffer->chars = static_cast<T*>(std::malloc(static_cast<std::size_t>(capacity) * sizeof(T)));
    if (!buffer->chars) {
        delete buffer;
        throw std::bad_alloc();
    }
    buffer->chars[0] = T(0);
    buffer->length = 0;
    buffer->capacity = capacity;
    // The one reference belongs to the caller, who adopts it into a string or drops it with
    // Release.
    buffer->refs.store(1, std::memory_order_relaxed);
    return buffer;
}

template <class T>
void XpStringT<T>::FreeBuffer(XpStringBuffer<T>* buffer) noexcept
{
    std::free(buffer->chars);
    delete buffer;
}

// Returns the calling thread's empty buffer with one reference already added for the caller. The
// registry entry holds another, so the count is at least 2 while a live thread's string uses it;
// Assign and Append therefore copy away instead of writing into the shared empty text.
template <class T>
XpStringBuffer<T>* XpStringT<T>::AcquireThreadEmpty()
{
    using Registry = EmptyRegistry<T>;
    // A plain pointer that holds no reference. It is valid only while the registry entry exists,
    // which is why it is used only when state is alive and is cleared when the thread ends.
    thread_local XpStringBuffer<T>* cached = nullptr;
    // Set once the thread's entry is gone: later constructions while the
    // thread ends take a private empty buffer.
    thread_local bool threadEnded = false;
    // Made on the thread's first visit to the registry; forgets the thread's
    // entry when the thread ends.
    struct ThreadEnd {
        ~ThreadEnd()
        {
            // Once the registry is gone its map must not be touched; the entry was released along
            // with it.
            if (Registry::state.load(std::memory_order_acquire) == kRegistryAlive) {
                Registry& registry = Registry::Instance();
                std::lock_guard<std::mutex> guard(registry.lock);
                registry.strings.erase(xpCurrentThreadId());
            }
            cached = nullptr;
            threadEnded = true;
        }
    };

    const int state = Registry::state.load(std::memory_order_acquire);
    if (cached && state == kRegistryAlive) {
        // Relaxed is enough here, because the registry's own reference already keeps the buffer
        // alive during the increment.
        cached->refs.fetch_add(1, std::memory_order_relaxed);
        return cached;
    }
    if (state == kRegistryGone || threadEnded)  // during process or thread exit: a private empty buffer
        return NewBuffer(kBlock);
    // Control reaching this declaration constructs the object and so arranges for its destructor
    // to run at thread exit. It has to come before the entry is made, or the entry could outlive
    // its thread.
    thread_local ThreadEnd threadEnd;
    (void)threadEnd;

    Registry& registry = Registry::Instance();
    XpStringBuffer<T>* buffer;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        auto it = registry.strings.find(xpCurrentThreadId());
        if (it == registry.strings.end()) {
            XpStringT empty(NewBuffer(kBlock), Adopt{});
            it = registry.strings.emplace(xpCurrentThreadId(), empty).first;
        }
        buffer = it->second.m_buffer;
        // Taken under the lock, while the map entry still guarantees that the buffer exists.
        buffer->refs.fetch_add(1, std::memory_order_relaxed);
    }
    cached = buffer;
    return buffer;
}

template <class T>
std::size_t XpStringT<T>::ThreadEmptyCount()
{
    // Checking first also keeps a mere count from creating the registry.
    if (EmptyRegistry<T>::state.load(std::memory_order_acquire) != kRegistryAlive)
        return 0;
    EmptyRegistry<T>& registry = EmptyRegistry<T>::Instance();
    std::lock_guard<std::mutex> guard(registry.lock);
    return registry.strings.size();
}

// Makes a string whose characters are uninitialized apart from the NUL. The caller must pass a
// length from 0 to kMaxLength and fill all of it before the string is used.
template <class T>
XpStringT<T> XpStringT<T>::WithLength(int32_t length)
{
    XpStringBuffer<T>* buffer = NewBuffer(NeededCapacity(length));
    buffer->length = length;
    buffer->chars[length] = T(0);
    return XpStringT(buffer, Adopt{});
}

template <class T>
typename XpStringT<T>::View XpStringT<T>::ViewOf(const T* text) noexcept
{
    // A null pointer counts as empty text. Other text is measured up to its first NUL.
    return text ? View(text) : View();
}

// ---- construction and assignment --------------------------------------------

template <class T>
XpStringT<T>::XpStringT() : m_buffer(AcquireThreadEmpty())
{
    // m_chars duplicates the block address, so each method that changes m_buffer or its block sets
    // it again.
    m_chars = m_buffer->chars;
}

template <class T>
XpStringT<T>::XpStringT(View text) : m_chars(nullptr), m_buffer(nullptr)
{
    // Empty text takes the shared buffer and usually needs no allocation. Other text is copied by
    // count, so NULs inside the view are kept.
    if (text.empty()) {
        m_buffer = AcquireThreadEmpty();
    } else {
        const int32_t n = CheckedLength(text.size());
        m_buffer = NewBuffer(NeededCapacity(n));
        std::memcpy(m_buffer->chars, text.data(), static_cast<std::size_t>(n) * sizeof(T));
        m_buffer->chars[n] = T(0);
        m_buffer->length = n;
    }
    m_chars = m_buffer->chars;
}

template <class T>
XpStringT<T>::XpStringT(const T* text) : XpStringT(ViewOf(text))
{
}

template <class T>
XpStringT<T>::XpStringT(const T* text, int32_t length)
    : XpStringT(text && length > 0 ? View(text, static_cast<std::size_t>(length)) : View())
{
}

template <class T>
XpStringT<T>& XpStringT<T>::Assign(const XpStringT& other) noexcept
{
    // No text is copied, the two strings just share a buffer. The test also covers
    // self-assignment, where releasing first could free the very buffer about to be taken.
    if (m_buffer != other.m_buffer) {
        other.m_buffer->refs.fetch_add(1, std::memory_order_relaxed);
        Release(m_buffer);
        m_buffer = other.m_buffer;
        m_chars = m_buffer->chars;
    }
    return *this;
}

template <class T>
XpStringT<T>& XpStringT<T>::operator=(const T* text)
{
    const View v = ViewOf(text);
    return Assign(v.data(), CheckedLength(v.size()));
}

// Replaces the text. Nothing changes unless every allocation succeeded.
template <class T>
XpStringT<T>& XpStringT<T>::Assign(const T* text, int32_t n)
{
    if (!text || n < 0)
        n = 0;
    if (n > kMaxLength)
        throw std::length_error("XpStringT: text too long");
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);
    XpStringBuffer<T>* buffer = m_buffer;

    // A count of 1 means no other string sees this buffer, so it may be overwritten. Assigning 10
    // units to an unshared block of 256 needs 64, which is below half, so the block is replaced by
    // a smaller one.
    if (buffer->refs.load(std::memory_order_acquire) == 1) {
        const int32_t needed = NeededCapacity(n);
        if (KeepsBlock(buffer->capacity, needed)) {
            if (n)
                std::memmove(buffer->chars, text, bytes);  // text may lie in the block
        } else {
            // A fresh block rather than realloc: the old text is not needed,
            // and `text` may point into it.
            T* block = static_cast<T*>(std::malloc(static_cast<std::size_t>(needed) * sizeof(T)));
            if (!block)
                throw std::bad_alloc();
            if (n)
                std::memcpy(block, text, bytes);
            std::free(buffer->chars);
            buffer->chars = block;
            buffer->capacity = needed;
        }
    } else {
        XpStringBuffer<T>* fresh = NewBuffer(DetachedCapacity(buffer->length, n));
        if (n)
            std::memcpy(fresh->chars, text, bytes);
        // Released only after the copy, because text may lie in the old buffer, and this could be
        // the last reference if other holders have let go meanwhile.
        Release(buffer);
        m_buffer = buffer = fresh;
    }
    buffer->length = n;
    buffer->chars[n] = T(0);
    m_chars = buffer->chars;
    return *this;
}

template <class T>
void XpStringT<T>::Empty()
{
    // Acquired before the release, since it may allocate and throw; the string then still has its
    // old text.
    XpStringBuffer<T>* empty = AcquireThreadEmpty();
    Release(m_buffer);
    m_buffer = empty;
    m_chars = empty->chars;
}

// ---- appending -------------------------------------------------------------

template <class T>
XpStringT<T>& XpStringT<T>::Append(const T* text, int32_t n)
{
    if (!text || n <= 0)
        return *this;
    XpStringBuffer<T>* buffer = m_buffer;
    const int32_t length = buffer->length;
    // Written as a subtraction so that the check can't overflow; length + n is computed only once
    // it is known to fit.
    if (n > kMaxLength - length)
        throw std::length_error("XpStringT: text too long");
    const int32_t total = length + n;
    const std::size_t bytes = static_cast<std::size_t>(n) * sizeof(T);

    if (buffer->refs.load(std::memory_order_acquire) == 1) {
        const int32_t needed = NeededCapacity(total);
        if (!KeepsBlock(buffer->capacity, needed)) {
            // Appending our own text: find it again after the block moves.
            const bool inside = PointsInto(text, buffer->chars, buffer->capacity);
            // Worked out before realloc, because the old address can't be used afterwards. When
            // realloc fails, the old block is still valid and the string is unchanged.
            const std::ptrdiff_t offset = inside ? text - buffer->chars : 0;
            T* block = static_cast<T*>(std::realloc(buffer->chars, static_cast<std::size_t>(needed) * sizeof(T)));
            if (!block)
                throw std::bad_alloc();
            buffer->chars = block;
            buffer->capacity = needed;
            if (inside)
                text = block + offset;
        }
        // memmove, since text may be part of this same block.
        std::memmove(buffer->chars + length, text, bytes);
    } else {
        XpStringBuffer<T>* fresh = NewBuffer(DetachedCapacity(length, total));
        std::memcpy(fresh->chars, buffer->chars, static_cast<std::size_t>(length) * sizeof(T));
        std::memcpy(fresh->chars + length, text, bytes);  // before the old buffer is released
        Release(buffer);
        m_buffer = buffer = fresh;
    }
    buffer->length = total;
    buffer->chars[total] = T(0);
    m_chars = buffer->chars;
    return *this;
}

template <class T>
XpStringT<T>& XpStringT<T>::operator+=(const T* text)
{
    const View v = ViewOf(text);
    return Append(v.data(), CheckedLength(v.size()));
}

template <class T>
XpStringT<T>& XpStringT<T>::operator+=(const XpStringT& text)
{
    // Hold a reference: `text` may be this string.
    const XpStringT keep(text);
    // When a string is appended to itself, keep raises the count above 1, so Append takes the
    // copying branch and reads from a buffer that keep holds alive.
    return Append(keep.m_chars, keep.GetLength());
}

template <class T>
XpStringT<T>& XpStringT<T>::operator+=(T ch)
{
    // The count is explicit, so appending a NUL character really lengthens the string by one.
    return Append(&ch, 1);
}

// Allocates once for the joined length. Both views are copied before anything is released, so they
// may refer to text of existing strings.
template <class T>
XpStringT<T> XpStringT<T>::Concat(View a, View b)
{
    if (a.size() + b.size() == 0)
        return XpStringT();
    XpStringT result = WithLength(CheckedLength(a.size() + b.size()));
    std::memcpy(result.m_chars, a.data(), a.size() * sizeof(T));
    std::memcpy(result.m_chars + a.size(), b.data(), b.size() * sizeof(T));
    return result;
}

// ---- comparison and search ---------------------------------------------------

template <class T>
int XpStringT<T>::Compare(const T* text) const noexcept
{
    return CompareUnits(GetView(), ViewOf(text));
}

template <class T>
int XpStringT<T>::Compare(const XpStringT& other) const noexcept
{
    // Strings that share a buffer are equal without looking at the text.
    return m_buffer == other.m_buffer ? 0 : CompareUnits(GetView(), other.GetView());
}

// Folds one unit at a time and compares the folded values, so no expansion takes place: a sharp s
// doesn't equal "ss". Because letters compare as lower case, '_' (0x5F) sorts before all ASCII
// letters.
template <class T>
int XpStringT<T>::CompareNoCase(const T* text) const noexcept
    requires std::is_same_v<T, char16_t>
{
    const View a = GetView();
    const View b = ViewOf(text);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <class T>
int32_t XpStringT<T>::Find(const T* text, int32_t start) const noexcept
{
    // A start equal to the length is allowed: an empty pattern, or a null one, is then found at
    // that position, while other patterns give -1.
    if (start < 0 || start > GetLength())
        return -1;
    const std::size_t at = GetView().find(ViewOf(text), static_cast<std::size_t>(start));
    return at == View::npos ? -1 : static_cast<int32_t>(at);
}

template <class T>
int32_t XpStringT<T>::FindChar(T ch, int32_t start) const noexcept
{
    if (start < 0 || start > GetLength())
        return -1;
    const std::size_t at = GetView().find(ch, static_cast<std::size_t>(start));
    return at == View::npos ? -1 : static_cast<int32_t>(at);
}

template <class T>
int32_t XpStringT<T>::ReverseFind(T ch) const noexcept
{
    const std::size_t at = GetView().rfind(ch);
    return at == View::npos ? -1 : static_cast<int32_t>(at);
}

// ---- substrings --------------------------------------------------------------

template <class T>
XpStringT<T> XpStringT<T>::Left(int32_t n) const
{
    // Asking for the whole text or more returns this string itself without cutting. Zero or
    // negative n gives empty text through the length constructor.
    if (n >= GetLength())
        return *this;
    return XpStringT(m_chars, n);
}

template <class T>
XpStringT<T> XpStringT<T>::Right(int32_t n) const
{
    const int32_t length = GetLength();
    if (n >= length)
        return *this;
    // Must come before the pointer arithmetic: with length 5 and n = -1 the start would be offset
    // 6, past the NUL.
    if (n <= 0)
        return XpStringT();
    return XpStringT(m_chars + (length - n), n);
}

template <class T>
XpStringT<T> XpStringT<T>::Mid(int32_t start, int32_t count) const
{
    const int32_t length = GetLength();
    // Only the start is clamped, the count isn't reduced: Mid(-2, 3) of "abcdef" is "abc".
    if (start < 0)
        start = 0;
    if (start >= length || count <= 0)
        return XpStringT();
    const int32_t rest = length - start;
    // Comparing with the rest avoids start + count, which would overflow for a count such as
    // INT32_MAX used to mean "to the end".
    if (count >= rest)
        return start == 0 ? *this : XpStringT(m_chars + start, rest);
    return XpStringT(m_chars + start, count);
}

// ---- replacing ---------------------------------------------------------------

template <class T>
int32_t XpStringT<T>::Replace(const T* pattern, const T* replacement) noexcept
{
    const View pat = ViewOf(pattern);
    const View rep = ViewOf(replacement);
    const View text = GetView();
    if (pat.empty())
        return 0;

    // Matches don't overlap: "aa" occurs once in "aaa" and twice in "aaaa".
    int64_t count = 0;
    for (std::size_t at = text.find(pat); at != View::npos; at = text.find(pat, at + pat.size()))
        ++count;
    if (count == 0)
        return 0;

    // Signed 64-bit, as the text may shrink: 5 units with 2 matches of 1 unit replaced by 3 units
    // give 5 + 2 * 2 = 9.
    const int64_t newLength =
        static_cast<int64_t>(text.size()) + count * (static_cast<int64_t>(rep.size()) - static_cast<int64_t>(pat.size()));
    if (newLength > kMaxLength)
        return 0;
    // Built aside: pattern and replacement may lie inside this string.
    std::unique_ptr<T, decltype(&std::free)> scratch(
        static_cast<T*>(std::malloc(static_cast<std::size_t>(newLength + 1) * sizeof(T))), &std::free);
    if (!scratch)
        return 0;

    T* out = scratch.get();
    std::size_t from = 0;
    for (std::size_t at = text.find(pat); at != View::npos; at = text.find(pat, from)) {
        out = std::copy(text.begin() + from, text.begin() + at, out);
        out = std::copy(rep.begin(), rep.end(), out);
        // The search resumes in the source text after the match, so inserted text isn't searched
        // again and replacing "a" with "aa" ends.
        from = at + pat.size();
    }
    std::copy(text.begin() + from, text.end(), out);

    try {
        Assign(scratch.get(), static_cast<int32_t>(newLength));
    } catch (const std::exception&) {
        return 0;  // unchanged: Assign changes nothing when it cannot allocate
    }
    return static_cast<int32_t>(count);
}

// ---- conversions ---------------------------------------------------------------

template <class T>
XpStringT<char> XpStringT<T>::ToNarrow() const
    requires std::is_same_v<T, char16_t>
{
    // The constexpr branch keeps compilers that instantiate constrained
    // members of the explicit instantiations from building this for char.
    if constexpr (std::is_same_v<T, char16_t>) {
        if (IsEmpty())
            return XpStringT<char>();
        // The length function and the converter must agree on the number of units, since the
        // converter writes straight into a block sized by the measurement.
        XpStringT<char> result = XpStringT<char>::WithLength(CheckedLength(xpUtf8Length(GetView())));
        xpUtf16ToUtf8(GetView(), result.m_chars);
        return result;
    } else {
        return XpStringT<char>();
    }
}

template <class T>
XpStringT<char16_t> XpStringT<T>::ToWide() const
    requires std::is_same_v<T, char>
{
    if constexpr (std::is_same_v<T, char>) {
        if (IsEmpty())
            return XpStringT<char16_t>();
        XpStringT<char16_t> result = XpStringT<char16_t>::WithLength(CheckedLength(xpUtf16Length(GetView())));
        xpUtf8ToUtf16(GetView(), result.m_chars);
        return result;
    } else {
        return XpStringT<char16_t>();
    }
}

template <class T>
std::string XpStringT<T>::ToUtf8() const
{
    // Built from the view rather than the pointer, so NULs inside the text are kept.
    if constexpr (std::is_same_v<T, char>)
        return std::string(GetView());
    else
        return xpUtf16ToUtf8(GetView());
}

template <class T>
XpStringT<T> XpStringT<T>::FromUtf8(std::string_view utf8)
{
    if constexpr (std::is_same_v<T, char>) {
        return XpStringT(utf8);
    } else {
        if (utf8.empty())
            return XpStringT();
        XpStringT result = WithLength(CheckedLength(xpUtf16Length(utf8)));
        xpUtf8ToUtf16(utf8, result.m_chars);
        return result;
    }
}

std::ostream& operator<<(std::ostream& out, const XpString& text)
{
    return out << text.ToUtf8();
}

std::ostream& operator<<(std::ostream& out, const XpStringA& text)
{
    return out << text.GetView();
}

// The member bodies live in this source file, so only these two unit types can be used elsewhere.
// The formatting members have their bodies, and therefore their own instantiations, in
// XpStringFormat.cpp.
template class XpStringT<char16_t>;
template class XpStringT<char>;
