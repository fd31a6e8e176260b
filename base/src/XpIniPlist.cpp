// The XML property-list form of the settings tree: XpIniDict's file, text
// and clipboard operations.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "XpFsInternal.h"
#include "base/XpIniText.h"
#include "XpSettingsFile.h"
#include "base/XpDateTime.h"
#include "base/XpIniElement.h"
#include "platform/XpClipboard.h"
#include "platform/XpUtf.h"

namespace {

// --- Reading --------------------------------------------------------------

enum class Kind { True, False, Integer, Real, String, Data, Date, Array, Dict, Key, Plist, Comment, Text, Unknown };

Kind classify(const pugi::xml_node& node)
{
    switch (node.type()) {
    case pugi::node_element: {
        static constexpr struct {
            const char* name;
            Kind kind;
        } kElements[] = {
            {"true", Kind::True},     {"false", Kind::False}, {"integer", Kind::Integer},
            {"real", Kind::Real},     {"string", Kind::String}, {"data", Kind::Data},
            {"date", Kind::Date},     {"array", Kind::Array}, {"dict", Kind::Dict},
            {"key", Kind::Key},       {"plist", Kind::Plist},
        };
        // The comparison is exact, so an element named "True" is Unknown.
        const char* name = node.name();
        for (const auto& element : kElements)
            if (std::strcmp(name, element.name) == 0)
                return element.kind;
        return Kind::Unknown;
    }
    case pugi::node_comment:
        return Kind::Comment;
    case pugi::node_pcdata:
    case pugi::node_cdata:
        return Kind::Text;
    default:
        return Kind::Unknown;
    }
}

// The empty text counts as white space too.
bool isWhiteSpace(const char* text)
{
    for (; *text; ++text)
        if (!XpIniText::IsBlank(*text))
            return false;
    return true;
}

// Comments, and the white space that lays a document out, between elements.
bool isLayout(const pugi::xml_node& node)
{
    return node.type() == pugi::node_comment || (node.type() == pugi::node_pcdata && isWhiteSpace(node.value()));
}

// Gives the null node when only layout is left, which is what the loops of the callers test for.
pugi::xml_node skipLayout(pugi::xml_node node)
{
    while (node && isLayout(node))
        node = node.next_sibling();
    return node;
}

// The text of an element: its first text child, or the empty text.
std::string_view textOf(const pugi::xml_node& element)
{
    // Only the first piece of text counts, and any node other than a comment ends the search, so
    // an element that begins with a child element has the empty text. The view points into the
    // document and is valid only as long as that is.
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata)
            return child.value();
        if (child.type() != pugi::node_comment)
            break;
    }
    return {};
}

std::u16string toUtf16(std::string_view text)
{
    return xpUtf8ToUtf16(text);
}

// Where a value read from the document goes: under a key (path) of a
// dictionary, or appended to an array.
struct Slot {
    // Holds a reference and a view, so the parent and the key's text have to outlive the slot.
    XpIniElement& parent;
    std::u16string_view key;  // dictionaries only
    bool append;              // arrays

    XpResult add(int32_t type, XpIniValue value, int32_t& index) const
    {
        if (append) {
            // Taken before the insertion: the new node lands at the old count, and find() needs
            // that index to get it back. For a dictionary the index is left alone and find() goes
            // by the key.
            index = parent.Count();
            return parent.Insert(index, type, value);
        }
        return parent.Add(key, type, value);
    }
    XpIniElement* find(int32_t index) const { return append ? parent.At(index) : parent.Find(key); }
};

