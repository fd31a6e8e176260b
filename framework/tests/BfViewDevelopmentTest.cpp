#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestDevelopedDocument.h"
#include "BfTestViewServices.h"
#include "BfTestWait.h"
#include "BfTestWindow.h"
#include "framework/BfCommandColorMode.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfCommandVersion.h"
#include "framework/BfConfiguration.h"
#include "framework/BfData.h"
#include "framework/BfDocument.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmapCache.h"
#include "framework/BfUpdateRect.h"
#include "framework/BfViewDevelopment.h"
#include "imaging/XpToneCurve.h"
#include "platform/XpMessagePump.h"

namespace bf_view_development_test {

namespace {

XpSharedPtr<BfNotification> internal(const XpSharedPtr<BfDocument>& document, int32_t code,
                                     XpSharedPtr<BfObject> data = XpSharedPtr<BfObject>())
{
    return XpSharedPtr<BfNotification>(
        new BfNotificationInternal(document, static_cast<bfNotificationCode>(code), data, false, true));
}

XpSharedPtr<BfDocument> loadedRawDocument()
{
    XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
    document->setLoaded(true);
    return document;
}

// Changes slot 0's live parameters of the document, telling nobody.
template <class Change>
void changeLive(BfDocument& document, Change change)
{
    BfDevelopmentParameters& live = document.image(0).developmentParameters();
    UserAdjuster adjuster = *live.GetAdjuster();
    change(adjuster);
    live.SetAdjuster(adjuster);
}

// Runs what the user-interface thread's event loop would run: the
// messages queued for the calling thread.
void drainMessages()
{
    while (xpMessagePump().PumpOne(0, std::numeric_limits<uint32_t>::max())) {
    }
}

// Gives slot 0 a smallest display pixmap computed from a source, with
// every tile converted.
void addConvertedDisplay(BfDocument& document, int32_t width, int32_t height)
{
    XpSharedPtr<BfPixmap> source(new BfPixmapCache(BfPixmap::kTypeDisplay + 1));
    XpSharedPtr<BfPixmap> smallest(new BfPixmapCache(BfPixmap::kTypeDisplay));
    ASSERT_EQ(smallest->allocate(width, height), XP_OK);
    smallest->setSource(source);
    document.image(0).setPixmap(smallest, 0);
}

// Answers the prompts of the bus (as the main window would) and records
// them; the answer may be changed by the test.
class PromptAnswerer final : public IBfNotificationObserver {
public:
    explicit PromptAnswerer(BfNotificationManager& bus) : m_bus(bus) { m_bus.addObserver(this); }
    ~PromptAnswerer() override { m_bus.removeObserver(this); }

    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        if (!notification->isSynchronous() || notification->getType() == bfNotificationTypeInternal)
            return false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_prompts.push_back(notification);
        }
        notification->setHandled(true);
        notification->setResult(m_answer.load());
        return true;
    }

    void setAnswer(int32_t answer) { m_answer.store(answer); }
    std::vector<XpSharedPtr<BfNotification>> prompts()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_prompts;
    }

private:
    BfNotificationManager& m_bus;
    std::atomic<int32_t> m_answer{bfPromptNo};
    std::mutex m_lock;
    std::vector<XpSharedPtr<BfNotification>> m_prompts;
};

class BfViewDevelopmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        document = loadedRawDocument();
        view = bfCreateView<BfViewDevelopment>();
        window.attachTo(*view);
        // The commands are recorded, and kept in the document's history as
        // the command processor would, without developing anything.
        view->setCommandExecutor([this](const XpSharedPtr<BfCommand>& command) {
            {
                std::lock_guard<std::mutex> guard(m_commandsLock);
                m_commands.push_back(command);
                m_commandThreads.push_back(std::this_thread::get_id());
            }
            command->getDocument()->commandHistory().push(command);
        });
    }
    void TearDown() override
    {
        // Edits still queued for this thread run while the fixture lives.
        drainMessages();
        view->detach();
        // The history's commands hold the document.
        document->commandHistory().clear();
    }


    // The document becomes current and the view follows it.
    void follow()
    {
        services.setCurrentDocument(document);
        auto current = internal(document, bfNotificationCurrentDocument);
        EXPECT_TRUE(view->notify(current));
        EXPECT_TRUE(current->isHandled());
    }
    template <class Change>
    void followWith(Change change)
    {
        changeLive(*document, change);
        follow();
    }

    std::vector<XpSharedPtr<BfCommand>> takeCommands()
    {
        std::lock_guard<std::mutex> guard(m_commandsLock);
        std::vector<XpSharedPtr<BfCommand>> commands;
        commands.swap(m_commands);
        m_commandThreads.clear();
        return commands;
    }
    std::vector<std::thread::id> commandThreads()
    {
        std::lock_guard<std::mutex> guard(m_commandsLock);
        return m_commandThreads;
    }

    // The single development command made since the last call; unfinished
    // tells whether it came wrapped.
    const BfCommandDevelopment* onlyEdit(bool* unfinished = nullptr)
    {
        const std::vector<XpSharedPtr<BfCommand>> commands = takeCommands();
        EXPECT_EQ(commands.size(), 1u);
        if (commands.size() != 1)
            return nullptr;
        m_lastEdit = commands.front();
        XpSharedPtr<BfCommand> inner = m_lastEdit;
        if (const auto* wrapper = dynamic_cast<const BfCommandUnfinished*>(m_lastEdit.get()))
            inner = wrapper->command();
        if (unfinished)
            *unfinished = inner.get() != m_lastEdit.get();
        m_lastInner = inner;
        return dynamic_cast<const BfCommandDevelopment*>(inner.get());
    }
    static const UserAdjuster& newValues(const BfCommandDevelopment* edit)
    {
        return *edit->newParameters()->GetAdjuster();
    }

    BfTestApplication application;
    BfTestViewServices services;
    BfTestWindow window;
    XpSharedPtr<BfDocument> document;
    BfViewDevelopment* view = nullptr;

