/*
 * Builds the text of desktop entries and Internet shortcuts, and reads application entries back
 * into a shortcut. The writers assemble the whole text in memory as UTF-8 and pass it to one
 * helper that puts a finished temporary file in the destination's place. An Exec value goes
 * through two layers: it is quoted and its percent signs doubled, then escaped as an entry value,
 * and reading undoes these layers in reverse. The path formatter stands apart, filling "%s" from a
 * module's string table or from fixed texts. The functions keep no state between calls.
 */
#include "fundix/FdxShortcut.h"

#include <map>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpIniElement.h"
#include "platform/XpUtf.h"

namespace {

constexpr int32_t kMaxTextsPerPath = 3;
constexpr char kEntryGroup[] = "[Desktop Entry]";

std::string utf8(const XpString& text)
{
    return xpUtf16ToUtf8(text.GetView());
}

XpString wide(const std::string& text)
{
    const std::u16string units = xpUtf8ToUtf16(text);
    return XpString(units.data(), static_cast<int32_t>(units.size()));
}

// The number of "%s" in the path; -1 when it holds another conversion.
int32_t placeholderCount(const XpString& path)
{
    int32_t count = 0;
    for (int32_t i = 0; i < path.GetLength(); ++i) {
        if (path[i] != u'%')
            continue;
        // "%s/%s" gives 2, while "100%" and "%%" both give -1, since only an "s" may follow the
        // sign.
        if (i + 1 < path.GetLength() && path[i + 1] == u's') {
            ++count;
            ++i;
        } else {
            return -1;
        }
    }
    return count;
}

// A value of a desktop entry as its string rules write it.
std::string escapeValue(const std::string& value)
{
    // One pass over the input keeps an added backslash from being escaped a second time.
    std::string out;
    for (const char ch : value) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += ch; break;
        }
    }
    return out;
}

// Accepts more than escapeValue writes: "\s" is a space, an unknown escape such as "\q" loses its
// backslash, and a backslash at the very end stays. The default branch also turns a doubled
// backslash into one.
std::string unescapeValue(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        default: out += value[i]; break;
        }
    }
    return out;
}

// Field codes start with '%': a literal one is doubled.
std::string doublePercent(const std::string& text)
{
    std::string out;
    for (const char ch : text) {
        out += ch;
        if (ch == '%')
            out += '%';
    }
    return out;
}

std::string singlePercent(const std::string& text)
{
    // Only pairs shrink: "50%%" becomes "50%", and a single sign as in "%u" stays, so field codes
    // remain in the text.
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

// Writes the bytes to a new temporary file beside the path and renames it
// over the path; nothing of an older file remains.
XpResult replaceFile(const XpString& path, const std::string& bytes)
{
    // The same folder keeps both names on one file system, which a rename needs to replace a file
    // in one step.
    const XpString temporary =
        XpFileOperation::CreateUniqueFile(XpFileOperation::GetFolder(path), u".fdx", 8, XpString(), u".tmp");
    if (temporary.IsEmpty())
        return XP_E_FILE_CREATE_FAILED;
    XpResult result = XP_OK;
    {
        XpFile file(temporary);
        result = file.Open(XP_FILE_WRITE, 0);
        uint64_t written = 0;
        // Empty content skips the write, and written stays 0, which still matches the size below.
        if (result == XP_OK && !bytes.empty())
            result = file.Write(bytes.data(), bytes.size(), &written);
        // A write that reports success but stores fewer bytes must not reach the rename.
        if (result == XP_OK && written != bytes.size())
            result = XP_E_FILE_DISK_FULL;
        // The file is closed even after a failed write. The first error is kept, but a failed
        // close alone also stops the replacement.
        const XpResult closed = file.Close();
        if (result == XP_OK)
            result = closed;
    }
    // The destination comes first, the existing temporary second.
    if (result == XP_OK)
        result = xpRenameFile(path, temporary);
    // Reached by a failed rename too, so no failure leaves the temporary behind knowingly.
    if (result != XP_OK)
        XpFileOperation::DeletePermanently(temporary);
    return result;
}

XpResult readFile(const XpString& path, std::string& bytes)
{
    XpFile file(path);
    XpResult result = file.Open(XP_FILE_READ, XP_SHARE_READ);
    // A missing folder and a missing file give callers the same code.
    if (result != XP_OK)
        return result == XP_E_FILE_PATH_NOT_FOUND ? XP_E_FILE_NOT_FOUND : result;
    const int64_t size = file.GetSize();
    // The whole file is held in memory, so more than 1048576 bytes is refused before anything is
    // allocated.
    if (size < 0 || size > (1 << 20))
        return XP_E_FILE_DATA;
    bytes.assign(static_cast<size_t>(size), '\0');
    uint64_t got = 0;
    if (size > 0)
        result = file.Read(bytes.data(), bytes.size(), &got);
    // The file may have shrunk since its size was taken; a partial text is not handed on as
    // success.
    if (result == XP_OK && got != bytes.size())
        result = XP_E_FILE_EOF;
    return result;
}

} // namespace

