/*
 * Looks up texts in a dictionary tree by slash-separated paths, follows references from one text
 * to another and fills in arguments. The public lookups take the shared lock once and then use
 * stringAt, groupStringAt and format, which expect it to be held and do not lock again. Loading
 * reads into a new table outside the lock and swaps it in, so readers see either the old table or
 * the new one. A text that is not found comes back empty.
 */
#include "framework/BfStringsManager.h"

#include <mutex>
#include <utility>

#include "base/XpIniElement.h"

namespace {

// This prefix leads to a path from the top, the shorter one to a key in the same group. Both begin
// with "::", so this one has to be tested first.
constexpr std::u16string_view kAbsoluteReference = u"::/";
constexpr std::u16string_view kGroupReference = u"::";

bool startsWith(const XpString& text, std::u16string_view prefix)
{
    return text.GetView().substr(0, prefix.size()) == prefix;
}

// The pointer leads into the table, so it holds only while the lock does; callers copy the text.
const XpString* stringValue(const XpIniElement* node)
{
    if (!node || node->GetType() != XP_INI_STRING)
        return nullptr;
    return &static_cast<const XpIniString*>(node)->Value();
}

// A string entry's text, or a dictionary's "Name" text; empty otherwise.
XpString entryText(const XpIniElement* node)
{
    if (node && node->GetType() == XP_INI_DICT)
        node = node->Find(u"Name");
    const XpString* text = stringValue(node);
    return text ? *text : XpString();
}

XpString decimal(int32_t value)
{
    XpString text;
    text.Format(u"%d", value);
    return text;
}

// Cuts a formatted text to the longest length allowed, without leaving half
// of a surrogate pair at its end.
XpString cutToLimit(const XpString& text)
{
    int32_t length = text.GetLength();
    if (length <= BfStringsManager::kMaxFormattedLength)
        return text;
    length = BfStringsManager::kMaxFormattedLength;
    const char16_t last = text[length - 1];
    if (last >= 0xD800 && last <= 0xDBFF)
        --length;
    return text.Left(length);
}

} // namespace

// The table is null if Create fails, which is why the lookups test it.
BfStringsManager::BfStringsManager() : m_table(XpIniDict::Create()) {}

BfStringsManager::~BfStringsManager()
{
    XpIniDict::Release(m_table);
}

XpResult BfStringsManager::load(const XpString& path)
{
    XpIniDict* table = XpIniDict::Create();
    XpResult result = table ? table->Load(path.GetString()) : XP_E_OUT_OF_MEMORY;
    if (result != XP_OK) {
        // No half-read table: the manager is empty after a failure.
        if (table)
            table->Clear();
        else
            table = XpIniDict::Create();
    }
    {
        // Just the swap needs the exclusive lock. The old table comes back in the local variable
        // and is released after readers are let in again.
        std::unique_lock<std::shared_mutex> guard(m_lock);
        std::swap(m_table, table);
    }
    XpIniDict::Release(table);
    return result;
}

bool BfStringsManager::contains(const XpString& keyPath) const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return m_table && m_table->Find(keyPath.GetView()) != nullptr;
}

XpString BfStringsManager::getString(const XpString& keyPath) const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return stringAt(keyPath.GetView(), 0);
}

XpString BfStringsManager::getGroupString(const XpString& groupKeyPath, const XpString& key) const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return groupStringAt(groupKeyPath.GetView(), key.GetView(), 0);
}

XpString BfStringsManager::formatStringV(const XpString& keyPath, std::span<const XpFormatArg> args) const
{
    std::shared_lock<std::shared_mutex> guard(m_lock);
    return format(keyPath.GetView(), args);
}

