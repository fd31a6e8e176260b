/*
 * Reads and writes text one character at a time, translating line ends only for disk files opened
 * in text mode. Strings are written through the character writer, and lines are read through the
 * character reader, both resting on raw single-byte access. The file position is the state they
 * share, and lone CRs and long lines need a file that can seek backwards.
 */
#include "fundix/FdxText.h"

#include <new>
#include <vector>

#include "base/XpAbstractFile.h"
#include "base/XpFile.h"

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr int32_t kFirstLineBuffer = 256;

} // namespace

bool fdxIsTextMode(const XpAbstractFile& file)
{
    // Any stream that is not an XpFile, such as one in memory, passes its bytes through unchanged.
    const auto* disk = dynamic_cast<const XpFile*>(&file);
    return disk && (disk->GetOpenMode() & FDX_FILE_TEXT) != 0;
}

XpResult fdxReadRawChar(XpAbstractFile& file, char& ch)
{
    uint8_t byte = 0;
    const XpResult result = file.ReadUInt8(&byte);
    ch = static_cast<char>(byte);
    return result;
}

XpResult fdxWriteRawChar(XpAbstractFile& file, char ch)
{
    return file.WriteUInt8(static_cast<uint8_t>(ch));
}

XpResult fdxGetChar(XpAbstractFile& file, char& ch)
{
    XpResult result = fdxReadRawChar(file, ch);
    if (result != XP_OK || ch != kCr || !fdxIsTextMode(file))
        return result;
    char next = 0;
    result = fdxReadRawChar(file, next);
    if (result != XP_OK)
        return result;
    if (next == kLf) {
        ch = kLf;
        return XP_OK;
    }
    // A lone CR: the byte after it is read again next.
    return file.Seek(-1, XP_SEEK_CURRENT);
}

XpResult fdxPutChar(XpAbstractFile& file, char ch)
{
    // Callers pass a bare LF; a CR already in front of it is written as well, giving CR CR LF.
    if (ch == kLf && fdxIsTextMode(file)) {
        const XpResult result = fdxWriteRawChar(file, kCr);
        if (result != XP_OK)
            return result;
    }
    return fdxWriteRawChar(file, ch);
}

XpResult fdxPutString(XpAbstractFile& file, const char* text)
{
    if (!text)
        return XP_E_FILE_ARG;
    for (; *text; ++text) {
        const XpResult result = fdxPutChar(file, *text);
        if (result != XP_OK)
            return result;
    }
    return XP_OK;
}

XpResult fdxReadLine(XpAbstractFile& file, char* buffer, int32_t size)
{
    if (!buffer || size < 2)
        return XP_E_FILE_ARG;
    int32_t stored = 0;
    for (;;) {
        // Tested before the next read, so with size 4 the line "abc" is reported too long even if
        // its newline comes next. The buffer then holds "abc" and the newline is still unread.
        if (stored == size - 1) {
            buffer[stored] = '\0';
            return FDX_E_LINE_TOO_LONG;
        }
        char ch = 0;
        const XpResult result = fdxGetChar(file, ch);
        // The end of the file also ends a line with success, so an empty result does not tell an
        // empty line from the end.
        if (result == XP_E_FILE_EOF || (result == XP_OK && ch == kLf)) {
            buffer[stored] = '\0';
            return XP_OK;
        }
        if (result != XP_OK) {
            buffer[stored] = '\0';
            return result;
        }
        buffer[stored++] = ch;
    }
}

XpResult fdxReadLineString(XpAbstractFile& file, XpStringA& line)
{
    const int64_t start = file.Tell();
    // A line of 300 characters fails with 256 bytes and is read whole with 512. The output is
    // assigned only on success.
    for (int32_t size = kFirstLineBuffer;; size *= 2) {
        std::vector<char> buffer;
        try {
            buffer.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return XP_E_OUT_OF_MEMORY;
        }
        const XpResult result = fdxReadLine(file, buffer.data(), size);
        if (result == XP_OK) {
            line = buffer.data();
            return XP_OK;
        }
        if (result != FDX_E_LINE_TOO_LONG)
            return result;
        // Read again from the line's start; a line beyond the limit (a
        // binary file taken for text) is refused after a bounded amount of
        // reading, never grown without end.
        const XpResult back = file.Seek(start, XP_SEEK_BEGIN);
        if (back != XP_OK)
            return back;
        if (size >= FDX_MAX_LINE)
            return FDX_E_LINE_TOO_LONG;
    }
}