XpString fdxFixedText(int32_t id)
{
    // fdxFormatPath tests for the same two ids before calling. An id added only here would still
    // be looked up in the module's table there.
    if (id == -1)
        return XpString(u"製品サポート");
    if (id == -2)
        return XpString(u"Vize マイページ");
    return XpString();
}

bool fdxFormatPath(const XpString& path, int32_t type, const XpString& module, const int32_t* ids, bool fixedTexts,
                   XpString& formatted)
{
    // Every failure leaves the unformatted path in the output, so callers have to look at the
    // return value. The type is also the number of ids read from the array.
    formatted = path;
    if (path.GetLength() >= FDX_MAX_PATH_UNITS)
        return false;
    // Returns before the placeholders are counted, so a plain path may contain any percent sign.
    if (type == 0)
        return true;
    if (type < 0 || type > kMaxTextsPerPath || !ids)
        return false;
    // Spare ids are allowed, missing ones are not: type 2 with one "%s" uses the first text only,
    // type 1 with two fails.
    const int32_t placeholders = placeholderCount(path);
    if (placeholders < 0 || placeholders > type)
        return false;
    XpIniDict table;
    // The table is loaded even when all ids are fixed ones, so types 1 to 3 need a loadable module
    // in every case.
    if (module.IsEmpty() || table.Load(module.GetString()) != XP_OK)
        return false;

    XpString texts[kMaxTextsPerPath];
    for (int32_t n = 0; n < type; ++n) {
        if (fixedTexts && (ids[n] == -1 || ids[n] == -2)) {
            texts[n] = fdxFixedText(ids[n]);
            continue;
        }
        // Table keys are the ids in decimal. An id without an entry leaves its text empty and
        // formatting goes on.
        XpString key;
        key.Format(u"%d", ids[n]);
        if (const XpIniElement* entry = table.Find(key))
            entry->GetString(texts[n]);
    }
    const XpFormatArg arguments[kMaxTextsPerPath] = {XpFormatArg(texts[0]), XpFormatArg(texts[1]),
                                                     XpFormatArg(texts[2])};
    XpString result;
    // The span ends at the placeholder count, so unused slots are never passed. The length is
    // tested again because the inserted texts can push a short path over the limit.
    if (result.FormatV(path.GetString(), std::span<const XpFormatArg>(arguments, size_t(placeholders))) != XP_OK ||
        result.GetLength() >= FDX_MAX_PATH_UNITS)
        return false;
    formatted = result;
    return true;
}

std::string fdxExecValue(const XpString& target, const XpString& arguments)
{
    // The target /opt/50% with the argument -v becomes "/opt/50%%" -v, with the quotes around the
    // program only. Arguments get no quoting here, so the caller supplies them already quoted
    // where needed.
    std::string quoted = "\"";
    for (const char ch : utf8(target)) {
        // These four characters stay special inside double quotes. The backslash added here is
        // doubled again by escapeValue, so a "$" reaches the file behind two of them.
        if (ch == '"' || ch == '`' || ch == '$' || ch == '\\')
            quoted += '\\';
        quoted += ch;
    }
    quoted += '"';
    std::string value = doublePercent(quoted);
    if (!arguments.IsEmpty())
        value.append(" ").append(doublePercent(utf8(arguments)));
    return value;
}

bool fdxParseExecValue(const std::string& value, XpString& target, XpString& arguments)
{
    // Expects a value that unescapeValue has already handled. The outputs are assigned only at the
    // end, so a false return leaves them as they were.
    std::string program;
    size_t i = 0;
    if (!value.empty() && value[0] == '"') {
        for (i = 1; i < value.size() && value[i] != '"'; ++i) {
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the program.
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            program += value[i];
        }
        // The closing quote was never found.
        if (i == value.size())
            return false;
        ++i;
    } else {
        for (; i < value.size() && value[i] != ' '; ++i)
            program += value[i];
    }
    if (program.empty())
        return false;
    while (i < value.size() && value[i] == ' ')
        ++i;
    // When nothing follows the program, i equals the size and substr yields an empty string.
    target = wide(singlePercent(program));
    arguments = wide(singlePercent(value.substr(i)));
    return true;
}

