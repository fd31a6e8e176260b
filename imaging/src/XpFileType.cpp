/*
 * Derives a file type code from a path's name, comparing its extension with a fixed table without
 * regard to case. The file's content is not read; xpGetFileType adds only a test for folders.
 */
#include "imaging/XpFileType.h"

#include "XpFileTypeNames.h"
#include "base/XpFileOperation.h"

namespace {

struct ExtensionCode {
    const char16_t* extension;
    XpFileType code;
};

// The first match wins. Entries include the full stop, as CompareNoCase tests the whole extension.
constexpr ExtensionCode kExtensions[] = {
    {u".jpg", XP_FILE_TYPE_JPEG_NAME},   {u".jpeg", XP_FILE_TYPE_JPEG_NAME}, {u".jpe", XP_FILE_TYPE_JPEG_NAME},
    {u".thm", XP_FILE_TYPE_THM},         {u".qm2", XP_FILE_TYPE_QM2},        {u".qmt", XP_FILE_TYPE_QMT},
    {u".vzk", XP_FILE_TYPE_VZK},         {u".vzr", XP_FILE_TYPE_OTHER_RAW},  {u".tiff", XP_FILE_TYPE_TIFF},
    {u".tif", XP_FILE_TYPE_TIFF},        {u".gif", XP_FILE_TYPE_GIF},        {u".mpg", XP_FILE_TYPE_MPEG_NAME},
    {u".mpeg", XP_FILE_TYPE_MPEG_NAME},  {u".m2p", XP_FILE_TYPE_MPEG2_NAME}, {u".m2t", XP_FILE_TYPE_MPEG2_NAME},
    {u".mts", XP_FILE_TYPE_MPEG2_NAME},  {u".m2ts", XP_FILE_TYPE_MPEG2_NAME}, {u".mmv", XP_FILE_TYPE_MMV},
    {u".mp4", XP_FILE_TYPE_MP4},         {u".avi", XP_FILE_TYPE_AVI_NAME},   {u".wmv", XP_FILE_TYPE_WMV},
};

} // namespace

XpFormatChecker::~XpFormatChecker() = default;

bool xpHasExtension(const XpString& path, const char16_t* ext)
{
    return XpFileOperation::GetExtension(path).CompareNoCase(ext) == 0;
}

XpFileType xpFileTypeOfExtension(const XpString& path)
{
    const XpString extension = XpFileOperation::GetExtension(path);
    if (extension.IsEmpty())
        return XP_FILE_TYPE_UNKNOWN;
    for (const ExtensionCode& entry : kExtensions) {
        if (extension.CompareNoCase(entry.extension) == 0)
            return entry.code;
    }
    return XP_FILE_TYPE_UNKNOWN;
}

// Wider than the table's JPEG code: .thm counts here, though xpFileTypeOfExtension gives it
// XP_FILE_TYPE_THM.
bool xpIsJpegName(const XpString& path)
{
    const XpString extension = XpFileOperation::GetExtension(path);
    for (const char16_t* jpeg : {u".jpg", u".jpeg", u".jpe", u".thm"}) {
        if (extension.CompareNoCase(jpeg) == 0)
            return true;
    }
    return false;
}

XpFileType xpGetFileType(const XpString& path)
{
    // Tested first, so a folder named "a.jpg" is a folder and not a JPEG.
    if (XpFileOperation::FolderExists(path))
        return XP_FILE_TYPE_FOLDER;
    return xpFileTypeOfExtension(path);
}

void xpGetStillTypes(std::vector<XpFileType>& list)
{
    // Replaces whatever the list held. XP_FILE_TYPE_JPEG_NAME, the table's code for .jpg, is not
    // among these codes.
    list.assign({XP_FILE_TYPE_JPEG, XP_FILE_TYPE_JPEG_BURST, XP_FILE_TYPE_JPEG_DUAL, XP_FILE_TYPE_JPEG_VOICE,
                 XP_FILE_TYPE_TIFF, XP_FILE_TYPE_QMT, XP_FILE_TYPE_QM2, XP_FILE_TYPE_VZK});
}
