/*
 * Checks XpString and its narrow twin XpStringA, from buffer handling up to printf-style
 * formatting. Copies share one buffer until one of them is written, and each thread has its own
 * shared empty buffer, so many tests compare buffer addresses as well as text. Others pass a
 * string's own text back to it, which works only if the old buffer survives until the new text is
 * built. The formatting tests cover accepted conversions, refused ones and the buffer size
 * reported. The rounding test relies on the test start-up having set the thread to round toward
 * zero.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/XpString.h"

namespace xp_string_test {

namespace {

// The text comes from a std::u16string, so each call builds a new string whose capacity fits n
// alone.
XpString Repeat(char16_t c, int32_t n)
{
    return XpString(std::u16string(static_cast<std::size_t>(n), c));
}

// Equal text can sit in two buffers, so the addresses are compared and not the characters.
bool SharesBuffer(const XpString& a, const XpString& b)
{
    return a.GetString() == b.GetString();
}

}  // namespace

// ---- buffers and sharing -----------------------------------------------------

TEST(XpString, CapacityGrowsInBlocksOf64AndShrinksWhenLessThanHalfIsUsed)
{
    // Capacity is the length plus one for the terminator, rounded up to a multiple of 64. So 63
    // characters need 64 units and fit one block, while 64 characters need 65 and take 128.
    const struct {
        int32_t length;
        int32_t capacity;
    } cases[] = {{0, 64}, {1, 64}, {63, 64}, {64, 128}, {127, 128}, {128, 192}, {200, 256}};
    for (const auto& c : cases) {
        XpString s;
        // GetString hands over a bare pointer, so the text is copied into the buffer of s.
        // Assigning the XpString itself would share the temporary's buffer and test nothing about
        // growth.
        s = Repeat(u'x', c.length).GetString();
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.length << " characters";
        EXPECT_EQ(Repeat(u'x', c.length).GetCapacity(), c.capacity) << c.length << " characters, new buffer";
        EXPECT_EQ(XpStringA(std::string(static_cast<std::size_t>(c.length), 'x').c_str()).GetCapacity(), c.capacity);
    }

    XpString s = Repeat(u'a', 500);
    ASSERT_EQ(s.GetCapacity(), 512);
    s = Repeat(u'b', 300).GetString();  // 320 needed: at least half of 512, kept
    EXPECT_EQ(s.GetCapacity(), 512);
    // 151 units round up to 192, which is less than half of 512, so the block is replaced by a
    // smaller one.
    s = Repeat(u'c', 150).GetString();
    EXPECT_EQ(s.GetCapacity(), 192);
    EXPECT_EQ(s, Repeat(u'c', 150));

    // One character needs a block of 64, exactly half of 128. Only less than half makes a string
    // shrink, so the block is kept.
    XpString small = Repeat(u'd', 100);  // a block of 128 stays for one character
    small = u"d";
    EXPECT_EQ(small.GetCapacity(), 128);
}

TEST(XpString, EmptyStringsShareTheirThreadsBuffer)
{
    XpString a;
    XpString b;
    XpString fromNull(static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(SharesBuffer(a, b));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetLength(), 0);
    EXPECT_EQ(a.GetString()[0], u'\0');
    EXPECT_TRUE(fromNull.IsEmpty());
    EXPECT_EQ(fromNull, a);
    EXPECT_EQ(a.GetCapacity(), 64);

    XpString other;
    // The temporary is made on the new thread, so other takes over that thread's empty buffer and
    // holds it after the thread has ended.
    std::thread([&other] { other = XpString(); }).join();
    EXPECT_FALSE(SharesBuffer(a, other));
    XpString again;
    std::thread([&again] { again = XpString(); }).join();
    // The buffer in other is still held, so its address cannot have been reused for the second
    // thread's buffer.
    EXPECT_FALSE(SharesBuffer(other, again));

    // The first change detaches from the shared empty buffer.
    b += u"text";
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b, u"text");
    EXPECT_TRUE(SharesBuffer(a, XpString()));

    XpStringA na;
    XpStringA nb;
    EXPECT_EQ(na.GetString(), nb.GetString());
}

// A thread's empty buffer is forgotten when the thread ends, so that a
// process starting thread after thread does not keep one for each; a string
// taken from it lives on unharmed.
TEST(XpString, AnEndedThreadsEmptyBufferIsForgottenAndItsStringsLiveOn)
{
    const XpString here; // this thread's entry exists before counting
    const std::size_t before = XpString::ThreadEmptyCount();
    std::vector<XpString> kept(8);
    // Each thread is joined before the next starts, so none of them is running when the entries
    // are counted again.
    for (XpString& string : kept)
        std::thread([&string] {
            string = XpString();
            XpString more;
            more += u"x";
        }).join();
    // The count is back to its old value while the strings in kept still hold the eight buffers,
    // so forgetting an entry does not wait for them.
    EXPECT_EQ(XpString::ThreadEmptyCount(), before);
    for (XpString& string : kept) {
        EXPECT_TRUE(string.IsEmpty());
        string += u"grown";
        EXPECT_EQ(string, u"grown");
    }
    EXPECT_TRUE(here.IsEmpty());
}

TEST(XpString, WritingASharedBufferLeavesOtherHoldersUnchanged)
{
    const XpString original = u"shared";
    XpString copy = original;
    XpString assigned;
    assigned = original;
    XpString cloned;
    original.Clone(cloned);
    XpString duplicated;
    original.Duplicate(duplicated);
    // Copying, assigning, Clone, Duplicate and GetCopy all hand out the same buffer. The writes
    // below then go through four different methods, and each has to detach first.
    EXPECT_TRUE(SharesBuffer(copy, original));
    EXPECT_TRUE(SharesBuffer(assigned, original));
    EXPECT_TRUE(SharesBuffer(cloned, original));
    EXPECT_TRUE(SharesBuffer(duplicated, original));
    EXPECT_TRUE(SharesBuffer(original.GetCopy(), original));

    copy += u" and changed";
    assigned = u"replaced";
    cloned.Format(u"%d", 7);
    duplicated.Replace(u"a", u"A");
    EXPECT_EQ(original, u"shared");
    EXPECT_EQ(copy, u"shared and changed");
    EXPECT_EQ(assigned, u"replaced");
    EXPECT_EQ(cloned, u"7");
    EXPECT_EQ(duplicated, u"shAred");
}

TEST(XpString, OwnTextCanBeAppendedAndAssigned)
{
    XpString s = Repeat(u'a', 40);
    s += s.GetString();  // grows from 64 to 128 while reading itself
    EXPECT_EQ(s, Repeat(u'a', 80));
    EXPECT_EQ(s.GetCapacity(), 128);
    s += s;
    EXPECT_EQ(s, Repeat(u'a', 160));

    XpString shared = u"abc";
    XpString holder = shared;
    shared += shared.GetString();  // detaches while reading the old buffer
    EXPECT_EQ(shared, u"abcabc");
    EXPECT_EQ(holder, u"abc");

    XpString tail = u"0123456789";
    // Source and destination overlap in one buffer, so a copy that does not allow for overlap
    // could damage the text.
    tail = tail.GetString() + 4;
    EXPECT_EQ(tail, u"456789");

    XpString big = Repeat(u'z', 500);
    // 20 characters need a block of 64, far below half of 512, so the old block must stay alive
    // until they have been copied.
    big = big.GetString() + 480;  // shrinks the block while copying out of it
    EXPECT_EQ(big, Repeat(u'z', 20));
    EXPECT_EQ(big.GetCapacity(), 64);

    XpString pair = u"ab";
    // Both arguments read the text that is being replaced, so the result has to be complete before
    // pair changes.
    EXPECT_EQ(pair.Format(u"%s-%s", pair, pair.GetString()), XP_OK);
    EXPECT_EQ(pair, u"ab-ab");
}

TEST(XpString, SharedCopiesMayLiveOnSeveralThreads)
{
    const XpString source = Repeat(u'q', 100);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&source] {
            for (int i = 0; i < 2000; ++i) {
                XpString copy = source;
                XpString other = copy;
                // Every third pass writes, which detaches other from a buffer that the remaining
                // threads are still copying.
                if (i % 3 == 0)
                    other += u"!";
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(source, Repeat(u'q', 100));
    EXPECT_EQ(source.GetLength(), 100);
}

// ---- substrings, search, replace -----------------------------------------------

TEST(XpString, SubstringsAndSharing)
{
    const XpString s = u"abcdefg";
    EXPECT_EQ(s.Mid(2, 3), u"cde");
    EXPECT_EQ(s.Mid(2, 100), u"cdefg");
    // A negative start is moved to 0 without shortening the count, so two characters still come
    // back.
    EXPECT_EQ(s.Mid(-3, 2), u"ab");
    EXPECT_EQ(s.Mid(7, 1), u"");
    EXPECT_EQ(s.Mid(50, 1), u"");
    EXPECT_EQ(s.Mid(3, -1), u"");
    EXPECT_EQ(s.Left(3), u"abc");
    EXPECT_EQ(s.Left(-5), u"");
    EXPECT_EQ(s.Right(2), u"fg");
    EXPECT_EQ(s.Right(-1), u"");

    // A result that covers the whole text keeps the buffer; Left(6) drops a character and needs
    // its own.
    EXPECT_TRUE(SharesBuffer(s.Left(7), s));
    EXPECT_TRUE(SharesBuffer(s.Left(100), s));
    EXPECT_TRUE(SharesBuffer(s.Right(7), s));
    EXPECT_TRUE(SharesBuffer(s.Right(100), s));
    EXPECT_TRUE(SharesBuffer(s.Mid(0, 100), s));
    EXPECT_FALSE(SharesBuffer(s.Left(6), s));
}

TEST(XpString, FindAndReverseFind)
{
    const XpString s = u"banana";
    EXPECT_EQ(s.ReverseFind(u'a'), 5);
    EXPECT_EQ(s.ReverseFind(u'x'), -1);
    EXPECT_EQ(s.Find(u"x", 0), -1);
    EXPECT_EQ(s.Find(u"an"), 1);
    EXPECT_EQ(s.Find(u"an", 2), 3);
    // A start equal to the length is allowed and finds nothing.
    EXPECT_EQ(s.Find(u"a", 6), -1);
    // An empty pattern matches right at the start position.
    EXPECT_EQ(s.Find(u"", 4), 4);
    EXPECT_EQ(s.Find(u"a", 7), -1);  // start outside the text
    EXPECT_EQ(s.Find(u"a", -1), -1);
    EXPECT_EQ(s.FindChar(u'n', 3), 4);
    EXPECT_EQ(s.FindChar(u'b', 1), -1);
    EXPECT_EQ(XpString().ReverseFind(u'a'), -1);
}

TEST(XpString, ReplaceEveryOccurrenceLeftToRight)
{
    // Scanning goes on after each match and never looks at replaced text again: "aaaa" with "aa"
    // to "a" gives two matches and "aa", not "a". A null replacement deletes the matches, and an
    // empty pattern matches nothing.
    const struct {
        const char16_t* text;
        const char16_t* pattern;
        const char16_t* replacement;
        int32_t count;
        const char16_t* result;
    } cases[] = {
        {u"banana", u"a", u"xyz", 3, u"bxyznxyznxyz"},
        {u"banana", u"ana", u"_", 1, u"b_na"},  // no overlap
        {u"banana", u"q", u"xyz", 0, u"banana"},
        {u"banana", u"an", nullptr, 2, u"ba"},
        {u"aaaa", u"aa", u"a", 2, u"aa"},
        {u"abc", u"", u"x", 0, u"abc"},
        {u"", u"a", u"b", 0, u""},
    };
    for (const auto& c : cases) {
        XpString s = c.text;
        EXPECT_EQ(s.Replace(c.pattern, c.replacement), c.count) << XpString(c.text) << " / " << XpString(c.pattern);
        EXPECT_EQ(s, c.result);
    }

    // Pattern and replacement both point into the string being changed, so they must be read
    // before it is overwritten.
    XpString self = u"ab";
    EXPECT_EQ(self.Replace(self.GetString(), self.GetString() + 1), 1);
    EXPECT_EQ(self, u"b");
}

// ---- comparison and conversion -----------------------------------------------------

TEST(XpString, ComparesCodeUnitsInOrdinalOrder)
{
    const XpString a = u"apple";
    EXPECT_EQ(a, u"apple");
    EXPECT_EQ(u"apple", a);
    EXPECT_NE(a, XpString(u"Apple"));
    EXPECT_LT(a.Compare(u"apples"), 0);
    EXPECT_GT(a.Compare(u"Apple"), 0);
    // Null compares like an empty text: smaller than "apple", equal to an empty string.
    EXPECT_EQ(a.Compare(nullptr), 1);
    EXPECT_EQ(XpString().Compare(nullptr), 0);
    EXPECT_LT(XpString(u"Z"), XpString(u"a"));
    // U+10000 (surrogates D800 DC00) sorts before U+E000 by code unit.
    EXPECT_LT(XpString(u"\U00010000"), XpString(u"\uE000"));

    EXPECT_EQ(XpString(u"Stra\u00DFe \u00C4").CompareNoCase(u"STRA\u00DFE \u00E4"), 0);
    EXPECT_LT(XpString(u"a_b").CompareNoCase(u"A_C"), 0);
    // The underscore is 0x5F, between "A" at 0x41 and "a" at 0x61. Folding to upper case would
    // turn this result around.
    EXPECT_LT(XpString(u"_").CompareNoCase(u"A"), 0);  // compared in lower case

    std::map<XpString, int> ordered{{u"b", 2}, {u"B", 1}, {u"a", 3}};
    std::vector<XpString> keys;
    for (const auto& [k, v] : ordered)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<XpString>{u"B", u"a", u"b"}));

    // Bytes compare as unsigned. As a signed char, 0xC3 would be negative and sort before "z".
    EXPECT_GT(XpStringA("\xC3\xA9").Compare("z"), 0);
}

TEST(XpString, ConvertsBetweenWideAndNarrowThroughUtf8)
{
    const XpString wide = u"Gr\u00FC\u00DFe \u20AC \U0001F600";
    const XpStringA narrow = wide.ToNarrow();
    // The literal is split after \x9F because the following "e" is a hex digit and would be read
    // as part of the escape.
    EXPECT_EQ(narrow, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80");
    EXPECT_EQ(narrow.ToWide(), wide);
    EXPECT_EQ(wide.ToUtf8(), narrow.ToUtf8());
    EXPECT_EQ(XpString::FromUtf8(narrow.ToUtf8()), wide);
    EXPECT_EQ(XpString(wide.GetView()), wide);
    // Bytes that are not UTF-8 are kept, as escape units, and come back.
    const XpString bad = XpString::FromUtf8("bad \xFF!");
    // The byte 0xFF becomes 0xDC00 + 0xFF = 0xDCFF. Valid UTF-8 never yields a lone low surrogate,
    // so the way back is unambiguous.
    EXPECT_EQ(bad, u"bad \xDCFF!");
    EXPECT_EQ(bad.ToUtf8(), "bad \xFF!");
    EXPECT_EQ(XpStringA("bad \xFF!").ToWide().ToNarrow(), "bad \xFF!");
    EXPECT_TRUE(XpString().ToNarrow().IsEmpty());

    const XpString cat = XpString(u"ab") + u"cd" + XpString(u"ef");
    EXPECT_EQ(cat, u"abcdef");
    EXPECT_EQ(u"<" + cat, u"<abcdef");
}

// ---- formatting ---------------------------------------------------------------

TEST(XpStringFormat, FormatsPrintfConversions)
{
    const XpString name = u"w\u00F6rld";
    int32_t n = -42;
    // One line per behaviour: expected text, then the Format arguments.
    const std::vector<std::pair<XpString, XpString>> results = [&] {
        std::vector<std::pair<XpString, XpString>> r;
        // A failed Format is recorded as "<failed>", so one bad line shows up in the comparison
        // and the rest still run.
        auto add = [&r](const char16_t* expected, auto... args) {
            XpString s;
            const XpResult res = s.Format(args...);
            r.emplace_back(res == XP_OK ? s : XpString(u"<failed>"), XpString(expected));
        };
        add(u"42 -42 +42 ' 42'", u"%d %i %+d '% d'", 42, -42, 42, 42);
        add(u"[   -42][-42   ][-0042][  -042]", u"[%6d][%-6d][%05d][%6.3d]", n, n, n, n);
        // Unsigned conversions show the 32 bits of -42, which is 4294967296 - 42 = 4294967254.
        add(u"4294967254 ffffffd6 FFFFFFD6 37777777726", u"%u %x %X %o", n, n, n, n);
        // The # prefix is left out for zero.
        add(u"0x1f 0X1F 017 0 0", u"%#x %#X %#o %#x %#o", 31, 31, 15, 0, 0);
        add(u"[] [0]", u"[%.0d] [%.1d]", 0, 0);
        // The length prefix keeps the low bits: 128 fits eight bits and reads as -128. 256 needs
        // nine and is refused in a later test.
        add(u"-1 255 65535 -128", u"%lld %hhu %hu %hhd", int64_t(-1), -1, -1, 128);
        add(u"9223372036854775807 -9223372036854775808 18446744073709551615", u"%I64d %I64d %I64u", INT64_MAX,
            INT64_MIN, UINT64_MAX);
        add(u"123 4000000000", u"%ld %lu", int32_t(123), 4000000000u);
        // A negative star width means left-aligned, so -5 with 7 gives "7" and four spaces.
        add(u"[    7][7    ][  3.14]", u"[%*d][%-*d][%*.*f]", 5, 7, -5, 7, 6, 2, 3.14159);
        add(u"w\u00F6rld|w\u00F6|     w\u00F6rld|caf\u00E9", u"%s|%.2s|%10s|%S", name, name.GetString(), name,
            "caf\xC3\xA9");
        add(u"(null) (null)", u"%s %S", static_cast<const char16_t*>(nullptr), static_cast<const char*>(nullptr));
        add(u"A B \u00E9 z", u"%c %c %c %C", u'A', 66, u'\u00E9', 'z');
        add(u"100% done", u"%d%% done", 100);
        add(u"1.500000 1.50 2 1.500000e+00 1.5E-07 0.0001", u"%f %.2f %.0f %e %G %g", 1.5, 1.5, 1.5, 1.5, 1.5e-7,
            1e-4);
        add(u"[+1.5][ 1.5][0001.5][-001.5][1.5  ][1.]", u"[%+.1f][% .1f][%06.1f][%06.1f][%-5.1f][%#.0f]", 1.5, 1.5,
            1.5, -1.5, 1.5, 1.0);
        // The zero flag does not apply to infinity, which is padded with spaces.
        add(u"[  inf][-inf]", u"[%05f][%f]", 1.0 / 0.0, -1.0 / 0.0);
        add(u"0000000000001234 0X0000000000001234", u"%p %#p", reinterpret_cast<void*>(0x1234),
            reinterpret_cast<void*>(0x1234));
        add(u"enum 2 true 1", u"enum %d true %d", std::byte{2}, true);
        add(u"plain text", u"plain text");
        return r;
    }();
    for (const auto& [actual, expected] : results)
        EXPECT_EQ(actual, expected);
}

TEST(XpStringFormat, NarrowFormatsTakeNarrowTextsWithPercentS)
{
    XpStringA s;
    ASSERT_EQ(s.Format("%s=%S (%c%C) %5.1f", "key", u"w\u00E9rt", 'x', u'\u00FC', 2.25), XP_OK);
    // 2.25 is exact in binary and halfway between 2.2 and 2.3, so it rounds to the even digit.
    // Each accented letter takes two bytes in the narrow text.
    EXPECT_EQ(s, "key=w\xC3\xA9rt (x\xC3\xBC)   2.2");
    // The precision counts bytes: after the first two-byte letter only one byte is left, so the
    // second letter is dropped whole.
    ASSERT_EQ(s.Format("%.3S|%ls|%hs", u"\u00E9\u00E9", u"wide", "narrow"), XP_OK);
    EXPECT_EQ(s, "\xC3\xA9|wide|narrow");  // precision never splits a character
    EXPECT_EQ(s.Format("%s", u"wide"), XP_E_FAIL);
}

TEST(XpStringFormat, MismatchedOrMalformedFormatsAreRefused)
{
    struct Case {
        const char* what;
        XpResult (*run)(XpString&);
    };
    const Case cases[] = {
        {"missing argument", [](XpString& s) { return s.Format(u"%d and %d", 1); }},
        {"missing star width", [](XpString& s) { return s.Format(u"%*d", 5); }},
        {"text for %d", [](XpString& s) { return s.Format(u"%d", u"text"); }},
        {"real for %d", [](XpString& s) { return s.Format(u"%d", 1.5); }},
        {"integer for %f", [](XpString& s) { return s.Format(u"%f", 1); }},
        {"integer for %s", [](XpString& s) { return s.Format(u"%s", 42); }},
        {"narrow text for wide %s", [](XpString& s) { return s.Format(u"%s", "narrow"); }},
        {"wide text for %S", [](XpString& s) { return s.Format(u"%S", u"wide"); }},
        {"pointer for %s", [](XpString& s) { return s.Format(u"%s", &s); }},
        {"integer for %p", [](XpString& s) { return s.Format(u"%p", 5); }},
        {"64-bit value for %d", [](XpString& s) { return s.Format(u"%d", int64_t(1) << 40); }},
        {"256 for %hhu", [](XpString& s) { return s.Format(u"%hhu", 256); }},
        {"%n", [](XpString& s) {
             // The pointer is supplied so that the refusal is due to %n itself and not to a
             // missing argument.
             int count = 0;
             return s.Format(u"ab%n", &count);
         }},
        {"unknown conversion", [](XpString& s) { return s.Format(u"%q", 1); }},
        {"lone % at the end", [](XpString& s) { return s.Format(u"50%"); }},
        {"%w on an integer", [](XpString& s) { return s.Format(u"%wd", 1); }},
        {"absurd precision", [](XpString& s) { return s.Format(u"%.5000f", 1.0); }},
        {"absurd width", [](XpString& s) { return s.Format(u"%999999999d", 1); }},
    };
    for (const auto& c : cases) {
        // The old text shows that a refused Format empties the string. AppendFormat, tested below,
        // keeps it instead.
        XpString s = u"previous";
        EXPECT_EQ(c.run(s), XP_E_FAIL) << c.what;
        EXPECT_TRUE(s.IsEmpty()) << c.what;
    }

    XpString kept = u"kept";
    EXPECT_EQ(kept.AppendFormat(u" %d %s", 1), XP_E_FAIL);
    EXPECT_EQ(kept, u"kept");

    // Results beyond the limit are refused before anything is allocated.
    XpString huge;
    // Both widths together ask for 32 million characters. The result code sets a text that is too
    // long apart from a malformed format.
    EXPECT_EQ(huge.Format(u"%*d%*d", 16000000, 1, 16000000, 2), XP_E_OUT_OF_MEMORY);
    EXPECT_TRUE(huge.IsEmpty());
}

TEST(XpStringFormat, LongResultsTakeTheFirstHeapBufferThatHoldsThem)
{
    // The buffer must also hold the terminator, so 255 characters fit 256 units but 256 characters
    // move on to 512. Beyond that the sizes grow by 512.
    const struct {
        int32_t length;
        int32_t buffer;
    } cases[] = {{0, 256}, {255, 256}, {256, 512}, {300, 512}, {511, 512}, {512, 1024}, {600, 1024}, {1100, 1536}};
    for (const auto& c : cases) {
        const XpString text = Repeat(u'f', c.length);
        const XpFormatArg args[] = {text};
        XpString s;
        int32_t used = 0;
        ASSERT_EQ(s.FormatV(u"%s", args, &used), XP_OK);
        EXPECT_EQ(used, c.buffer) << c.length << " characters";
        EXPECT_EQ(s, text);

        XpString appended = u">";
        ASSERT_EQ(appended.AppendFormatV(u"%s", args, &used), XP_OK);
        // The size depends on the formatted part alone: the ">" already in the string does not
        // count towards it.
        EXPECT_EQ(used, c.buffer);
        EXPECT_EQ(appended, u">" + text);
    }
}

TEST(XpStringFormat, RealsRoundToNearestAndTheThreadKeepsItsMode)
{
    // Without this precondition the test could pass even if Format never changed the rounding
    // mode.
    ASSERT_EQ(std::fegetround(), FE_TOWARDZERO);  // set by the test start-up
    XpString s;
    // 0.96 to one digit gives 1.0 when rounded to nearest, and the tie 2.5 goes to the even 2.
    ASSERT_EQ(s.Format(u"%.1f %.2f %.0f", 0.96, 2.675000001, 2.5), XP_OK);
    EXPECT_EQ(s, u"1.0 2.68 2");  // toward zero would give 0.9 2.67
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);

    XpString appended = u"x=";
    ASSERT_EQ(appended.AppendFormat(u"%g", 1.0 / 3.0), XP_OK);
    EXPECT_EQ(appended, u"x=0.333333");
    EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
}

} // namespace xp_string_test