// Reads elements recursively and keeps two kinds of failure apart. The result of a single entry is
// dropped, so that one bad value does not cost the rest of the document, while m_fatal, once set,
// stays set and ends every level on the way out. Since m_fatal is not reset, a Reader serves one
// document.
class Reader {
public:
    // The entries of a <dict> element into a dictionary (or the node a key
    // path led to). Stops with 0x8504 where no non-empty key is found.
    XpResult readDict(const pugi::xml_node& element, XpIniElement& dict)
    {
        if (!enter())
            return m_fatal;
        XpResult result = XP_OK;
        for (pugi::xml_node child = skipLayout(element.first_child()); child;) {
            // Anything but a key element gives the empty view here, just as an empty key does, so
            // both stop this dictionary. Entries read before that point stay in it.
            const std::string_view key = classify(child) == Kind::Key ? textOf(child) : std::string_view();
            if (key.empty()) {
                result = XP_E_INI_NOT_PLIST;
                break;
            }
            // Whatever follows a key is taken as its value. In the sequence key "a", key "b",
            // true, the second key is refused as the value of "a", and then "true" stands where a
            // key is expected and ends the dictionary.
            const pugi::xml_node value = skipLayout(child.next_sibling());
            // A last key without a value is dropped, and the result stays XP_OK.
            if (!value)
                break;
            // Kept in a local because the slot only views it, and fill() uses the key again after
            // the node has been added.
            const std::u16string key16 = toUtf16(key);
            readValue(Slot{dict, key16, false}, value);  // a bad entry is skipped
            if (m_fatal)
                break;
            child = skipLayout(value.next_sibling());
        }
        leave();
        // A fatal error goes before this level's own result.
        return m_fatal ? m_fatal : result;
    }

private:
    void readArray(const pugi::xml_node& element, XpIniElement& array)
    {
        if (!enter())
            return;
        // A refused item takes up no index, so the later ones close up: an integer, an unknown
        // element and another integer give items 0 and 1.
        for (pugi::xml_node child = skipLayout(element.first_child()); child && !m_fatal;
             child = skipLayout(child.next_sibling()))
            readValue(Slot{array, {}, true}, child);
        leave();
    }

    // One value element into its slot; the answer is the entry's result,
    // which the callers ignore: a bad entry is dropped and reading goes on.
    XpResult readValue(const Slot& slot, const pugi::xml_node& value)
    {
        int32_t index = 0;
        switch (classify(value)) {
        case Kind::True:
            return slot.add(XP_INI_BOOL, 1, index);
        case Kind::False:
            return slot.add(XP_INI_BOOL, 0, index);
        case Kind::Integer:
            return slot.add(XP_INI_INT, XpIniText::ParseInt64(textOf(value)), index);
        case Kind::String: {
            const XpString text = XpString::FromUtf8(textOf(value));
            return slot.add(XP_INI_STRING, text, index);
        }
        case Kind::Real:
            return fill(slot, XP_INI_REAL, [&](XpIniElement& node) {
                const double real = XpIniText::ParseReal(textOf(value));
                // A zero, negative zero included, is not stored; the node keeps its initial value.
                if (real != 0.0)
                    node.SetReal(real);
            });
        case Kind::Data:
            return fill(slot, XP_INI_DATA, [&](XpIniElement& node) {
                // The cast relies on fill() having checked the node's type, as does the one for
                // dates.
                static_cast<XpIniMemChunk&>(node).SetBytes(XpIniText::ParseHex(toUtf16(textOf(value))));
            });
        case Kind::Date:
            return fill(slot, XP_INI_DATE, [&](XpIniElement& node) {
                const std::string_view text = textOf(value);
                // The writer leaves the element of an invalid date empty, so an empty text leaves
                // the new node at its initial value.
                if (text.empty())
                    return;
                int32_t n[6];
                // The six numbers are in the order in which dateText writes them: year, month,
                // day, hour, minute, second.
                XpIniText::ParseDateNumbers(toUtf16(text), n);
                static_cast<XpIniDate&>(node).SetDate(XpDateTime(n[0], n[1], n[2], n[3], n[4], n[5]));
            });
        case Kind::Array:
            return fill(slot, XP_INI_ARRAY, [&](XpIniElement& node) { readArray(value, node); });
        case Kind::Dict:
            // The nested result is dropped: a dictionary that breaks off in the middle keeps the
            // entries read so far, and reading goes on after it. Only m_fatal reaches the outer
            // levels.
            return fill(slot, XP_INI_DICT, [&](XpIniElement& node) { readDict(value, node); });
        case Kind::Comment:
            return XP_OK;
        default:
            return XP_E_INI_NOT_PLIST;
        }
    }