private:
    std::mutex m_commandsLock;
    std::vector<XpSharedPtr<BfCommand>> m_commands;
    std::vector<std::thread::id> m_commandThreads;
    XpSharedPtr<BfCommand> m_lastEdit;
    XpSharedPtr<BfCommand> m_lastInner;
};

TEST_F(BfViewDevelopmentTest, SettersCompareWithTheCopyAndChangeAClone)
{
    // Without a document nothing happens.
    view->setExposure(120);
    EXPECT_TRUE(takeCommands().empty());

    followWith([](UserAdjuster& a) {
        a.userExposure = 30;
        a.userColorTemp = 5200;
        a.userWhiteBalanceMode = 1;
    });
    EXPECT_EQ(view->getExposure(), 30);
    // The live parameters move on without the view hearing of it.
    changeLive(*document, [](UserAdjuster& a) {
        a.userExposure = 90;
        a.userContrast = 7;
    });

    // Equal to the copy: no command, although the live value differs.
    view->setExposure(30);
    view->setColorTemperature(5200);
    EXPECT_TRUE(takeCommands().empty());

    bool unfinished = false;
    const BfCommandDevelopment* edit = nullptr;
    view->setExposure(60);
    ASSERT_TRUE(edit = onlyEdit(&unfinished));
    EXPECT_TRUE(unfinished);
    EXPECT_EQ(edit->getId(), 10011);
    EXPECT_EQ(newValues(edit).userExposure, 60);
    EXPECT_EQ(newValues(edit).userContrast, 7);  // cloned from the live set

    // The colour temperature also selects its white-balance mode, in the
    // same command.
    view->setColorTemperature(4800);
    ASSERT_TRUE(edit = onlyEdit(&unfinished));
    EXPECT_TRUE(unfinished);
    EXPECT_EQ(edit->getId(), 10006);
    EXPECT_EQ(newValues(edit).userColorTemp, 4800);
    EXPECT_EQ(newValues(edit).userWhiteBalanceMode, 2);

    // The copy is not touched by a setter: it follows the document's 20010.
    EXPECT_EQ(view->getExposure(), 30);
    window.clear();
    auto changed = internal(document, bfNotificationDevelopmentChanged);
    EXPECT_TRUE(view->notify(changed));
    EXPECT_TRUE(changed->isHandled());
    EXPECT_EQ(view->getExposure(), 90);
    EXPECT_EQ(window.updates(), 1);

    // A table of the other single-value setters: command and field.
    struct Case {
        void (*set)(BfViewDevelopment&, int32_t);
        int32_t UserAdjuster::* field;
        int32_t id;
    };
    const Case cases[] = {
        {[](BfViewDevelopment& v, int32_t x) { v.setTemperatureAdjust(x); }, &UserAdjuster::userTempAdjust, 10007},
        {[](BfViewDevelopment& v, int32_t x) { v.setColorRendering(x); }, &UserAdjuster::userColorRendering, 10008},
        {[](BfViewDevelopment& v, int32_t x) { v.setSaturation(x); }, &UserAdjuster::userSaturation, 10009},
        {[](BfViewDevelopment& v, int32_t x) { v.setContrast(x); }, &UserAdjuster::userContrast, 10010},
        {[](BfViewDevelopment& v, int32_t x) { v.setApConGain(x); }, &UserAdjuster::userApComGain, 10012},
        {[](BfViewDevelopment& v, int32_t x) { v.setOverShoot(x); }, &UserAdjuster::userOvershoot, 10013},
        {[](BfViewDevelopment& v, int32_t x) { v.setUnderShoot(x); }, &UserAdjuster::userUndershoot, 10014},
        {[](BfViewDevelopment& v, int32_t x) { v.setThreshold(x); }, &UserAdjuster::userThreshold, 10015},
        {[](BfViewDevelopment& v, int32_t x) { v.setNrGain(x); }, &UserAdjuster::userNRAmout, 10016},
        {[](BfViewDevelopment& v, int32_t x) { v.setNrEdge(x); }, &UserAdjuster::userNREdge, 10017},
        {[](BfViewDevelopment& v, int32_t x) { v.setHue(x); }, &UserAdjuster::userHue, 10018},
        {[](BfViewDevelopment& v, int32_t x) { v.setNrChroma(x); }, &UserAdjuster::userNRChroma, 10033},
        {[](BfViewDevelopment& v, int32_t x) { v.setFlagHueTurnBlock(x); }, &UserAdjuster::userFlagHueTurnBlock, 10034},
    };
    for (const Case& c : cases) {
        c.set(*view, -3);
        ASSERT_TRUE(edit = onlyEdit()) << c.id;
        EXPECT_EQ(edit->getId(), c.id);
        EXPECT_EQ(newValues(edit).*c.field, -3) << c.id;
    }
}

