#pragma once
// The clipboard as the suite sees it: a set of named formats, each holding a
// block of bytes. Putting data on the clipboard replaces everything it held
// before (one format per copy, as the programs use it).
//
// Calls go to the clipboard installed with xpSetClipboard. Until the
// windowing layer installs the desktop's clipboard, a clipboard kept in this
// process's memory serves, so copy and paste work inside one program; tests
// install their own XpMemoryClipboard.
//
// The programs name formats by number: xpRegisterClipboardFormat hands out
// one number per name for the life of the process.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class XpClipboard {
public:
    virtual ~XpClipboard();

    // Replaces the clipboard's content by the bytes of one format; false
    // when the clipboard cannot be written.
    virtual bool SetData(std::string_view format, const void* data, std::size_t size) = 0;
    // The bytes of the format; false when the clipboard holds no data of
    // that format or cannot be read (data is then left empty).
    virtual bool GetData(std::string_view format, std::vector<std::uint8_t>& data) = 0;
    virtual bool HasFormat(std::string_view format) = 0;

protected:
    XpClipboard() = default;
    XpClipboard(const XpClipboard&) = delete;
    XpClipboard& operator=(const XpClipboard&) = delete;
};

// A clipboard held in memory; safe to use from several threads.
class XpMemoryClipboard final : public XpClipboard {
public:
    XpMemoryClipboard() = default;

    bool SetData(std::string_view format, const void* data, std::size_t size) override;
    bool GetData(std::string_view format, std::vector<std::uint8_t>& data) override;
    bool HasFormat(std::string_view format) override;

    // Forgets every format.
    void Clear();

private:
    std::mutex m_lock;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> m_formats;
};

// The clipboard in use.
XpClipboard& xpClipboard();

// Installs a clipboard (null restores the built-in memory clipboard) and
// answers the one installed before. The caller keeps ownership and keeps the
// object alive while it is installed.
XpClipboard* xpSetClipboard(XpClipboard* clipboard);

// The number of a format name: the same name always gives the same number,
// numbers start at 0xC000. An empty name gives 0, which names no format.
int32_t xpRegisterClipboardFormat(std::string_view name);

// The name of a registered format number; empty when the number is unknown.
std::string xpClipboardFormatName(int32_t format);
