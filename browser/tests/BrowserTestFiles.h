#pragma once
// Image files for the accessor's tests, made by code: JPEG files with an
// EXIF thumbnail and THM side files, RAW files with and without embedded
// thumbnails and with stored versions, and a large TIFF.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/XpFile.h"
#include "base/XpGeometry.h"
#include "base/XpSharedPtr.h"
#include "engine/core/RawVersionPreviewList.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/TiffBuilder.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpPixmap.h"

namespace browsertest {

using Bytes = std::vector<uint8_t>;

inline Bytes jpegOf(int width, int height, uint8_t red, uint8_t green, uint8_t blue,
                    std::vector<xpfixtures::JpegSegment> segments = {})
{
    xpfixtures::JpegRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pixel = xpfixtures::Flat(red, green, blue);
    recipe.segments = std::move(segments);
    return xpfixtures::MakeJpeg(recipe);
}

// An APP1 "Exif" segment: IFD0 (orientation, the EXIF IFD with a
// DateTimeOriginal) and IFD1 holding the JPEG thumbnail.
inline Bytes exifWithThumbnail(const Bytes& thumbnail)
{
    xpfixtures::TiffBuilder b(false, {'E', 'x', 'i', 'f', 0, 0});
    b.Header();
    const uint32_t ifd1 = b.Ifd({b.Short(259, {6}), b.Long(513, {0}), b.Long(514, {uint32_t(thumbnail.size())})});
    const uint32_t exif = b.Ifd({b.Ascii(36867, "2007:05:03 10:20:30")});
    b.SetIfd0(b.Ifd({b.Short(274, {1}), b.Long(34665, {exif})}, ifd1));
    const uint32_t at = b.Put(thumbnail);
    b.Patch32(xpfixtures::TiffBuilder::ValueField(ifd1, 1), at);
    return b.Bytes();
}

// A 640 x 480 green JPEG whose EXIF thumbnail is 160 x 120 red.
inline Bytes jpegWithExifThumbnail()
{
    return jpegOf(640, 480, 0, 200, 0, {{0xE1, exifWithThumbnail(jpegOf(160, 120, 220, 0, 0))}});
}

// A RAW file; without a thumbnail in IFD1 when `thumbnail` is false.
inline Bytes rawFile(xpfixtures::RawFormat format, bool thumbnail,
                     std::vector<xpfixtures::FixtureVersion> versions = {}, int32_t current = 0)
{
    xpfixtures::RawFileOptions o;
    o.format = format;
    o.modelCode = 1;
    o.width = 256;
    o.height = 192;
    o.previewWidth = 320;
    o.previewHeight = 240;
    if (!thumbnail) {
        o.thumbnailWidth = 0;
        o.thumbnailHeight = 0;
    }
    o.versions = std::move(versions);
    o.currentVersion = current;
    o.keepDecoded = false;
    return xpfixtures::WriteRawFile(o).bytes;
}

// Versions whose previews are flat colours, one per version.
inline std::vector<xpfixtures::FixtureVersion> coloredVersions(const std::vector<uint32_t>& colors)
{
    std::vector<xpfixtures::FixtureVersion> list;
    for (uint32_t rgb : colors) {
        xpfixtures::FixtureVersion version;
        version.jpeg = jpegOf(400, 300, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
        list.push_back(version);
    }
    return list;
}

// The version previews of a .QM2 file with three versions (red, green, blue)
// written into the folder, as the accessor reads them for thumbnails.
inline XpSharedPtr<vize_moriva::RawVersionPreviewList> threeVersionPreviews(xpfixtures::XpTempDir& dir)
{
    const XpString path = dir.WriteBytes(
        "versions.qm2", rawFile(xpfixtures::RawFormat::Qm2, true, coloredVersions({0xE00000, 0x00E000, 0x0000E0})));
    return XpSharedPtr<vize_moriva::RawVersionPreviewList>(new vize_moriva::RawVersionPreviewList(path, false, 0));
}

// An uncompressed RGB TIFF of the size, flat blue.
inline bool writeTiff(const XpString& path, int32_t width, int32_t height)
{
    XpPixmapRgb8 pixmap;
    if (pixmap.Allocate(width, height) != XP_OK)
        return false;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixmap.GetPlane(0)->GetRow(y);
        for (int32_t x = 0; x < width; ++x) {
            row[3 * x] = 20;
            row[3 * x + 1] = 40;
            row[3 * x + 2] = 230;
        }
    }
    XpImageIoTiff writer(false, 8, u"browser test");
    XpFile file(path);
    if (file.Open(XP_FILE_WRITE, 0) != XP_OK)
        return false;
    return writer.WriteImage(pixmap, XpSharedPtr<XpTiffTagManager>(), file, nullptr, XpRect(), 0, nullptr) == XP_OK;
}

} // namespace browsertest