TEST_F(BfViewDevelopmentTest, GroupedSettersChangeOnlyWhatTheirSwitchAllows)
{
    followWith([](UserAdjuster& a) {
        a.userEnableNR = 1;
        a.userNRAmout = 10;
        a.userNRChroma = 20;
        a.userNREdge = 30;
        a.userEnableKLV = 1;
        a.userKLVShadow = 5;
        a.userKLVHilite = 6;
    });
    const BfCommandDevelopment* edit = nullptr;

    // Switching noise reduction off keeps the strengths.
    view->setNoiseReduction(0, 99, 98, 97);
    ASSERT_TRUE(edit = onlyEdit());
    EXPECT_EQ(edit->getId(), 10038);
    EXPECT_EQ(newValues(edit).userEnableNR, 0);
    EXPECT_EQ(newValues(edit).userNRAmout, 10);
    EXPECT_EQ(newValues(edit).userNRChroma, 20);
    EXPECT_EQ(newValues(edit).userNREdge, 30);

    // Two strengths in one command, named after the later (gain, chroma,
    // edge).
    view->setNoiseReduction(1, 11, 21, 30);
    ASSERT_TRUE(edit = onlyEdit());
    EXPECT_EQ(edit->getId(), 10033);
    EXPECT_EQ(newValues(edit).userNRAmout, 11);
    EXPECT_EQ(newValues(edit).userNRChroma, 21);
    EXPECT_EQ(newValues(edit).userNREdge, 30);
    view->setNoiseReduction(1, 10, 20, 31);
    ASSERT_TRUE(edit = onlyEdit());
    EXPECT_EQ(edit->getId(), 10017);
    view->setNoiseReduction(1, 10, 20, 30);
    EXPECT_TRUE(takeCommands().empty());

    // The dynamic-range adjustment takes strengths only with enable 1.
    view->setKLV(2, 50, 60, 10037);
    ASSERT_TRUE(edit = onlyEdit());
    EXPECT_EQ(edit->getId(), 10037);
    EXPECT_EQ(newValues(edit).userEnableKLV, 2);
    EXPECT_EQ(newValues(edit).userKLVShadow, 5);
    EXPECT_EQ(newValues(edit).userKLVHilite, 6);
    view->setKLV(1, 50, 60, 10037);
    ASSERT_TRUE(edit = onlyEdit());
    EXPECT_EQ(edit->getId(), 10032);
    EXPECT_EQ(newValues(edit).userKLVShadow, 50);
    EXPECT_EQ(newValues(edit).userKLVHilite, 60);
    view->setKLV(1, 5, 60, 10037);
    ASSERT_TRUE(edit = onlyEdit());
    EXPECT_EQ(edit->getId(), 10031);

    int32_t enable = -9, ankle = -9, shoulder = -9;
    view->getKLV(&enable, &ankle, &shoulder);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(ankle, 5);
    EXPECT_EQ(shoulder, 6);
}

TEST_F(BfViewDevelopmentTest, RadioChoicesFollowTheCopy)
{
    struct Case {
        int32_t enable, first, second, choice;
    };
    // The same rule for both groups: strengths all 0 means choice 1.
    const Case cases[] = {{0, 0, 0, 0}, {0, 4, 4, 0}, {1, 0, 0, 1}, {1, 4, 0, 2}, {1, 0, 4, 2}};
    for (const Case& c : cases) {
        changeLive(*document, [&](UserAdjuster& a) {
            a.userEnableKLV = c.enable;
            a.userKLVShadow = c.first;
            a.userKLVHilite = c.second;
            a.userEnableNR = c.enable;
            a.userNRAmout = c.first;
            a.userNRChroma = c.second;
            a.userNREdge = 0;
        });
        follow();
        view->setKLVChoice(7);
        view->setNoiseReductionChoice(7);
        // The version change recomputes them.
        auto versions = internal(document, bfNotificationVersionsChanged);
        EXPECT_TRUE(view->notify(versions));
        EXPECT_EQ(view->klvChoice(), c.choice);
        EXPECT_EQ(view->noiseReductionChoice(), c.choice);
    }
}

