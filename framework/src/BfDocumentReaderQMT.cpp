#include "framework/BfDocumentReaderQMT.h"

#include <vector>

#include "base/XpMemoryFile.h"
#include "engine/core/RawImageFile.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfNotificationCode.h"
#include "framework/BfPendingVersions.h"
#include "framework/BfPixmapQMT.h"
#include "framework/convert/BfChainPixmaps.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"

using vize_moriva::RawVersion;
using vize_moriva::RawVersionList;

namespace {

constexpr uint32_t kFrameHeight = 1080;

// A RAW-data pixmap of the size stored at the level with margin 0.
XpResult storeRawLevel(BfImage& image, int32_t width, int32_t height, int32_t level)
{
    XpSharedPtr<BfPixmap> pixmap = bfNewPixmap<BfPixmapQMT>();
    if (!pixmap || pixmap->allocate(width, height) != XP_OK)
        return XP_E_OUT_OF_MEMORY;
    image.setPixmap(pixmap, level);
    image.setLevelMargin(level, 0);
    return XP_OK;
}

// The area scaled from the full size to a level's size (64-bit products,
// truncated).
XpRect scaledArea(const XpRect& area, int32_t width, int32_t height, int32_t fullWidth, int32_t fullHeight)
{
    if (fullWidth <= 0 || fullHeight <= 0)
        return XpRect();
    auto scale = [](int32_t v, int32_t to, int32_t from) { return static_cast<int32_t>(int64_t(to) * v / from); };
    return XpRect(scale(area.left, width, fullWidth), scale(area.top, height, fullHeight),
                  scale(area.right, width, fullWidth), scale(area.bottom, height, fullHeight));
}

void setLevelRects(BfImage& image, int32_t level, const XpRect& rect)
{
    image.setLevelImageRect(level, rect);
    XpRect mask(0, 0, 16, 9);
    mask.FitInto(rect);
    image.setLevelMaskRect(level, mask);
}

struct Settings {
    int32_t settingsSource = RawImageFile::kSettingsFromFile;
    bool useMemoryCache = true;
};

Settings openSettings()
{
    Settings settings;
    BfApplication* application = bfApplication();
    if (BfConfiguration* configuration = application ? application->getConfiguration() : nullptr) {
        settings.settingsSource = configuration->getUseCameraDevParam() ? RawImageFile::kSettingsFromCamera
                                                                        : RawImageFile::kSettingsFromFile;
        settings.useMemoryCache = configuration->getUseMemoryCache();
    }
    return settings;
}

// Hands the decoded preview to the document and tells its windows, on the
// reader's thread.
void offerEmbeddedPreview(const XpSharedPtr<BfDocument>& document, const uint8_t* jpeg, size_t size,
                          int32_t rotation, bool mirrored)
{
    std::unique_ptr<XpPixmapBgra> preview = BfDocumentReaderQMT::decodeEmbeddedPreview(jpeg, size, rotation, mirrored);
    if (!preview)
        return;
    document->setEmbeddedPreview(std::shared_ptr<const XpPixmapBgra>(std::move(preview)));
    bfPostNotification(XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, bfNotificationEmbeddedPreview, XpSharedPtr<BfObject>(), false, true)));
}

} // namespace

std::unique_ptr<XpPixmapBgra> BfDocumentReaderQMT::decodeEmbeddedPreview(const uint8_t* jpeg, size_t size,
                                                                         int32_t rotation, bool mirrored)
{
    if (!jpeg || size < 4)
        return nullptr;
    XpMemoryFile stream(const_cast<uint8_t*>(jpeg), size, false);
    XpImageIoJpeg reader;
    XpSize stored;
    if (reader.GetStoredSize(stream, 0, stored, false) != XP_OK || stored.x <= 0 || stored.y <= 0)
        return nullptr;
    int32_t reduction = 1;
    while (reduction < 8 && std::max(stored.x, stored.y) / reduction > kPreviewMaxSide)
        reduction *= 2;
    if (std::max(stored.x, stored.y) / reduction > kPreviewMaxSide)
        return nullptr;
    std::unique_ptr<XpPixmapBgra> preview = reader.ReadEmbeddedImage(stream, 0, size, reduction);
    if (!preview || preview->GetWidth() <= 0 || preview->GetHeight() <= 0 || !preview->GetPlane(0))
        return nullptr;
    if ((rotation & 3) == 0 && !mirrored)
        return preview;
    // The preview is stored as the samples are (the camera's, and the ones
    // a save writes back): a mirror image is made upright by the
    // orientation that flips it and then turns it, once.
    return xpRotatePixmapForOrientation(*preview, xpOrientationFromTurnAndFlip(rotation & 3, mirrored));
}

