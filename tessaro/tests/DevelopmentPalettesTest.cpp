// The development palettes, headless, on the development view with a
// document open. The view's commands run through an executor of the test's
// own that records them and treats them as the document's command processor
// does (the parameters of slot 0 change, unfinished commands of one drag
// merge into one history entry), so that the undo steps of each gesture can
// be counted. What the document's answer (20010) brings, the copy and the
// palette reading it again, the test does at the point the palette manager
// would.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "TessaroTestApp.h"
#include "fixtures/Eventually.h"
#include "UiTestStyle.h"
#include "framework/BfApplication.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfCommandColorMode.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfDocument.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewDevelopment.h"
#include "framework/IBfNotificationObserver.h"
#include "records/UserAdjuster.h"
#include "tessaro/controls/ColorBar.h"
#include "tessaro/controls/ControlImages.h"
#include "tessaro/controls/DevelopmentEditBox.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/controls/GrayButton.h"
#include "tessaro/controls/NonFocusSliderCtrl.h"
#include "tessaro/palettes/PaletteManager.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"
#include "ui/UiString.h"
#include "XpTestRender.h"
#include "XpTestPaths.h"

namespace development_palettes_test {

namespace {

using vize_moriva::UserAdjuster;

// Answers the prompts of the bus as the main window would, with an answer
// the test sets.
class PromptAnswerer final : public IBfNotificationObserver {
public:
    // The manager is given a bare pointer to this object, so the destructor has to take it back;
    // an answerer declared as a local in a test answers from that line until the test's scope
    // ends.
    PromptAnswerer() { bfNotificationManager()->addObserver(this); }
    ~PromptAnswerer() override { bfNotificationManager()->removeObserver(this); }

    // Only a synchronous notification that is not of the internal type counts as a prompt. It is
    // marked handled and given its result before true is returned; for the rest, false is returned
    // and the notification stays untouched.
    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        if (!notification->isSynchronous() || notification->getType() == bfNotificationTypeInternal)
            return false;
        ++prompts;
        notification->setHandled(true);
        notification->setResult(answer.load());
        return true;
    }

    // The default is No, so a test has to set Yes before a change that asks first can go through.
    std::atomic<int32_t> answer{bfPromptNo};
    std::atomic<int32_t> prompts{0};
};

// An edit takes one path in these tests. The palette drives the view, the view hands a command to
// execute(), and that records it, changes the document and updates its history. The palette sees
// the result only when a test calls settle(). live() and undoSteps() read the document directly,
// so they are right even before settle().
class DevelopmentPalettesTest : public TessaroTestApp {
protected:
    // The bitmap folder is set before the view or a palette is made. The executor captures this,
    // so the view must not run commands once the fixture is gone; the destructor detaches it.
    DevelopmentPalettesTest()
    {
        tessaroSetBitmapFolder(XpString::FromUtf8(TESSARO_TEST_BITMAPS));
        view = new BfViewDevelopment();
        view->setCommandExecutor([this](const XpSharedPtr<BfCommand>& command) { execute(command); });
    }
    // A document owns its history and the history's commands hold the document, so the shared
    // pointers form a ring. Clearing each history breaks the ring; without that the documents
    // would outlive the test. The view is let go with detach(), not with delete.
    ~DevelopmentPalettesTest() override
    {
        // The histories' commands hold their documents.
        for (const XpSharedPtr<BfDocument>& document : m_documents)
            document->commandHistory().clear();
        view->detach();
        tessaroSetBitmapFolder(XpString());
    }

    // A loaded RAW document at the path whose slot-0 parameters the change
    // sets; the colour modes it allows are 1 and 3.
    XpSharedPtr<BfDocument> makeDocument(const char* path, const std::function<void(UserAdjuster&)>& change)
    {
        // The parameters are written directly, not through a command, so a new document starts
        // with no undo steps. The change works on a copy of the adjuster, which is then set back
        // as a whole. Values the change does not name keep their defaults.
        XpSharedPtr<BfDocument> document(new BfDocument(BfDocument::kKindRaw));
        document->setPath(XpString::FromUtf8(path));
        document->setLoaded(true);
        BfDevelopmentParameters& live = document->image(0).developmentParameters();
        live.SetExtraValue(1, 1);
        live.SetExtraValue(3, 1);
        UserAdjuster adjuster = *live.GetAdjuster();
        change(adjuster);
        live.SetAdjuster(adjuster);
        // Each document made is kept, also when another one has replaced it in the view, because
        // the destructor has to clear its history too.
        m_documents.push_back(document);
        return document;
    }
    // The document becomes the view's, as when it becomes current.
    void open(const XpSharedPtr<BfDocument>& document)
    {
        // From here on live(), undoSteps() and settle() mean this document. The order below
        // matters: the view gets the document, then copies its parameters, and the KLV and noise
        // reduction choices are worked out last, from that copy.
        m_document = document;
        view->setDocument(document);
        view->refreshParameters(document);
        view->updateKLVAndNRChoices();
    }
    // The document is returned for tests that go on to change it behind the view's back, such as
    // its allowed modes or its applied version.
    XpSharedPtr<BfDocument> open(const char* path, const std::function<void(UserAdjuster&)>& change)
    {
        XpSharedPtr<BfDocument> document = makeDocument(path, change);
        open(document);
        return document;
    }
    // The document's answer to an edit: the view's copy and the palette
    // read again.
    void settle(PaletteDialogBar& palette)
    {
        // The view's copy comes first, since the palette reads the view and not the document. The
        // other way round the palette would show the values from before the edit. The choices are
        // not worked out again here, unlike in open().
        view->refreshParameters(m_document);
        palette.refreshFromView();
    }

    // What the command processor does with a command, without developing.
    void execute(const XpSharedPtr<BfCommand>& command)
    {
        // Each command is recorded, also one that is merged below, so the size of this list tells
        // how many were sent while the history tells how many steps they make.
        commands.push_back(command);
        const XpSharedPtr<BfDocument> document = command->getDocument();
        // A development command carries a complete parameter set, which replaces the old one as a
        // whole. Two edits in a row therefore keep each other's values only if the second was
        // built on the first. A command without such a set changes nothing here but still reaches
        // the history.
        if (const BfCommandDevelopment* edit = developmentOf(command))
            document->image(0).developmentParameters() = *edit->newParameters();
        BfCommandHistory& history = document->commandHistory();
        const XpSharedPtr<BfCommand> top = history.topUndo();
        // Only an unfinished command that follows another unfinished one is offered to merge(). If
        // merge() refuses, or either of the two is finished, the command goes to push() as it is.
        const bool absorbed = command->getId() == bfCommandUnfinished && top &&
                              top->getId() == bfCommandUnfinished && top->merge(command) == XP_OK;
        if (!absorbed)
            history.push(command);
    }
    // Looks through one unfinished wrapper and gives null for a command of another kind. The
    // result is a bare pointer into the command, so the caller must hold the command for as long
    // as it uses the pointer.
    static const BfCommandDevelopment* developmentOf(const XpSharedPtr<BfCommand>& command)
    {
        XpSharedPtr<BfCommand> inner = command;
        if (const auto* wrapper = dynamic_cast<const BfCommandUnfinished*>(command.get()))
            inner = wrapper->command();
        return dynamic_cast<const BfCommandDevelopment*>(inner.get());
    }