TEST_F(BfViewDevelopmentTest, WhiteBalanceChoicesAndPresets)
{
    // Without a copy: no choice, preset 4.
    EXPECT_EQ(view->getWhiteBalanceChoice(), -1);
    EXPECT_EQ(view->getWhiteBalancePreset(), 4);

    // Modes read as choices and presets; the fixed choices and modes
    // without a preset answer the remembered preset (13 at first).
    struct Reading {
        int32_t mode, choice, preset;
    };
    const Reading readings[] = {{0, -1, 13}, {1, 0, 13}, {2, 1, 13}, {3, 2, 13},  {4, 3, 4},
                                {7, 3, 7},   {13, 3, 13}, {14, -1, 13}, {15, 3, 4}, {16, 3, 13}};
    for (const Reading& r : readings) {
        followWith([&](UserAdjuster& a) { a.userWhiteBalanceMode = r.mode; });
        EXPECT_EQ(view->getWhiteBalanceChoice(), r.choice) << r.mode;
        EXPECT_EQ(view->getWhiteBalancePreset(), r.preset) << r.mode;
    }

    // Choice 3 right after construction selects the remembered preset 13,
    // as a finished command.
    followWith([](UserAdjuster& a) { a.userWhiteBalanceMode = 1; });
    bool unfinished = true;
    const BfCommandDevelopment* edit = nullptr;
    view->setWhiteBalanceChoice(3);
    ASSERT_TRUE(edit = onlyEdit(&unfinished));
    EXPECT_FALSE(unfinished);
    EXPECT_EQ(edit->getId(), 10006);
    EXPECT_EQ(newValues(edit).userWhiteBalanceMode, 13);

    // Choice 0 while dragging between choices: wrapped.
    followWith([](UserAdjuster& a) { a.userWhiteBalanceMode = 2; });
    view->setWhiteBalanceChoice(0);
    ASSERT_TRUE(edit = onlyEdit(&unfinished));
    EXPECT_TRUE(unfinished);
    EXPECT_EQ(newValues(edit).userWhiteBalanceMode, 1);

    // Choice 2 on a grey-point mode makes no command but starts picking.
    followWith([](UserAdjuster& a) { a.userWhiteBalanceMode = 3; });
    document->viewSettings().setViewMode(0);
    view->setWhiteBalanceChoice(2);
    EXPECT_TRUE(takeCommands().empty());
    EXPECT_EQ(view->getViewMode(), 1);
    view->setGrayPointPickMode(true);
    EXPECT_EQ(view->getViewMode(), 3);
    view->setGrayPointPickMode(false);
    EXPECT_EQ(view->getViewMode(), 2);
    view->resetViewMode();
    EXPECT_EQ(view->getViewMode(), 0);
    view->setWhiteBalanceChoice(4);
    EXPECT_TRUE(takeCommands().empty());

    // A preset compares with the live mode; it is remembered.
    changeLive(*document, [](UserAdjuster& a) { a.userWhiteBalanceMode = 4; });
    view->setWhiteBalancePreset(2);  // index 2 is mode 4 too
    view->setWhiteBalancePreset(14);
    view->setWhiteBalancePreset(-1);
    EXPECT_TRUE(takeCommands().empty());
    view->setWhiteBalancePreset(9);
    ASSERT_TRUE(edit = onlyEdit(&unfinished));
    EXPECT_FALSE(unfinished);
    EXPECT_EQ(newValues(edit).userWhiteBalanceMode, 9);
    followWith([](UserAdjuster& a) { a.userWhiteBalanceMode = 1; });
    EXPECT_EQ(view->getWhiteBalancePreset(), 9);
}

TEST_F(BfViewDevelopmentTest, EffectModeAndGrayPoint)
{
    followWith([](UserAdjuster& a) { a.userEffectMode = 0; });
    EXPECT_EQ(view->getEffectMode(), -1);

    bool unfinished = true;
    const BfCommandDevelopment* edit = nullptr;
    view->setEffectMode(0);
    ASSERT_TRUE(edit = onlyEdit(&unfinished));
    EXPECT_FALSE(unfinished);
    EXPECT_EQ(edit->getId(), 10022);
    EXPECT_EQ(newValues(edit).userEffectMode, 1);

    followWith([](UserAdjuster& a) { a.userEffectMode = 6; });
    EXPECT_EQ(view->getEffectMode(), 5);
    view->setEffectMode(5);
    view->setEffectMode(6);
    view->setEffectMode(-1);
    EXPECT_TRUE(takeCommands().empty());

    // A one-pixel area: both corners on the same pixel.
    view->setGrayPoint(XpRect(10, 20, 11, 21));
    ASSERT_TRUE(edit = onlyEdit(&unfinished));
    EXPECT_TRUE(unfinished);
    EXPECT_EQ(edit->getId(), 10019);
    EXPECT_EQ(newValues(edit).userWhiteBalanceMode, 3);
    EXPECT_EQ(newValues(edit).userGrayPointX0, 10);
    EXPECT_EQ(newValues(edit).userGrayPointY0, 20);
    EXPECT_EQ(newValues(edit).userGrayPointX1, 10);
    EXPECT_EQ(newValues(edit).userGrayPointY1, 20);

    view->setGrayPoint(XpRect(10, 20, 40, 50));
    ASSERT_TRUE(edit = onlyEdit());
    EXPECT_EQ(newValues(edit).userGrayPointX1, 39);
    EXPECT_EQ(newValues(edit).userGrayPointY1, 49);

    // Empty areas and documents that are not loaded change nothing.
    view->setGrayPoint(XpRect(10, 20, 10, 30));
    view->setGrayPoint(XpRect(10, 20, 30, 20));
    document->setLoaded(false);
    view->setGrayPoint(XpRect(10, 20, 40, 50));
    EXPECT_TRUE(takeCommands().empty());
}

