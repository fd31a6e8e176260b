#include "framework/BfViewDevelopment.h"

#include <algorithm>
#include <utility>

#include "BfViewDocuments.h"
#include "base/XpDateTime.h"
#include "base/XpFileOperation.h"
#include "framework/BfApplication.h"
#include "framework/BfCommandColorMode.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfCommandVersion.h"
#include "framework/BfConfiguration.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfTile.h"
#include "framework/BfUpdateRect.h"
#include "framework/BfVersionList.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpToneCurve.h"
#include "platform/XpMessagePump.h"

namespace {

constexpr int32_t kCurveCount = XpDevelopmentParameters::kCurveCount;
constexpr int32_t kMaxToneCurvePoints = 9;

// The white-balance mode of each preset index.
constexpr int32_t kPresetMode[14] = {4, 4, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
// The preset index of each white-balance mode.
constexpr int32_t kModePreset[16] = {4, 4, 4, 4, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 13, 4};

std::unique_ptr<BfDevelopmentParameters> cloneLive(BfDocument& document)
{
    return document.image(0).developmentParameters().clone();
}

void runCommand(const BfViewDevelopment::CommandExecutor& executor, const XpSharedPtr<BfCommand>& command)
{
    if (executor)
        executor(command);
    else
        bfExecuteCommand(command);
}

// Executes a development edit of the document: wrapped while the user is
// still at it, else as a finished step.
void executeEdit(const BfViewDevelopment::CommandExecutor& executor, const XpSharedPtr<BfDocument>& document,
                 int32_t id, const BfDevelopmentParameters& parameters, bool unfinished)
{
    XpSharedPtr<BfCommand> command(new BfCommandDevelopment(document, id, parameters));
    if (unfinished)
        command = XpSharedPtr<BfCommand>(new BfCommandUnfinished(command));
    runCommand(executor, command);
}

// The grey point of a picked area; runs on the user-interface thread.
void applyGrayPoint(const BfViewDevelopment::CommandExecutor& executor, const XpSharedPtr<BfDocument>& document,
                    const XpRect& rect)
{
    if (!document || !document->isLoaded() || rect.IsEmpty())
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*document);
    if (!clone)
        return;
    UserAdjuster adjuster = *clone->GetAdjuster();
    adjuster.userWhiteBalanceMode = UserAdjuster::kWhiteBalanceGrayPoint;
    adjuster.userGrayPointX0 = rect.left;
    adjuster.userGrayPointY0 = rect.top;
    adjuster.userGrayPointX1 = rect.right - 1;
    adjuster.userGrayPointY1 = rect.bottom - 1;
    clone->SetAdjuster(adjuster);
    executeEdit(executor, document, bfCommandGrayPoint, *clone, true);
}

XpString trimmed(const XpString& text)
{
    int32_t first = 0;
    int32_t last = text.GetLength();
    while (first < last && (text[first] == u' ' || text[first] == u'\t'))
        ++first;
    while (last > first && (text[last - 1] == u' ' || text[last - 1] == u'\t'))
        --last;
    return text.Mid(first, last - first);
}

// A name a stored set may carry: printable, without the characters refused
// in file names (sets are exchanged as files under their names).
bool isValidSetName(const XpString& name)
{
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return XpFileOperation::IsValidFileName(name);
}

} // namespace

BfViewDevelopment::BfViewDevelopment() : m_userInterfaceThread(std::this_thread::get_id())
{
    m_toneCurveChannels = {{0, 255, 0, 0}, {1, 0, 255, 0}, {2, 0, 0, 255}, {3, 0, 0, 0}};
    m_histogram.setFlags(BfHistogramImage::kOutline | BfHistogramImage::kFill | BfHistogramImage::kGrid);
    m_histogram.addChannel(BfHistogramImage::kRed, 255, 120, 120);
    m_histogram.addChannel(BfHistogramImage::kGreen, 120, 255, 120);
    m_histogram.addChannel(BfHistogramImage::kBlue, 120, 120, 255);
    m_histogram.addChannel(BfHistogramImage::kLuminance, 120, 120, 120);
}

BfViewDevelopment::~BfViewDevelopment() = default;

void BfViewDevelopment::setUserInterfaceThread(std::thread::id thread) { m_userInterfaceThread.store(thread); }

void BfViewDevelopment::setCommandExecutor(CommandExecutor executor)
{
    std::lock_guard<std::mutex> guard(m_executorLock);
    m_executor = std::move(executor);
}

