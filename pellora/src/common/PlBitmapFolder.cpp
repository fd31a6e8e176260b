/*
 * Keeps one process-wide bitmap folder behind a mutex and loads bitmaps by name from it. Each set
 * also raises a counter, by which a caller that remembers the count can tell that the folder was
 * set since.
 */
#include "pellora/common/PlBitmapFolder.h"

#include <mutex>

#include "base/XpFileOperation.h"
#include "base/XpSystem.h"
#include "imaging/XpBitmap.h"

namespace pellora {

namespace {

struct Folder {
    std::mutex lock;
    XpString path;   // empty: the default folder
    uint64_t changes = 0;
};

Folder& folder()
{
    static Folder folder;
    return folder;
}

} // namespace

void plSetBitmapFolder(const XpString& path)
{
    Folder& f = folder();
    std::lock_guard<std::mutex> guard(f.lock);
    f.path = path;
    // Setting the same path again counts too.
    ++f.changes;
}

XpString plBitmapFolder()
{
    Folder& f = folder();
    std::lock_guard<std::mutex> guard(f.lock);
    if (!f.path.IsEmpty())
        return f.path;
    return XpFileOperation::JoinPath(xpGetSpecialFolderPath(XP_FOLDER_PROGRAM, false), u"bitmaps");
}

uint64_t plBitmapFolderChanges()
{
    Folder& f = folder();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.changes;
}

std::unique_ptr<XpPixmapBase> plLoadBitmap(const XpString& folder, const XpString& name)
{
    if (name.IsEmpty())
        return nullptr;
    // The name comes without its extension: "open" is looked up as "open.bmp".
    return std::unique_ptr<XpPixmapBase>(xpLoadBitmapResource(folder, name + XpString(u".bmp")));
}

// The lock is released before loading starts, since plBitmapFolder returns its own string.
std::unique_ptr<XpPixmapBase> loadTileBitmap(const XpString& name)
{
    return plLoadBitmap(plBitmapFolder(), name);
}

} // namespace pellora