TEST_F(BfViewDevelopmentTest, ColorModeAsksFirstAndADeclineTouchesTheAppliedVersion)
{
    PromptAnswerer answerer(application.bus());
    BfVersionData record;
    record.setId(2);
    ASSERT_EQ(document->versions().addVersion(record, false), 2);
    document->versions().setAppliedVersionId(2);
    const XpSharedPtr<BfVersionData> applied = document->versions().findVersion(2);
    applied->setModifiedTime(XpDateTime());
    ASSERT_FALSE(applied->modifiedTime().IsValid());

    // Without a document or copy: nothing to ask.
    EXPECT_EQ(view->setColorMode(3), XP_OK);
    followWith([](UserAdjuster& a) { a.userSelectColorMode = 1; });
    EXPECT_EQ(view->getColorModeByNum(), 1);
    EXPECT_EQ(view->setColorMode(1), XP_OK);
    EXPECT_TRUE(answerer.prompts().empty());

    answerer.setAnswer(bfPromptNo);
    EXPECT_EQ(view->setColorMode(3), XP_E_FAIL);
    EXPECT_TRUE(takeCommands().empty());
    EXPECT_TRUE(applied->modifiedTime().IsValid());
    ASSERT_EQ(answerer.prompts().size(), 1u);
    const auto* prompt = dynamic_cast<const BfNotificationInformation*>(answerer.prompts()[0].get());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->getCode(), 10024);
    EXPECT_EQ(prompt->getDocument().get(), document.get());
    EXPECT_EQ(prompt->getStyle() & bfPromptButtonsMask, uint32_t(bfPromptYes | bfPromptNo));

    answerer.setAnswer(bfPromptYes);
    EXPECT_EQ(view->setColorMode(3), XP_OK);
    const std::vector<XpSharedPtr<BfCommand>> commands = takeCommands();
    ASSERT_EQ(commands.size(), 1u);
    const auto* colorMode = dynamic_cast<const BfCommandColorMode*>(commands[0].get());
    ASSERT_NE(colorMode, nullptr);
    EXPECT_EQ(colorMode->newMode(), 3);
}

TEST_F(BfViewDevelopmentTest, ToneCurveEditing)
{
    // Not loaded: no channels to edit.
    EXPECT_EQ(view->toneCurveChannelCount(), 0);
    EXPECT_EQ(view->activeToneCurve(), nullptr);
    follow();
    ASSERT_EQ(view->toneCurveChannelCount(), 4);

    // The order starts red, green, blue, master; selecting moves one entry
    // to the front, the others keep their order.
    uint8_t red = 0, green = 0, blue = 0;
    view->toneCurveColorAt(0, &red, &green, &blue);
    EXPECT_EQ(red, 255);
    EXPECT_EQ(green, 0);
    view->selectToneCurveChannel(3, false);
    std::vector<int32_t> order;
    for (const auto& entry : view->toneCurveChannels())
        order.push_back(entry.channel);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 0, 1, 2}));
    EXPECT_EQ(view->activeToneCurve(), view->toneCurve(3));
    EXPECT_EQ(view->toneCurveAt(1), view->toneCurve(0));

    // A click that moves nothing: the timer's unfinished command goes again.
    XpToneCurve* master = view->activeToneCurve();
    ASSERT_NE(master, nullptr);
    view->applyToneCurves();
    EXPECT_EQ(document->commandHistory().undoCount(), 1);
    view->finishToneCurveEdit();
    EXPECT_EQ(document->commandHistory().undoCount(), 0);

    // A moved point: one finished tone-curve step carrying the curves.
    {
        XpSingleLock guard(&view->copyLock());
        master->InsertControlPoint({0.5, 0.7});
    }
    EXPECT_TRUE(view->canAddToneCurvePoint());
    takeCommands();
    view->commitToneCurves();
    const XpSharedPtr<BfCommand> step = document->commandHistory().topUndo();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->getId(), 10021);
    const auto* edit = dynamic_cast<const BfCommandDevelopment*>(step.get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->newParameters()->GetToneCurve(3)->ControlPointCount(), 3);

    // A refresh copies into the same curves: the palette's pointer stays.
    changeLive(*document, [](UserAdjuster& a) { a.userExposure = 1; });
    view->refreshParameters(document);
    EXPECT_EQ(view->activeToneCurve(), master);

    // Resetting brings the identity and commits it.
    {
        XpSingleLock guard(&view->copyLock());
        master->InsertControlPoint({0.25, 0.1});
    }
    view->resetActiveToneCurve();
    edit = dynamic_cast<const BfCommandDevelopment*>(document->commandHistory().topUndo().get());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->newParameters()->GetToneCurve(3)->IsIdentity());
    EXPECT_TRUE(master->IsIdentity());
}