BfViewDevelopment::CommandExecutor BfViewDevelopment::executor() const
{
    std::lock_guard<std::mutex> guard(m_executorLock);
    return m_executor;
}

// --- Values of the copy --------------------------------------------------------

int32_t BfViewDevelopment::readField(int32_t UserAdjuster::* field, int32_t fallback) const
{
    XpSingleLock guard(&m_lock);
    if (!m_parameters)
        return fallback;
    return m_parameters->GetAdjuster()->*field;
}

int32_t BfViewDevelopment::getColorTemperature() const { return readField(&UserAdjuster::userColorTemp, 0); }
int32_t BfViewDevelopment::getTemperatureAdjust() const { return readField(&UserAdjuster::userTempAdjust, 0); }
int32_t BfViewDevelopment::getColorRendering() const { return readField(&UserAdjuster::userColorRendering, 0); }
int32_t BfViewDevelopment::getExposure() const { return readField(&UserAdjuster::userExposure, 0); }
int32_t BfViewDevelopment::getApConGain() const { return readField(&UserAdjuster::userApComGain, 0); }
int32_t BfViewDevelopment::getThreshold() const { return readField(&UserAdjuster::userThreshold, 0); }
int32_t BfViewDevelopment::getOverShoot() const { return readField(&UserAdjuster::userOvershoot, 0); }
int32_t BfViewDevelopment::getUnderShoot() const { return readField(&UserAdjuster::userUndershoot, 0); }
int32_t BfViewDevelopment::getEnableNR() const { return readField(&UserAdjuster::userEnableNR, 0); }
int32_t BfViewDevelopment::getNrGain() const { return readField(&UserAdjuster::userNRAmout, 0); }
int32_t BfViewDevelopment::getNrChroma() const { return readField(&UserAdjuster::userNRChroma, 0); }
int32_t BfViewDevelopment::getNrEdge() const { return readField(&UserAdjuster::userNREdge, 0); }
int32_t BfViewDevelopment::getSaturation() const { return readField(&UserAdjuster::userSaturation, 0); }
int32_t BfViewDevelopment::getHue() const { return readField(&UserAdjuster::userHue, 0); }
int32_t BfViewDevelopment::getFlagHueTurnBlock() const { return readField(&UserAdjuster::userFlagHueTurnBlock, 0); }
int32_t BfViewDevelopment::getContrast() const { return readField(&UserAdjuster::userContrast, 0); }

void BfViewDevelopment::getKLV(int32_t* enable, int32_t* ankle, int32_t* shoulder) const
{
    XpSingleLock guard(&m_lock);
    if (!m_parameters)
        return;
    const UserAdjuster* adjuster = m_parameters->GetAdjuster();
    if (enable)
        *enable = adjuster->userEnableKLV;
    if (ankle)
        *ankle = adjuster->userKLVShadow;
    if (shoulder)
        *shoulder = adjuster->userKLVHilite;
}

int32_t BfViewDevelopment::getColorModeByNum() const
{
    if (!document())
        return 0;
    return readField(&UserAdjuster::userSelectColorMode, 0);
}

int32_t BfViewDevelopment::getEffectMode() const
{
    const int32_t mode = readField(&UserAdjuster::userEffectMode, 0);
    return mode >= 1 && mode <= 6 ? mode - 1 : -1;
}

int32_t BfViewDevelopment::getWhiteBalanceChoice() const
{
    switch (readField(&UserAdjuster::userWhiteBalanceMode, -1)) {
    case -1:
    case 0:
    case 14:
        return -1;
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 3;
    }
}

int32_t BfViewDevelopment::getWhiteBalancePreset() const
{
    XpSingleLock guard(&m_lock);
    if (!m_parameters)
        return 4;
    const int32_t mode = m_parameters->GetAdjuster()->userWhiteBalanceMode;
    if ((mode >= 4 && mode <= 13) || mode == 15)
        return kModePreset[mode];
    return m_whiteBalancePreset;
}

// --- Changes -------------------------------------------------------------------------

void BfViewDevelopment::setField(int32_t UserAdjuster::* field, int32_t value, int32_t commandId)
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed || value == readField(field, 0))
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return;
    UserAdjuster adjuster = *clone->GetAdjuster();
    adjuster.*field = value;
    if (commandId == bfCommandWhiteBalance)
        adjuster.userWhiteBalanceMode = BfDevelopmentParameters::kWhiteBalanceColorTemperature;
    clone->SetAdjuster(adjuster);
    executeEdit(executor(), viewed, commandId, *clone, true);
}

