#include "framework/BfDocumentReader.h"

#include <algorithm>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpThread.h"
#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfPixmapMoriva.h"
#include "framework/convert/BfTileLayout.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpIccProfile.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"
#include "platform/XpCms.h"
#include "records/ColorConversion.h"
#include "records/UserAdjuster.h"

#include "BfEngineRows.h"

namespace {

// The reader whose read() runs on this thread, for the image readers'
// repair questions, which know no reader.
thread_local BfDocumentReader* t_reading = nullptr;

constexpr uint32_t kButtonsYesNo = bfPromptYes | bfPromptNo;
constexpr uint16_t kTagOrientation = 274;

// The configuration's working colour space; 0 (none) without an
// application.
int32_t workingColorSpace()
{
    BfApplication* application = bfApplication();
    BfConfiguration* configuration = application ? application->getConfiguration() : nullptr;
    return configuration ? configuration->getWorkingColorSpace() : 0;
}

// The colour space the pixels of a file whose embedded profile is none of
// the known spaces are brought into: the working colour space when one is
// set, else the wide-gamut space, which holds the colours of every common
// profile.
int32_t colorSpaceForForeignProfile()
{
    const int32_t working = workingColorSpace();
    return working >= XP_COLOR_SPACE_SRGB && working <= XP_COLOR_SPACE_WIDE_GAMUT ? working
                                                                                 : XP_COLOR_SPACE_WIDE_GAMUT;
}

// The description of an embedded profile as the user is shown it: one
// line of at most kMaxProfileNameLength characters.
constexpr int32_t kMaxProfileNameLength = 120;

XpString profileDescription(const std::vector<uint8_t>& profile)
{
    const std::unique_ptr<XpCmsProfile> opened = XpCmsProfile::OpenMemory(profile.data(), profile.size());
    if (!opened)
        return XpString();
    std::string text = opened->Description();
    std::replace_if(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x20 || c == 0x7F; }, ' ');
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return XpString();
    text = text.substr(first, text.find_last_not_of(' ') + 1 - first);
    XpString name = XpString::FromUtf8(text);
    if (name.GetLength() > kMaxProfileNameLength) {
        // Never half a character.
        int32_t kept = kMaxProfileNameLength - 1;
        if (name[kept - 1] >= 0xD800 && name[kept - 1] < 0xDC00)
            --kept;
        name = name.Left(kept) + u"\u2026";
    }
    return name;
}

// Row y of the engine planes flipped left to right: a file that stores a
// mirror image is read unmirrored.
void mirrorEngineRow(const XpPixmapBase& planes, int32_t y, int32_t width)
{
    for (int32_t k = 0; k < 3; ++k) {
        int16_t* row = reinterpret_cast<int16_t*>(planes.GetPlane(k)->GetRow(y));
        std::reverse(row, row + width);
    }
}

// A pixmap of engine planes of the size, stored at the level before it is
// filled, so that a failure leaves it where the other levels are.
XpResult newEngineLevel(BfImage& image, int32_t width, int32_t height, int32_t level, XpSharedPtr<BfPixmap>& pixmap)
{
    pixmap = bfNewPixmap<BfPixmapMoriva>();
    if (!pixmap)
        return XP_E_OUT_OF_MEMORY;
    if (XpResult r = pixmap->allocate(width, height))
        return r;
    image.setPixmap(pixmap, level);
    return XP_OK;
}

template <class Sample>
XpResult fillEnginePlanes(BfPixmap& target, const XpPixmapBase& source, int32_t colorSpace,
                          const XpCmsTransform* fromProfile, bool mirrored)
{
    const XpPixmapBase* planes = target.pixels();
    if (!planes || planes->GetPlaneCount() < 3 || source.GetWidth() != planes->GetWidth() ||
        source.GetHeight() != planes->GetHeight() || !source.GetPlane(0))
        return XP_E_FAIL;
    const XpPlaneBase* pixels = source.GetPlane(0);
    std::vector<uint16_t> buffer;
    // One row at a time: the file pixels' rows may be padded to a length
    // that is no whole number of pixels.
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        if (XpResult r = convertFileRow(*planes, 0, y, reinterpret_cast<const Sample*>(pixels->GetRow(y)),
                                        source.GetWidth(), colorSpace, fromProfile, buffer))
            return r;
        if (mirrored)
            mirrorEngineRow(*planes, y, source.GetWidth());
    }
    return XP_OK;
}