TEST_F(BfViewDevelopmentTest, FollowsTheCurrentDocumentAndKeepsTheCopyAfterClosing)
{
    // A document that is not current, or a batch document, is not followed.
    auto read = internal(document, bfNotificationDocumentRead);
    EXPECT_FALSE(view->notify(read));
    EXPECT_FALSE(read->isHandled());
    services.setCurrentDocument(document);
    document->setBatchDocument(1);
    EXPECT_FALSE(view->notify(read));
    document->setBatchDocument(0);
    EXPECT_EQ(view->document().get(), nullptr);

    changeLive(*document, [](UserAdjuster& a) { a.userSaturation = 4; });
    EXPECT_TRUE(view->notify(read));
    EXPECT_TRUE(read->isHandled());
    EXPECT_EQ(view->document().get(), document.get());
    EXPECT_EQ(view->getSaturation(), 4);
    EXPECT_EQ(window.codes(), (std::vector<int32_t>{20001}));
    EXPECT_EQ(window.updates(), 1);

    // Closed: the view lets it go and goes on answering its last values.
    auto closed = internal(document, bfNotificationDocumentClosed);
    EXPECT_FALSE(view->notify(closed));
    EXPECT_FALSE(closed->isHandled());
    EXPECT_EQ(view->document().get(), nullptr);
    EXPECT_EQ(view->getSaturation(), 4);
    EXPECT_EQ(window.updates(), 2);
    view->setSaturation(9);
    EXPECT_TRUE(takeCommands().empty());
}

// News of another document, or of a batch document, never reaches the
// palettes' copy, the histogram or a version.
TEST_F(BfViewDevelopmentTest, IgnoresNewsOfOtherAndBatchDocuments)
{
    followWith([](UserAdjuster& a) { a.userHue = 1; });
    XpSharedPtr<BfDocument> other = loadedRawDocument();
    changeLive(*other, [](UserAdjuster& a) { a.userHue = 5; });
    XpSharedPtr<BfDocument> batch = loadedRawDocument();
    batch->setBatchDocument(1);
    changeLive(*batch, [](UserAdjuster& a) { a.userHue = 6; });

    // Every document has a finished smallest display and an applied
    // version without a thumbnail.
    for (const XpSharedPtr<BfDocument>& d : {document, other, batch}) {
        addConvertedDisplay(*d, 64, 48);
        BfVersionData record;
        ASSERT_EQ(d->versions().addVersion(record, false), 0);
    }

    window.clear();
    for (const XpSharedPtr<BfDocument>& d : {other, batch}) {
        for (int32_t code : {20010, 20023, 20018, 20019}) {
            auto n = internal(d, code);
            EXPECT_FALSE(view->notify(n)) << code;
            EXPECT_FALSE(n->isHandled()) << code;
        }
        view->notify(internal(d, bfNotificationUpdateRect,
                              XpSharedPtr<BfObject>(new BfUpdateRect(0, XpRect(0, 0, 64, 48), XpRect()))));
        view->notify(internal(d, bfNotificationGrayPointPicked,
                              XpSharedPtr<BfObject>(new BfData<XpRect>(XpRect(1, 1, 4, 4)))));
        EXPECT_FALSE(d->versions().findVersion(0)->thumbnail());
    }
    EXPECT_EQ(view->getHue(), 1);
    EXPECT_EQ(window.updates(), 0);
    EXPECT_EQ(view->histogramImage().sourceDocument().get(), document.get());
    drainMessages();
    EXPECT_TRUE(takeCommands().empty());

    // The view's own document: the version gets its thumbnail.
    auto update = internal(document, bfNotificationUpdateRect,
                           XpSharedPtr<BfObject>(new BfUpdateRect(0, XpRect(0, 0, 64, 48), XpRect())));
    EXPECT_TRUE(view->notify(update));
    const XpSharedPtr<XpPixmapBgra> thumbnail = document->versions().findVersion(0)->thumbnail();
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->GetWidth(), 48);
    EXPECT_EQ(thumbnail->GetHeight(), 36);
}