void BfViewDevelopment::setColorTemperature(int32_t value)
{
    setField(&UserAdjuster::userColorTemp, value, bfCommandWhiteBalance);
}
void BfViewDevelopment::setTemperatureAdjust(int32_t value)
{
    setField(&UserAdjuster::userTempAdjust, value, bfCommandTemperatureAdjust);
}
void BfViewDevelopment::setColorRendering(int32_t value)
{
    setField(&UserAdjuster::userColorRendering, value, bfCommandColorRendering);
}
void BfViewDevelopment::setSaturation(int32_t value) { setField(&UserAdjuster::userSaturation, value, bfCommandSaturation); }
void BfViewDevelopment::setContrast(int32_t value) { setField(&UserAdjuster::userContrast, value, bfCommandContrast); }
void BfViewDevelopment::setExposure(int32_t value) { setField(&UserAdjuster::userExposure, value, bfCommandExposure); }
void BfViewDevelopment::setApConGain(int32_t value) { setField(&UserAdjuster::userApComGain, value, bfCommandApConGain); }
void BfViewDevelopment::setOverShoot(int32_t value) { setField(&UserAdjuster::userOvershoot, value, bfCommandOverShoot); }
void BfViewDevelopment::setUnderShoot(int32_t value) { setField(&UserAdjuster::userUndershoot, value, bfCommandUnderShoot); }
void BfViewDevelopment::setThreshold(int32_t value) { setField(&UserAdjuster::userThreshold, value, bfCommandThreshold); }
void BfViewDevelopment::setNrGain(int32_t value) { setField(&UserAdjuster::userNRAmout, value, bfCommandNrGain); }
void BfViewDevelopment::setNrEdge(int32_t value) { setField(&UserAdjuster::userNREdge, value, bfCommandNrEdge); }
void BfViewDevelopment::setHue(int32_t value) { setField(&UserAdjuster::userHue, value, bfCommandHue); }
void BfViewDevelopment::setNrChroma(int32_t value) { setField(&UserAdjuster::userNRChroma, value, bfCommandNrChroma); }
void BfViewDevelopment::setFlagHueTurnBlock(int32_t value)
{
    setField(&UserAdjuster::userFlagHueTurnBlock, value, bfCommandFlagHueTurnBlock);
}

void BfViewDevelopment::setNoiseReduction(int32_t enable, int32_t gain, int32_t chroma, int32_t edge)
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed)
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return;
    UserAdjuster adjuster = *clone->GetAdjuster();
    int32_t id = -1;
    if (enable != getEnableNR()) {
        adjuster.userEnableNR = enable;
        id = bfCommandEnableNR;
    }
    if (enable != 0 && gain != getNrGain()) {
        adjuster.userNRAmout = gain;
        id = bfCommandNrGain;
    }
    if (enable != 0 && chroma != getNrChroma()) {
        adjuster.userNRChroma = chroma;
        id = bfCommandNrChroma;
    }
    if (enable != 0 && edge != getNrEdge()) {
        adjuster.userNREdge = edge;
        id = bfCommandNrEdge;
    }
    if (id < 0)
        return;
    clone->SetAdjuster(adjuster);
    executeEdit(executor(), viewed, id, *clone, true);
}

void BfViewDevelopment::setKLV(int32_t enable, int32_t ankle, int32_t shoulder, int32_t /*id*/)
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed)
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return;
    int32_t shownEnable = 0, shownAnkle = 0, shownShoulder = 0;
    getKLV(&shownEnable, &shownAnkle, &shownShoulder);
    UserAdjuster adjuster = *clone->GetAdjuster();
    int32_t id = -1;
    if (enable != shownEnable) {
        adjuster.userEnableKLV = enable;
        id = bfCommandEnableKLV;
    }
    if (enable == 1 && shoulder != shownShoulder) {
        adjuster.userKLVHilite = shoulder;
        id = bfCommandKLVShoulder;
    }
    if (enable == 1 && ankle != shownAnkle) {
        adjuster.userKLVShadow = ankle;
        id = bfCommandKLVAnkle;
    }
    if (id < 0)
        return;
    clone->SetAdjuster(adjuster);
    executeEdit(executor(), viewed, id, *clone, true);
}