// Converts decoded rows into the engine planes of a pixmap made when the
// decoded size is known (or made before, of that size): the planes are the
// only whole copy of the picture. A decode that is cancelled stops between
// rows.
class EngineLevelSink final : public XpJpegRowSink {
public:
    EngineLevelSink(BfImage& image, int32_t level, int32_t colorSpace, const XpCmsTransform* fromProfile,
                    bool mirrored)
        : m_image(&image), m_level(level), m_colorSpace(colorSpace), m_fromProfile(fromProfile), m_mirrored(mirrored)
    {
    }
    EngineLevelSink(const XpSharedPtr<BfPixmap>& target, int32_t colorSpace, const XpCmsTransform* fromProfile,
                    bool mirrored, const std::atomic<bool>* cancelled)
        : m_colorSpace(colorSpace), m_fromProfile(fromProfile), m_mirrored(mirrored), m_pixmap(target),
          m_cancelled(cancelled)
    {
    }

    XpResult Begin(int32_t width, int32_t height) override
    {
        if (m_image) {
            if (XpResult r = newEngineLevel(*m_image, width, height, m_level, m_pixmap))
                return r;
        } else if (!m_pixmap || m_pixmap->width() != width || m_pixmap->height() != height) {
            // Not the picture the pixmap was made for: the file changed.
            return XP_E_IMAGE_DATA;
        }
        m_planes = m_pixmap->pixels();
        if (!m_planes || m_planes->GetPlaneCount() < 3)
            return XP_E_FAIL;
        return XP_OK;
    }

    XpResult Rows(int32_t first, int32_t count, const uint8_t* pixels, size_t stride) override
    {
        if (m_cancelled && m_cancelled->load(std::memory_order_acquire))
            return XP_E_FILE_CANCELLED;
        for (int32_t i = 0; i < count; ++i) {
            if (XpResult r = convertFileRow(*m_planes, 0, first + i, pixels + size_t(i) * stride,
                                            m_planes->GetWidth(), m_colorSpace, m_fromProfile, m_buffer))
                return r;
            if (m_mirrored)
                mirrorEngineRow(*m_planes, first + i, m_planes->GetWidth());
        }
        return XP_OK;
    }

    XpSize size() const { return m_planes ? XpSize(m_planes->GetWidth(), m_planes->GetHeight()) : XpSize(0, 0); }

private:
    BfImage* const m_image = nullptr;
    const int32_t m_level = 0;
    const int32_t m_colorSpace;
    const XpCmsTransform* const m_fromProfile;
    const bool m_mirrored;
    XpSharedPtr<BfPixmap> m_pixmap;
    const std::atomic<bool>* const m_cancelled = nullptr;
    const XpPixmapBase* m_planes = nullptr;
    std::vector<uint16_t> m_buffer;
};

} // namespace

BfDocumentReader::BfDocumentReader() = default;

BfDocumentReader::~BfDocumentReader()
{
    m_stopRequested.store(true, std::memory_order_release);
    wait();
    m_progress = XpSharedPtr<BfNotificationProgress>();
    m_document = XpSharedPtr<BfDocument>();
}

XpResult BfDocumentReader::start(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return XP_E_FILE_OPEN_FAILED;
    if (m_started.exchange(true, std::memory_order_acq_rel))
        return XP_E_FAIL;
    m_document = document;
    std::lock_guard<std::mutex> guard(m_threadLock);
    // A batch reads in the background: the editor's threads come first,
    // from the read's first step on.
    m_thread = XpThread::Create(&BfDocumentReader::threadBody, this,
                                document->isBatchDocument() ? XpThread::CurrentPriority() - 1
                                                            : XP_THREAD_PRIORITY_INHERIT);
    if (!m_thread) {
        m_started.store(false, std::memory_order_release);
        return XP_E_SYNC_SYSTEM;
    }
    return XP_OK;
}

