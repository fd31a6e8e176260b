/*
 * Implements the nodes of a settings tree: scalars, arrays and dictionaries behind one base class,
 * whose defaults refuse whatever a node type does not override. FindPath, AddPath and RemovePath
 * walk a slash-separated path down to the parent of the last step and let that parent handle the
 * step, by index in an array and by name in a dictionary. Children are made by makeNode and held
 * in unique_ptr by their container, so removing an entry frees the whole subtree below it, and
 * pointers to its nodes obtained earlier through At, Child or FindPath must not be used
 * afterwards.
 */
#include "base/XpIniElement.h"

#include <cstring>
#include <limits>
#include <new>

#include "base/XpIniText.h"
#include "base/XpMemoryFile.h"

namespace {

// A new node of the type with its initial value; null with the code in
// `result` when the type is unknown or memory runs out.
std::unique_ptr<XpIniElement> makeNode(int32_t type, const XpIniValue& value, XpResult& result)
{
    // Set first, because the branches that succeed return without touching it.
    result = XP_OK;
    try {
        switch (type) {
        case XP_INI_BOOL:
            return std::make_unique<XpIniBool>(value.number != 0);
        case XP_INI_INT:
            return std::make_unique<XpIniInt>(value.number);
        case XP_INI_REAL:
            // The given value seeds bool, integer and string nodes only. Reals, data and dates
            // start with the initial value of their class and are filled through their setters
            // afterwards.
            return std::make_unique<XpIniReal>();
        case XP_INI_STRING:
            return std::make_unique<XpIniString>(value.text);
        case XP_INI_DATA:
            return std::make_unique<XpIniMemChunk>();
        case XP_INI_DATE:
            return std::make_unique<XpIniDate>();
        case XP_INI_ARRAY:
            return std::make_unique<XpIniArray>();
        case XP_INI_DICT:
            return std::make_unique<XpIniDict>();
        default:
            result = XP_E_INI_BAD_TYPE;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        result = XP_E_OUT_OF_MEMORY;
        return nullptr;
    }
}

} // namespace

// --- XpIniElement ---------------------------------------------------------

XpIniElement::~XpIniElement() = default;

XpResult XpIniElement::Create(int32_t type, XpIniElement** out, XpIniValue value)
{
    if (!out)
        return XP_E_FAIL;
    // The caller owns the new node, since release() gives up its only owner. On failure *out is
    // set to null, so it never keeps an old pointer.
    XpResult result;
    *out = makeNode(type, value, result).release();
    return result;
}

std::u16string_view XpIniElement::ViewOf(const char16_t* text)
{
    // A view cannot be built from a null pointer, so null is taken as the empty text.
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Each round consumes one step and the walk stops before the last: for "a/b/c" it goes from this
// node to "a", then to "b", and leaves "c" in `last`. A path without a slash stays at this node.
// The last step is not looked up, because AddPath needs one that does not exist yet. `last` is set
// only on success and views the caller's path, so it must not outlive it.
XpIniElement* XpIniElement::WalkToParent(std::u16string_view path, std::u16string_view& last, XpResult& result)
{
    XpIniElement* node = this;
    for (;;) {
        const std::size_t slash = path.find(u'/');
        if (slash == std::u16string_view::npos) {
            last = path;
            result = XP_OK;
            return node;
        }
        // A scalar in the middle of a path is reported as not supported, which keeps it apart from
        // a step that is missing.
        if (!node->IsContainer()) {
            result = XP_E_INI_NOT_SUPPORTED;
            return nullptr;
        }
        XpIniElement* next = node->Child(path.substr(0, slash));
        if (!next) {
            result = XP_E_INI_NOT_FOUND;
            return nullptr;
        }
        node = next;
        path.remove_prefix(slash + 1);
    }
}

XpIniElement* XpIniElement::FindPath(std::u16string_view path)
{
    std::u16string_view last;
    XpResult result;
    XpIniElement* parent = WalkToParent(path, last, result);
    // The reason for a failed walk is dropped here; a caller that needs it has only null to go by.
    return parent ? parent->Child(last) : nullptr;
}

XpResult XpIniElement::AddPath(std::u16string_view path, int32_t type, XpIniValue value)
{
    std::u16string_view last;
    XpResult result;
    XpIniElement* parent = WalkToParent(path, last, result);
    return parent ? parent->AddChild(last, type, value) : result;
}

XpResult XpIniElement::RemovePath(std::u16string_view path)
{
    std::u16string_view last;
    XpResult result;
    XpIniElement* parent = WalkToParent(path, last, result);
    return parent ? parent->RemoveChild(last) : result;
}

// These defaults let a caller use any accessor on any node: one that does not fit the type returns
// a code and leaves the out argument untouched, so callers should initialise it or check the
// result.
int32_t XpIniElement::Count() const { return 0; }
XpIniElement* XpIniElement::At(int32_t) { return nullptr; }
XpIniElement* XpIniElement::Child(std::u16string_view) { return nullptr; }
XpResult XpIniElement::AddChild(std::u16string_view, int32_t, XpIniValue) { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::RemoveChild(std::u16string_view) { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::Insert(int32_t, int32_t, XpIniValue) { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::RemoveAt(int32_t) { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::Load(const char16_t*) { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::Save(const char16_t*) const { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::GetData(XpMemoryFile&) const { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::GetDate(XpDateTime&) const { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::GetString(XpString&) const { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::GetReal(double&) const { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::GetInt64(int64_t&) const { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::GetInt(int32_t&) const { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::GetBool(bool&) const { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::SetString(const char16_t*) { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::SetReal(double) { return XP_E_INI_NOT_SUPPORTED; }
XpResult XpIniElement::SetInt64(int64_t) { return XP_E_INI_NOT_SUPPORTED; }

// --- Scalars --------------------------------------------------------------

XpResult XpIniBool::GetBool(bool& out) const
{
    out = m_value;
    return XP_OK;
}

XpResult XpIniBool::SetBool(bool value)
{
    m_value = value;
    return XP_OK;
}

XpResult XpIniInt::GetInt64(int64_t& out) const
{
    out = m_value;
    return XP_OK;
}

XpResult XpIniInt::GetInt(int32_t& out) const
{
    // The output is written even when the value does not fit: 4294967301, which is 2^32 + 5, gives
    // 5 together with XP_E_INI_RANGE.
    out = static_cast<int32_t>(m_value);  // the low 32 bits
    return m_value < std::numeric_limits<int32_t>::min() || m_value > std::numeric_limits<int32_t>::max()
               ? XP_E_INI_RANGE
               : XP_OK;
}

XpResult XpIniInt::SetInt64(int64_t value)
{
    m_value = value;
    return XP_OK;
}

XpResult XpIniReal::GetReal(double& out) const
{
    out = m_value;
    return XP_OK;
}

XpResult XpIniReal::SetReal(double value)
{
    m_value = value;
    return XP_OK;
}

XpResult XpIniString::GetString(XpString& out) const
{
    out = m_value;
    return XP_OK;
}

XpResult XpIniString::SetString(const char16_t* text)
{
    try {
        m_value = text;
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

XpResult XpIniString::SetString(const XpString& text)
{
    m_value = text;
    return XP_OK;
}

XpResult XpIniMemChunk::GetData(XpMemoryFile& out) const
{
    out.SetLength(0);  // fails harmlessly on a stream without a block
    out.Seek(0, XP_SEEK_BEGIN);
    if (m_bytes.empty())
        return XP_OK;
    return out.Write(m_bytes.data(), m_bytes.size(), nullptr);
}

XpResult XpIniMemChunk::SetData(XpMemoryFile& source)
{
    const auto* block = static_cast<const uint8_t*>(source.GetBuffer());
    const int64_t size = source.GetSize();
    // A source without a block or length empties the chunk instead of keeping the old bytes. The
    // test also keeps a negative size from becoming a huge unsigned one in the cast below.
    if (!block || size <= 0)
        return SetBytes({});
    return SetBytes({block, static_cast<std::size_t>(size)});
}

XpResult XpIniMemChunk::SetBytes(std::span<const uint8_t> bytes)
{
    try {
        m_bytes.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

XpResult XpIniDate::GetDate(XpDateTime& out) const
{
    out = m_value;
    return XP_OK;
}

XpResult XpIniDate::SetDate(const XpDateTime& value)
{
    m_value = value;
    return XP_OK;
}

// --- XpIniArray -----------------------------------------------------------

XpIniArray::~XpIniArray() = default;

int32_t XpIniArray::Count() const
{
    return static_cast<int32_t>(m_items.size());
}

XpIniElement* XpIniArray::At(int32_t index)
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_items[static_cast<std::size_t>(index)].get();
}

XpResult XpIniArray::Insert(int32_t index, int32_t type, XpIniValue value)
{
    const int32_t count = Count();
    // An index equal to the count appends as well: with 3 items, both -1 and 3 append, while -2
    // and 4 are refused.
    if (index == -1)
        index = count;
    if (index < 0 || index > count)
        return XP_E_INI_NOT_FOUND;
    XpResult result;
    // The node is made before the list is touched, so an unknown type or lack of memory leaves the
    // array as it was.
    std::unique_ptr<XpIniElement> node = makeNode(type, value, result);
    if (!node)
        return result;
    // Count() and all indexes are 32-bit, so the list may not grow past what they can express.
    if (count == std::numeric_limits<int32_t>::max())
        return XP_E_OUT_OF_MEMORY;
    try {
        // Items from this index on move up by one. Pointers to them stay valid, because the vector
        // moves only their owners and not the nodes.
        m_items.insert(m_items.begin() + index, std::move(node));
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

XpResult XpIniArray::RemoveAt(int32_t index)
{
    if (index < 0 || index >= Count())
        return XP_E_INI_NOT_FOUND;
    m_items.erase(m_items.begin() + index);
    return XP_OK;
}

XpIniElement* XpIniArray::Child(std::u16string_view step)
{
    // The step of a path is the index as text: in "list/2" the last step picks the third item.
    // Numbers out of range end in At, which answers null.
    return At(XpIniText::ParseInt32(step));
}

XpResult XpIniArray::AddChild(std::u16string_view step, int32_t type, XpIniValue value)
{
    // Goes through Insert, so a step that parses to -1 appends, and an index inside the list
    // inserts before the item there instead of replacing it.
    return Insert(XpIniText::ParseInt32(step), type, value);
}

XpResult XpIniArray::RemoveChild(std::u16string_view step)
{
    return RemoveAt(XpIniText::ParseInt32(step));
}

// --- XpIniDict ------------------------------------------------------------

XpIniDict::~XpIniDict()
{
    Clear();
}

XpIniDict* XpIniDict::Create()
{
    auto* dict = new (std::nothrow) XpIniDict;
    // Tells a dictionary made here from one that belongs to a parent's unique_ptr. Release checks
    // the flag, since deleting a nested dictionary there would free it a second time when its
    // parent goes.
    if (dict)
        dict->m_ownedByCaller = true;
    return dict;
}

void XpIniDict::Release(XpIniDict* dict)
{
    if (dict && dict->m_ownedByCaller)
        delete dict;
}

int32_t XpIniDict::Count() const
{
    return static_cast<int32_t>(m_entries.size());
}

void XpIniDict::Clear()
{
    m_entries.clear();
}

XpIniElement* XpIniDict::Child(std::u16string_view step)
{
    auto it = m_entries.find(step);
    return it == m_entries.end() ? nullptr : it->second.get();
}

XpResult XpIniDict::AddChild(std::u16string_view step, int32_t type, XpIniValue value)
{
    // One search serves both the test for a duplicate and the insertion: lower_bound gives either
    // the equal key or the entry before which the new one belongs. With keys "a" and "c", adding
    // "b" gets "c" as its hint, while adding "c" again is refused and keeps the existing node.
    auto hint = m_entries.lower_bound(step);
    if (hint != m_entries.end() && hint->first.GetView() == step)
        return XP_E_INI_EXISTS;
    XpResult result;
    // Making the node does not touch the map, so the hint is still valid for the insertion below.
    std::unique_ptr<XpIniElement> node = makeNode(type, value, result);
    if (!node)
        return result;
    try {
        m_entries.emplace_hint(hint, XpString(step), std::move(node));
    } catch (const std::bad_alloc&) {
        return XP_E_OUT_OF_MEMORY;
    }
    return XP_OK;
}

XpResult XpIniDict::RemoveChild(std::u16string_view step)
{
    auto it = m_entries.find(step);
    if (it == m_entries.end())
        return XP_E_INI_NOT_FOUND;
    m_entries.erase(it);
    return XP_OK;
}