    // The undo steps, each the code of its development command; -1 marks a
    // step still unfinished.
    std::vector<int32_t> undoSteps() const
    {
        std::vector<int32_t> steps;
        const BfCommandHistory& history = m_document->commandHistory();
        // Index 0 is the newest command, so counting down to it lists the oldest step first. A
        // typed temperature followed by a reset reads 10006, 10008, and back() is the latest step.
        for (int32_t i = history.undoCount() - 1; i >= 0; --i) {
            const XpSharedPtr<BfCommand> command = history.undoCommandAt(i);
            steps.push_back(command->getId() == bfCommandUnfinished ? -1 : command->getId());
        }
        return steps;
    }
    // slot 0's live values.
    UserAdjuster live() const { return *m_document->image(0).developmentParameters().GetAdjuster(); }

    // The user types the text into the box and presses Enter.
    static void type(DevelopmentEditBox* box, const char* text)
    {
        // An ASSERT leaves only the function it stands in, so after a missing box the calling test
        // still runs on.
        ASSERT_NE(box, nullptr);
        // The qualified call goes to the plain line edit's setText and past any setText of the
        // box's own class. The line edit cuts the text at its maxLength, which the integer box
        // test relies on. Only the Enter key that follows applies the text.
        box->QLineEdit::setText(QString::fromUtf8(text));
        QTest::keyClick(box, Qt::Key_Return);
    }
    // A missing box reads as an empty text.
    static QString textOf(DevelopmentEditBox* box) { return box ? box->text() : QString(); }
    // QAbstractButton::click() does nothing on a disabled button, so the control must be enabled
    // at that moment for a choice to take effect.
    static void click(PaletteDialogBar& palette, uint32_t id)
    {
        auto* button = dynamic_cast<QAbstractButton*>(uiFindControl(&palette, id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
    }
    // A control that is missing, or is no button, counts as not checked.
    static bool checked(const PaletteDialogBar& palette, uint32_t id)
    {
        auto* button = dynamic_cast<QAbstractButton*>(uiFindControl(&palette, id));
        return button && button->isChecked();
    }
    // The idle update pass over the palette's controls.
    void updateControls(PaletteDialogBar& palette) { app->commandRouter().updateControls(&palette, palette); }
    // isEnabled() is also false for a control whose parent is disabled; a missing control counts
    // as disabled too.
    static bool enabled(const PaletteDialogBar& palette, uint32_t id)
    {
        QWidget* control = uiFindControl(&palette, id);
        return control && control->isEnabled();
    }

    BfViewDevelopment* view = nullptr;
    // Holds the commands of all documents of the test, in the order sent. A test that wants a
    // fresh count clears it, which leaves the histories alone.
    std::vector<XpSharedPtr<BfCommand>> commands;

private:
    XpSharedPtr<BfDocument> m_document;
    std::vector<XpSharedPtr<BfDocument>> m_documents;
};

// An exposure position counts 300ths of an EV, so the range of -600 to 600 is -2 to +2 EV. The
// test goes from the plain conversion to typed texts, page steps and the reset, and keeps a
// running count of undo steps to show that each gesture adds exactly one.
TEST_F(DevelopmentPalettesTest, ExposureReadsEVTextsShowsHundredthsAndStepsByPages)
{
    // Shown: a hundredth of an EV, nearest, with the sign of the position.
    struct Shown {
        int32_t position;
        const char* text;
    };
    // 150 / 300 gives +0.50. -449 / 300 is -1.4967 and rounds to -1.50. -1 / 300 rounds to zero
    // but keeps its minus, while 0 and 1 both show a plus.
    for (const Shown& s : {Shown{150, "+0.50EV"}, Shown{-1, "-0.00EV"}, Shown{0, "+0.00EV"}, Shown{1, "+0.00EV"},
                           Shown{600, "+2.00EV"}, Shown{-600, "-2.00EV"}, Shown{-449, "-1.50EV"}})
        EXPECT_EQ(DevelopmentPaletteBar::textOfPosition(DevelopmentPaletteBar::ValueKind::Exposure, s.position),
                  XpString::FromUtf8(s.text))
            << s.position;

    open("/photos/exposure.qm2", [](UserAdjuster& a) { a.userExposure = 90; });
    DlgDevelopmentExposure palette(nullptr, view);
    ASSERT_TRUE(palette.create());
    NonFocusSliderCtrl* slider = palette.slider(DlgDevelopmentExposure::kSlider);
    DevelopmentEditBox* box = palette.valueBox(DlgDevelopmentExposure::kBox);
    ASSERT_TRUE(slider && box);
    // It reads the view at once.
    EXPECT_EQ(slider->value(), 90);
    EXPECT_EQ(textOf(box), QStringLiteral("+0.30EV"));
    EXPECT_EQ(slider->minimum(), -600);
    EXPECT_EQ(slider->maximum(), 600);
    // A page is 100 positions, a third of an EV, so the whole range has twelve pages.
    EXPECT_EQ(slider->pageStep(), 100);

    // Typed texts, each one finished exposure step: the value clamped to
    // +-2 EV and truncated to a 300th; what is no finite number reads as 0.
    struct Typed {
        const char* text;
        int32_t applied;
        const char* shown;
    };
    // "3" would be 900 and is clamped to 600, and infinity is clamped the same way, while nan and
    // plain words give 0. " -0.25x" shows that a leading blank and trailing letters are ignored.
    // "0.699" is 209.7, cut to 209, and 209 / 300 is shown rounded as +0.70. Neighbouring rows
    // apply different values, so each text is a real change.
    const Typed typed[] = {
        {"3", 600, "+2.00EV"},     {"-1.5", -450, "-1.50EV"}, {"nan", 0, "+0.00EV"},  {"inf", 600, "+2.00EV"},
        {"-nan", 0, "+0.00EV"},    {"0.5", 150, "+0.50EV"},   {"abc", 0, "+0.00EV"},  {" -0.25x", -75, "-0.25EV"},
        {"-1e9", -600, "-2.00EV"}, {"0.7", 210, "+0.70EV"},   {"-0.35", -105, "-0.35EV"}, {"0.699", 209, "+0.70EV"},
    };
    size_t steps = 0;
    for (const Typed& t : typed) {
        type(box, t.text);
        EXPECT_EQ(live().userExposure, t.applied) << t.text;
        ++steps;
        // Round brackets are needed here: they make a vector of that many entries, each 10011.
        // Braces would make a vector of two numbers.
        EXPECT_EQ(undoSteps(), std::vector<int32_t>(steps, 10011)) << t.text;
        settle(palette);
        EXPECT_EQ(slider->value(), t.applied) << t.text;
        EXPECT_EQ(textOf(box), QString::fromUtf8(t.shown)) << t.text;
    }

    // Page steps snap to the pages counted from -600, one step each.
    type(box, "-1.8334");
    settle(palette);
    ASSERT_EQ(slider->value(), -550);
    palette.executeCommand(1116);
    EXPECT_EQ(live().userExposure, -600);
    settle(palette);
    // 1116 steps down and 1120 steps up. From -600 the next page is -500, and -500 / 300 is shown
    // as -1.67.
    palette.executeCommand(1120);
    EXPECT_EQ(live().userExposure, -500);
    settle(palette);
    EXPECT_EQ(textOf(box), QStringLiteral("-1.67EV"));
    // The three further steps are the typed -1.8334 and the two page steps.
    EXPECT_EQ(undoSteps(), std::vector<int32_t>(steps + 3, 10011));

    // The reset puts it back to 0 as one more step.
    palette.executeCommand(PaletteDialogBar::kResetButton);
    EXPECT_EQ(live().userExposure, 0);
    EXPECT_EQ(undoSteps().size(), steps + 4);
}

// While the button is held, each new position goes out as an unfinished command and the history
// folds them into one entry. Letting go must leave a single finished step in its place, whose old
// values are those from before the press.
TEST_F(DevelopmentPalettesTest, ADragIsOneUndoStepCommittedOnRelease)
{
    open("/photos/drag.qm2", [](UserAdjuster& a) { a.userContrast = -50; });
    DlgDevelopmentContrast palette(nullptr, view);
    ASSERT_TRUE(palette.create());
    palette.refreshFromView();
    // The palette is put on screen and its events are handled before the thumb is measured,
    // because the mouse events below are aimed at the thumb's place in the slider.
    palette.floatAt(QPoint(100, 100));
    QCoreApplication::processEvents();
    NonFocusSliderCtrl* slider = palette.slider(DlgDevelopmentContrast::kSlider);
    ASSERT_EQ(slider->value(), -50);

    // The grip is read once. The offsets below are whole distances from this first point, not
    // steps from one move to the next, so the thumb ends 40 pixels to the right of where it was
    // taken.
    const QPoint grip = slider->thumbRect().center();
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    for (int32_t dx : {10, 20, 30, 40})
        QTest::mouseMove(slider, grip + QPoint(dx, 0));
    EXPECT_EQ(undoSteps(), std::vector<int32_t>{-1}) << "unfinished while the thumb is held";
    QTest::mouseRelease(slider, Qt::LeftButton, {}, grip + QPoint(40, 0));
    QCoreApplication::processEvents();

    // The list has the commands one by one, though the history shows one step. The number is a
    // lower bound, since it depends on the positions the moves land on.
    EXPECT_GE(commands.size(), 3u) << "every position passed is pushed";
    EXPECT_EQ(undoSteps(), std::vector<int32_t>{10010});
    EXPECT_GT(live().userContrast, -50);
    // No settle() comes before this, so the two sides are independent: the document got its value
    // from the commands, the slider from the mouse.
    EXPECT_EQ(live().userContrast, slider->value());
    // Undone, the whole drag goes.
    const XpSharedPtr<BfCommand> step = commands.front()->getDocument()->commandHistory().topUndo();
    // Had the last move's start been stored instead, undo would go back only to the position
    // before it. The old value must be the -50 the document was opened with.
    EXPECT_EQ(dynamic_cast<const BfCommandDevelopment*>(step.get())->oldParameters()->GetAdjuster()->userContrast, -50);
}

// The contrast box takes its number as it is, while a strength box maps the slider's range of 201
// positions onto 0 to 100. Both clamp what is typed and read an invalid text as 0, but for a
// strength that 0 means slider position -100.
TEST_F(DevelopmentPalettesTest, IntegerBoxesClampAndStrengthBoxesShowHalfTheRange)
{
    open("/photos/boxes.qm2", [](UserAdjuster& a) {
        a.userContrast = 5;
        a.userEnableKLV = 1;
        a.userKLVHilite = 20;
        a.userKLVShadow = 20;
        a.userEnableNR = 1;
        a.userNRAmout = 20;
        a.userNRChroma = 20;
        a.userNREdge = 20;
    });
    DlgDevelopmentContrast contrast(nullptr, view);
    ASSERT_TRUE(contrast.create());
    DevelopmentEditBox* box = contrast.valueBox(DlgDevelopmentContrast::kBox);
    type(box, "150");
    EXPECT_EQ(live().userContrast, 100);
    settle(contrast);
    EXPECT_EQ(textOf(box), QStringLiteral("100"));
    // Four characters are just enough for "-100", the longest text of the range.
    EXPECT_EQ(box->maxLength(), 4);
    type(box, " -42.9");  // four characters fit: " -42"
    EXPECT_EQ(live().userContrast, -42);
    type(box, "x7");
    EXPECT_EQ(live().userContrast, 0) << "invalid text applies 0";
    // The extra round brackets keep the macro from taking the commas in the braces as separators
    // between its own arguments.
    EXPECT_EQ(undoSteps(), (std::vector<int32_t>{10010, 10010, 10010}));

    // Strengths: the box shows 0..100 for the slider's -100..100.
    DlgDevelopmentKLV klv(nullptr, view);
    DlgDevelopmentNR nr(nullptr, view);
    ASSERT_TRUE(klv.create() && nr.create());
    struct Typed {
        const char* text;
        int32_t position;
        const char* shown;
    };
    // The position is twice the typed number less 100: 75 gives 50, 51 gives 2 and 0 gives -100.
    // 120 is clamped to 100 first and gives 100. "abc" reads as 0 and so lands at -100, not in the
    // middle.
    const Typed typed[] = {{"75", 50, "75"}, {"0", -100, "0"}, {"120", 100, "100"}, {"abc", -100, "0"}, {"51", 2, "51"}};
    struct Target {
        PaletteDialogBar* palette;
        uint32_t slider;
        uint32_t box;
        // A pointer to the adjuster's member, so one loop can check five different fields through
        // live().
        int32_t UserAdjuster::* field;
    };
    const Target targets[] = {
        {&klv, DlgDevelopmentKLV::kShoulderSlider, 1428, &UserAdjuster::userKLVHilite},
        {&klv, DlgDevelopmentKLV::kAnkleSlider, 1429, &UserAdjuster::userKLVShadow},
        {&nr, DlgDevelopmentNR::kGainSlider, 1418, &UserAdjuster::userNRAmout},
        {&nr, DlgDevelopmentNR::kChromaSlider, 1430, &UserAdjuster::userNRChroma},
        {&nr, DlgDevelopmentNR::kEdgeSlider, 1419, &UserAdjuster::userNREdge},
    };
    for (const Target& target : targets) {
        // The cast is to a reference, so a palette of another kind would throw here instead of
        // giving a null pointer.
        auto& palette = dynamic_cast<DevelopmentPaletteBar&>(*target.palette);
        EXPECT_EQ(palette.valueBox(target.box)->maxLength(), 3);
        // The document's 20 shows as (20 + 100) / 2 = 60. No refresh has been asked of these two
        // palettes, so they must have read the view in create().
        EXPECT_EQ(textOf(palette.valueBox(target.box)), QStringLiteral("60")) << target.box;
        for (const Typed& t : typed) {
            type(palette.valueBox(target.box), t.text);
            EXPECT_EQ(live().*target.field, t.position) << target.box << " " << t.text;
            EXPECT_FALSE(undoSteps().back() == -1) << "committed";
            settle(palette);
            EXPECT_EQ(palette.slider(target.slider)->value(), t.position) << target.box << " " << t.text;
            EXPECT_EQ(textOf(palette.valueBox(target.box)), QString::fromUtf8(t.shown)) << target.box << " " << t.text;
        }
    }
}

// The reset sends four commands with no settle() between them. As execute() replaces the complete
// parameter set each time, all four values end at 0 only if each command is built on the one
// before; a command built on the old copy would bring back values already reset.
TEST_F(DevelopmentPalettesTest, SharpnessResetMakesOneFinishedStepPerValueInItsOrder)
{
    open("/photos/sharp.qm2", [](UserAdjuster& a) {
        a.userApComGain = 10;
        a.userOvershoot = 20;
        a.userUndershoot = -30;
        a.userThreshold = 40;
    });
    DlgDevelopmentSharpness palette(nullptr, view);
    ASSERT_TRUE(palette.create());
    // It waits for the manager's first refresh.
    EXPECT_EQ(textOf(palette.valueBox(1401)), QString());
    palette.refreshFromView();
    EXPECT_EQ(textOf(palette.valueBox(1401)), QStringLiteral("10"));
    EXPECT_EQ(textOf(palette.valueBox(1404)), QStringLiteral("-30"));

    palette.executeCommand(PaletteDialogBar::kResetButton);
    // Oldest first, so this pins the order in which the reset sends its commands, which does not
    // follow the numbers.
    EXPECT_EQ(undoSteps(), (std::vector<int32_t>{10012, 10015, 10013, 10014}));
    const UserAdjuster values = live();
    EXPECT_EQ(values.userApComGain, 0);
    EXPECT_EQ(values.userOvershoot, 0);
    EXPECT_EQ(values.userUndershoot, 0);
    EXPECT_EQ(values.userThreshold, 0);

    // The step buttons pair with the sliders: the third pair is the
    // undershoot's, the fourth the threshold's.
    settle(palette);
    // 1122 raises the third slider and 1119 lowers the fourth, each by 10 from 0. Both run before
    // the palette is read again, so the second must not undo the first.
    palette.executeCommand(1122);
    palette.executeCommand(1119);
    EXPECT_EQ(live().userUndershoot, 10);
    EXPECT_EQ(live().userThreshold, -10);
}

// The sliders serve as the memory for the custom strengths: standard writes zeros into the
// document but leaves the sliders alone, and custom writes the sliders' values back. They are
// overwritten from a document only when the palette sees another path or another version, which it
// remembers in seenPath() and seenVersion().
TEST_F(DevelopmentPalettesTest, KLVKeepsCustomStrengthsUntilAnotherDocumentAndEnablesThemOnlyWhenCustom)
{
    open("/photos/klv.qm2", [](UserAdjuster& a) {
        a.userEnableKLV = 1;
        a.userKLVHilite = 40;
        a.userKLVShadow = -20;
    });
    DlgDevelopmentKLV palette(nullptr, view);
    ASSERT_TRUE(palette.create());
    NonFocusSliderCtrl* shoulder = palette.slider(DlgDevelopmentKLV::kShoulderSlider);
    NonFocusSliderCtrl* ankle = palette.slider(DlgDevelopmentKLV::kAnkleSlider);
    EXPECT_TRUE(checked(palette, StrengthPaletteBar::kCustom));
    EXPECT_EQ(shoulder->value(), 40);
    EXPECT_EQ(ankle->value(), -20);
    // A position of 40 shows as (40 + 100) / 2 = 70.
    EXPECT_EQ(textOf(palette.valueBox(1428)), QStringLiteral("70"));
    EXPECT_EQ(palette.seenPath(), XpString::FromUtf8("/photos/klv.qm2"));

    const uint32_t customOnly[] = {1916, 1917, 1428, 1429, 1120, 1116, 1121, 1117};
    // The idle pass runs first because the enabling is brought up to date there and not in the
    // click itself. The off button must stay enabled in both cases, or there would be no way back
    // from a choice.
    auto enabledOnly = [&](bool on) {
        updateControls(palette);
        for (uint32_t id : customOnly)
            EXPECT_EQ(enabled(palette, id), on) << id;
        EXPECT_TRUE(enabled(palette, StrengthPaletteBar::kOff));
    };
    enabledOnly(true);

    // Standard: on with both strengths 0; the sliders stay.
    click(palette, StrengthPaletteBar::kStandard);
    EXPECT_EQ(view->klvChoice(), 1);
    EXPECT_EQ(live().userEnableKLV, 1);
    EXPECT_EQ(live().userKLVHilite, 0);
    EXPECT_EQ(live().userKLVShadow, 0);
    // The view now holds zeros. A refresh that copied them into the sliders would lose the 40 and
    // -20 that the custom choice needs below.
    settle(palette);
    EXPECT_EQ(shoulder->value(), 40);
    EXPECT_EQ(ankle->value(), -20);
    enabledOnly(false);

    // Custom again: the sliders' strengths come back.
    click(palette, StrengthPaletteBar::kCustom);
    EXPECT_EQ(view->klvChoice(), 2);
    EXPECT_EQ(live().userKLVHilite, 40);
    EXPECT_EQ(live().userKLVShadow, -20);
    settle(palette);
    enabledOnly(true);

    // Off keeps the strengths in the document.
    click(palette, StrengthPaletteBar::kOff);
    // Unlike standard, off clears just the enabling flag, so the document still has 40 afterwards.
    EXPECT_EQ(view->klvChoice(), 0);
    EXPECT_EQ(live().userEnableKLV, 0);
    EXPECT_EQ(live().userKLVHilite, 40);

    // Another document rewrites the sliders even with the choice off or
    // standard; so does another version of the same file.
    open("/photos/other.qm2", [](UserAdjuster& a) {
        a.userEnableKLV = 1;
        a.userKLVHilite = 0;
        a.userKLVShadow = 0;
    });
    palette.refreshFromView();
    // A document that has KLV on with both strengths 0 counts as standard, which is how open()
    // arrives at choice 1.
    EXPECT_EQ(view->klvChoice(), 1);
    EXPECT_TRUE(checked(palette, StrengthPaletteBar::kStandard));
    EXPECT_EQ(shoulder->value(), 0);
    // Position 0 is the middle of the range and shows as 50.
    EXPECT_EQ(textOf(palette.valueBox(1429)), QStringLiteral("50"));
    // This is a different document object, but its path and version equal those of the one before,
    // so the palette takes it for the same file. The choice follows the document and goes to off,
    // as the flag is not set, while the sliders stay at 0 instead of taking 60 and 30.
    const XpSharedPtr<BfDocument> third = open("/photos/other.qm2", [](UserAdjuster& a) {
        a.userKLVHilite = 60;
        a.userKLVShadow = 30;
    });
    palette.refreshFromView();
    EXPECT_EQ(view->klvChoice(), 0);
    EXPECT_EQ(shoulder->value(), 0) << "the same path and version: kept";
    // Only the version changes here, with the path and the strengths as they were. That alone
    // makes the next refresh take over 60 and 30, even though the choice is off.
    third->versions().setAppliedVersionId(2);
    palette.refreshFromView();
    EXPECT_EQ(shoulder->value(), 60);
    EXPECT_EQ(ankle->value(), 30);
    EXPECT_EQ(palette.seenVersion(), 2);
}

// The same rules as for KLV, with three strengths. The way back to custom leads through off here,
// so the strengths must outlast two other choices in a row.
TEST_F(DevelopmentPalettesTest, NoiseReductionChoicesKeepAndReapplyTheStrengths)
{
    open("/photos/nr.qm2", [](UserAdjuster& a) {
        a.userEnableNR = 1;
        a.userNRAmout = 30;
        a.userNRChroma = -10;
        a.userNREdge = 50;
    });
    DlgDevelopmentNR palette(nullptr, view);
    ASSERT_TRUE(palette.create());
    EXPECT_TRUE(checked(palette, StrengthPaletteBar::kCustom));
    // -10 shows as (-10 + 100) / 2 = 45.
    EXPECT_EQ(textOf(palette.valueBox(1430)), QStringLiteral("45"));

    click(palette, StrengthPaletteBar::kStandard);
    EXPECT_EQ(view->noiseReductionChoice(), 1);
    EXPECT_EQ(live().userNRAmout, 0);
    EXPECT_EQ(live().userNREdge, 0);
    settle(palette);
    updateControls(palette);
    for (uint32_t id : {1911u, 1418u, 1918u, 1430u, 1912u, 1419u, 1120u, 1116u, 1121u, 1117u, 1122u, 1118u})
        EXPECT_FALSE(enabled(palette, id)) << id;
    // Standard has put 0 into the document, yet the slider still stands at 50 after settle().
    EXPECT_EQ(palette.slider(DlgDevelopmentNR::kEdgeSlider)->value(), 50);

    // Off, then custom: one command per choice, the strengths back.
    click(palette, StrengthPaletteBar::kOff);
    EXPECT_EQ(view->noiseReductionChoice(), 0);
    EXPECT_EQ(live().userEnableNR, 0);
    settle(palette);
    click(palette, StrengthPaletteBar::kCustom);
    EXPECT_EQ(view->noiseReductionChoice(), 2);
    EXPECT_EQ(live().userEnableNR, 1);
    // All three values come from the sliders, since standard had written zeros over those in the
    // document.
    EXPECT_EQ(live().userNRAmout, 30);
    EXPECT_EQ(live().userNRChroma, -10);
    EXPECT_EQ(live().userNREdge, 50);
    updateControls(palette);
    EXPECT_TRUE(enabled(palette, 1912));

    // Without a document's change the sliders keep what custom set; a new
    // document brings its own.
    open("/photos/nr2.qm2", [](UserAdjuster& a) { a.userNREdge = -40; });
    // The path is new, so the sliders are rewritten although noise reduction is off in this
    // document: -40 arrives and shows as 30.
    palette.refreshFromView();
    EXPECT_TRUE(checked(palette, StrengthPaletteBar::kOff));
    EXPECT_EQ(palette.slider(DlgDevelopmentNR::kEdgeSlider)->value(), -40);
    EXPECT_EQ(textOf(palette.valueBox(1419)), QStringLiteral("30"));
}

// Three small palettes share this test. The colour mode has to get past a prompt before its
// command is sent, the special effect is sent as a development command at once, and the high
// colour pair treats its flag as on or off.
TEST_F(DevelopmentPalettesTest, ColorModeEffectAndHighColorFollowTheView)
{
    PromptAnswerer answerer;
    const XpSharedPtr<BfDocument> first = open("/photos/modes.qm2", [](UserAdjuster& a) {
        a.userSelectColorMode = 3;
        a.userEffectMode = 3;
        a.userFlagHueTurnBlock = 1;
    });

    // Colour mode: the allowed modes by name, the document's selected.
    DlgDevelopmentColorMode modes(nullptr, view);
    ASSERT_TRUE(modes.create());
    QComboBox* combo = modes.combo();
    // makeDocument() allows the modes 1 and 3, so there are two items, and the document's mode 3
    // is the second.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemData(0).toInt(), 1);
    EXPECT_EQ(combo->itemData(1).toInt(), 3);
    EXPECT_EQ(combo->itemText(1), uiToQString(bfGetGroupString(u"ColorMode", u"3")));
    EXPECT_EQ(combo->currentIndex(), 1);
    // The same modes: the items stay; other modes: rebuilt.
    combo->setItemText(0, QStringLiteral("kept"));
    modes.refreshFromView();
    EXPECT_EQ(combo->itemText(0), QStringLiteral("kept"));
    // Allowing mode 4 in the document is not enough by itself: the view works on its copy, which
    // has to be refreshed before the palette can see a third item.
    first->image(0).developmentParameters().SetExtraValue(4, 1);
    view->refreshParameters(first);
    modes.refreshFromView();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_NE(combo->itemText(0), QStringLiteral("kept"));

    // Declined: no command, the document's mode shown again.
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    EXPECT_EQ(answerer.prompts.load(), 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_TRUE(commands.empty());
    // Accepted: the colour-mode command, finished.
    answerer.answer = bfPromptYes;
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    ASSERT_EQ(commands.size(), 1u);
    // The cast is made on the command as sent, with no unwrapping, so a colour-mode command inside
    // an unfinished wrapper would fail here.
    const auto* change = dynamic_cast<const BfCommandColorMode*>(commands[0].get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->newMode(), 1);
    // Empties the record only; the command stays in the document's history.
    commands.clear();

    // Special effect: six items with the data 0..5, the view's effect shown.
    DlgDevelopmentSpecialEffect effect(nullptr, view);
    ASSERT_TRUE(effect.create());
    ASSERT_EQ(effect.combo()->count(), 6);
    // The text keys count from 1 while the item data counts from 0, so item i has the text of key
    // i + 1.
    static const char16_t* const kKeys[6] = {u"SpecialEffect/1", u"SpecialEffect/2", u"SpecialEffect/3",
                                             u"SpecialEffect/4", u"SpecialEffect/5", u"SpecialEffect/6"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(effect.combo()->itemData(i).toInt(), i);
        EXPECT_EQ(effect.combo()->itemText(i), uiText(kKeys[i]));
    }
    // The document's effect is one more than the index: effect 3 selects item 2, and choosing item
    // 4 below stores effect 5.
    EXPECT_EQ(effect.combo()->currentIndex(), 2);
    effect.combo()->setCurrentIndex(4);
    emit effect.combo()->activated(4);
    EXPECT_EQ(live().userEffectMode, 5);
    EXPECT_EQ(undoSteps().back(), 10022);
    // An effect without an item leaves the selection.
    open("/photos/noeffect.qm2", [](UserAdjuster& a) { a.userEffectMode = 0; });
    effect.refreshFromView();
    EXPECT_EQ(effect.combo()->currentIndex(), 4);

    // High colour: on exactly when the flag is 1.
    DlgDevelopmentHighColor high(nullptr, view);
    ASSERT_TRUE(high.create());
    // 2 is in the list to show that a value other than 1 counts as off, not merely 0. The list
    // ends with 1 so that the click on off below is a real change.
    for (int32_t flag : {1, 0, 2, 1}) {
        open("/photos/flag.qm2", [flag](UserAdjuster& a) { a.userFlagHueTurnBlock = flag; });
        high.refreshFromView();
        EXPECT_EQ(checked(high, DlgDevelopmentHighColor::kOn), flag == 1) << flag;
        EXPECT_EQ(checked(high, DlgDevelopmentHighColor::kOff), flag != 1) << flag;
    }
    click(high, DlgDevelopmentHighColor::kOff);
    EXPECT_EQ(live().userFlagHueTurnBlock, 0);
    // The command is looked up through developmentOf(), so the check on its code works whether it
    // came wrapped or not.
    ASSERT_NE(developmentOf(commands.back()), nullptr);
    EXPECT_EQ(developmentOf(commands.back())->getId(), 10034);
}

// The white balance mode decides which radio button is checked and which controls can be used:
// mode 2 goes with 1716 and the temperature, mode 3 with 1718 and picking, a preset's mode with
// 1719, the combo box and the shift. The colour rendering can be used in the modes checked here.
// The view mode is a second state beside it, and choices outside picking have to put it back to 0.
TEST_F(DevelopmentPalettesTest, WhiteBalanceChoicesPickModesBoxesAndReset)
{
    open("/photos/wb.qm2", [](UserAdjuster& a) {
        a.userWhiteBalanceMode = 2;
        a.userColorTemp = 5000;
        a.userTempAdjust = 100;
        a.userColorRendering = 10;
    });
    DlgDevelopmentWhiteBalance palette(nullptr, view);
    ASSERT_TRUE(palette.create());
    using W = DlgDevelopmentWhiteBalance;
    EXPECT_TRUE(checked(palette, 1716));
    // The sliders and the combo box are already enabled or disabled after create(). The step
    // buttons further down follow only in the idle pass, which is why updateControls() comes
    // before they are checked.
    EXPECT_TRUE(enabled(palette, W::kTemperatureSlider));
    EXPECT_FALSE(enabled(palette, W::kPresetCombo));
    EXPECT_FALSE(enabled(palette, W::kShiftSlider));
    EXPECT_TRUE(enabled(palette, W::kRenderingSlider));
    EXPECT_EQ(textOf(palette.valueBox(W::kTemperatureBox)), QStringLiteral("5000K"));
    EXPECT_EQ(textOf(palette.valueBox(W::kShiftBox)), QStringLiteral("+100K"));
    EXPECT_EQ(textOf(palette.valueBox(W::kRenderingBox)), QStringLiteral("10"));
    ASSERT_EQ(palette.presetCombo()->count(), 10);
    // The items are not in the order of their modes. The item data holds the mode, so the index
    // must not be taken for it.
    EXPECT_EQ(palette.presetCombo()->itemData(0).toInt(), 13);
    EXPECT_EQ(palette.presetCombo()->itemData(6).toInt(), 7);
    auto* shiftBar = dynamic_cast<ColorBar*>(palette.control(W::kShiftBar));
    ASSERT_NE(shiftBar, nullptr);
    EXPECT_EQ(shiftBar->leftColor(), QColor(0, 0, 255));
    EXPECT_EQ(shiftBar->rightColor(), QColor(255, 255, 0));
    updateControls(palette);
    EXPECT_TRUE(enabled(palette, 1120));
    EXPECT_FALSE(enabled(palette, 1122));

    // Typed values clamp to the sliders' ranges.
    type(palette.valueBox(W::kTemperatureBox), "12000");
    // The upper end of the temperature range is 9900, and the text shows the clamped value once
    // the palette is read again.
    EXPECT_EQ(live().userColorTemp, 9900);
    EXPECT_EQ(live().userWhiteBalanceMode, 2);
    settle(palette);
    EXPECT_EQ(textOf(palette.valueBox(W::kTemperatureBox)), QStringLiteral("9900K"));
    EXPECT_EQ(undoSteps(), (std::vector<int32_t>{10006}));

    // The reset changes the colour rendering only, as one finished step.
    palette.executeCommand(PaletteDialogBar::kResetButton);
    EXPECT_EQ(undoSteps(), (std::vector<int32_t>{10006, 10008}));
    EXPECT_EQ(live().userColorRendering, 0);
    EXPECT_EQ(live().userColorTemp, 9900);
    EXPECT_EQ(live().userTempAdjust, 100);
    settle(palette);

    // A pick mode shows the grey point, and the temperature's and shift's
    // steps are off; pressed twice, the area pick goes back to picking the
    // grey point (view mode 1), not to 0.
    palette.executeCommand(W::kPickAreaButton);
    EXPECT_EQ(view->getViewMode(), 3);
    EXPECT_TRUE(checked(palette, 1718));
    EXPECT_TRUE(palette.pickButton(W::kPickAreaButton)->isCheckSet());
    EXPECT_FALSE(palette.pickButton(W::kPickPointButton)->isCheckSet());
    updateControls(palette);
    for (uint32_t id : {1120u, 1116u, 1122u, 1118u})
        EXPECT_FALSE(enabled(palette, id)) << id;
    EXPECT_TRUE(enabled(palette, W::kPickAreaButton));
    palette.executeCommand(W::kPickAreaButton);
    EXPECT_EQ(view->getViewMode(), 1);
    EXPECT_FALSE(palette.pickButton(W::kPickAreaButton)->isCheckSet());
    // Started from mode 1, so this is a press of the other pick button while the grey point is
    // still the choice.
    palette.executeCommand(W::kPickPointButton);
    EXPECT_EQ(view->getViewMode(), 2);
    EXPECT_TRUE(palette.pickButton(W::kPickPointButton)->isCheckSet());

    // Choosing a preset ends the pick mode first.
    palette.presetCombo()->setCurrentIndex(4);
    emit palette.presetCombo()->activated(4);
    EXPECT_EQ(view->getViewMode(), 0);
    EXPECT_EQ(live().userWhiteBalanceMode, 8);
    EXPECT_EQ(undoSteps().back(), 10006);
    settle(palette);
    EXPECT_TRUE(checked(palette, 1719));
    EXPECT_TRUE(enabled(palette, W::kPresetCombo));
    EXPECT_TRUE(enabled(palette, W::kShiftSlider));
    EXPECT_FALSE(enabled(palette, W::kTemperatureSlider));
    updateControls(palette);
    EXPECT_TRUE(enabled(palette, 1122));
    EXPECT_FALSE(enabled(palette, 1120));
    // The shift is clamped to 500, and its text carries a sign, unlike the temperature's. Its
    // command has a code of its own, 10007.
    type(palette.valueBox(W::kShiftBox), "700");
    EXPECT_EQ(live().userTempAdjust, 500);
    settle(palette);
    EXPECT_EQ(textOf(palette.valueBox(W::kShiftBox)), QStringLiteral("+500K"));
    EXPECT_EQ(undoSteps().back(), 10007);

    // A document without a choice (mode 0 or 14): the way and the enabling
    // stay, the values follow.
    for (int32_t mode : {0, 14}) {
        open("/photos/asshot.qm2", [mode](UserAdjuster& a) {
            a.userWhiteBalanceMode = mode;
            a.userColorTemp = 3200;
            a.userTempAdjust = -50;
            a.userColorRendering = -7;
        });
        palette.refreshFromView();
        EXPECT_TRUE(checked(palette, 1719)) << mode;
        EXPECT_TRUE(enabled(palette, W::kShiftSlider)) << mode;
        EXPECT_EQ(textOf(palette.valueBox(W::kTemperatureBox)), QStringLiteral("3200K"));
        EXPECT_EQ(textOf(palette.valueBox(W::kShiftBox)), QStringLiteral("-50K"));
        EXPECT_EQ(textOf(palette.valueBox(W::kRenderingBox)), QStringLiteral("-7"));
    }

    // The fixed choices end the pick mode; the grey point starts picking.
    palette.executeCommand(W::kPickPointButton);
    click(palette, 1715);
    EXPECT_EQ(view->getViewMode(), 0);
    EXPECT_EQ(live().userWhiteBalanceMode, 1);
    click(palette, 1718);
    EXPECT_EQ(view->getViewMode(), 1);
    EXPECT_EQ(live().userWhiteBalanceMode, 3);
}

// Every palette as the main window makes it, in one line; each renders
// with its texts whole, and the values of a document readable.
TEST_F(DevelopmentPalettesTest, PalettesRenderWithTheirTextsWhole)
{
    open("/photos/render.qm2", [](UserAdjuster& a) {
        a.userExposure = -150;
        a.userContrast = 25;
        a.userSaturation = -10;
        a.userHue = 5;
        a.userApComGain = 30;
        a.userEnableKLV = 1;
        a.userKLVHilite = 40;
        a.userKLVShadow = -20;
        a.userEnableNR = 1;
        a.userNRAmout = 10;
        a.userWhiteBalanceMode = 2;
        a.userColorTemp = 5500;
        a.userTempAdjust = -120;
        a.userColorRendering = 15;
        a.userEffectMode = 2;
        a.userSelectColorMode = 3;
    });
    struct Made {
        std::unique_ptr<DevelopmentPaletteBar> palette;
        const char* name;
        uint32_t controlId;
        uint32_t showHide;
    };
    // The palettes have no parent, so the unique pointers alone own them. They are all made first
    // and created one by one in the loop.
    std::vector<Made> made;
    made.push_back({std::make_unique<DlgDevelopmentExposure>(nullptr, view), "exposure", 204, 32905});
    made.push_back({std::make_unique<DlgDevelopmentContrast>(nullptr, view), "contrast", 210, 32910});
    made.push_back({std::make_unique<DlgDevelopmentSaturation>(nullptr, view), "saturation", 208, 32908});
    made.push_back({std::make_unique<DlgDevelopmentHue>(nullptr, view), "hue", 209, 32909});
    made.push_back({std::make_unique<DlgDevelopmentSharpness>(nullptr, view), "sharpness", 206, 32906});
    made.push_back({std::make_unique<DlgDevelopmentKLV>(nullptr, view), "klv", 217, 32918});
    made.push_back({std::make_unique<DlgDevelopmentNR>(nullptr, view), "nr", 207, 32907});
    made.push_back({std::make_unique<DlgDevelopmentHighColor>(nullptr, view), "highcolor", 216, 32919});
    made.push_back({std::make_unique<DlgDevelopmentSpecialEffect>(nullptr, view), "effect", 211, 32911});
    made.push_back({std::make_unique<DlgDevelopmentColorMode>(nullptr, view), "colormode", 213, 33002});
    made.push_back({std::make_unique<DlgDevelopmentWhiteBalance>(nullptr, view), "whitebalance", 205, 32904});
    for (Made& m : made) {
        DevelopmentPaletteBar& palette = *m.palette;
        // Puts the palette's name into each failure message of this pass, as the same checks run
        // for all of them.
        SCOPED_TRACE(m.name);
        EXPECT_EQ(palette.controlId(), m.controlId);
        EXPECT_EQ(palette.showHideCommandId(), m.showHide);
        ASSERT_TRUE(palette.create());
        palette.refreshFromView();
        EXPECT_EQ(palette.width(), DevelopmentPaletteBar::kPaletteWidth);
        EXPECT_FALSE(palette.windowTitle().isEmpty());
        // Only direct children are taken because geometry() is relative to the parent. For a
        // deeper child the comparison with the palette's own rectangle would mix two coordinate
        // systems.
        for (QWidget* child : palette.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // isHidden() is true for a child that was hidden itself. isVisible() would also be
            // false for a child of a palette not yet on screen, and the checks would then skip
            // everything.
            if (child->isHidden())
                continue;
            EXPECT_TRUE(palette.rect().contains(child->geometry())) << uiId(child);
            if (auto* label = dynamic_cast<QLabel*>(child)) {
                EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
            }
            if (auto* radio = dynamic_cast<QRadioButton*>(child)) {
                EXPECT_LE(radio->sizeHint().width(), radio->width()) << radio->text().toStdString();
            }
            if (auto* button = dynamic_cast<QPushButton*>(child)) {
                // Eight pixels are added to the width of the text for the button's edges, so a
                // text that only just touches them already fails.
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 8, button->width());
            }
            if (auto* combo = dynamic_cast<QComboBox*>(child)) {
                // All items are measured, not just the one shown, since the user can choose any of
                // them. The 30 pixels leave room for the frame and the arrow.
                for (int i = 0; i < combo->count(); ++i)
                    EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 30, combo->width())
                        << combo->itemText(i).toStdString();
            }
            if (auto* box = dynamic_cast<DevelopmentEditBox*>(child)) {
                EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()) + 8, box->width())
                    << box->text().toStdString();
            }
        }
        // The palette is floated and its controls updated only after the checks, so that the saved
        // picture shows it in its working state.
        palette.floatAt(QPoint(50, 50));
        QCoreApplication::processEvents();
        updateControls(palette);
        xpSaveTestRender(palette.grab(), QStringLiteral("h-devpal-%1.png").arg(QString::fromLatin1(m.name)));
    }
}