BfDocumentReaderQMT::BfDocumentReaderQMT() = default;

BfDocumentReaderQMT::~BfDocumentReaderQMT()
{
    wait();
}

XpResult BfDocumentReaderQMT::resultOfEngineCode(int32_t code)
{
    switch (code) {
    case 0:
        return XP_OK;
    case -1: // the open's cancel token
        return XP_E_FILE_CANCELLED;
    case 3:
        return XP_E_OUT_OF_MEMORY;
    case 4:
        return XP_E_NOT_THIS_FORMAT;
    case 5:
    case XP_E_RAW_ENGINE_UNSUPPORTED: // no engine to open it
        return XP_E_RAW_ENGINE_UNSUPPORTED;
    case 6:
        return XP_E_FILE_DATA;
    default:
        return XP_E_FAIL;
    }
}

int32_t BfDocumentReaderQMT::frameCodeOf(const XpTiffTagManager* tags)
{
    const XpTiffTagIFD* makerNote = tags ? tags->MakerNoteIfd() : nullptr;
    if (makerNote && makerNote->FindLong(kTagDisplayFrame, false, 0) == kFrameHeight) {
        switch (makerNote->FindLong(kTagDisplayFrame, false, 1)) {
        case 1440:
            return 0x025A0438;
        case 1616:
            return 0x01650438;
        case 1620:
            return 0x01654438;
        case 1920:
            return 0x02780438;
        default:
            break;
        }
    }
    return BfImageInformation::kNoFrame;
}

