#include "framework/BfDocumentReader.h"

#include <new>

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
#include "imaging/XpIccProfile.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagManager.h"
#include "imaging/XpTiffTags.h"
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

// The description of a profile ("desc"), read as UTF-8.
XpString profileName(const icc_profile& profile)
{
    const XpStringA text = profile.getTag("desc").getTextDescription().getText();
    return XpString::FromUtf8(std::string_view(text.GetString(), size_t(text.GetLength())));
}

// The colour space named by a profile description; 0 for another name.
int32_t colorSpaceOfProfileName(const XpString& name)
{
    if (name.CompareNoCase(u"Wide Gamut RGB") == 0)
        return 3;
    if (name.CompareNoCase(u"sRGB IEC61966-2.1") == 0)
        return 1;
    if (name.CompareNoCase(u"Adobe RGB 1998 (Vize Corporation)") == 0)
        return 2;
    return 0;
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

template <class Sample, class Convert>
XpResult fillEnginePlanes(BfPixmap& target, const XpPixmapBase& source, int32_t colorSpace, Convert convert)
{
    const XpPixmapBase* planes = target.pixels();
    if (!planes || planes->GetPlaneCount() < 3 || source.GetWidth() != planes->GetWidth() ||
        source.GetHeight() != planes->GetHeight() || !source.GetPlane(0))
        return XP_E_FAIL;
    const XpPlaneBase* pixels = source.GetPlane(0);
    // One row at a time: the file pixels' rows may be padded to a length
    // that is no whole number of pixels.
    for (int32_t y = 0; y < source.GetHeight(); ++y) {
        if (XpResult r = convertEngineRow(*planes, 0, y, reinterpret_cast<const Sample*>(pixels->GetRow(y)),
                                          source.GetWidth(), colorSpace, convert))
            return r;
    }
    return XP_OK;
}

// Converts decoded rows into the engine planes of a pixmap made when the
// decoded size is known (or made before, of that size): the planes are the
// only whole copy of the picture. A decode that is cancelled stops between
// rows.
class EngineLevelSink final : public XpJpegRowSink {
public:
    EngineLevelSink(BfImage& image, int32_t level, int32_t colorSpace)
        : m_image(&image), m_level(level), m_colorSpace(colorSpace)
    {
    }
    EngineLevelSink(const XpSharedPtr<BfPixmap>& target, int32_t colorSpace, const std::atomic<bool>* cancelled)
        : m_colorSpace(colorSpace), m_pixmap(target), m_cancelled(cancelled)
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
            if (XpResult r = convertEngineRow(*m_planes, 0, first + i, pixels + size_t(i) * stride, m_planes->GetWidth(),
                                              m_colorSpace, vize_moriva::convertRgb8ToWorking))
                return r;
        }
        return XP_OK;
    }

    XpSize size() const { return m_planes ? XpSize(m_planes->GetWidth(), m_planes->GetHeight()) : XpSize(0, 0); }

private:
    BfImage* const m_image = nullptr;
    const int32_t m_level = 0;
    const int32_t m_colorSpace;
    XpSharedPtr<BfPixmap> m_pixmap;
    const std::atomic<bool>* const m_cancelled = nullptr;
    const XpPixmapBase* m_planes = nullptr;
};

XpResult fillEnginePlanes(BfPixmap& target, const XpPixmapRgb8& source, int32_t colorSpace)
{
    return fillEnginePlanes<uint8_t>(target, source, colorSpace, vize_moriva::convertRgb8ToWorking);
}

XpResult fillEnginePlanes(BfPixmap& target, const XpPixmapRgb16& source, int32_t colorSpace)
{
    return fillEnginePlanes<uint16_t>(target, source, colorSpace, vize_moriva::convertRgb16ToWorking);
}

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
    m_thread = XpThread::Create(&BfDocumentReader::threadBody, this);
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
    // A batch reads in the background: the editor's threads come first.
    if (document && document->isBatchDocument()) {
        std::lock_guard<std::mutex> guard(m_threadLock);
        if (m_thread)
            m_thread->LowerPriority();
    }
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

void BfDocumentReader::readColorSpaceAndTags(XpImageIo& io, XpAbstractFile& file)
{
    BfImageInformation& information = m_document->imageInformation();
    int32_t colorSpace = 1;
    if (std::unique_ptr<icc_profile> profile = io.ReadIccProfileFromStream(file, 0)) {
        const XpString name = profileName(*profile);
        colorSpace = colorSpaceOfProfileName(name);
        if (colorSpace == 0) {
            const XpString message =
                bfFormatString(u"Warnings/DocumentRead/FoundEmbeddedColorProfile",
                               XpFileOperation::GetLastComponent(m_document->readPath()), name);
            const int32_t answer =
                askUserWhileReading(m_document, bfNotificationEmbeddedProfile, bfNotificationTypeWarning, message,
                                    kButtonsYesNo);
            // The main window answers the colour space itself (2 for Yes);
            // a plain Yes means the same.
            colorSpace = (answer == 2 || answer == bfPromptYes) ? 2 : 1;
        }
    }

    int32_t turns = 0;
    const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManagerFromStream(file, 0);
    if (tags && tags->HasIfds()) {
        information.setTagManager(tags);
        uint16_t orientation = 1;
        if (xpGetShortTag(tags->IfdAt(0), kTagOrientation, orientation, false) != XP_OK)
            orientation = 1;
        turns = xpRotationFromOrientation(orientation);
        if (tags->IsColorSpaceUncalibrated() && colorSpace == 1)
            colorSpace = 2;
    }
    information.setOrientation(turns);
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
    return fillEnginePlanes(*pixmap, pixels, m_document->imageInformation().fileColorSpace());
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
                                         int32_t colorSpace, const XpSharedPtr<BfPixmap>& target,
                                         const std::atomic<bool>& cancelled)
{
    EngineLevelSink sink(target, colorSpace, &cancelled);
    return jpeg.ReadRgbRows(file, 0, nullptr, eighths, sink);
}

XpResult BfDocumentReader::storeJpegLevel(XpImageIoJpeg& jpeg, XpAbstractFile& file,
                                          XpImageIoProgressCallback* progress, int32_t eighths, int32_t level,
                                          XpSize& size)
{
    EngineLevelSink sink(m_document->image(0), level, m_document->imageInformation().fileColorSpace());
    const XpResult r = jpeg.ReadRgbRows(file, 0, progress, eighths, sink);
    size = sink.size();
    return r;
}