void BfViewDevelopment::setWhiteBalanceChoice(int32_t choice)
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed)
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return;
    UserAdjuster adjuster = *clone->GetAdjuster();
    bool changed = false;
    bool preset = false;
    {
        XpSingleLock guard(&m_lock);
        const int32_t shown = m_parameters ? m_parameters->GetAdjuster()->userWhiteBalanceMode : 0;
        if (choice >= 0 && choice <= 2) {
            const int32_t mode = choice + 1;
            if (shown != mode) {
                adjuster.userWhiteBalanceMode = mode;
                changed = true;
            }
        } else if (choice == 3) {
            const int32_t mode = kPresetMode[m_whiteBalancePreset];
            if (shown != mode) {
                adjuster.userWhiteBalanceMode = mode;
                m_whiteBalancePreset = kModePreset[mode];
                changed = true;
                preset = true;
            }
        }
    }
    if (changed) {
        clone->SetAdjuster(adjuster);
        executeEdit(executor(), viewed, bfCommandWhiteBalance, *clone, !preset);
    }
    // Choosing the grey point starts picking in the image window, also when
    // the grey point is already the mode (to pick another one). Set after
    // the command ran, since every command returns the view to normal.
    if (choice == 2)
        viewed->viewSettings().setViewMode(1);
}

void BfViewDevelopment::setWhiteBalancePreset(int32_t index)
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed || index < 0 || index > 13)
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return;
    UserAdjuster adjuster = *clone->GetAdjuster();
    const int32_t mode = kPresetMode[index];
    if (adjuster.userWhiteBalanceMode == mode)
        return;
    adjuster.userWhiteBalanceMode = mode;
    {
        XpSingleLock guard(&m_lock);
        m_whiteBalancePreset = kModePreset[mode];
    }
    clone->SetAdjuster(adjuster);
    executeEdit(executor(), viewed, bfCommandWhiteBalance, *clone, false);
}

void BfViewDevelopment::setEffectMode(int32_t index)
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed || index < 0 || index > 5 || index == getEffectMode())
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return;
    UserAdjuster adjuster = *clone->GetAdjuster();
    adjuster.userEffectMode = index + 1;
    clone->SetAdjuster(adjuster);
    executeEdit(executor(), viewed, bfCommandEffectMode, *clone, false);
}

void BfViewDevelopment::setGrayPoint(const XpRect& rect) { applyGrayPoint(executor(), document(), rect); }

XpResult BfViewDevelopment::setColorMode(int32_t mode)
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed)
        return XP_OK;
    {
        XpSingleLock guard(&m_lock);
        if (!m_parameters || m_parameters->GetAdjuster()->userSelectColorMode == mode)
            return XP_OK;
    }
    XpSharedPtr<BfNotificationInformation> prompt(new BfNotificationInformation(
        viewed, static_cast<bfNotificationCode>(bfCommandColorMode), XpSharedPtr<BfObject>()));
    prompt->setMessage(bfGetString(u"Messages/Develop/ChangeColorMode"));
    prompt->setButtons(bfPromptYes | bfPromptNo);
    bfPostNotification(prompt);
    prompt->waitForResult(-1);
    if (prompt->getResult() == bfPromptYes) {
        runCommand(executor(), XpSharedPtr<BfCommand>(new BfCommandColorMode(viewed, mode)));
        return XP_OK;
    }
    touchAppliedVersion(viewed);
    return XP_E_FAIL;
}

void BfViewDevelopment::commitUnfinishedCommand()
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (BfDocumentController::isDocumentLoaded(viewed))
        viewed->commandHistory().commitUnfinished();
}

// --- Grey-point picking ------------------------------------------------------------

int32_t BfViewDevelopment::getViewMode() const
{
    const XpSharedPtr<BfDocument> viewed = document();
    return viewed ? viewed->viewSettings().viewMode() : 0;
}

void BfViewDevelopment::resetViewMode()
{
    if (const XpSharedPtr<BfDocument> viewed = document())
        viewed->viewSettings().setViewMode(0);
}

void BfViewDevelopment::setGrayPointPickMode(bool picking)
{
    if (const XpSharedPtr<BfDocument> viewed = document())
        viewed->viewSettings().setViewMode(picking ? 3 : 2);
}

// --- Colour modes ------------------------------------------------------------------------

int32_t BfViewDevelopment::allowedColorModeCount() const
{
    if (!document())
        return 0;
    XpSingleLock guard(&m_lock);
    return m_parameters ? static_cast<int32_t>(m_parameters->allowedColorModes().size()) : 0;
}