XpResult BfDocumentReaderQMT::read(XpImageIoProgressCallback* progress)
{
    const XpSharedPtr<BfDocument> doc = document();
    // The pending version is asked for under the path the document was
    // opened with, also when a repaired copy of it is read.
    const XpString requested = doc->readPath();
    XpString path = requested;
    RawImageFile* rawFile = doc->rawFile();
    if (!rawFile)
        return XP_E_OUT_OF_MEMORY;
    const Settings settings = openSettings();
    rawFile->setOpenOptions(settings.settingsSource, settings.useMemoryCache);

    int32_t engineCode = 0;
    XpResult shortFile = XP_OK;
    {
        // The preview is handed out during the open, before the samples
        // are decoded. The handler holds the document until it is removed
        // below.
        rawFile->setEmbeddedPreviewHandler([doc, rawFile](const uint8_t* jpeg, size_t size) {
            offerEmbeddedPreview(doc, jpeg, size, rawFile->rotation(), rawFile->mirrored());
        });
        XpImageIoQMT_RAW container;
        engineCode = container.OpenRawFile(rawFile, requested, askRepairCallback(), repairedCallback(), &path);
        rawFile->setEmbeddedPreviewHandler(nullptr);
        // A short file the user did not let us repair (or whose repair
        // failed) is reported as what it is; so is any other file that a
        // copy or a download cut short (its data refused as unreadable).
        if (engineCode == XP_RAW_ENGINE_CANNOT_OPEN && container.GetShortfall() > 0)
            shortFile = container.GetLastError() == XP_E_NOT_THIS_FORMAT ? XP_E_FILE_EOF : container.GetLastError();
        else if (engineCode == XP_RAW_ENGINE_CANNOT_OPEN && container.GetLastError() == XP_E_IMAGE_SIZE_IMPOSSIBLE)
            shortFile = XP_E_IMAGE_SIZE_IMPOSSIBLE; // damaged, said as what it is
        else if (resultOfEngineCode(engineCode) == XP_E_NOT_THIS_FORMAT && XpImageIoQMT_RAW::EndsEarly(path))
            shortFile = XP_E_FILE_EOF;
    }
    // A repaired copy is what the document reads from now on, as a
    // converted file would be; the file the user opened stays untouched.
    if (engineCode == 0 && path != requested)
        doc->setReadPath(path);
    if (engineCode != 0)
        doc->releaseEmbeddedPreview();
    RawVersionList* versions = rawFile->versions();
    // A file without stored versions got an as-shot version and a working
    // copy: the copy opens, so that edits never change the as-shot one.
    if (versions && versions->createdFromAsShot())
        pendingVersionByPath().set(requested, 1);
    if (shortFile != XP_OK)
        return shortFile;
    if (engineCode != 0)
        return resultOfEngineCode(engineCode);

    int32_t key = -1;
    if (const std::optional<int32_t> asked = pendingVersionByPath().take(requested))
        key = versions && versions->findByKey(*asked) ? *asked : -1;
    const RawVersion* version = versions ? (key != -1 ? versions->findByKey(key) : versions->current()) : nullptr;

    BfImage& image = doc->image(0);
    BfImageInformation& information = doc->imageInformation();
    const int32_t w3 = rawFile->width();
    const int32_t h3 = rawFile->height();
    const int32_t w1 = rawFile->previewWidth();
    const int32_t h1 = rawFile->previewHeight();
    const int32_t w0 = rawFile->smallWidth();
    const int32_t h0 = rawFile->smallHeight();
    if (XpResult r = storeRawLevel(image, w3, h3, BfImage::kLevelFull))
        return r;
    progress->Progress(80);
    if (XpResult r = storeRawLevel(image, w1, h1, BfImage::kLevelPreview))
        return r;
    if (XpResult r = storeRawLevel(image, w0, h0, BfImage::kLevelSmall))
        return r;

    BfDevelopmentParameters& parameters = image.developmentParameters();
    BfDevelopmentParameters& asShot = information.asShotParameters();
    for (int32_t mode : rawFile->colorModes()) {
        parameters.SetExtraValue(mode, 1);
        asShot.SetExtraValue(mode, 1);
    }
    if (version) {
        const vize_moriva::UserAdjuster adjuster = version->getAdjuster();
        for (BfDevelopmentParameters* p : {&parameters, &asShot}) {
            p->SetAdjuster(adjuster);
            p->setColorMode(adjuster.userSelectColorMode);
        }
    }

    const int32_t code = rawFile->colorSpaceCode();
    const int32_t colorSpace = code == 1 ? 2 : code == 3 ? 3 : 1;
    information.setFileColorSpace(colorSpace);
    image.setPixmapColorSpace(BfPixmap::kTypeRawData, colorSpace);
    information.setOrientation(rawFile->rotation() & 3);
    information.setMirrored(rawFile->mirrored());

    if (version)
        for (int32_t i = 0; i < RawVersion::kCurveCount; ++i)
            parameters.SetToneCurve(i, version->getToneCurve(i));

    XpImageIoQMT_RAW tagReader;
    const XpSharedPtr<XpTiffTagManager> tags = tagReader.ReadTagManager(path);
    if (tags && tags->HasIfds())
        information.setTagManager(tags);
    // The date a save expects the file still to carry: the one read here,
    // never one read again later.
    XpStringA captureDate;
    if (const XpTiffTagIFD* ifd0 = tags ? tags->IfdAt(0) : nullptr)
        captureDate = ifd0->FindAscii(XP_TIFF_TAG_DATE_TIME_ORIGINAL, true);
    doc->setCaptureDate(captureDate);
    const int32_t frameCode = frameCodeOf(tags.get());
    information.setFrameCode(frameCode);
    information.setAspectMaskMode(static_cast<int32_t>(uint32_t(frameCode) & 0xFF000000u));

    const XpRect area = rawFile->areaRect();
    setLevelRects(image, BfImage::kLevelFull, area);
    setLevelRects(image, BfImage::kLevelPreview, scaledArea(area, w1, h1, w3, h3));
    setLevelRects(image, BfImage::kLevelSmall, scaledArea(area, w0, h0, w3, h3));
    information.setImageArea(area);

    doc->versions().loadFromRawFile(key);
    if (key != -1)
        doc->versions().setAppliedVersionId(key);

    // The engine's planes of the reduced levels (the mosaic resampled to the
    // preview and small sizes) are made here, on the reader's thread: the
    // first conversion would otherwise make them on the thread that asks
    // for it, the user-interface thread, for seconds with a large file. The
    // full size is left until something needs it.
    for (int32_t level : {BfImage::kLevelSmall, BfImage::kLevelPreview})
        rawFile->resultPlane(1, bfEngineLevelOf(level));
    return XP_OK;
}
