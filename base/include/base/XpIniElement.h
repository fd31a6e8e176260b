#pragma once
// The typed value tree of settings.
//
// Every structured setting of the programs (configuration, parameter pools,
// export and development parameters, string tables, the lens table, file
// lists) lives in memory as a tree whose root is a dictionary. A node is an
// XpIniElement of one of eight kinds:
//
//   type  class          holds                          new node
//   0     XpIniBool      bool                           the given value != 0
//   1     XpIniInt       signed 64-bit integer          the given value
//   2     XpIniReal      double                         0.0 (value ignored)
//   3     XpIniString    text                           the given text
//   4     XpIniMemChunk  block of bytes                 empty
//   5     XpIniDate      XpDateTime                     the invalid date
//   6     XpIniArray     ordered nodes                  empty
//   7     XpIniDict      nodes by key                   empty
//
// A node owns its children: removing, clearing or destroying a container
// deletes them. Dictionary keys are unique and kept in the order of their
// UTF-16 code units (upper case before lower case, "k10" before "k2"); the
// entries are enumerated and written in that order.
//
// Key paths address nodes below a container: steps separated by '/', a step
// into a dictionary being an exact (case-sensitive) key, a step into an array
// the decimal index of an element, read leniently like a C library atoi
// (leading blanks and a sign allowed, reading stops at the first other
// character, no digits give 0). So on an array "x" is element 0 and on a
// dictionary "a/" steps into "a" with the empty rest. Every step but the
// last must exist: Add never creates intermediate containers.
//
// Values are never converted between kinds: an operation a kind does not
// support answers 0x8501 (or null for the node-returning ones). A failed
// operation leaves the tree as it was. Nothing here locks; a tree is used by
// one thread at a time.
//
// The dictionary reads and writes the XML property-list form; see XpIniDict.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/XpDateTime.h"
#include "base/XpResult.h"
#include "base/XpString.h"

class XpMemoryFile;
class XpIniDict;

// Node type codes.
inline constexpr int32_t XP_INI_BOOL = 0;
inline constexpr int32_t XP_INI_INT = 1;
inline constexpr int32_t XP_INI_REAL = 2;
inline constexpr int32_t XP_INI_STRING = 3;
inline constexpr int32_t XP_INI_DATA = 4;
inline constexpr int32_t XP_INI_DATE = 5;
inline constexpr int32_t XP_INI_ARRAY = 6;
inline constexpr int32_t XP_INI_DICT = 7;

// The initial value handed to Add, Insert and Create: a number (bool and
// integer nodes) or a text (string nodes); the other kinds ignore it.
struct XpIniValue {
    int64_t number = 0;
    const char16_t* text = nullptr;  // null is the empty text

    constexpr XpIniValue() = default;
    template <class I>
        requires std::is_integral_v<I>
    constexpr XpIniValue(I value) : number(static_cast<int64_t>(value))
    {
    }
    constexpr XpIniValue(const char16_t* value) : text(value) {}
    // The string must outlive the call that takes the value.
    XpIniValue(const XpString& value) : text(value.GetString()) {}
};

class XpIniElement {
public:
    virtual ~XpIniElement();

    XpIniElement(const XpIniElement&) = delete;
    XpIniElement& operator=(const XpIniElement&) = delete;

    // Makes a node of the type with the initial value of the table above and
    // stores it in *out (owned by the caller); 0. An unknown type stores null
    // and answers 0x8507; running out of memory stores null and answers 0x8401.
    static XpResult Create(int32_t type, XpIniElement** out, XpIniValue value = {});

    // The type code.
    virtual int32_t GetType() const = 0;
    bool IsContainer() const { return GetType() == XP_INI_ARRAY || GetType() == XP_INI_DICT; }

    // Children of an array or a dictionary; 0 for every other kind.
    virtual int32_t Count() const;

    // The node at the key path, null when there is none.
    XpIniElement* Find(const XpString& path) { return FindPath(path.GetView()); }
    XpIniElement* Find(const char16_t* path) { return FindPath(ViewOf(path)); }
    XpIniElement* Find(std::u16string_view path) { return FindPath(path); }
    const XpIniElement* Find(const XpString& path) const { return const_cast<XpIniElement*>(this)->Find(path); }
    const XpIniElement* Find(const char16_t* path) const { return const_cast<XpIniElement*>(this)->Find(path); }
    const XpIniElement* Find(std::u16string_view path) const { return const_cast<XpIniElement*>(this)->Find(path); }

    // Element of an array; null for an index outside 0..Count()-1 and for
    // every other kind (a dictionary too).
    virtual XpIniElement* At(int32_t index);
    const XpIniElement* At(int32_t index) const { return const_cast<XpIniElement*>(this)->At(index); }