int32_t BfViewDevelopment::allowedColorModeAt(int32_t index) const
{
    if (!document())
        return 0;
    XpSingleLock guard(&m_lock);
    if (!m_parameters)
        return 0;
    const std::vector<int32_t> modes = m_parameters->allowedColorModes();
    return index >= 0 && index < static_cast<int32_t>(modes.size()) ? modes[static_cast<size_t>(index)] : 0;
}

// --- Tone curves ---------------------------------------------------------------------------

XpToneCurve* BfViewDevelopment::curveOfChannelLocked(int32_t channel) const
{
    return m_parameters ? m_parameters->GetToneCurve(channel) : nullptr;
}

XpToneCurve* BfViewDevelopment::toneCurve(int32_t channel)
{
    XpSingleLock guard(&m_lock);
    return curveOfChannelLocked(channel);
}

XpToneCurve* BfViewDevelopment::activeToneCurve()
{
    if (!BfDocumentController::isDocumentLoaded(document()))
        return nullptr;
    XpSingleLock guard(&m_lock);
    return curveOfChannelLocked(m_toneCurveChannels.front().channel);
}

XpToneCurve* BfViewDevelopment::toneCurveAt(int32_t position)
{
    XpSingleLock guard(&m_lock);
    if (position < 0 || position >= static_cast<int32_t>(m_toneCurveChannels.size()))
        return nullptr;
    return curveOfChannelLocked(m_toneCurveChannels[static_cast<size_t>(position)].channel);
}

void BfViewDevelopment::toneCurveColorAt(int32_t position, uint8_t* red, uint8_t* green, uint8_t* blue) const
{
    XpSingleLock guard(&m_lock);
    if (position < 0 || position >= static_cast<int32_t>(m_toneCurveChannels.size()))
        return;
    const ToneCurveChannel& entry = m_toneCurveChannels[static_cast<size_t>(position)];
    if (red)
        *red = entry.red;
    if (green)
        *green = entry.green;
    if (blue)
        *blue = entry.blue;
}

int32_t BfViewDevelopment::toneCurveChannelCount() const
{
    if (!BfDocumentController::isDocumentLoaded(document()))
        return 0;
    XpSingleLock guard(&m_lock);
    return static_cast<int32_t>(m_toneCurveChannels.size());
}

std::vector<BfViewDevelopment::ToneCurveChannel> BfViewDevelopment::toneCurveChannels() const
{
    XpSingleLock guard(&m_lock);
    return m_toneCurveChannels;
}

void BfViewDevelopment::selectToneCurveChannel(int32_t channel, bool force)
{
    {
        XpSingleLock guard(&m_lock);
        if (m_toneCurveChannels.front().channel == channel && !force)
            return;
        const auto found = std::find_if(m_toneCurveChannels.begin(), m_toneCurveChannels.end(),
                                        [channel](const ToneCurveChannel& entry) { return entry.channel == channel; });
        if (found == m_toneCurveChannels.end())
            return;
        std::rotate(m_toneCurveChannels.begin(), found, found + 1);
    }
    m_histogram.bringChannelToFront(channel);
    redrawHistogram();
}

bool BfViewDevelopment::canAddToneCurvePoint() const
{
    if (!BfDocumentController::isDocumentLoaded(document()))
        return false;
    XpSingleLock guard(&m_lock);
    const XpToneCurve* active = curveOfChannelLocked(m_toneCurveChannels.front().channel);
    return active && active->ControlPointCount() < kMaxToneCurvePoints;
}

void BfViewDevelopment::applyToneCurves()
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!BfDocumentController::isDocumentLoaded(viewed))
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return;
    {
        XpSingleLock guard(&m_lock);
        if (!m_parameters)
            return;
        for (int32_t curve = 0; curve < kCurveCount; ++curve)
            clone->SetToneCurve(curve, *m_parameters->GetToneCurve(curve));
    }
    executeEdit(executor(), viewed, bfCommandToneCurves, *clone, true);
}

void BfViewDevelopment::commitToneCurves()
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!BfDocumentController::isDocumentLoaded(viewed))
        return;
    applyToneCurves();
    viewed->commandHistory().commitUnfinished();
}

void BfViewDevelopment::finishToneCurveEdit()
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!BfDocumentController::isDocumentLoaded(viewed))
        return;
    touchAppliedVersion(viewed);
    viewed->commandHistory().discardUnfinished(bfCommandToneCurves);
}