    // Adds an empty node of the type and fills it; nothing is read when the
    // node cannot be added (a repeated key keeps its first value).
    template <class Fill>
    XpResult fill(const Slot& slot, int32_t type, Fill&& fillNode)
    {
        int32_t index = 0;
        const XpResult result = slot.add(type, {}, index);
        if (result != XP_OK)
            return result;
        // Adding returns only a code, so the node is looked up again. The type check is what the
        // casts in the callbacks depend on.
        XpIniElement* node = slot.find(index);
        if (node && node->GetType() == type)
            fillNode(*node);
        return XP_OK;
    }

    bool enter()
    {
        // Dictionaries and arrays share this count, which bounds the recursion and so the use of
        // the stack. Level kMaxDepth is still read and the next one is refused. A refused level is
        // not followed by leave(), which does not matter because m_fatal ends the read.
        if (++m_depth > XpIniDict::kMaxDepth)
            m_fatal = XP_E_INI_NOT_PLIST;
        return !m_fatal;
    }
    void leave() { --m_depth; }

    int32_t m_depth = 0;
    // Also tested as a truth value, which relies on XP_OK being zero.
    XpResult m_fatal = XP_OK;
};

// A parsed document into the dictionary (which the caller has cleared).
XpResult readDocument(const pugi::xml_document& document, XpIniDict& dict)
{
    // A well-formed document has exactly one element at its top and no text.
    pugi::xml_node root;
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element) {
            // Fragment parsing accepts several elements at the top, or none, so their number has
            // to be checked here.
            if (root)
                return XP_E_INI_NOT_XML;
            root = node;
        } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            // A CDATA section is refused even when it is blank.
            if (node.type() == pugi::node_cdata || !isWhiteSpace(node.value()))
                return XP_E_INI_NOT_XML;
        }
    }
    if (!root)
        return XP_E_INI_NOT_XML;
    if (classify(root) != Kind::Plist)
        return XP_E_INI_NOT_PLIST;
    // The first dictionary below the root element holds the settings. Anything beside it is
    // ignored, and a second dictionary is not read.
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        if (classify(child) == Kind::Dict)
            return Reader().readDict(child, dict);
    return XP_E_INI_NOT_PLIST;
}

// As a fragment, so that text beside the root element reaches the check
// above instead of being dropped by the parser.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_fragment;

XpResult parseResult(const pugi::xml_parse_result& parsed)
{
    if (parsed.status == pugi::status_ok)
        return XP_OK;
    return parsed.status == pugi::status_out_of_memory ? XP_E_OUT_OF_MEMORY : XP_E_INI_NOT_XML;
}