    // Makes a node (see Create) and inserts it at the key path. In a
    // dictionary the last step is the new key: 0x8508 when it exists already
    // (nothing changes). In an array the last step is an index for Insert.
    // A missing step answers 0x8502, a scalar on the way 0x8501.
    XpResult Add(const XpString& path, int32_t type, XpIniValue value = {}) { return AddPath(path.GetView(), type, value); }
    XpResult Add(const char16_t* path, int32_t type, XpIniValue value = {}) { return AddPath(ViewOf(path), type, value); }
    XpResult Add(std::u16string_view path, int32_t type, XpIniValue value = {}) { return AddPath(path, type, value); }

    // Array only: makes a node and inserts it before the index; -1 and
    // Count() append. Any other index outside 0..Count() answers 0x8502.
    virtual XpResult Insert(int32_t index, int32_t type, XpIniValue value = {});

    // Removes and deletes the node at the key path: 0x8502 when it is missing.
    XpResult Remove(const XpString& path) { return RemovePath(path.GetView()); }
    XpResult Remove(const char16_t* path) { return RemovePath(ViewOf(path)); }
    XpResult Remove(std::u16string_view path) { return RemovePath(path); }
    // Array only: removes and deletes the element; 0x8502 outside 0..Count()-1.
    virtual XpResult RemoveAt(int32_t index);

    // Dictionary only: the property-list file (see XpIniDict).
    virtual XpResult Load(const char16_t* path);
    virtual XpResult Save(const char16_t* path) const;

    // Typed access; 0, or 0x8501 on a node of another kind (out untouched).
    // GetData empties `out` and writes the node's bytes into it.
    virtual XpResult GetData(XpMemoryFile& out) const;
    virtual XpResult GetDate(XpDateTime& out) const;
    virtual XpResult GetString(XpString& out) const;
    virtual XpResult GetReal(double& out) const;
    virtual XpResult GetInt64(int64_t& out) const;
    // Stores the low 32 bits; 0x8509 (with that value stored) when the value
    // lies outside the signed 32-bit range.
    virtual XpResult GetInt(int32_t& out) const;
    virtual XpResult GetBool(bool& out) const;
    virtual XpResult SetString(const char16_t* text);
    virtual XpResult SetReal(double value);
    virtual XpResult SetInt64(int64_t value);

protected:
    XpIniElement() = default;

    // One step of a key path below this node (null when there is no such
    // child or this kind has none).
    virtual XpIniElement* Child(std::u16string_view step);
    // The last step of Add and Remove; 0x8501 unless overridden.
    virtual XpResult AddChild(std::u16string_view step, int32_t type, XpIniValue value);
    virtual XpResult RemoveChild(std::u16string_view step);

    static std::u16string_view ViewOf(const char16_t* text);

private:
    XpIniElement* FindPath(std::u16string_view path);
    XpResult AddPath(std::u16string_view path, int32_t type, XpIniValue value);
    XpResult RemovePath(std::u16string_view path);
    // The container that the last step of the path applies to, with that
    // step in `last`; null with the result code when a step is missing.
    XpIniElement* WalkToParent(std::u16string_view path, std::u16string_view& last, XpResult& result);
};

class XpIniBool final : public XpIniElement {
public:
    explicit XpIniBool(bool value = false) : m_value(value) {}

    int32_t GetType() const override { return XP_INI_BOOL; }
    XpResult GetBool(bool& out) const override;
    XpResult SetBool(bool value);

private:
    bool m_value;
};

class XpIniInt final : public XpIniElement {
public:
    explicit XpIniInt(int64_t value = 0) : m_value(value) {}

    int32_t GetType() const override { return XP_INI_INT; }
    XpResult GetInt64(int64_t& out) const override;
    XpResult GetInt(int32_t& out) const override;
    XpResult SetInt64(int64_t value) override;

private:
    int64_t m_value;
};

class XpIniReal final : public XpIniElement {
public:
    explicit XpIniReal(double value = 0.0) : m_value(value) {}

    int32_t GetType() const override { return XP_INI_REAL; }
    XpResult GetReal(double& out) const override;
    XpResult SetReal(double value) override;

private:
    double m_value;
};

class XpIniString final : public XpIniElement {
public:
    XpIniString() = default;
    explicit XpIniString(const char16_t* text) : m_value(text) {}
    explicit XpIniString(const XpString& text) : m_value(text) {}

    int32_t GetType() const override { return XP_INI_STRING; }
    XpResult GetString(XpString& out) const override;
    XpResult SetString(const char16_t* text) override;
    XpResult SetString(const XpString& text);

    const XpString& Value() const { return m_value; }

private:
    XpString m_value;
};

class XpIniMemChunk final : public XpIniElement {
public:
    XpIniMemChunk() = default;

    int32_t GetType() const override { return XP_INI_DATA; }
    XpResult GetData(XpMemoryFile& out) const override;
    // Replaces the bytes by a copy of the source's whole block; 0x8401 when
    // out of memory (the old bytes stay).
    XpResult SetData(XpMemoryFile& source);
    XpResult SetBytes(std::span<const uint8_t> bytes);

    std::span<const uint8_t> Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

class XpIniDate final : public XpIniElement {
public:
    XpIniDate() = default;