// The grey point arrives on a dispatcher thread; its command runs where the
// commands run: on the user-interface thread (here the test's own thread,
// which drains its message queue as the event loop would).
TEST_F(BfViewDevelopmentTest, PickedGrayPointIsExecutedOnTheUserInterfaceThread)
{
    follow();
    window.clear();
    application.bus().postNotification(internal(
        document, bfNotificationGrayPointPicked, XpSharedPtr<BfObject>(new BfData<XpRect>(XpRect(3, 4, 5, 6)))));
    ASSERT_TRUE(window.waitForCount(1));
    EXPECT_EQ(window.codes(), (std::vector<int32_t>{20020}));
    EXPECT_TRUE(bfEventually([&] { return window.updates() >= 1; }));
    // Nothing ran on the dispatcher.
    EXPECT_TRUE(commandThreads().empty());

    drainMessages();
    const std::vector<std::thread::id> threads = commandThreads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    const BfCommandDevelopment* edit = onlyEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(newValues(edit).userGrayPointX0, 3);
    EXPECT_EQ(newValues(edit).userGrayPointY1, 5);
}

// The dispatcher refreshes the copy (document lock, then the view's) while
// the palettes read and change values on the user-interface thread; the
// lock order is the same on both sides, which the thread checker verifies.
TEST_F(BfViewDevelopmentTest, RefreshesOnTheDispatcherWhileThePalettesWork)
{
    follow();
    addConvertedDisplay(*document, 32, 24);
    ASSERT_EQ(view->createHistogramPixmap(64, 40), XP_OK);
    BfVersionData record;
    ASSERT_EQ(document->versions().addVersion(record, false), 0);

    std::atomic<bool> done{false};
    std::thread poster([&] {
        for (int32_t i = 0; i < 100 && !done.load(); ++i) {
            application.bus().postNotification(internal(document, bfNotificationDevelopmentChanged));
            application.bus().postNotification(internal(
                document, bfNotificationUpdateRect,
                XpSharedPtr<BfObject>(new BfUpdateRect(0, XpRect(0, 0, 32, 24), XpRect()))));
        }
    });
    for (int32_t i = 1; i <= 100; ++i) {
        changeLive(*document, [i](UserAdjuster& a) { a.userExposure = i; });
        view->setContrast(i);
        EXPECT_GE(view->getExposure(), 0);
        view->selectToneCurveChannel(i % 4, false);
        EXPECT_NE(view->toneCurveAt(0), nullptr);
    }
    done.store(true);
    poster.join();
    // The last news, after the poster's: on a loaded machine the poster may
    // not have run before the loop above was through.
    application.bus().postNotification(internal(document, bfNotificationDevelopmentChanged));
    application.bus().postNotification(
        internal(document, bfNotificationUpdateRect,
                 XpSharedPtr<BfObject>(new BfUpdateRect(0, XpRect(0, 0, 32, 24), XpRect()))));
    EXPECT_TRUE(bfEventually([&] { return view->getExposure() == 100; }));
    EXPECT_TRUE(view->histogramPixmap());
    // The version list is read under the document's lock, as the palette does.
    EXPECT_TRUE(bfEventually([&] {
        BfDocumentReadLock lock(*document);
        return static_cast<bool>(document->versions().findVersion(0)->thumbnail());
    }));
}

TEST_F(BfViewDevelopmentTest, ParameterPoolStoresUnderAValidNameOnly)
{
    PromptAnswerer answerer(application.bus());
    answerer.setAnswer(bfPromptOk);
    BfConfiguration configuration;
    view->setConfiguration(&configuration);

    EXPECT_EQ(view->exportParameters(u"Portrait"), XP_E_FAIL);  // no document
    followWith([](UserAdjuster& a) { a.userExposure = 150; });
    document->image(0).developmentParameters().SetName(u"As shot");

    EXPECT_EQ(view->exportParameters(u"  Portrait "), XP_OK);
    ASSERT_EQ(view->parameterPoolCount(), 1);
    EXPECT_EQ(view->parameterPoolAt(0).GetName(), XpString(u"Portrait"));
    EXPECT_EQ(view->parameterPoolAt(0).GetAdjuster()->userExposure, 150);

    // The same name again updates that set.
    changeLive(*document, [](UserAdjuster& a) { a.userExposure = -60; });
    EXPECT_EQ(view->exportParameters(u"Portrait"), XP_OK);
    ASSERT_EQ(view->parameterPoolCount(), 1);
    EXPECT_EQ(view->parameterPoolAt(0).GetAdjuster()->userExposure, -60);

    // Names that are empty, too long or could name another place are
    // refused, and nothing is written anywhere.
    const std::filesystem::path before = std::filesystem::current_path();
    const XpString refused[] = {XpString(u""), XpString(u"   "), XpString(u"../evil"), XpString(u"a/b"),
                                XpString(u"x:y"), XpString(std::u16string(61, u'n').c_str())};
    for (const XpString& name : refused)
        EXPECT_EQ(view->exportParameters(name), XP_E_FILE_ARG) << name.ToUtf8();
    EXPECT_EQ(view->parameterPoolCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(before / "evil"));
    EXPECT_FALSE(std::filesystem::exists(before.parent_path() / "evil"));
    // The user is told why.
    EXPECT_TRUE(bfEventually([&] { return answerer.prompts().size() == 3; }));
    for (const auto& prompt : answerer.prompts()) {
        EXPECT_EQ(prompt->getType(), bfNotificationTypeError);
        EXPECT_EQ(prompt->getCode(), 10036);
    }
    EXPECT_EQ(view->exportParameters(XpString(std::u16string(60, u'n').c_str())), XP_OK);

    // Applying a stored set: a finished command with its values, the
    // document's set keeps its name.
    changeLive(*document, [](UserAdjuster& a) { a.userExposure = 0; });
    bool unfinished = true;
    const BfCommandDevelopment* edit = nullptr;
    view->applyParameterPool(0);
    ASSERT_TRUE(edit = onlyEdit(&unfinished));
    EXPECT_FALSE(unfinished);
    EXPECT_EQ(edit->getId(), 10023);
    EXPECT_EQ(newValues(edit).userExposure, -60);
    EXPECT_EQ(edit->newParameters()->GetName(), XpString(u"As shot"));
    view->applyParameterPool(2);
    view->applyParameterPool(-1);
    EXPECT_TRUE(takeCommands().empty());

    view->removeParameterPool(5);
    EXPECT_EQ(view->parameterPoolCount(), 2);
    view->removeParameterPool(0);
    EXPECT_EQ(view->parameterPoolCount(), 1);
}