XpString BfStringsManager::getErrorStringV(XpResult code, std::span<const XpFormatArg> args) const
{
    const char16_t* category = errorCategory(code);
    std::shared_lock<std::shared_mutex> guard(m_lock);
    // Without a category there is no numbered entry to look for, and the text is returned without
    // its arguments filled in.
    if (!category)
        return groupStringAt(u"Errors/Generic", u"Other", 0);

    // Code 0x105 has category 1, File, and number 0x105 & 0x3F = 5, which gives Errors/File/5.
    const XpString base = XpString(u"Errors/") + category + u"/";
    const XpString key = base + decimal(code & 0x3F);
    // A number without an entry of its own uses the category's Other text.
    if (!m_table || !m_table->Find(key.GetView()))
        return format((base + u"Other").GetView(), args);

    XpString text = format(key.GetView(), args);
    // A reference that the lookup left standing (one that led to a top-level
    // key) is followed once more, relative to the category.
    if (startsWith(text, kAbsoluteReference))
        return format(text.GetView().substr(kAbsoluteReference.size()), args);
    // In category File, a text of "::7" leads to Errors/File/7.
    if (startsWith(text, kGroupReference))
        return format((base + XpString(text.GetView().substr(kGroupReference.size()))).GetView(), args);
    return text;
}

const char16_t* BfStringsManager::errorCategory(XpResult code)
{
    // Bits 8 to 14 pick the category: 0x4005 gives 64, which shares its texts with 6.
    switch ((code >> 8) & 0x7F) {
    case 0:
        return u"Generic";
    case 1:
        return u"File";
    case 2:
        return u"Thread";
    case 4:
        return u"Memory";
    case 5:
        return u"Ini";
    case 6:
    case 64:
        return u"DocumentRead";
    case 8:
        return u"Color";
    default:
        return nullptr;
    }
}

// --- Lookups, with the lock held ------------------------------------------------

XpString BfStringsManager::stringAt(std::u16string_view keyPath, int32_t depth) const
{
    // The depth limit ends circular references: two texts that name each other would otherwise
    // recurse without end, with the lock held.
    if (!m_table || depth > kMaxReferenceDepth)
        return XpString();
    // This local copy has to outlive the recursive calls below, which receive views into it.
    const XpString text = entryText(m_table->Find(keyPath));
    if (startsWith(text, kAbsoluteReference))
        return stringAt(text.GetView().substr(kAbsoluteReference.size()), depth + 1);
    if (startsWith(text, kGroupReference)) {
        // A text "::D" at A/B/C is looked up as D in group A/B. A top-level path has no group, so
        // its text is returned with the reference still in it.
        const size_t slash = keyPath.rfind(u'/');
        if (slash != std::u16string_view::npos)
            return groupStringAt(keyPath.substr(0, slash), text.GetView().substr(kGroupReference.size()), depth + 1);
    }
    return text;
}

XpString BfStringsManager::groupStringAt(std::u16string_view groupKeyPath, std::u16string_view key,
                                         int32_t depth) const
{
    if (!m_table || depth > kMaxReferenceDepth)
        return XpString();
    const XpIniElement* group = m_table->Find(groupKeyPath);
    if (!group || group->GetType() != XP_INI_DICT)
        return XpString();

    // A string is required here: a dictionary under this key counts as missing and leads to Other,
    // whereas stringAt would take its Name.
    const XpString* found = stringValue(group->Find(key));
    if (!found)
        found = stringValue(group->Find(u"Other"));
    if (!found)
        return XpString();
    const XpString text = *found;
    if (startsWith(text, kAbsoluteReference))
        return stringAt(text.GetView().substr(kAbsoluteReference.size()), depth + 1);
    if (startsWith(text, kGroupReference))
        return groupStringAt(groupKeyPath, text.GetView().substr(kGroupReference.size()), depth + 1);
    return text;
}

XpString BfStringsManager::format(std::u16string_view keyPath, std::span<const XpFormatArg> args) const
{
    const XpString pattern = stringAt(keyPath, 0);
    if (pattern.IsEmpty())
        return XpString();
    XpString text;
    // The looked-up text is the format pattern. A failed formatting gives an empty text, not a
    // partial one.
    if (text.FormatV(pattern.GetString(), args) != XP_OK)
        return XpString();
    return cutToLimit(text);
}