XpResult BfDocumentReader::wait()
{
    XpThread* thread = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_threadLock);
        thread = m_thread;
        m_thread = nullptr;
    }
    if (thread)
        XpThread::Join(thread);
    return static_cast<XpResult>(getOutput());
}

uint32_t BfDocumentReader::threadBody(void* argument)
{
    return static_cast<uint32_t>(static_cast<BfDocumentReader*>(argument)->run());
}

XpResult BfDocumentReader::run()
{
    const XpSharedPtr<BfDocument> document = m_document;
    postProgress(0);

    XpResult result = XP_OK;
    {
        BfDocumentWriteLock lock(*document);
        // What the file is, taken before it is read: a file put in its place
        // during the read is then another file to the next save, never ours.
        const XpString readFrom = document->readPath();
        XpFileIdentity identity;
        bool known = XpFileOperation::GetFileIdentity(readFrom, &identity);
        m_reading = true;
        t_reading = this;
        result = read(this);
        t_reading = nullptr;
        m_reading = false;
        // A repaired copy of the file is the document's own file now.
        if (document->readPath() != readFrom)
            known = XpFileOperation::GetFileIdentity(document->readPath(), &identity);
        if (result == XP_OK && known)
            document->setFileRecord(document->readPath(), identity);
    }
    if (result == XP_OK) {
        // Asked without the lock: the prompt's window may read the document.
        const int32_t colorSpace = chooseColorSpace();
        BfDocumentWriteLock lock(*document);
        document->imageInformation().setColorSpace(colorSpace);
        document->setLoaded(true);
    }

    postProgress(100);
    m_progress = XpSharedPtr<BfNotificationProgress>();

    if (result == XP_E_FILE_CANCELLED) {
        // Whoever cancelled the open no longer wants the file: nothing to tell.
    } else if (result != XP_OK) {
        const XpResult shown = result == XP_E_LAYOUT_UNSUPPORTED ? XP_E_IMAGE_DATA : result;
        askUser(document, bfOperationDocumentRead, bfNotificationTypeError,
                bfGetFileErrorString(shown, document->fileName(), false), bfPromptOk, XpString(), XpString(), m_promptMark);
    } else {
        bfPostNotification(XpSharedPtr<BfNotification>(
            new BfNotificationInternal(document, bfNotificationDocumentRead, XpSharedPtr<BfObject>(), false, true)));
    }
    finish(static_cast<intptr_t>(result));
    return result;
}

int32_t BfDocumentReader::chooseColorSpace()
{
    const int32_t working = workingColorSpace();
    const int32_t file = m_document->imageInformation().fileColorSpace();
    if (working == 0 || working == file)
        return working == 0 ? file : working;
    const int32_t answer =
        askUser(m_document, bfOperationDocumentRead, bfNotificationTypeWarning,
                bfGetString(u"Warnings/DocumentRead/IncompatibleColorSpace"), kButtonsYesNo,
                bfGetString(u"Messages/NotDisplayedAgain"), u"IncompatibleColorSpace", m_promptMark);
    return answer == bfPromptNo ? file : working;
}

int32_t BfDocumentReader::Progress(int32_t percent)
{
    if (m_progress)
        postProgress(percent);
    return 0;
}

void BfDocumentReader::postProgress(int32_t percent)
{
    XpSharedPtr<BfNotificationProgress> progress(
        new BfNotificationProgress(m_document, bfOperationDocumentRead, XpSharedPtr<BfObject>()));
    if (!m_progress)
        m_progress = progress;
    progress->setPercent(percent);
    if (percent >= 100)
        progress->setResult(0);
    bfPostNotification(progress);
}

int32_t BfDocumentReader::askUserWhileReading(const XpSharedPtr<BfDocument>& about, int32_t code, int32_t kind,
                                              const XpString& message, uint32_t buttons)
{
    if (!m_reading)
        return askUser(about, code, kind, message, buttons, XpString(), XpString(), m_promptMark);
    m_document->unlockWrite();
    const int32_t answer = askUser(about, code, kind, message, buttons, XpString(), XpString(), m_promptMark);
    m_document->lockWrite();
    return answer;
}