// load_buffer parses its own copy, so the caller's bytes stay unchanged.
XpResult readBuffer(const void* data, std::size_t size, pugi::xml_encoding encoding, XpIniDict& dict)
{
    try {
        pugi::xml_document document;
        const XpResult parsed = parseResult(document.load_buffer(data, size, kParseOptions, encoding));
        if (parsed != XP_OK)
            return parsed;
        // When this fails midway, the dictionary keeps what was read up to then, so a caller must
        // not take a failed load for an empty one.
        return readDocument(document, dict);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

// --- Writing --------------------------------------------------------------

class Writer {
public:
    // The entries of a dictionary into a <dict> element, in key order.
    bool writeDict(pugi::xml_node element, const XpIniDict& dict)
    {
        // Each entry becomes two siblings, the key and then its value, which is the pairing
        // readDict expects.
        for (const auto& [key, node] : dict.Entries()) {
            pugi::xml_node keyElement = element.append_child("key");
            if (!keyElement || !setText(keyElement, xpUtf16ToUtf8(key.GetView())))
                return false;
            if (!writeValue(element, *node))
                return false;
        }
        return true;
    }

private:
    bool writeValue(pugi::xml_node parent, const XpIniElement& node)
    {
        switch (node.GetType()) {
        case XP_INI_BOOL: {
            bool value = false;
            node.GetBool(value);
            return bool(parent.append_child(value ? "true" : "false"));
        }
        case XP_INI_INT: {
            int64_t value = 0;
            node.GetInt64(value);
            // The longest 64-bit integer takes 20 characters, a sign and 19 digits, so to_chars
            // cannot run out of room. It writes no terminating zero, hence the explicit length.
            char text[24];
            const auto end = std::to_chars(text, text + sizeof text, value).ptr;
            return element(parent, "integer", std::string_view(text, static_cast<std::size_t>(end - text)));
        }
        case XP_INI_REAL: {
            double value = 0.0;
            node.GetReal(value);
            return element(parent, "real", XpIniText::FormatReal(value));
        }
        case XP_INI_STRING:
            return element(parent, "string", xpUtf16ToUtf8(static_cast<const XpIniString&>(node).Value().GetView()));
        case XP_INI_DATA: {
            const auto bytes = static_cast<const XpIniMemChunk&>(node).Bytes();
            std::string hex;
            XpIniText::AppendHex(hex, bytes.data(), bytes.size());
            return element(parent, "data", hex);
        }
        case XP_INI_DATE: {
            XpDateTime date;
            node.GetDate(date);
            return element(parent, "date", dateText(date));
        }
        case XP_INI_ARRAY: {
            pugi::xml_node array = parent.append_child("array");
            if (!array)
                return false;
            for (int32_t i = 0; i < node.Count(); ++i)
                if (!writeValue(array, *node.At(i)))
                    return false;
            return true;
        }
        case XP_INI_DICT: {
            pugi::xml_node dict = parent.append_child("dict");
            return dict && writeDict(dict, static_cast<const XpIniDict&>(node));
        }
        default:
            return false;
        }
    }

    static std::string dateText(const XpDateTime& date)
    {
        // An invalid date has no parts: it is written empty and reads back
        // as the invalid date.
        if (!date.IsValid())
            return {};
        char text[64];
        // The date part is separated by colons as well: 7 March 2024, 09:05:00 becomes
        // 2024:03:07T09:05:00Z.
        const int length = std::snprintf(text, sizeof text, "%04d:%02d:%02dT%02d:%02d:%02dZ",
                                         int(date.GetYear()), int(date.GetMonth()), int(date.GetDay()),
                                         int(date.GetHour()), int(date.GetMinute()), int(date.GetSecond()));
        return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
    }

    static bool element(pugi::xml_node parent, const char* name, std::string_view text)
    {
        pugi::xml_node node = parent.append_child(name);
        return node && setText(node, text);
    }

    static bool setText(pugi::xml_node element, std::string_view text)
    {
        // An element without a text child reads back as the empty text through textOf, so no node
        // is needed.
        if (text.empty())
            return true;
        // The text is stored as it is; characters that mean something in XML, such as the
        // ampersand, are escaped when the document is saved.
        pugi::xml_node data = element.append_child(pugi::node_pcdata);
        return data && data.set_value(text.data(), text.size());
    }
};

struct StringWriter final : pugi::xml_writer {
    std::string text;
    // The save hands over its output in pieces, so each one is appended.
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The document of the dictionary as UTF-8 text.
XpResult writeDocument(const XpIniDict& dict, std::string& text)
{
    try {
        pugi::xml_document document;
        // Appended first because nodes are saved in document order and the declaration has to
        // lead.
        pugi::xml_node declaration = document.append_child(pugi::node_declaration);
        pugi::xml_node plist = document.append_child("plist");
        pugi::xml_node root = plist.append_child("dict");
        // Appending to a null node gives a null node again, so the whole chain can be tested once
        // at the end.
        if (!declaration || !declaration.append_attribute("version").set_value("1.0") ||
            !declaration.append_attribute("encoding").set_value("utf-8") || !plist ||
            !plist.append_attribute("version").set_value("1.0") || !root)
            return XP_E_OUT_OF_MEMORY;
        // pugixml reports a failed allocation as a null node or false instead of throwing, so
        // false from the Writer is passed on as lack of memory.
        if (!Writer().writeDict(root, dict))
            return XP_E_OUT_OF_MEMORY;
        StringWriter writer;
        document.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
        text = std::move(writer.text);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return text.empty() ? XP_E_INI_XML : XP_OK;
}

} // namespace

// --- XpIniDict ------------------------------------------------------------

XpResult XpIniDict::Load(const char16_t* path)
{
    // Emptied before the file is read, so the old entries are lost even when the load fails.
    Clear();
    std::string content;
    const XpResult read = XpSettingsFile::ReadAll(XpFsInternal::OsPath(ViewOf(path)), content);
    if (read != XP_OK)
        return read;
    // The encoding of a file is detected from its first bytes, whereas LoadText knows that its
    // text is UTF-16.
    return readBuffer(content.data(), content.size(), pugi::encoding_auto, *this);
}

XpResult XpIniDict::Save(const char16_t* path) const
{
    // The whole text is built in memory first, so a failure to build it leaves the file untouched.
    std::string text;
    const XpResult written = writeDocument(*this, text);
    if (written != XP_OK)
        return written;
    return XpSettingsFile::ReplaceWith(XpFsInternal::OsPath(ViewOf(path)), text);
}

XpResult XpIniDict::LoadText(const char16_t* xml)
{
    // Null becomes the empty text, which has no root element: the result is XP_E_INI_NOT_XML and
    // the dictionary ends up empty.
    return LoadText(ViewOf(xml));
}

XpResult XpIniDict::LoadText(std::u16string_view xml)
{
    // This frees all nodes before the text is parsed, so the view must not point into a string
    // held by this dictionary.
    Clear();
    // The parser counts bytes, so 10 code units are passed as 20. The units are in the byte order
    // of the machine.
    return readBuffer(xml.data(), xml.size() * sizeof(char16_t), pugi::encoding_utf16, *this);
}

XpResult XpIniDict::SaveText(XpString& out) const
{
    std::string text;
    const XpResult written = writeDocument(*this, text);
    if (written != XP_OK)
        return written;
    try {
        out = XpString::FromUtf8(text);
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

XpResult XpIniDict::LoadClipboard(int32_t format)
{
    try {
        const std::string name = xpClipboardFormatName(format);
        std::vector<uint8_t> bytes;
        // Returns before anything is cleared: when the clipboard has no such data, the dictionary
        // keeps its entries.
        if (name.empty() || !xpClipboard().GetData(name, bytes))
            return XP_E_FAIL;
        // UTF-16 code units up to the first zero unit; an odd last byte and
        // a missing terminator are tolerated.
        std::u16string text(bytes.size() / 2, u'\0');
        // Seven bytes make three units, so six bytes are copied and the last is left out.
        if (!text.empty())
            std::memcpy(text.data(), bytes.data(), text.size() * sizeof(char16_t));
        const std::size_t end = text.find(u'\0');
        if (end != std::u16string::npos)
            text.resize(end);
        return LoadText(std::u16string_view(text));
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
}

XpResult XpIniDict::SaveClipboard(int32_t format) const
{
    XpString text;
    const XpResult saved = SaveText(text);
    if (saved != XP_OK)
        return saved;
    // With no text the clipboard is left as it was, and this counts as success.
    if (text.IsEmpty())
        return XP_OK;
    const std::string name = xpClipboardFormatName(format);
    if (name.empty())
        return XP_E_FAIL;
    // The text with its terminating zero unit, as the clipboard carries it.
    const std::size_t bytes = (static_cast<std::size_t>(text.GetLength()) + 1) * sizeof(char16_t);
    // The size is in bytes and includes the zero unit: 100 units are handed over as 202 bytes.
    // LoadClipboard cuts the text at that zero again.
    return xpClipboard().SetData(name, text.GetString(), bytes) ? XP_OK : XP_E_FAIL;
}
