/*
 * Exercises a tree of typed nodes in which dictionaries and arrays hold scalars or further
 * containers, reached by slash-separated paths. Tests build small trees with Add and Insert, look
 * nodes up with Find or At, and check both the result code and the state left behind, since a
 * refused call must not alter the tree. Containers own their children, so pointers from Find are
 * borrowed; only roots and nodes made by a Create call are freed by the tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/XpIniElement.h"
#include "base/XpMemoryFile.h"

namespace xp_ini_test {

namespace {

// Keeps the order in which the dictionary iterates, so that the order itself can be compared.
std::vector<XpString> KeysOf(const XpIniDict& dict)
{
    std::vector<XpString> keys;
    for (const auto& entry : dict.Entries())
        keys.push_back(entry.first);
    return keys;
}

// Reports a missing or non-integer node as a non-fatal failure and returns -999, a value no caller
// expects, so the test goes on without dereferencing null.
int64_t IntAt(const XpIniElement& root, const char16_t* path)
{
    const XpIniElement* node = root.Find(path);
    int64_t value = -999;
    if (!node || node->GetInt64(value) != XP_OK)
        ADD_FAILURE() << "no integer at " << XpString(path);
    return value;
}

} // namespace

TEST(XpIniTree, KeyPathsStepThroughExistingContainersOnly)
{
    XpIniDict root;
    // The missing parent is not created on the way, as the count of 0 confirms.
    EXPECT_EQ(root.Add(u"a/b", XP_INI_INT, 1), XP_E_INI_NOT_FOUND);
    EXPECT_EQ(root.Count(), 0);

    ASSERT_EQ(root.Add(u"a", XP_INI_DICT), XP_OK);
    ASSERT_EQ(root.Add(u"a/b", XP_INI_INT, 7), XP_OK);
    EXPECT_EQ(IntAt(root, u"a/b"), 7);
    // Compares pointers: the full path and the two single steps must reach the very same node.
    EXPECT_EQ(root.Find(u"a/b"), root.Find(u"a")->Find(u"b"));

    // A scalar in the middle of a path supports nothing.
    EXPECT_EQ(root.Add(u"a/b/c", XP_INI_INT), XP_E_INI_NOT_SUPPORTED);
    // Find has only null to report, while Add and Remove tell a scalar in the path (not supported)
    // from a missing step (not found).
    EXPECT_EQ(root.Find(u"a/b/c"), nullptr);
    EXPECT_EQ(root.Remove(u"a/b/c"), XP_E_INI_NOT_SUPPORTED);
    EXPECT_EQ(root.Find(u"x/b"), nullptr);
    EXPECT_EQ(root.Remove(u"x/b"), XP_E_INI_NOT_FOUND);

    // Keys are exact: no case folding, and the empty key is a key.
    EXPECT_EQ(root.Find(u"A"), nullptr);
    EXPECT_EQ(root.Find(u""), nullptr);
    ASSERT_EQ(root.Add(u"", XP_INI_INT, 3), XP_OK);
    EXPECT_EQ(IntAt(root, u""), 3);

    EXPECT_EQ(root.Remove(u"a/b"), XP_OK);
    EXPECT_EQ(root.Find(u"a/b"), nullptr);
    EXPECT_EQ(root.Remove(u"a/b"), XP_E_INI_NOT_FOUND);
    EXPECT_EQ(root.Remove(u"a"), XP_OK);
    // The entry with the empty key is the one left.
    EXPECT_EQ(root.Count(), 1);
}

TEST(XpIniTree, AddOfAnExistingKeyKeepsTheOldValue)
{
    XpIniDict root;
    ASSERT_EQ(root.Add(u"k", XP_INI_INT, 1), XP_OK);
    EXPECT_EQ(root.Add(u"k", XP_INI_INT, 2), XP_E_INI_EXISTS);
    // A different type is refused as well; the key alone decides.
    EXPECT_EQ(root.Add(u"k", XP_INI_STRING, u"other"), XP_E_INI_EXISTS);
    EXPECT_EQ(IntAt(root, u"k"), 1);
    EXPECT_EQ(root.Count(), 1);
}

TEST(XpIniTree, ArrayStepsAreLenientDecimalIndices)
{
    XpIniDict root;
    ASSERT_EQ(root.Add(u"list", XP_INI_ARRAY), XP_OK);
    XpIniElement& list = *root.Find(u"list");
    // Index -1 means append, for Insert as well as for a path step in Add. Other negative indices
    // are refused, as -2 shows below.
    ASSERT_EQ(list.Insert(-1, XP_INI_INT, 10), XP_OK);
    ASSERT_EQ(list.Insert(-1, XP_INI_INT, 11), XP_OK);

    // Index 2 (the count) and -1 append; 5 lies beyond the end.
    EXPECT_EQ(root.Add(u"list/2", XP_INI_INT, 12), XP_OK);
    EXPECT_EQ(root.Add(u"list/-1", XP_INI_INT, 13), XP_OK);
    EXPECT_EQ(root.Add(u"list/5", XP_INI_INT, 99), XP_E_INI_NOT_FOUND);
    EXPECT_EQ(list.Insert(-2, XP_INI_INT, 99), XP_E_INI_NOT_FOUND);
    ASSERT_EQ(list.Count(), 4);
    // The values were chosen as 10 + index, so one loop checks the order of both ways of appending
    // and that the refused 99s left nothing.
    for (int32_t i = 0; i < 4; ++i) {
        int64_t value = 0;
        ASSERT_EQ(list.At(i)->GetInt64(value), XP_OK);
        EXPECT_EQ(value, 10 + i);
    }

    // Inserting before an index shifts the rest.
    ASSERT_EQ(list.Insert(0, XP_INI_INT, 9), XP_OK);
    // The list is now 9, 10, 11, 12, 13, so index 3 holds the 12 expected for " +3xyz".
    EXPECT_EQ(IntAt(root, u"list/0"), 9);
    EXPECT_EQ(IntAt(root, u"list/4"), 13);

    // Steps read like atoi: blanks and sign, digits up to the first other
    // character, no digits give 0; "list/" steps into element 0.
    EXPECT_EQ(IntAt(root, u"list/ +3xyz"), 12);
    EXPECT_EQ(root.Find(u"list/abc"), list.At(0));
    EXPECT_EQ(root.Find(u"list/"), list.At(0));
    EXPECT_EQ(root.Find(u"list/99999999999"), nullptr);  // saturates, out of range
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_EQ(list.At(5), nullptr);

    // Arrays nest like dictionaries.
    ASSERT_EQ(list.Insert(-1, XP_INI_DICT), XP_OK);
    // The dictionary just appended has index 5, after the five integers; the path steps through
    // the array into it.
    EXPECT_EQ(root.Add(u"list/5/name", XP_INI_STRING, u"x"), XP_OK);
    XpString text;
    ASSERT_NE(root.Find(u"list/5/name"), nullptr);
    EXPECT_EQ(root.Find(u"list/5/name")->GetString(text), XP_OK);
    EXPECT_EQ(text, u"x");

    EXPECT_EQ(root.Remove(u"list/0"), XP_OK);
    // Five elements remain, so 5 is one past the end. For removal -1 does not stand for the last
    // element.
    EXPECT_EQ(list.RemoveAt(5), XP_E_INI_NOT_FOUND);
    EXPECT_EQ(list.RemoveAt(-1), XP_E_INI_NOT_FOUND);
    EXPECT_EQ(list.Count(), 5);
    EXPECT_EQ(IntAt(root, u"list/0"), 10);
}

TEST(XpIniTree, DictionaryKeysFollowUtf16CodeUnitOrder)
{
    XpIniDict root;
    // The keys go in unsorted, so the expected order cannot come from insertion. In UTF-16 code
    // units the pair starting with 0xD800 sorts before 0xE000, although its code point is higher.
    for (const char16_t* key : {u"b", u"B", u"a", u"k2", u"k10", u"\uE000", u"\U00010000"})
        ASSERT_EQ(root.Add(key, XP_INI_BOOL, 1), XP_OK);
    // Upper case before lower case, "k10" before "k2", and a character
    // beyond the basic plane (a surrogate pair, 0xD800...) before U+E000.
    const std::vector<XpString> expected = {u"B", u"a", u"b", u"k10", u"k2", u"\U00010000", u"\uE000"};
    EXPECT_EQ(KeysOf(root), expected);
}

TEST(XpIniTree, NewNodesTakeTheirInitialValues)
{
    XpIniDict root;
    // Any non-zero initial value makes a bool true.
    ASSERT_EQ(root.Add(u"bool", XP_INI_BOOL, 5), XP_OK);
    // The integer initial value is not taken over by a real node, which starts at 0.0.
    ASSERT_EQ(root.Add(u"real", XP_INI_REAL, 42), XP_OK);
    ASSERT_EQ(root.Add(u"text", XP_INI_STRING, nullptr), XP_OK);
    ASSERT_EQ(root.Add(u"date", XP_INI_DATE), XP_OK);
    ASSERT_EQ(root.Add(u"data", XP_INI_DATA), XP_OK);

    bool flag = false;
    EXPECT_EQ(root.Find(u"bool")->GetBool(flag), XP_OK);
    EXPECT_TRUE(flag);
    double real = -1.0;
    EXPECT_EQ(root.Find(u"real")->GetType(), XP_INI_REAL);
    EXPECT_EQ(root.Find(u"real")->GetReal(real), XP_OK);
    EXPECT_EQ(real, 0.0);
    XpString text = u"unchanged";
    EXPECT_EQ(root.Find(u"text")->GetString(text), XP_OK);
    EXPECT_TRUE(text.IsEmpty());
    // Starts as a valid date, so the invalid one read back must come from the new node.
    XpDateTime date(2000, 1, 1, 0, 0, 0);
    EXPECT_EQ(root.Find(u"date")->GetDate(date), XP_OK);
    EXPECT_FALSE(date.IsValid());

    // Only a non-null start value, never dereferenced: a failed Create must reset the pointer to
    // null. The type 8 is not accepted.
    XpIniElement* node = reinterpret_cast<XpIniElement*>(&root);
    EXPECT_EQ(XpIniElement::Create(8, &node), XP_E_INI_BAD_TYPE);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(root.Add(u"bad", -1), XP_E_INI_BAD_TYPE);
    EXPECT_EQ(root.Find(u"bad"), nullptr);
    // A node made this way has no parent, so the caller owns it and deletes it at the end.
    ASSERT_EQ(XpIniElement::Create(XP_INI_INT, &node, -5), XP_OK);
    int64_t number = 0;
    EXPECT_EQ(node->GetInt64(number), XP_OK);
    EXPECT_EQ(number, -5);
    delete node;
}

TEST(XpIniTree, GetIntReportsValuesBeyond32Bits)
{
    struct Case {
        int64_t stored;
        int32_t read;
        XpResult result;
    };
    // Out of range, GetInt still writes the low 32 bits along with the error: 2147483648 reads as
    // INT32_MIN, 4294967296 (2 to the 32nd) as 0, and -2147483649 as INT32_MAX.
    const Case cases[] = {
        {2147483647, 2147483647, XP_OK},
        {-2147483648LL, INT32_MIN, XP_OK},
        {2147483648LL, INT32_MIN, XP_E_INI_RANGE},
        {4294967296LL, 0, XP_E_INI_RANGE},
        {-2147483649LL, INT32_MAX, XP_E_INI_RANGE},
    };
    for (const Case& c : cases) {
        XpIniInt node(c.stored);
        // 1 is not among the expected results, so an output left unwritten would fail.
        int32_t value = 1;
        EXPECT_EQ(node.GetInt(value), c.result) << c.stored;
        EXPECT_EQ(value, c.read) << c.stored;
        int64_t wide = 0;
        EXPECT_EQ(node.GetInt64(wide), XP_OK);
        EXPECT_EQ(wide, c.stored);
    }
}

TEST(XpIniTree, KindsNeverConvert)
{
    XpIniInt integer(3);
    XpIniReal real(1.5);
    XpIniBool flag(true);
    double d = 7.0;
    EXPECT_EQ(integer.GetReal(d), XP_E_INI_NOT_SUPPORTED);
    // A read of the wrong kind leaves the output alone, unlike the range error of GetInt, which
    // writes it.
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(real.SetInt64(1), XP_E_INI_NOT_SUPPORTED);
    EXPECT_EQ(flag.SetString(u"x"), XP_E_INI_NOT_SUPPORTED);
    int32_t i = 0;
    EXPECT_EQ(flag.GetInt(i), XP_E_INI_NOT_SUPPORTED);

    // Container operations on scalars, and array operations on dictionaries.
    EXPECT_EQ(integer.Count(), 0);
    EXPECT_EQ(integer.Find(u""), nullptr);
    EXPECT_EQ(integer.Add(u"x", XP_INI_INT), XP_E_INI_NOT_SUPPORTED);
    // The kind of node is what gets refused here: the result is "not supported", not an error
    // about the file.
    EXPECT_EQ(integer.Load(u"/nonexistent"), XP_E_INI_NOT_SUPPORTED);
    XpIniDict dict;
    // The key "0" exists, yet At(0) finds nothing: dictionary keys are not positions.
    ASSERT_EQ(dict.Add(u"0", XP_INI_INT), XP_OK);
    EXPECT_EQ(dict.At(0), nullptr);
    EXPECT_EQ(dict.RemoveAt(0), XP_E_INI_NOT_SUPPORTED);
    EXPECT_EQ(dict.Insert(0, XP_INI_INT), XP_E_INI_NOT_SUPPORTED);
    EXPECT_EQ(dict.Count(), 1);
}

TEST(XpIniTree, DataNodesCopyWholeBlocks)
{
    XpIniMemChunk chunk;
    // The literal holds a fifth byte, its terminator, so the length 4 is passed explicitly.
    const char bytes[] = "\x01\x02\x03\xff";
    XpMemoryFile source;
    ASSERT_EQ(source.Write(bytes, 4, nullptr), XP_OK);
    // The source is handed over straight after writing, with no seek back to its start; all four
    // bytes must still arrive.
    ASSERT_EQ(chunk.SetData(source), XP_OK);

    // GetData empties the target first, whatever it held and wherever it stood.
    XpMemoryFile target;
    // Longer than the node's data, so leftover bytes would show up in the size.
    ASSERT_EQ(target.Write("0123456789", 10, nullptr), XP_OK);
    ASSERT_EQ(chunk.GetData(target), XP_OK);
    ASSERT_EQ(target.GetSize(), 4);
    EXPECT_EQ(std::memcmp(target.GetBuffer(), bytes, 4), 0);

    // An empty source empties the node.
    XpMemoryFile empty;
    ASSERT_EQ(chunk.SetData(empty), XP_OK);
    ASSERT_EQ(chunk.GetData(target), XP_OK);
    EXPECT_EQ(target.GetSize(), 0);
}

TEST(XpIniTree, ReleaseFreesOnlyCallerOwnedRoots)
{
    XpIniDict* root = XpIniDict::Create();
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsOwnedByCaller());
    ASSERT_EQ(root->Add(u"child", XP_INI_DICT), XP_OK);
    ASSERT_EQ(root->Add(u"child/x", XP_INI_INT, 1), XP_OK);

    // The cast holds because the entry was added as XP_INI_DICT.
    auto* child = static_cast<XpIniDict*>(root->Find(u"child"));
    EXPECT_FALSE(child->IsOwnedByCaller());
    // Freeing the child here would leave the parent with a dangling pointer and a second delete
    // later, so Release checks ownership and does nothing.
    XpIniDict::Release(child);  // a child belongs to its parent
    EXPECT_EQ(root->Find(u"child"), child);
    EXPECT_EQ(IntAt(*root, u"child/x"), 1);

    XpIniDict local;
    // A dictionary on the stack must not reach delete; being a root is not enough, it must come
    // from Create.
    XpIniDict::Release(&local);  // not made by Create: left alone
    XpIniDict::Release(nullptr);
    // Comes last, because child points into this tree and is dangling afterwards.
    XpIniDict::Release(root);    // the tree goes with it (the leak checker watches)
}

} // namespace xp_ini_test