void BfViewDevelopment::resetToneCurves()
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!BfDocumentController::isDocumentLoaded(viewed))
        return;
    {
        XpSingleLock guard(&m_lock);
        for (int32_t curve = 0; curve < kCurveCount; ++curve) {
            if (XpToneCurve* toneCurve = curveOfChannelLocked(curve))
                toneCurve->Reset();
        }
    }
    applyToneCurves();
    viewed->commandHistory().commitUnfinished();
}

void BfViewDevelopment::resetActiveToneCurve()
{
    {
        XpSingleLock guard(&m_lock);
        if (XpToneCurve* active = curveOfChannelLocked(m_toneCurveChannels.front().channel))
            active->Reset();
    }
    const XpSharedPtr<BfDocument> viewed = document();
    if (!BfDocumentController::isDocumentLoaded(viewed))
        return;
    applyToneCurves();
    viewed->commandHistory().commitUnfinished();
}

// --- Histogram ---------------------------------------------------------------------------------

XpResult BfViewDevelopment::createHistogramPixmap(int32_t width, int32_t height)
{
    // A new picture starts cleared.
    return m_histogram.create(width, height);
}

void BfViewDevelopment::clearHistogram()
{
    if (m_histogram.hasPixmap())
        m_histogram.clear();
}

void BfViewDevelopment::redrawHistogram()
{
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed || !m_histogram.hasPixmap())
        return;
    BfDocumentReadLock lock(*viewed);
    m_histogram.draw();
}

XpSharedPtr<BfPixmapCache> BfViewDevelopment::histogramPixmap() const { return m_histogram.pixmap(); }

// --- Parameter pool ------------------------------------------------------------------------------

namespace {

BfConfiguration* configurationOf(BfConfiguration* chosen)
{
    if (chosen)
        return chosen;
    BfApplication* application = bfApplication();
    return application ? application->getConfiguration() : nullptr;
}

} // namespace

int32_t BfViewDevelopment::parameterPoolCount() const
{
    BfConfiguration* configuration = configurationOf(m_configuration.load());
    return configuration ? configuration->parameterPoolCount() : 0;
}

BfDevelopmentParameters BfViewDevelopment::parameterPoolAt(int32_t index) const
{
    BfConfiguration* configuration = configurationOf(m_configuration.load());
    return configuration ? configuration->parameterPoolAt(index) : BfDevelopmentParameters();
}

void BfViewDevelopment::removeParameterPool(int32_t index)
{
    BfConfiguration* configuration = configurationOf(m_configuration.load());
    if (configuration && index >= 0 && index < configuration->parameterPoolCount())
        configuration->removeParameterPool(index);
}

void BfViewDevelopment::applyParameterPool(int32_t index)
{
    BfConfiguration* configuration = configurationOf(m_configuration.load());
    if (!configuration || index < 0 || index >= configuration->parameterPoolCount())
        return;
    const XpSharedPtr<BfDocument> viewed = document();
    if (!viewed)
        return;
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return;
    clone->CopyDevelopmentValues(configuration->parameterPoolAt(index));
    // A whole set replaces the values: the palettes read them all again.
    viewed->setPalettesNeedRefresh(true);
    executeEdit(executor(), viewed, bfCommandParameterSet, *clone, false);
}

XpResult BfViewDevelopment::exportParameters(const XpString& typedName)
{
    const XpSharedPtr<BfDocument> viewed = document();
    BfConfiguration* configuration = configurationOf(m_configuration.load());
    if (!viewed || !configuration)
        return XP_E_FAIL;
    const XpString name = trimmed(typedName);
    if (name.IsEmpty() || name.GetLength() > kMaxParameterSetName)
        return XP_E_FILE_ARG;
    if (!isValidSetName(name)) {
        XpSharedPtr<BfNotificationError> error(new BfNotificationError(
            viewed, static_cast<bfNotificationCode>(bfOperationParameterFile), XpSharedPtr<BfObject>()));
        error->setMessage(bfFormatString(u"Errors/File/InvalidFileName", XpFileOperation::GetInvalidNameChars()));
        bfPostNotification(error);
        return XP_E_FILE_ARG;
    }
    std::unique_ptr<BfDevelopmentParameters> clone = cloneLive(*viewed);
    if (!clone)
        return XP_E_OUT_OF_MEMORY;
    clone->SetName(name);
    // Saving under a name the pool holds already updates that set.
    configuration->storeParameterPool(*clone);
    return XP_OK;
}

// --- Versions ----------------------------------------------------------------------------------------

