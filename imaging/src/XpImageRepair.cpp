#include "imaging/XpImageRepair.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"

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

XpResult xpWriteRepairedCopy(const XpString& path, uint64_t count, XpString& copy)
{
    XpFile source;
    if (XpResult r = source.OpenPath(path, XP_FILE_READ, XP_SHARE_READ))
        return r;
    XpString folder;
    XpString title;
    XpString extension;
    XpFileOperation::SplitPath(path, &folder, &title, &extension);
    // The name is taken at once (an empty file made exclusively), then the
    // copy replaces it in one step.
    XpString name;
    if (XpResult r = XpFileOperation::CreateNumberedFile(folder, u"." + title + u"-repaired-", 1, extension, name))
        return r;
    XpResult result = XP_OK;
    {
        XpFileReplacement replacement;
        result = replacement.Begin(name, extension);
        std::vector<uint8_t> buffer(size_t(1) << 20);
        while (result == XP_OK) {
            uint64_t got = 0;
            const XpResult read = source.Read(buffer.data(), buffer.size(), &got);
            if (read != XP_OK && read != XP_E_FILE_EOF) {
                result = read;
                break;
            }
            if (got > 0)
                result = replacement.File().Write(buffer.data(), got, nullptr);
            if (read == XP_E_FILE_EOF || got == 0)
                break;
        }
        std::fill(buffer.begin(), buffer.end(), XP_REPAIR_FILL_BYTE);
        for (uint64_t left = count; result == XP_OK && left > 0;) {
            const uint64_t n = std::min<uint64_t>(left, buffer.size());
            result = replacement.File().Write(buffer.data(), n, nullptr);
            left -= n;
        }
        if (result == XP_OK)
            result = replacement.Commit();
    }
    if (result != XP_OK) {
        XpFileOperation::DeletePermanently(name);
        return result;
    }
    copy = name;
    return XP_OK;
}
