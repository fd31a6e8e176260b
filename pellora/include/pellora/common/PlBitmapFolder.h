#pragma once
// The folder pellora's button, badge and rating bitmaps are read from:
// "bitmaps" beside the program, or another (tests, a run from elsewhere),
// and the reading of one bitmap from it. The painters that keep bitmaps
// they read once read them anew after the folder was set (again).
//
// Any thread.

#include <cstdint>
#include <memory>

#include "base/XpString.h"

class XpPixmapBase;

namespace pellora {

// The folder of pellora's bitmaps; empty restores "bitmaps" beside the
// program.
void plSetBitmapFolder(const XpString& folder);
XpString plBitmapFolder();
// How often the folder was set: bitmaps kept from before a change are read
// anew.
uint64_t plBitmapFolderChanges();
// The bitmap `name` with ".bmp" appended from the folder given; null when
// it is missing or unreadable.
std::unique_ptr<XpPixmapBase> plLoadBitmap(const XpString& folder, const XpString& name);
// The same from pellora's folder.
std::unique_ptr<XpPixmapBase> loadTileBitmap(const XpString& name);

} // namespace pellora