void BfViewDevelopment::addVersion(int32_t versionId)
{
    if (const XpSharedPtr<BfDocument> viewed = document())
        runCommand(executor(), XpSharedPtr<BfCommand>(new BfCommandVersionAdd(viewed, versionId)));
}

void BfViewDevelopment::editVersion(int32_t versionId)
{
    if (const XpSharedPtr<BfDocument> viewed = document())
        runCommand(executor(), XpSharedPtr<BfCommand>(new BfCommandVersionEdit(viewed, versionId)));
}

void BfViewDevelopment::changeCurrentVersion(int32_t versionId)
{
    if (const XpSharedPtr<BfDocument> viewed = document())
        runCommand(executor(), XpSharedPtr<BfCommand>(new BfCommandVersionChangeCurrent(viewed, versionId)));
}

void BfViewDevelopment::deleteVersion(int32_t versionId)
{
    if (const XpSharedPtr<BfDocument> viewed = document())
        runCommand(executor(), XpSharedPtr<BfCommand>(new BfCommandVersionDelete(viewed, versionId)));
}

void BfViewDevelopment::updateVersionThumbnail(const XpSharedPtr<BfDocument>& document, int32_t imageIndex)
{
    if (!document)
        return;
    BfDocumentWriteLock lock(*document);
    const XpSharedPtr<BfPixmap> smallest = document->image(imageIndex).pixmap(BfPixmap::kTypeDisplay, 0);
    const XpSharedPtr<BfVersionData> applied =
        document->versions().findVersion(document->versions().appliedVersionId());
    if (!smallest || !applied)
        return;
    const XpSharedPtr<BfPixmap> upright = smallest->clone();
    if (!upright)
        return;
    upright->rotateTo(0);
    if (const auto* pixels = dynamic_cast<const XpPixmapBgra*>(upright->pixels()))
        applied->makeThumbnail(*pixels);
}

void touchAppliedVersion(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return;
    BfDocumentWriteLock lock(*document);
    const XpSharedPtr<BfVersionData> applied =
        document->versions().findVersion(document->versions().appliedVersionId());
    if (applied)
        applied->setModifiedTime(XpDateTime::Now());
}

// --- Radio groups and the copy ----------------------------------------------------------------------

namespace {

// The radio groups' choices the parameters stand for (0 off, 1 on with every
// strength 0, 2 on with strengths); both 0 without parameters.
std::pair<int32_t, int32_t> choicesOf(const BfDevelopmentParameters* parameters)
{
    if (!parameters)
        return {0, 0};
    const UserAdjuster* adjuster = parameters->GetAdjuster();
    int32_t klv = 2 * adjuster->userEnableKLV;
    if (adjuster->userEnableKLV != 0 && adjuster->userKLVShadow == 0 && adjuster->userKLVHilite == 0)
        klv = 1;
    int32_t noiseReduction = 2 * adjuster->userEnableNR;
    if (adjuster->userEnableNR != 0 && adjuster->userNRAmout == 0 && adjuster->userNRChroma == 0 &&
        adjuster->userNREdge == 0)
        noiseReduction = 1;
    return {klv, noiseReduction};
}

} // namespace

void BfViewDevelopment::updateKLVAndNRChoices()
{
    XpSingleLock guard(&m_lock);
    const auto [klv, noiseReduction] = choicesOf(m_parameters.get());
    m_klvChoice.store(klv);
    m_noiseReductionChoice.store(noiseReduction);
}

void BfViewDevelopment::followKLVAndNRChoices()
{
    XpSingleLock guard(&m_lock);
    const auto [klv, noiseReduction] = choicesOf(m_parameters.get());
    // Strengths of 0 chosen in the palette are still the palette's.
    if (!(klv == 1 && m_klvChoice.load() == 2))
        m_klvChoice.store(klv);
    if (!(noiseReduction == 1 && m_noiseReductionChoice.load() == 2))
        m_noiseReductionChoice.store(noiseReduction);
}

void BfViewDevelopment::refreshParameters(const XpSharedPtr<BfDocument>& document)
{
    if (!document)
        return;
    BfDocumentReadLock documentLock(*document);
    XpSingleLock guard(&m_lock);
    // The copy is kept and overwritten: the tone-curve palette may hold
    // pointers to its curves.
    const BfDevelopmentParameters& live = document->image(0).developmentParameters();
    if (m_parameters)
        *m_parameters = live;
    else
        m_parameters = live.clone();
}

// --- Notifications ------------------------------------------------------------------------------------