// Whether the state comes while the events are handled, within a bound.
bool settles(const std::function<bool()>& state)
{
    // Events are handled before each look at the state, because activation and focus changes
    // arrive through the event queue. Polling the state alone could wait out the bound for
    // nothing.
    return xpfixtures::Eventually([&] {
        QCoreApplication::processEvents();
        return state();
    });
}

// Where the window system activates a palette on a click, the toolkit puts
// the focus into the palette's first box; a slider drag gives it back to the
// document window. A box the user clicked into keeps it.
TEST_F(DevelopmentPalettesTest, ASliderDragLeavesTheKeyboardFocusWhereItWas)
{
    open("/photos/focus.qm2", [](UserAdjuster& a) {
        a.userWhiteBalanceMode = 2;
        a.userColorTemp = 5000;
    });
    QWidget main;
    auto* document = new QWidget(&main);
    document->setFocusPolicy(Qt::StrongFocus);
    document->resize(300, 200);
    main.resize(300, 200);
    main.show();
    // Declared after the main window, which is its parent, so it is destroyed first and the parent
    // does not delete an object on the stack.
    DlgDevelopmentWhiteBalance palette(&main, view);
    ASSERT_TRUE(palette.create());
    palette.refreshFromView();
    palette.floatAt(QPoint(400, 50));
    // The document window has the focus (the headless platform activates
    // every window it shows).
    main.activateWindow();
    document->setFocus();
    // The starting point has to be reached before the drag; otherwise the focus found on the
    // document afterwards would prove nothing about its being given back.
    ASSERT_TRUE(settles([&] { return QApplication::focusWidget() == document && main.isActiveWindow(); }));

    // The click activates the palette, and a drag follows.
    const auto drag = [&](uint32_t id) -> QWidget* {
        palette.activateWindow();
        EXPECT_TRUE(settles([&] { return palette.isActiveWindow(); }));
        NonFocusSliderCtrl* slider = palette.slider(id);
        const QPoint grip = slider->thumbRect().center();
        QTest::mousePress(slider, Qt::LeftButton, {}, grip);
        QTest::mouseMove(slider, grip + QPoint(10, 0));
        QTest::mouseMove(slider, grip + QPoint(20, 0));
        QWidget* during = QApplication::focusWidget();
        QTest::mouseRelease(slider, Qt::LeftButton, {}, grip + QPoint(20, 0));
        return during;
    };
    QWidget* during = drag(DlgDevelopmentWhiteBalance::kRenderingSlider);
    // Shows that the focus had really moved into the palette, so finding it on the document next
    // means that it was returned and not that it never left.
    EXPECT_TRUE(during && palette.isAncestorOf(during)) << "the toolkit's choice on activation";
    EXPECT_TRUE(settles([&] { return QApplication::focusWidget() == document && main.isActiveWindow(); }));
    EXPECT_EQ(undoSteps().size(), 1u);

    // A box the user chose keeps the focus through a drag.
    DevelopmentEditBox* box = palette.valueBox(DlgDevelopmentWhiteBalance::kTemperatureBox);
    // The palette is activated before the click, so the box gets the focus from the user's click
    // and not merely as a result of the activation.
    palette.activateWindow();
    ASSERT_TRUE(settles([&] { return palette.isActiveWindow(); }));
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), box);
    drag(DlgDevelopmentWhiteBalance::kShiftSlider);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_TRUE(palette.isActiveWindow());
}