namespace {

int32_t askRepairQuestion(const XpString& message, uint32_t buttons)
{
    if (t_reading)
        return t_reading->askUserWhileReading(XpSharedPtr<BfDocument>(), bfOperationDocumentRead,
                                              bfNotificationTypeWarning, message, buttons);
    return BfDocumentReader::askUser(XpSharedPtr<BfDocument>(), bfOperationDocumentRead, bfNotificationTypeWarning,
                                     message, buttons);
}

} // namespace

int32_t BfDocumentReader::askUser(const XpSharedPtr<BfDocument>& document, int32_t code, int32_t kind,
                                  const XpString& message, uint32_t buttons, const XpString& checkBoxText,
                                  const XpString& suppressKey, const XpSharedPtr<BfObject>& mark)
{
    BfNotificationWithPrompt* prompt = nullptr;
    const bfNotificationCode notificationCode = static_cast<bfNotificationCode>(code);
    if (kind == bfNotificationTypeError)
        prompt = new BfNotificationError(document, notificationCode, mark);
    else
        prompt = new BfNotificationWarning(document, notificationCode, mark);
    XpSharedPtr<BfNotification> posted(prompt);
    prompt->setMessage(message);
    prompt->setButtons(buttons);
    if (!checkBoxText.IsEmpty())
        prompt->setCheckBoxText(checkBoxText);
    if (!suppressKey.IsEmpty())
        prompt->setSuppressKey(suppressKey);
    bfPostNotification(posted);
    posted->waitForResult(-1);
    return posted->getResult();
}

XpAskRepairCallback BfDocumentReader::askRepairCallback()
{
    return [](const XpString& path) {
        const XpString message =
            bfFormatString(u"Warnings/DocumentRead/TryCorrect", XpFileOperation::GetLastComponent(path));
        return askRepairQuestion(message, kButtonsYesNo) == bfPromptYes;
    };
}

XpRepairedCallback BfDocumentReader::repairedCallback()
{
    return [](const XpString& path) {
        const XpString message =
            bfFormatString(u"Warnings/DocumentRead/NotifyCorrected", XpFileOperation::GetLastComponent(path));
        askRepairQuestion(message, bfPromptOk);
    };
}

std::unique_ptr<XpCmsTransform> BfDocumentReader::foreignProfileTransform(XpImageIo& io, XpAbstractFile& file,
                                                                         int32_t colorSpace)
{
    const std::vector<uint8_t> profile = io.ReadIccProfileBytes(file, 0);
    if (profile.empty() || xpColorSpaceOfProfile(profile) != XP_COLOR_SPACE_OTHER)
        return nullptr;
    return xpRgb8To16TransformFromProfile(profile, colorSpace);
}

void BfDocumentReader::readColorSpaceAndTags(XpImageIo& io, XpAbstractFile& file)
{
    BfImageInformation& information = m_document->imageInformation();
    // An embedded profile is believed for what it does to colours, never
    // for what its description says; one of none of the known spaces is
    // converted from as the pixels are read.
    const std::vector<uint8_t> profile = io.ReadIccProfileBytes(file, 0);
    int32_t profileSpace = profile.empty() ? XP_COLOR_SPACE_NO_PROFILE : xpColorSpaceOfProfile(profile);
    if (profileSpace == XP_COLOR_SPACE_OTHER) {
        m_fromProfile8 = xpRgb8To16TransformFromProfile(profile, colorSpaceForForeignProfile());
        m_fromProfile16 = xpRgb16TransformFromProfile(profile, colorSpaceForForeignProfile());
        // A profile the engine cannot convert with says nothing usable.
        if (!m_fromProfile8 || !m_fromProfile16) {
            m_fromProfile8.reset();
            m_fromProfile16.reset();
            profileSpace = XP_COLOR_SPACE_NO_PROFILE;
        }
    }

    int32_t turns = 0;
    bool mirrored = false;
    bool adobeMarked = false;
    const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManagerFromStream(file, 0);
    if (tags && tags->HasIfds()) {
        information.setTagManager(tags);
        uint16_t orientation = 1;
        if (xpGetShortTag(tags->IfdAt(0), kTagOrientation, orientation, false) != XP_OK)
            orientation = 1;
        // A mirror image is flipped as it is read; the turn does the rest.
        mirrored = xpIsMirroredOrientation(orientation);
        turns = xpRotationAfterFlip(orientation);
        adobeMarked = tags->IsAdobeRgbMarked();
    }
    int32_t colorSpace = xpFileColorSpace(profileSpace, adobeMarked);
    if (colorSpace == XP_COLOR_SPACE_OTHER)
        colorSpace = colorSpaceForForeignProfile();
    // A space of its own has a name; another one is known only by what its
    // profile calls itself.
    information.setEmbeddedProfile(profileSpace, profileSpace == XP_COLOR_SPACE_OTHER ? profileDescription(profile)
                                                                                    : XpString());
    information.setOrientation(turns);
    information.setMirrored(mirrored);
    information.setFileColorSpace(colorSpace);
}

