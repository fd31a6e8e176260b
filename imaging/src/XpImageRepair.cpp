#include "imaging/XpImageRepair.h"

#include <algorithm>
#include <cstring>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"

XpResult xpAppendFillBytes(const XpString& path, uint64_t count)
{
    if (!XpFileOperation::FileExists(path))
        return XP_E_FILE_NOT_FOUND;
    const bool readOnly = XpFileOperation::IsReadOnly(path);
    if (readOnly) {
        if (XpResult r = XpFileOperation::SetReadOnly(path, false))
            return r;
    }

    XpResult result = XP_OK;
    {
        XpFile file;
        result = file.OpenPath(path, XP_FILE_READ_WRITE, XP_SHARE_READ);
        if (result == XP_OK)
            result = file.Seek(0, XP_SEEK_END);
        // Blocks of fill bytes, each flushed, so that a failure leaves every
        // byte written before it in the file.
        uint8_t block[4096];
        std::memset(block, XP_REPAIR_FILL_BYTE, sizeof block);
        for (uint64_t left = count; result == XP_OK && left > 0;) {
            const uint64_t n = std::min<uint64_t>(left, sizeof block);
            result = file.WriteAndFlush(block, n, nullptr);
            left -= n;
        }
        if (file.IsOpen()) {
            const XpResult closed = file.Close();
            if (result == XP_OK)
                result = closed;
        }
    }

    if (readOnly) {
        const XpResult restored = XpFileOperation::SetReadOnly(path, true);
        if (result == XP_OK)
            result = restored;
    }
    return result;
}