XpResult fdxWriteApplicationEntry(const XpString& path, const FdxShortcut& shortcut)
{
    // Name and Exec are written in every case, the other keys only when they hold text; the reader
    // turns an absent key back into an empty field.
    std::string text = std::string(kEntryGroup) + "\nType=Application\n";
    text += "Name=" + escapeValue(utf8(shortcut.name)) + "\n";
    text += "Exec=" + escapeValue(fdxExecValue(shortcut.target, shortcut.arguments)) + "\n";
    if (!shortcut.workingFolder.IsEmpty())
        text += "Path=" + escapeValue(utf8(shortcut.workingFolder)) + "\n";
    if (!shortcut.description.IsEmpty())
        text += "Comment=" + escapeValue(utf8(shortcut.description)) + "\n";
    if (!shortcut.iconPath.IsEmpty())
        text += "Icon=" + escapeValue(utf8(shortcut.iconPath)) + "\n";
    return replaceFile(path, text);
}

XpResult fdxReadApplicationEntry(const XpString& path, FdxShortcut& shortcut)
{
    // Cleared first, so any failure below hands back an empty shortcut instead of the caller's old
    // values.
    shortcut = FdxShortcut();
    std::string bytes;
    const XpResult read = readFile(path, bytes);
    if (read != XP_OK)
        return read;
    std::map<std::string, std::string> values;
    bool inEntry = false;
    bool sawEntry = false;
    size_t start = 0;
    while (start < bytes.size()) {
        // A last line without a newline still counts, and a CR before the newline is dropped.
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Any other group header switches collection off, so an Exec of a later group cannot
            // mix with the main one.
            inEntry = line == kEntryGroup;
            sawEntry = sawEntry || inEntry;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inEntry || line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        while (!key.empty() && key.back() == ' ')
            key.pop_back();
        size_t valueStart = equals + 1;
        while (valueStart < line.size() && line[valueStart] == ' ')
            ++valueStart;
        // emplace keeps the first value of a repeated key. A key such as "Name[ja]" is stored
        // under its full name and does not displace "Name".
        values.emplace(key, unescapeValue(line.substr(valueStart)));
    }
    // An absent Exec becomes an empty string through operator[], which the parser refuses.
    if (!sawEntry || !fdxParseExecValue(values["Exec"], shortcut.target, shortcut.arguments))
        return XP_E_FILE_DATA;
    shortcut.name = wide(values["Name"]);
    shortcut.description = wide(values["Comment"]);
    shortcut.workingFolder = wide(values["Path"]);
    shortcut.iconPath = wide(values["Icon"]);
    return XP_OK;
}

bool fdxUrlText(const std::string& url, int32_t iconIndex, const std::string& iconFile, int32_t showCommand,
                std::string& text)
{
    const std::string lines[] = {
        "[InternetShortcut]",
        "URL=" + url,
        "IconIndex=" + std::to_string(iconIndex),
        "IconFile=" + iconFile,
        "ShowCommand=" + std::to_string(showCommand),
        "HotKey=0",
    };
    text.clear();
    for (const std::string& line : lines) {
        // The line and its newline together must stay below the limit. On failure the text holds
        // the lines added so far and is not for use.
        if (line.size() + 1 >= size_t(FDX_MAX_URL_LINE))
            return false;
        text += line + "\n";
    }
    return true;
}

XpResult fdxWriteInternetShortcut(const XpString& path, const std::string& url, int32_t iconIndex,
                                  const std::string& iconFile, int32_t showCommand)
{
    std::string text;
    // The extension, in any letter case, chooses the format. A desktop entry takes its name from
    // the file's title and has no place for the icon index or show command.
    if (XpFileOperation::GetExtension(path).CompareNoCase(u".desktop") == 0) {
        text = std::string(kEntryGroup) + "\nType=Link\n";
        text += "Name=" + escapeValue(utf8(XpFileOperation::GetTitle(path))) + "\n";
        text += "URL=" + escapeValue(url) + "\n";
        if (!iconFile.empty())
            text += "Icon=" + escapeValue(iconFile) + "\n";
    } else if (!fdxUrlText(url, iconIndex, iconFile, showCommand, text)) {
        // Returned before replaceFile, so an existing shortcut survives a line that is too long.
        return XP_E_FILE_ARG;
    }
    return replaceFile(path, text);
}

bool fdxEnsureFolder(const XpString& path)
{
    XpString folder = XpFileOperation::GetFolder(path);
    XpFileOperation::RemoveTrailingSeparator(folder);
    // A bare file name has no folder to create and counts as success.
    if (folder.IsEmpty() || XpFileOperation::FolderExists(folder))
        return true;
    return XpFileOperation::MakeDirectory(folder) == XP_OK;
}

void fdxCopyOut(const std::string& text, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    // One byte is kept for the terminator. Two three-byte characters into a buffer of 5 start at
    // length 4, which falls inside the second, so the loop backs off to 3 and one whole character
    // is copied.
    size_t length = std::min(text.size(), size - 1);
    // Never half a character: back off over continuation bytes.
    if (length < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    text.copy(buffer, length);
    buffer[length] = '\0';
}