void BfDocumentReader::setPlainImageSettings(int32_t width, int32_t height)
{
    m_document->imageInformation().setImageArea(XpRect(0, 0, width, height));
    BfDevelopmentParameters& parameters = m_document->image(0).developmentParameters();
    parameters.SetExtraValue(1, 1);
    parameters.SetAdjuster(vize_moriva::UserAdjuster());
}

XpResult BfDocumentReader::openImageFile(XpImageIo& io, XpFile& file)
{
    if (XpResult r = file.OpenPath(m_document->readPath(), XP_FILE_READ, XP_SHARE_READ))
        return r;
    readColorSpaceAndTags(io, file);
    return XP_OK;
}

template <class Pixels>
XpResult BfDocumentReader::storeLevel(const Pixels& pixels, int32_t level)
{
    XpSharedPtr<BfPixmap> pixmap;
    if (XpResult r = newEngineLevel(m_document->image(0), pixels.GetWidth(), pixels.GetHeight(), level, pixmap))
        return r;
    const BfImageInformation& information = m_document->imageInformation();
    if constexpr (std::is_same_v<Pixels, XpPixmapRgb8>)
        return fillEnginePlanes<uint8_t>(*pixmap, pixels, information.fileColorSpace(), m_fromProfile8.get(),
                                         information.mirrored());
    else
        return fillEnginePlanes<uint16_t>(*pixmap, pixels, information.fileColorSpace(), m_fromProfile16.get(),
                                          information.mirrored());
}

XpResult BfDocumentReader::storeEngineLevel(const XpPixmapRgb8& pixels, int32_t level)
{
    return storeLevel(pixels, level);
}

XpResult BfDocumentReader::storeEngineLevel(const XpPixmapRgb16& pixels, int32_t level)
{
    return storeLevel(pixels, level);
}

XpResult BfDocumentReader::reserveEngineLevel(int32_t width, int32_t height, int32_t level)
{
    BfImage& image = m_document->image(0);
    XpSharedPtr<BfPixmap> pixmap;
    if (XpResult r = newEngineLevel(image, width, height, level, pixmap))
        return r;
    return buildTileGrid(pixmap, level == 0 ? XpSize(width, height) : m_document->imageInformation().tileSize(),
                         pixmap->tiles(), image.levelMargin(level));
}

XpResult BfDocumentReader::fillJpegLevel(XpImageIoJpeg& jpeg, XpAbstractFile& file, int32_t eighths,
                                         int32_t colorSpace, bool mirrored, const XpSharedPtr<BfPixmap>& target,
                                         const std::atomic<bool>& cancelled)
{
    const std::unique_ptr<XpCmsTransform> fromProfile = foreignProfileTransform(jpeg, file, colorSpace);
    EngineLevelSink sink(target, colorSpace, fromProfile.get(), mirrored, &cancelled);
    return jpeg.ReadRgbRows(file, 0, nullptr, eighths, sink);
}

XpResult BfDocumentReader::storeJpegLevel(XpImageIoJpeg& jpeg, XpAbstractFile& file,
                                          XpImageIoProgressCallback* progress, int32_t eighths, int32_t level,
                                          XpSize& size)
{
    const BfImageInformation& information = m_document->imageInformation();
    EngineLevelSink sink(m_document->image(0), level, information.fileColorSpace(), m_fromProfile8.get(),
                         information.mirrored());
    const XpResult r = jpeg.ReadRgbRows(file, 0, progress, eighths, sink);
    size = sink.size();
    return r;
}
