/*
 * Picks the image reader for a file: the path gives a type code, the code selects a reader class,
 * and the caller receives it through the common base type.
 */
#include "imaging/XpImageIoFactory.h"

#include <new>

#include "imaging/XpFileType.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpImageIoTiff.h"

namespace {

// Running out of memory gives a null pointer, which callers cannot tell from the null for an
// unsupported type code.
template <class Reader>
XpSharedPtr<XpImageIo> make()
{
    try {
        return XpSharedPtr<XpImageIo>(new Reader);
    } catch (const std::bad_alloc&) {
        return XpSharedPtr<XpImageIo>();
    }
}

} // namespace

XpSharedPtr<XpImageIo> xpCreateImageIo(uint32_t typeCode)
{
    // Every JPEG kind, ".thm" thumbnails included, shares the second-lowest
    // byte 1.
    if (((typeCode >> 8) & 0xFF) == 1)
        return make<XpImageIoJpeg>();
    // Codes whose second-lowest byte is 1, such as 0x0102, have already returned, so a case for
    // one here would never match.
    switch (typeCode) {
    case XP_FILE_TYPE_TIFF:
        return make<XpImageIoTiff>();
    case XP_FILE_TYPE_QMT:
    case XP_FILE_TYPE_QM2:
    case XP_FILE_TYPE_VZK:
        return make<XpImageIoQMT_RAW>();
    default:
        return XpSharedPtr<XpImageIo>();
    }
}

XpSharedPtr<XpImageIo> xpCreateImageIoForFile(const XpString& path)
{
    return xpCreateImageIo(xpGetFileType(path));
}

XpSharedPtr<XpTiffTagManager> xpReadTagManagerForFile(const XpString& path)
{
    XpSharedPtr<XpImageIo> reader = xpCreateImageIoForFile(path);
    if (!reader)
        return XpSharedPtr<XpTiffTagManager>();
    return reader->ReadTagManager(path);
}
