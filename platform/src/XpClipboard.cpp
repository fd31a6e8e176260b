/*
 * Keeps clipboard data in process memory and numbers format names. Callers reach a clipboard
 * through xpClipboard, which answers the installed one or else a built-in memory clipboard. The
 * format table is separate from both: it has its own lock, and its numbers stay the same when
 * another clipboard is installed.
 */
#include "platform/XpClipboard.h"

#include <atomic>
#include <new>

XpClipboard::~XpClipboard() = default;

bool XpMemoryClipboard::SetData(std::string_view format, const void* data, std::size_t size)
{
    if (format.empty() || (!data && size))
        return false;
    try {
        // The bytes are copied before the lock is taken and the old contents dropped, so running
        // out of memory in this copy leaves the clipboard as it was.
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::vector<std::uint8_t> block(bytes, bytes + size);
        std::lock_guard guard(m_lock);
        // Each store replaces all formats, not just the one of the same name.
        m_formats.clear();
        m_formats.emplace(std::string(format), std::move(block));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool XpMemoryClipboard::GetData(std::string_view format, std::vector<std::uint8_t>& data)
{
    // Cleared first, so an absent format leaves the caller with an empty block.
    data.clear();
    try {
        std::lock_guard guard(m_lock);
        auto it = m_formats.find(format);
        if (it == m_formats.end())
            return false;
        data = it->second;
        return true;
    } catch (const std::bad_alloc&) {
        data.clear();
        return false;
    }
}

bool XpMemoryClipboard::HasFormat(std::string_view format)
{
    std::lock_guard guard(m_lock);
    return m_formats.find(format) != m_formats.end();
}

void XpMemoryClipboard::Clear()
{
    std::lock_guard guard(m_lock);
    m_formats.clear();
}

namespace {

XpMemoryClipboard& builtInClipboard()
{
    static XpMemoryClipboard clipboard;
    return clipboard;
}

std::atomic<XpClipboard*> g_installed{nullptr};

struct FormatTable {
    std::mutex lock;
    std::map<std::string, int32_t, std::less<>> numbers;
    std::vector<std::string> names;  // index = number - kFirstFormat
};

constexpr int32_t kFirstFormat = 0xC000;

FormatTable& formatTable()
{
    static FormatTable table;
    return table;
}

} // namespace

XpClipboard& xpClipboard()
{
    XpClipboard* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : builtInClipboard();
}

XpClipboard* xpSetClipboard(XpClipboard* clipboard)
{
    // Answers the previously installed pointer, null if the built-in one was in use; ownership
    // does not change hands.
    return g_installed.exchange(clipboard, std::memory_order_acq_rel);
}

int32_t xpRegisterClipboardFormat(std::string_view name)
{
    if (name.empty())
        return 0;
    FormatTable& table = formatTable();
    std::lock_guard guard(table.lock);
    if (auto it = table.numbers.find(name); it != table.numbers.end())
        return it->second;
    try {
        // Numbers follow registration order: the first name gets 0xC000, the second 0xC001. 0 is
        // thus free to mean failure.
        const int32_t number = kFirstFormat + static_cast<int32_t>(table.names.size());
        table.names.emplace_back(name);
        table.numbers.emplace(std::string(name), number);
        return number;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

std::string xpClipboardFormatName(int32_t format)
{
    FormatTable& table = formatTable();
    std::lock_guard guard(table.lock);
    // The lower bound is tested first, so the subtraction cannot go negative before the cast;
    // 0xC001 gives index 1.
    if (format < kFirstFormat || static_cast<std::size_t>(format - kFirstFormat) >= table.names.size())
        return {};
    return table.names[static_cast<std::size_t>(format - kFirstFormat)];
}