    int32_t GetType() const override { return XP_INI_DATE; }
    XpResult GetDate(XpDateTime& out) const override;
    XpResult SetDate(const XpDateTime& value);

private:
    XpDateTime m_value;
};

class XpIniArray final : public XpIniElement {
public:
    XpIniArray() = default;
    ~XpIniArray() override;

    int32_t GetType() const override { return XP_INI_ARRAY; }
    int32_t Count() const override;
    XpIniElement* At(int32_t index) override;
    using XpIniElement::At;
    XpResult Insert(int32_t index, int32_t type, XpIniValue value = {}) override;
    XpResult RemoveAt(int32_t index) override;

protected:
    XpIniElement* Child(std::u16string_view step) override;
    XpResult AddChild(std::u16string_view step, int32_t type, XpIniValue value) override;
    XpResult RemoveChild(std::u16string_view step) override;

private:
    std::vector<std::unique_ptr<XpIniElement>> m_items;
};

// Order of dictionary keys: UTF-16 code units compared as unsigned numbers.
struct XpIniKeyLess {
    using is_transparent = void;
    bool operator()(const XpString& a, const XpString& b) const { return a.GetView() < b.GetView(); }
    bool operator()(const XpString& a, std::u16string_view b) const { return a.GetView() < b; }
    bool operator()(std::u16string_view a, const XpString& b) const { return a < b.GetView(); }
};

// The dictionary node, and the root of every settings tree.
//
// XML property lists. Load, LoadText and LoadClipboard clear the dictionary
// and read a document; Save, SaveText and SaveClipboard write one:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <plist version="1.0"><dict> ...entries in key order... </dict></plist>
//
// An entry is a <key> element holding the key, followed by its value:
// <true/>, <false/>, <integer> (decimal), <real>, <string>, <data> (two
// lower-case hex digits per byte), <date> ("2006:05:01T10:20:30Z"), <array>
// (the values in index order) or <dict>. Reals are written and read in the
// C locale whatever the thread's locale: as 15 fixed decimals when that text
// reads back as the same number, else in the shortest form that does.
//
// Reading is lenient where stored files need it: comments and white space
// between elements are skipped; an integer is read up to its first non-digit
// ("12abc" is 12, an empty one 0); data digits are taken in pairs (an odd last
// one is ignored); a date is six numbers with any single separator after
// each; a repeated key keeps its first value; the first <dict> below <plist>
// is read and any other child skipped. A key text is a key path, so a key
// holding '/' lands below the node its head names. Reading stops with 0x8504
// where a dictionary holds something other than a non-empty <key> where a
// key is due; the entries read until then stay.
//
// Results: 0; 0x8503 not well-formed XML; 0x8504 not a property list (root
// not <plist>, no <dict> below it, a missing key, nesting deeper than 256
// levels); 0x8500 the document could not be written; 0x8401 out of memory;
// file codes (0x81xx) of a file that cannot be read or written; clipboard
// failures 0x8000.
//
// Save writes a temporary file beside the target and renames it over the
// target, so the target is either the old or the new file, never half one.
// A read-only target answers 0x8108 and is left alone.
class XpIniDict : public XpIniElement {
public:
    using Map = std::map<XpString, std::unique_ptr<XpIniElement>, XpIniKeyLess>;

    // Nesting limit of documents that are read.
    static constexpr int32_t kMaxDepth = 256;

    XpIniDict() = default;
    ~XpIniDict() override;

    // A new empty dictionary on the heap owned by the caller, who frees it
    // with Release; null when out of memory.
    static XpIniDict* Create();
    // Deletes a dictionary made by Create with its whole tree; does nothing
    // for any other dictionary (a child belongs to its parent).
    static void Release(XpIniDict* dict);

    int32_t GetType() const override { return XP_INI_DICT; }
    int32_t Count() const override;

    // Removes and deletes every entry.
    void Clear();
    // The entries in key order.
    const Map& Entries() const { return m_entries; }
    bool IsOwnedByCaller() const { return m_ownedByCaller; }

    // The property-list file (UTF-8).
    XpResult Load(const char16_t* path) override;
    XpResult Save(const char16_t* path) const override;
    // The clipboard data of a format registered with
    // xpRegisterClipboardFormat: the document's UTF-16 text with a closing
    // zero unit. Saving an empty text puts nothing on the clipboard.
    virtual XpResult LoadClipboard(int32_t format);
    virtual XpResult SaveClipboard(int32_t format) const;
    // The document as text.
    virtual XpResult LoadText(const char16_t* xml);
    XpResult LoadText(std::u16string_view xml);
    virtual XpResult SaveText(XpString& out) const;

protected:
    XpIniElement* Child(std::u16string_view step) override;
    XpResult AddChild(std::u16string_view step, int32_t type, XpIniValue value) override;
    XpResult RemoveChild(std::u16string_view step) override;

private:
    Map m_entries;
    bool m_ownedByCaller = false;
};