// The columns a text's ink spans in a box: the box drawn with the text
// against the box drawn empty.
int32_t inkWidth(QLineEdit& box, const QString& text)
{
    // The same box is drawn twice, so its frame and background are equal in both pictures and only
    // the text makes a difference. The box is left showing the text.
    box.setText(QString());
    const QImage empty = box.grab().toImage();
    box.setText(text);
    const QImage shown = box.grab().toImage();
    // The start values lie outside the picture on either side, so a text that draws nothing leaves
    // right below left and gives 0. Ink from column 5 to column 12 gives 12 - 5 + 1 = 8.
    int32_t left = shown.width();
    int32_t right = -1;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != empty.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

// The value boxes show the widest texts of their ranges whole, at the font
// sizes people use: the ink in the palette's box is as wide as in a box
// with room to spare.
TEST_F(DevelopmentPalettesTest, ValueBoxesShowTheWidestTextsOfTheirRangesWholeAtEveryFontSize)
{
    open("/photos/boxes.qm2", [](UserAdjuster&) {});
    struct Box {
        uint32_t id;
        std::vector<const char*> texts;
    };
    for (const int points : {9, 11, 14}) {
        // Declared before the palettes, so they are made at this font size, and as locals are
        // destroyed in reverse order it goes only after them at the end of the pass.
        UiTestPointSize size(points);
        struct Made {
            std::unique_ptr<DevelopmentPaletteBar> palette;
            std::vector<Box> boxes;
        };
        std::vector<Made> made;
        // The texts are the ends of each range and others that may be as wide, since the longest
        // number is not always the widest in a proportional font.
        made.push_back({std::make_unique<DlgDevelopmentExposure>(nullptr, view),
                        {{DlgDevelopmentExposure::kBox, {"+0.00EV", "-2.00EV", "+2.00EV", "-1.67EV"}}}});
        made.push_back({std::make_unique<DlgDevelopmentContrast>(nullptr, view),
                        {{DlgDevelopmentContrast::kBox, {"-100", "100"}}}});
        made.push_back({std::make_unique<DlgDevelopmentWhiteBalance>(nullptr, view),
                        {{DlgDevelopmentWhiteBalance::kTemperatureBox, {"2100K", "9900K"}},
                         {DlgDevelopmentWhiteBalance::kShiftBox, {"-500K", "+500K"}},
                         {DlgDevelopmentWhiteBalance::kRenderingBox, {"-100", "+0"}}}});
        for (Made& m : made) {
            DevelopmentPaletteBar& palette = *m.palette;
            ASSERT_TRUE(palette.create());
            palette.refreshFromView();
            palette.floatAt(QPoint(50, 50));
            QCoreApplication::processEvents();
            for (const Box& b : m.boxes) {
                DevelopmentEditBox* box = palette.valueBox(b.id);
                ASSERT_NE(box, nullptr) << b.id;
                EXPECT_TRUE(palette.rect().contains(box->geometry())) << b.id;
                // The reference box has the same font, alignment and height, and differs in its
                // width of 400 pixels. Any ink missing in the palette's box is thus due to its
                // width.
                QLineEdit roomy;
                roomy.setFont(box->font());
                roomy.setAlignment(box->alignment());
                roomy.resize(400, box->height());
                for (const char* text : b.texts) {
                    const QString shown = QString::fromUtf8(text);
                    // A cut text loses a character or more; the text's place
                    // may shift its antialiased edge by a column.
                    EXPECT_GE(inkWidth(*box, shown), inkWidth(roomy, shown) - 1)
                        << points << " pt, box " << b.id << ": \"" << text << "\" in " << box->width() << " px";
                }
                // Its label is whole, or ends in an ellipsis with the whole
                // text in its tooltip.
                auto* label = qobject_cast<QLabel*>(box->parentWidget()->childAt(box->x() - 8, box->y() + 4));
                EXPECT_NE(label, nullptr) << b.id;
                // The check above is an EXPECT, which does not stop the test, so the pointer has
                // to be tested again before it is used.
                if (label) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                        << label->text().toStdString();
                    // The last character is the ellipsis itself. Without it, the rest must be the
                    // beginning of the tooltip, so a label cut to "Temp" and an ellipsis needs a
                    // tooltip that starts with "Temp".
                    if (label->text().endsWith(QChar(0x2026))) {
                        EXPECT_TRUE(label->toolTip().startsWith(label->text().chopped(1))) << label->text().toStdString();
                    }
                }
                if (b.id == DlgDevelopmentExposure::kBox && points == 11)
                    xpSaveTestRender(palette.grab(), QStringLiteral("h-devpal-exposure-11pt.png"));
            }
        }
    }
}