bool BfViewDevelopment::showHistogramOf(const XpSharedPtr<BfDocument>& document)
{
    const bool selectedArea = bfShowDocumentHistogram(m_histogram, document);
    m_selectedAreaHistogramShown.store(selectedArea);
    return selectedArea;
}

void BfViewDevelopment::followDocument(const XpSharedPtr<BfDocument>& document)
{
    setDocument(document);
    refreshParameters(document);
    showHistogramOf(document);
    redrawHistogram();
}

bool BfViewDevelopment::notify(XpSharedPtr<BfNotification> notification)
{
    if (!notification || notification->getType() != bfNotificationTypeInternal)
        return false;
    const XpSharedPtr<BfDocument> about = notification->getDocument();

    switch (notification->getCode()) {
    case bfNotificationDocumentRead:
    case bfNotificationCurrentDocument: {
        const XpSharedPtr<BfDocument> current = bfCurrentDocumentOf(*notification);
        if (!current)
            return false;
        followDocument(current);
        forwardNotification(notification);
        requestUpdate();
        notification->setHandled(true);
        return true;
    }

    case bfNotificationDocumentClosed:
        if (!about || about.get() != document().get())
            return false;
        // The copy stays: the palettes go on showing the last values.
        setDocument(XpSharedPtr<BfDocument>());
        m_histogram.setSource(XpSharedPtr<BfDocument>(), 0, false);
        clearHistogram();
        requestUpdate();
        return false;

    default:
        break;
    }

    // Everything else counts only for the shown document: a background or
    // batch document's news must not reach the palettes.
    if (!bfIsAboutViewDocument(*this, *notification))
        return false;

    switch (notification->getCode()) {
    case bfNotificationUpdateRect: {
        const auto* update = dynamic_cast<const BfUpdateRect*>(notification->getData().get());
        if (!update || update->level() != 0 || !about->isLoaded())
            return false;
        bool complete;
        {
            BfDocumentReadLock lock(*about);
            const XpSharedPtr<BfPixmap> smallest = about->image(0).bestPixmap(0);
            complete = smallest && smallest->tiles().allDone();
        }
        if (complete) {
            const bool redraw = !m_selectedAreaHistogramShown.load();
            if (redraw) {
                m_histogram.setSource(about, 0, false);
                redrawHistogram();
            }
            updateVersionThumbnail(about, 0);
            if (redraw)
                requestUpdate();
        }
        notification->setHandled(true);
        return true;
    }

    case bfNotificationDevelopmentChanged:
        refreshParameters(about);
        // However the values came (a paste, a parameter set, an undo), the
        // radio groups show them.
        followKLVAndNRChoices();
        requestUpdate();
        notification->setHandled(true);
        return true;

    case bfNotificationSelectionChanged:
        if (bfSelectedImageOf(*about) < 0) {
            m_histogram.setSource(about, 0, false);
            redrawHistogram();
            m_selectedAreaHistogramShown.store(false);
            requestUpdate();
        }
        return false;

    case bfNotificationSelectedAreaHistogram: {
        const int32_t selectedOn = bfSelectedImageOf(*about);
        if (selectedOn >= 0) {
            m_histogram.setSource(about, selectedOn, true);
            redrawHistogram();
            m_selectedAreaHistogramShown.store(true);
            requestUpdate();
        }
        return false;
    }

    case bfNotificationGrayPointPicked: {
        const auto* picked = dynamic_cast<const BfData<XpRect>*>(notification->getData().get());
        if (!picked)
            return false;
        // The edit is an undoable command, and commands run on the
        // user-interface thread only: hand it over.
        const XpRect rect = picked->value();
        const std::thread::id userInterface = m_userInterfaceThread.load();
        CommandExecutor run = executor();
        if (std::this_thread::get_id() == userInterface)
            applyGrayPoint(run, about, rect);
        else
            xpPostThreadMessage(userInterface, kGrayPointMessage,
                                [run, about, rect] { applyGrayPoint(run, about, rect); });
        forwardNotification(notification);
        requestUpdate();
        notification->setHandled(true);
        return true;
    }

    case bfNotificationVersionsChanged:
        refreshParameters(about);
        updateKLVAndNRChoices();
        requestUpdate();
        notification->setHandled(true);
        return true;

    case bfNotificationHistoryChanged:
        // A save clears the versions' unsaved marks, an undo or redo moves
        // them: the palettes show them at once.
        requestUpdate();
        return false;

    default:
        return false;
    }
}
