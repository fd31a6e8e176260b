#include "imaging/XpImageRepair.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/XpDir.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpFileReplacement.h"
#include "base/XpHash.h"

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

namespace {

constexpr char16_t kRepairedMark[] = u"-repaired-";

// Writes the file with `count` fill bytes appended into `name` (which the
// caller has taken), replacing it whole. The name is removed on failure.
XpResult writeRepaired(XpFile& source, const XpString& name, const XpString& extension, uint64_t count)
{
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
    if (result != XP_OK)
        XpFileOperation::DeletePermanently(name);
    return result;
}

XpString hexKey(const XpFileIdentity& identity)
{
    uint64_t key = xpFnv1a64(&identity.device, sizeof identity.device);
    key = xpFnv1a64(&identity.node, sizeof identity.node, key);
    key = xpFnv1a64(&identity.size, sizeof identity.size, key);
    key = xpFnv1a64(&identity.modified, sizeof identity.modified, key);
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    char16_t text[17] = {};
    for (int i = 15; i >= 0; --i, key >>= 4)
        text[i] = kDigits[key & 15];
    return XpString(text);
}

// Removes the copies of the file's name in the folder other than `keep`.
void removeOtherCopies(const XpString& folder, const XpString& prefix, const XpString& extension,
                       const XpString& keep)
{
    std::vector<XpString> stale;
    XpDir dir(folder);
    if (dir.FindFirst(XP_DIR_FILES | XP_DIR_NAME_BEGINS, prefix) != XP_OK)
        return;
    while (XpSharedPtr<XpAbstractFSObj> entry = dir.FindNext()) {
        const XpString name = XpFileOperation::GetLastComponent(entry->GetPath());
        if (name == keep || XpFileOperation::GetExtension(name).CompareNoCase(extension.GetString()) != 0)
            continue;
        // Only a key (or an older copy's number) between the two: another
        // picture whose title goes on like this keeps its own copies.
        const int32_t begin = prefix.GetLength();
        const int32_t end = name.GetLength() - extension.GetLength();
        bool key = end > begin && end - begin <= 16;
        for (int32_t i = begin; key && i < end; ++i) {
            const char16_t c = name[i];
            key = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
        }
        if (key)
            stale.push_back(entry->GetPath());
    }
    dir.FindClose();
    for (const XpString& path : stale)
        XpFileOperation::DeletePermanently(path);
}

// Where the repaired copy of the file open in `source` lives.
struct CopyPlace {
    XpString folder;
    XpString prefix;
    XpString extension;
    XpString name;
    XpString path;
    int64_t size = -1;
};

XpResult placeOf(XpFile& source, const XpString& path, CopyPlace& place)
{
    if (XpResult r = source.OpenPath(path, XP_FILE_READ, XP_SHARE_READ))
        return r;
    XpFileIdentity identity;
    if (!source.GetIdentity(&identity) || identity.size < 0)
        return XP_E_FILE_FAIL;
    XpString title;
    XpFileOperation::SplitPath(path, &place.folder, &title, &place.extension);
    place.prefix = u"." + title + kRepairedMark;
    place.name = place.prefix + hexKey(identity) + place.extension;
    place.path = XpFileOperation::JoinPath(place.folder, place.name);
    place.size = identity.size;
    return XP_OK;
}

// A copy is reused only when it is a file of ours (no link put in its name)
// of the repaired length.
bool isWhole(const CopyPlace& place, uint64_t count)
{
    XpFileIdentity found;
    return XpFileOperation::GetFileIdentity(place.path, &found) && found.size == place.size + int64_t(count) &&
           XpFileOperation::ResolvePath(place.path) ==
               XpFileOperation::JoinPath(XpFileOperation::ResolvePath(place.folder), place.name);
}

} // namespace

bool xpIsRepairedCopyName(const XpString& name)
{
    return name.GetLength() > 1 && name[0] == u'.' && name.Find(kRepairedMark) > 0;
}

bool xpFindRepairedCopy(const XpString& path, uint64_t count, XpString& copy)
{
    XpFile source;
    CopyPlace place;
    if (placeOf(source, path, place) != XP_OK || !isWhole(place, count))
        return false;
    removeOtherCopies(place.folder, place.prefix, place.extension, place.name);
    copy = place.path;
    return true;
}

XpResult xpRepairedCopyFor(const XpString& path, uint64_t count, XpString& copy)
{
    XpFile source;
    CopyPlace place;
    if (XpResult r = placeOf(source, path, place))
        return r;
    if (!isWhole(place, count)) {
        // The name is taken at once (an empty file made exclusively, or
        // what was left there by a broken copy), then the copy replaces it
        // in one step.
        XpResult created = XpFileOperation::CreateNewFile(place.path);
        if (created == XP_E_FILE_EXISTS) {
            if (XpResult removed = XpFileOperation::DeletePermanently(place.path))
                return removed;
            created = XpFileOperation::CreateNewFile(place.path);
        }
        if (created != XP_OK)
            return created;
        if (XpResult written = writeRepaired(source, place.path, place.extension, count))
            return written;
    }
    removeOtherCopies(place.folder, place.prefix, place.extension, place.name);
    copy = place.path;
    return XP_OK;
}