// In a container they stack at their full sizes, and one the user hides
// shrinks to its caption strip, which still names it.
TEST_F(DevelopmentPalettesTest, InAContainerTheyStackAndCollapseToTheirCaption)
{
    open("/photos/stack.qm2", [](UserAdjuster& a) { a.userExposure = 300; });
    UiMdiFrame frame;
    PaletteManager manager;
    // The manager gets a fixed document state and a fixed monitor of 1920 by 1080, with 1040 rows
    // of working area, so that the layout does not hang on the machine the test runs on.
    manager.setDocumentSource([] { return PaletteManager::DocumentState{1, true, 1}; });
    manager.setMonitorSource([] {
        return std::vector<UiMonitor>{UiMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}};
    });
    manager.setMainFrame(&frame);
    DlgPaletteParent container(nullptr, 1001, &manager);
    ASSERT_TRUE(container.create());
    auto* exposure = new DlgDevelopmentExposure(nullptr, view);
    auto* contrast = new DlgDevelopmentContrast(nullptr, view);
    auto* klv = new DlgDevelopmentKLV(nullptr, view);
    const QPoint at(400, 300);
    // Only the container gets a position. The palettes inside are registered without one, as their
    // places follow from the stacking.
    manager.registerPalette(&container, true, &at, 2);
    // The list names the base type because the three pointers have different types, from which the
    // loop could not work out a common one.
    for (DevelopmentPaletteBar* palette : std::initializer_list<DevelopmentPaletteBar*>{exposure, contrast, klv}) {
        ASSERT_TRUE(palette->create());
        palette->refreshFromView();
        container.addChildPalette(palette);
        manager.registerPalette(palette, true, nullptr, 2);
    }
    // Read before the palette is collapsed, to show at the end that 24 is really less than its
    // full height.
    const int32_t contrastHeight = contrast->height();
    manager.setImageWindowActive(true);
    manager.reapplyAll();
    manager.togglePalette(contrast);
    // Handling an event can queue another, so a single pass may leave part of the new layout
    // undone.
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    // The strip keeps the full width and starts where the exposure palette ends. The KLV palette
    // moves up to just below its 24 rows, and the container shrinks to the sum of the three
    // heights.
    EXPECT_EQ(contrast->geometry(), QRect(0, exposure->height(), DevelopmentPaletteBar::kPaletteWidth, 24));
    EXPECT_EQ(klv->y(), exposure->height() + 24);
    EXPECT_EQ(container.height(), exposure->height() + 24 + klv->height());
    EXPECT_GT(contrastHeight, 24);

    // The collapsed strip: its name in the window text's colour.
    const QImage strip = contrast->grab().toImage();
    int32_t dark = 0;
    // Counts dark pixels in the middle rows of the strip, from column 24 on, so its edges and left
    // end are left out. Of the 1536 pixels looked at, more than 20 must have a grey value below
    // 100, which an empty strip in a light colour would not reach.
    for (int y = 4; y < 20; ++y)
        for (int x = 24; x < 120; ++x)
            dark += qGray(strip.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 20);
    xpSaveTestRender(container.grab(), QStringLiteral("h-devpal-container.png"));
}

} // namespace

} // namespace development_palettes_test