TEST_F(BfViewDevelopmentTest, VersionOperationsAreFinishedVersionCommands)
{
    view->addVersion(1);
    EXPECT_TRUE(takeCommands().empty());
    follow();
    view->addVersion(1);
    view->editVersion(2);
    view->changeCurrentVersion(3);
    view->deleteVersion(4);
    std::vector<int32_t> ids;
    for (const XpSharedPtr<BfCommand>& command : takeCommands()) {
        EXPECT_NE(dynamic_cast<const BfCommandVersion*>(command.get()), nullptr);
        ids.push_back(command->getId());
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{10026, 10027, 10028, 10029}));
}

// The whole road of an edit through the running application: the view's
// command, the controller's development, 20010 back to the view's copy.
class BfViewDevelopmentRoadTest : public BfTestDevelopedDocument {
protected:
    void SetUp() override
    {
        BfTestDevelopedDocument::SetUp();
        addLevel(0, 0, 32, 24);
        addVersions({0, 1}, 0, 0);
        view = bfCreateView<BfViewDevelopment>();
    }
    void TearDown() override
    {
        drainMessages();
        view->detach();
        BfTestDevelopedDocument::TearDown();
    }

    BfViewDevelopment* view = nullptr;
};

TEST_F(BfViewDevelopmentRoadTest, EditsTravelThroughTheControllerAndBackIntoTheCopy)
{
    ASSERT_EQ(controller->setCurrentDocument(document), XP_OK);
    posted();
    ASSERT_EQ(view->document().get(), document.get());

    view->setExposure(90);
    posted();
    EXPECT_EQ(document->image(0).developmentParameters().GetAdjuster()->userExposure, 90);
    EXPECT_EQ(view->getExposure(), 90);
    EXPECT_EQ(document->commandHistory().topUndo()->getId(), 10001);
    view->commitUnfinishedCommand();
    EXPECT_EQ(document->commandHistory().topUndo()->getId(), 10011);

    // A grey point picked in the image window arrives on a dispatcher and
    // is executed once the user-interface thread runs its messages.
    application->getNotificationManager()->postNotification(internal(
        document, bfNotificationGrayPointPicked, XpSharedPtr<BfObject>(new BfData<XpRect>(XpRect(2, 3, 6, 7)))));
    posted();
    EXPECT_EQ(document->commandHistory().undoCount(), 1);
    drainMessages();
    posted();
    EXPECT_EQ(document->commandHistory().undoCount(), 2);
    EXPECT_EQ(view->getWhiteBalanceChoice(), 2);

    ASSERT_EQ(controller->undo(document), XP_OK);
    posted();
    EXPECT_EQ(view->getWhiteBalanceChoice(), -1);

    // Choosing the grey point from another mode runs a command, and picking
    // in the image window still starts afterwards.
    view->setWhiteBalanceChoice(0);
    posted();
    view->setWhiteBalanceChoice(2);
    posted();
    EXPECT_EQ(view->getWhiteBalanceChoice(), 2);
    EXPECT_EQ(view->getViewMode(), 1);
    view->commitUnfinishedCommand();

    // A version command: the list changes and the view reads it again.
    view->addVersion(1);
    posted();
    EXPECT_EQ(document->versions().appliedVersionId(), 2);

    // The window answers OK, which is not an acceptance.
    EXPECT_EQ(view->setColorMode(4), XP_E_FAIL);
    EXPECT_EQ(view->getColorModeByNum(), 0);
}

} // namespace

} // namespace bf_view_development_test
