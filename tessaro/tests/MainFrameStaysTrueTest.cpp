// The converter's windows stay true to what happened, on the program's main
// window: a file handed over while a batch dialog waits, palettes after a
// paste, a parameter set, undo, redo and a version switch, Fit to Window
// after a turn, Compare and a resize, and the limit of open documents on
// every way a file comes in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "MainFrameProgramFixture.h"
#include "UiRealWindows.h"
#include "XpTestModal.h"
#include "XpTestRender.h"
#include "framework/BfApplication.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewDevelopment.h"
#include "framework/BfViewImage.h"
#include "framework/BfViewSettings.h"
#include "imaging/XpDevelopmentParameters.h"
#include "platform/XpClipboard.h"
#include "records/UserAdjuster.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/dialogs/DlgBatch.h"
#include "tessaro/controls/NonFocusSliderCtrl.h"
#include "tessaro/palettes/PaletteManager.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/app/TessaroStartup.h"
#include "tessaro/document/ViewImageStatusBar.h"
#include "tessaro/browser/BrowserFrame.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserWnd.h"
#include "ui/UiCommandIds.h"
#include "ui/UiDropTarget.h"
#include "ui/UiFileDialog.h"
#include "ui/UiString.h"

namespace main_frame_stays_true_test {

namespace {

// The batch command of the File menu.
constexpr uint32_t kBatchCommand = 32854;

UserAdjuster AdjusterOf(BfDocument& document)
{
    BfDocumentReadLock read(document);
    return *document.image(0).developmentParameters().GetAdjuster();
}

struct ZoomState {
    int32_t mode;
    double zoom;
};
ZoomState ZoomOf(BfDocument& document)
{
    BfDocumentReadLock read(document);
    return {document.viewSettings().zoomMode(), document.viewSettings().zoom()};
}

} // namespace

class MainFrameStaysTrueTest : public MainFrameProgramFixture {
protected:
    ~MainFrameStaysTrueTest() override { QuintaraDoc::resetServices(); }

    CChildFrame* ChildOf(QuintaraDoc* document)
    {
        return dynamic_cast<CChildFrame*>(document->views().front()->frame());
    }

    // Runs the menu item of the command on the active window; it is there
    // and enabled.
    void Run(uint32_t command) { ASSERT_TRUE(RunMenuItem(command)) << command; }

    // The settings made into a command of the document, as a user's edit.
    static void Develop(QuintaraDoc* document, const std::function<void(UserAdjuster&)>& change)
    {
        BfDevelopmentParameters parameters;
        {
            BfDocumentReadLock read(*document->document());
            parameters = document->document()->image(0).developmentParameters();
        }
        change(*parameters.GetAdjuster());
        bfExecuteCommand(XpSharedPtr<BfCommand>(
            new BfCommandDevelopment(document->document(), bfCommandParameterSet, parameters)));
    }

    static std::string Describe(BfDocument& document)
    {
        const UserAdjuster a = AdjusterOf(document);
        return "noise " + std::to_string(a.userEnableNR) + " " + std::to_string(a.userNRAmout) + " " +
               std::to_string(a.userNRChroma) + " " + std::to_string(a.userNREdge) + ", range " +
               std::to_string(a.userEnableKLV) + " " + std::to_string(a.userKLVShadow) + " " +
               std::to_string(a.userKLVHilite) + ", sharpening " + std::to_string(a.userApComGain) +
               ", saturation " + std::to_string(a.userSaturation);
    }

    // The palette of that class among the frame's windows.
    template <class P>
    P* Palette() const
    {
        for (QWidget* widget : frame->findChildren<QWidget*>())
            if (auto* palette = dynamic_cast<P*>(widget))
                return palette;
        return nullptr;
    }

    // What the palettes show that differs from the document's settings;
    // empty when they agree.
    std::string PalettesDisagree(BfDocument& document)
    {
        const UserAdjuster a = AdjusterOf(document);
        std::string wrong;
        auto check = [&wrong](const char* what, int32_t shown, int32_t held) {
            if (shown != held)
                wrong += std::string(what) + " shows " + std::to_string(shown) + " for " + std::to_string(held) + "; ";
        };
        auto* exposure = Palette<DlgDevelopmentExposure>();
        auto* contrast = Palette<DlgDevelopmentContrast>();
        auto* saturation = Palette<DlgDevelopmentSaturation>();
        auto* hue = Palette<DlgDevelopmentHue>();
        auto* sharpness = Palette<DlgDevelopmentSharpness>();
        auto* klv = Palette<DlgDevelopmentKLV>();
        auto* nr = Palette<DlgDevelopmentNR>();
        if (!exposure || !contrast || !saturation || !hue || !sharpness || !klv || !nr)
            return "a palette is missing";
        check("exposure", exposure->slider(DlgDevelopmentExposure::kSlider)->value(), a.userExposure);
        check("contrast", contrast->slider(DlgDevelopmentContrast::kSlider)->value(), a.userContrast);
        check("saturation", saturation->slider(DlgDevelopmentSaturation::kSlider)->value(), a.userSaturation);
        check("hue", hue->slider(DlgDevelopmentHue::kSlider)->value(), a.userHue);
        check("sharpening", sharpness->slider(DlgDevelopmentSharpness::kGainSlider)->value(), a.userApComGain);
        check("overshoot", sharpness->slider(DlgDevelopmentSharpness::kOverShootSlider)->value(), a.userOvershoot);
        check("undershoot", sharpness->slider(DlgDevelopmentSharpness::kUnderShootSlider)->value(), a.userUndershoot);
        check("threshold", sharpness->slider(DlgDevelopmentSharpness::kThresholdSlider)->value(), a.userThreshold);
        // The radio groups: off, on with every strength 0, on with strengths;
        // the strengths are the document's while "custom" is chosen.
        auto choice = [](int32_t enable, std::initializer_list<int32_t> strengths) {
            if (!enable)
                return StrengthPaletteBar::kOff;
            for (int32_t s : strengths)
                if (s != 0)
                    return StrengthPaletteBar::kCustom;
            return StrengthPaletteBar::kStandard;
        };
        auto shownChoice = [](StrengthPaletteBar* bar) {
            for (uint32_t id : {StrengthPaletteBar::kOff, StrengthPaletteBar::kStandard, StrengthPaletteBar::kCustom})
                if (auto* radio = qobject_cast<QAbstractButton*>(bar->control(id)); radio && radio->isChecked())
                    return int32_t(id);
            return 0;
        };
        const uint32_t nrChoice = choice(a.userEnableNR, {a.userNRAmout, a.userNRChroma, a.userNREdge});
        check("noise reduction", shownChoice(nr), int32_t(nrChoice));
        if (nrChoice == StrengthPaletteBar::kCustom) {
            check("noise amount", nr->slider(DlgDevelopmentNR::kGainSlider)->value(), a.userNRAmout);
            check("noise chroma", nr->slider(DlgDevelopmentNR::kChromaSlider)->value(), a.userNRChroma);
            check("noise edge", nr->slider(DlgDevelopmentNR::kEdgeSlider)->value(), a.userNREdge);
        }
        const uint32_t klvChoice = choice(a.userEnableKLV, {a.userKLVShadow, a.userKLVHilite});
        check("dynamic range", shownChoice(klv), int32_t(klvChoice));
        if (klvChoice == StrengthPaletteBar::kCustom) {
            check("shoulder", klv->slider(DlgDevelopmentKLV::kShoulderSlider)->value(), a.userKLVHilite);
            check("ankle", klv->slider(DlgDevelopmentKLV::kAnkleSlider)->value(), a.userKLVShadow);
        }
        return wrong;
    }

    // Whether the picture of the pane fits it: as large as the pane allows
    // one way, within it the other.
    static bool Fits(QuintaraView& pane)
    {
        const XpSize zoomed = pane.imageView().zoomedImageSize();
        const QSize window = pane.size();
        return zoomed.x > 0 && zoomed.x <= window.width() && zoomed.y <= window.height() &&
               (std::abs(zoomed.x - (window.width() - 1)) <= 1 || std::abs(zoomed.y - window.height()) <= 1);
    }

    // The picture lies whole inside the pane, which has nothing to scroll.
    static bool ShowsWhole(QuintaraView& pane)
    {
        const XpSize zoomed = pane.imageView().zoomedImageSize();
        const XpRect drawn = pane.imagePlacement();
        const QRect client = pane.viewport()->rect();
        return zoomed.x > 0 && zoomed.y > 0 && !pane.hasHorizontalScroll() && !pane.hasVerticalScroll() &&
               client.contains(QRect(drawn.left, drawn.top, drawn.Width(), drawn.Height()));
    }

    // The panes of a comparison both show the whole picture at the one
    // zoom, and it fills the narrower one.
    static bool BothFit(CChildFrame& child)
    {
        QuintaraView& left = *child.leftView();
        QuintaraView& right = *child.rightView();
        return left.width() > 0 && left.width() <= right.width() && ShowsWhole(left) && ShowsWhole(right) &&
               Fits(left) && left.imageView().zoomedImageSize() == right.imageView().zoomedImageSize();
    }

    static std::string Describe(QuintaraView& pane)
    {
        const XpSize zoomed = pane.imageView().zoomedImageSize();
        const XpRect drawn = pane.imagePlacement();
        return std::to_string(zoomed.x) + "x" + std::to_string(zoomed.y) + " at (" + std::to_string(drawn.left) +
               "," + std::to_string(drawn.top) + ") in " + std::to_string(pane.width()) + "x" +
               std::to_string(pane.height()) + (pane.hasHorizontalScroll() ? ", scrolls across" : "") +
               (pane.hasVerticalScroll() ? ", scrolls down" : "");
    }
};

// --- A hand-over while a batch dialog waits ------------------------------------------

// A bare X server stacks windows as they are raised. A later start hands a
// file over while the batch dialog runs: the dialog stays on top and active,
// the file waits, and opens once the dialog has ended. Whatever else comes
// forward meanwhile (the main window, a palette) leaves the dialog on top.
TEST_F(MainFrameStaysTrueTest, HandOverDuringABatchKeepsTheDialogsOnTop)
{
    UI_RUN_IN_REAL_WINDOWS();
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), xpfixtures::kWaitBudgetMilliseconds));
    const std::string handed = WriteRaw("handed.VZK");
    // As the program wires it: the files of later starts are held while a
    // modal dialog runs.
    HandOverReceiver receiver([this](const XpString& path) { windows->openHandedOver(path); });

    bool reached = false;
    bool heldMeanwhile = false;
    std::string stacking;
    QTimer::singleShot(0, [&] {
        DlgBatch* batch = nullptr;
        if (!WaitFor([&] {
                batch = dynamic_cast<DlgBatch*>(QApplication::activeModalWidget());
                return batch && QTest::qWaitForWindowExposed(batch);
            }))
            return;
        reached = true;
        const QPoint centre = batch->geometry().center();
        if (!WaitFor([&] { return uiShowsOnTop(batch, centre) && QApplication::activeWindow() == batch; }))
            stacking += "the dialog was not on top to begin with; ";
        struct Arrival {
            const char* what;
            std::function<void()> arrive;
        };
        QWidget* palette = frame->palette(CMainFrame::kInformation);
        const Arrival arrivals[] = {
            {"a hand-over", [&] { receiver.receive(XpString::FromUtf8(handed)); }},
            {"the main window brought forward", [&] { frame->bringToFront(); }},
            {"a palette raised", [&] {
                 if (palette && palette->isWindow()) {
                     palette->show();
                     palette->move(centre - QPoint(palette->width() / 2, palette->height() / 2));
                     palette->raise();
                 }
             }},
        };
        for (const Arrival& arrival : arrivals) {
            arrival.arrive();
            Settle();
            QTest::qWait(100);
            if (!WaitFor([&] { return uiShowsOnTop(batch, centre) && QApplication::activeWindow() == batch; }))
                stacking += std::string(arrival.what) + " put the dialog behind or took the focus; ";
            if (QApplication::activeModalWidget() != batch)
                stacking += std::string(arrival.what) + " ended the dialog; ";
        }
        heldMeanwhile = app->documents().empty() && receiver.queuedCount() == 1;
        batch->endDialog(uiIdCancel);
    });
    Run(kBatchCommand);

    EXPECT_TRUE(reached) << "the batch dialog ran modal";
    EXPECT_EQ(stacking, "");
    EXPECT_TRUE(heldMeanwhile) << "the file waits for the dialog";
    // Once the dialog has ended the file opens (read in the background),
    // in front.
    ASSERT_TRUE(WaitFor([this] { return app->documents().size() == 1 && !app->documents().front()->isOpening(); }));
    EXPECT_EQ(app->documents().front()->pathName(), XpString::FromUtf8(handed));
    EXPECT_TRUE(WaitFor([this] { return QApplication::activeWindow() == frame.get(); }));
}

// --- Palettes after every kind of change -------------------------------------------

// The settings of a document change by a paste, a parameter set, undo, redo
// and a switch of versions: after each, every palette shows what the
// document holds (noise reduction "standard" included, which is on with
// every strength 0).
TEST_F(MainFrameStaysTrueTest, PalettesFollowPasteAndParameterSets)
{
    Start();
    BfViewDevelopment& view = *frame->paletteManager()->developmentView();
    QuintaraDoc* source = OpenLoaded(WriteRaw("source.VZK"));
    QuintaraDoc* target = OpenLoaded(WriteRaw("target.VZK"));
    ASSERT_TRUE(source && target);
    // The source: noise reduction standard, dynamic range custom, sharper.
    Develop(source, [](UserAdjuster& a) {
        a.userEnableNR = 1;
        a.userNRAmout = a.userNRChroma = a.userNREdge = 0;
        a.userEnableKLV = 1;
        a.userKLVShadow = 30;
        a.userKLVHilite = -20;
        a.userApComGain = 40;
        a.userThreshold = -65;
    });
    // The target: noise reduction custom, dynamic range off.
    Develop(target, [](UserAdjuster& a) {
        a.userEnableNR = 1;
        a.userNRAmout = 25;
        a.userNRChroma = -10;
        a.userNREdge = 5;
        a.userEnableKLV = 0;
        a.userContrast = 12;
    });
    // A parameter set: noise reduction off, dynamic range standard.
    {
        BfDevelopmentParameters set;
        {
            BfDocumentReadLock read(*target->document());
            set = target->document()->image(0).developmentParameters();
        }
        UserAdjuster& a = *set.GetAdjuster();
        a.userEnableNR = 0;
        a.userEnableKLV = 1;
        a.userKLVShadow = a.userKLVHilite = 0;
        a.userSaturation = -30;
        set.SetName(u"Evening");
        bfApplication()->getConfiguration()->addParameterPool(set);
    }
    auto activate = [&](QuintaraDoc* document) {
        ChildOf(document)->activateFrame();
        return WaitFor([&] { return view.document().get() == document->document().get(); });
    };
    ASSERT_TRUE(activate(source));
    // The edit commands go to the picture with the keyboard, not to a
    // palette's box.
    auto onPicture = [&](QuintaraDoc* document, uint32_t command) {
        QWidget* picture = ChildOf(document)->rightView();
        ASSERT_TRUE(WaitFor([&] {
            if (QApplication::activeWindow() != frame.get())
                frame->activateWindow();
            picture->setFocus();
            return QApplication::activeWindow() == frame.get() && QApplication::focusWidget() == picture;
        }));
        Run(command);
    };
    onPicture(source, QuintaraDoc::kIdEditCopy);
    ASSERT_TRUE(WaitFor([] { return xpClipboard().HasFormat(XpDevelopmentParameters::kClipboardFormatName); }));
    // The development view takes the document before it copies its
    // settings: the palettes come to show them a moment later.
    ASSERT_TRUE(activate(target));
    ASSERT_TRUE(WaitFor([&] { return PalettesDisagree(*target->document()).empty(); }))
        << PalettesDisagree(*target->document());

    auto holds = [&](const std::function<bool(const UserAdjuster&)>& test) {
        return WaitFor([&] { return test(AdjusterOf(*target->document())); });
    };
    auto pasted = [](const UserAdjuster& a) {
        return a.userEnableNR == 1 && a.userNRAmout == 0 && a.userKLVShadow == 30 && a.userApComGain == 40;
    };
    auto fromSet = [](const UserAdjuster& a) {
        return a.userEnableNR == 0 && a.userEnableKLV == 1 && a.userKLVShadow == 0 && a.userSaturation == -30;
    };
    auto own = [](const UserAdjuster& a) { return a.userEnableNR == 1 && a.userNRAmout == 25; };
    const int32_t setIndex = bfApplication()->getConfiguration()->parameterPoolCount() - 1;
    auto Applied = [&] {
        BfDocumentReadLock read(*target->document());
        return target->document()->versions().appliedVersionId();
    };
    int32_t first = -1;
    int32_t other = -1;
    struct Step {
        const char* what;
        std::function<void()> run;
        std::function<bool(const UserAdjuster&)> landed;
    };
    const Step steps[] = {
        {"paste", [&] { onPicture(target, QuintaraDoc::kIdEditPaste); }, pasted},
        {"parameter set", [&] { view.applyParameterPool(setIndex); }, fromSet},
        {"undo", [&] { onPicture(target, uiIdEditUndo); }, pasted},
        {"undo again", [&] { onPicture(target, uiIdEditUndo); }, own},
        {"redo", [&] { onPicture(target, uiIdEditRedo); }, pasted},
        {"a version added, given the set, and left for the first", [&] {
             first = Applied();
             const int32_t count = target->document()->versions().count();
             view.addVersion(first);
             ASSERT_TRUE(WaitFor([&] { return target->document()->versions().count() == count + 1; }));
             {
                 BfDocumentReadLock read(*target->document());
                 const BfVersionList& list = target->document()->versions();
                 for (int32_t i = 0; i < list.count(); ++i)
                     if (const XpSharedPtr<BfVersionData> version = list.versionAt(i); version && version->id() != first)
                         other = version->id();
             }
             view.editVersion(other);
             ASSERT_TRUE(WaitFor([&] { return Applied() == other; }));
             view.applyParameterPool(setIndex);
             ASSERT_TRUE(holds(fromSet));
             ASSERT_TRUE(WaitFor([&] { return PalettesDisagree(*target->document()).empty(); }))
                 << PalettesDisagree(*target->document());
             view.editVersion(first);
             ASSERT_TRUE(WaitFor([&] { return Applied() == first; }));
         },
         pasted},
        {"the added version again", [&] { view.editVersion(other); }, fromSet},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_TRUE(holds(step.landed)) << "the document took the change: " << Describe(*target->document());
        EXPECT_TRUE(WaitFor([&] { return PalettesDisagree(*target->document()).empty(); }))
            << PalettesDisagree(*target->document());
        xpSaveTestRender(QGuiApplication::primaryScreen()->grabWindow(0),
                         QStringLiteral("palettes-after-%1.png").arg(QString::fromUtf8(step.what).left(12)));
    }
    // After the paste the target holds noise reduction "standard" as the
    // source did, and the palette said so (checked by the step above).
    ASSERT_TRUE(activate(source));
    EXPECT_TRUE(WaitFor([&] { return PalettesDisagree(*source->document()).empty(); }))
        << PalettesDisagree(*source->document());
}

// --- Fit to Window ----------------------------------------------------------------

// A picture opened fitted keeps fitting when it is turned, when Compare
// halves its pane (both panes then show it whole, at the zoom that fits the
// narrower) and gives it back, when its window is resized and when the
// windows are tiled; the zoom box shows the zoom and Fit to Window stays
// ticked. The first choice of Fit to Window afterwards leaves the fit (back
// to the factor before), the second fits again.
TEST_F(MainFrameStaysTrueTest, FitToWindowSurvivesRotationAndCompare)
{
    Start();
    QuintaraDoc* document = OpenLoaded(WriteRaw("landscape.VZK", 960, 640));
    ASSERT_NE(document, nullptr);
    BfDocument& shown = *document->document();
    CChildFrame* child = ChildOf(document);
    ASSERT_NE(child, nullptr);
    QuintaraView& pane = *child->rightView();
    ASSERT_TRUE(WaitFor([&] { return ZoomOf(shown).mode == BfViewSettings::kZoomFit && Fits(pane); }));

    auto comparing = [&] {
        BfDocumentReadLock read(shown);
        return shown.viewSettings().isCompareMode();
    };
    auto truthful = [&] {
        const ZoomState state = ZoomOf(shown);
        const bool fitted = comparing() ? BothFit(*child) : Fits(pane) && ShowsWhole(pane);
        return state.mode == BfViewSettings::kZoomFit && fitted &&
               child->statusBar()->zoomBox()->currentText() == uiToQString(ViewImageStatusBar::zoomText(state.zoom));
    };
    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"turned right", [&] { Run(QuintaraDoc::kIdRotateRight); }},
        {"compared",
         [&] {
             Run(QuintaraDoc::kIdCompare);
             ASSERT_TRUE(WaitFor(comparing));
         }},
        {"compared and turned right", [&] { Run(QuintaraDoc::kIdRotateRight); }},
        {"compared no more",
         [&] {
             if (comparing())
                 Run(QuintaraDoc::kIdCompare);
             ASSERT_TRUE(WaitFor([&] { return !comparing(); }));
         }},
        {"window made smaller", [&] { child->resize(child->width() - 180, child->height() - 120); }},
        {"turned right again", [&] { Run(QuintaraDoc::kIdRotateRight); }},
        {"tiled", [&] { Run(CMainFrame::kCmdWindowTile); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const std::string before = Describe(pane);
        change.make();
        Settle();
        EXPECT_TRUE(WaitFor(truthful)) << "right: " << Describe(pane) << " (was " << before
                                       << "); left: " << Describe(*child->leftView()) << "; zoom box "
                                       << child->statusBar()->zoomBox()->currentText().toStdString() << " for "
                                       << ZoomOf(shown).zoom;
        EXPECT_TRUE(MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked());
        xpSaveTestRender(child->grab(), QStringLiteral("fit-%1.png").arg(QString::fromUtf8(change.what)));
    }

    // Fit to Window once leaves the fit, twice fits again.
    const double fitted = ZoomOf(shown).zoom;
    Run(QuintaraDoc::kIdFitToWindow);
    ASSERT_TRUE(WaitFor([&] { return ZoomOf(shown).mode != BfViewSettings::kZoomFit; }));
    EXPECT_FALSE(MenuAction(QuintaraDoc::kIdFitToWindow)->isChecked());
    Run(QuintaraDoc::kIdFitToWindow);
    EXPECT_TRUE(WaitFor([&] { return truthful() && std::abs(ZoomOf(shown).zoom - fitted) < 1e-9; }));
}

// --- The limit of open documents ---------------------------------------------------

// Five documents open: a sixth file is refused with the warning, which
// names it, whichever way it comes (File > Open, the recent files, a drop,
// a hand-over, the browser), and a recent file so refused stays in the
// list. A file already open comes forward without a word. Once one
// document is closed, the sixth file opens.
TEST_F(MainFrameStaysTrueTest, FiveDocumentsOnEveryPath)
{
    std::vector<std::string> paths;
    for (const char* name : {"a.VZK", "b.VZK", "c.VZK", "d.VZK", "e.VZK", "f.VZK"})
        paths.push_back(WriteRaw(name));
    const std::string& sixth = paths.back();
    xpfixtures::ScopedEnv pictures("XDG_PICTURES_DIR", Native("pictures"));
    Start(true);
    auto* browser = dynamic_cast<tessaro_browser::BrowserFrame*>(frame->browserFrame());
    ASSERT_NE(browser, nullptr);
    tessaro_browser::BrowserMainView* listing = browser->form()->browserView();
    ASSERT_TRUE(WaitFor([listing] { return listing->objects().size() == 6; }));
    for (size_t i = 0; i + 1 < paths.size(); ++i)
        ASSERT_NE(OpenLoaded(paths[i]), nullptr);
    ASSERT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));
    app->addToRecentFileList(XpString::FromUtf8(sixth));

    // As the program wires them: the open dialog's file and the files of
    // later starts open into image windows.
    static_cast<TessaroApp&>(*app).setOpener([this](const XpString& path) { windows->open(path); });
    HandOverReceiver receiver([this](const XpString& path) { windows->openHandedOver(path); });
    auto openDialogAnswers = [](const std::string& path) {
        QTimer::singleShot(0, [path] {
            QFileDialog* dialog = nullptr;
            ASSERT_TRUE(WaitFor([&] {
                dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                return dialog != nullptr;
            }));
            dialog->selectFile(QString::fromStdString(path));
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    auto drop = [this](const std::string& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        frame->onDropEx(UiDataObject(&data), 1, 1, QPoint());
    };
    auto fromBrowser = [listing](const std::string& path) {
        for (const tessaro_browser::BbUIObjectPtr& object : listing->objects())
            if (object->contents() && object->contents()->path().ToUtf8() == path) {
                const XpRect tile = object->bounds();
                listing->doubleClick(0, XpPoint((tile.left + tile.right) / 2, (tile.top + tile.bottom) / 2));
                return;
            }
        ADD_FAILURE() << "the browser does not list " << path;
    };
    struct Way {
        const char* name;
        std::function<void(const std::string&)> open;
    };
    const Way ways[] = {
        {"File > Open", [&](const std::string& path) {
             openDialogAnswers(path);
             Run(uiIdFileOpen);
         }},
        {"recent files", [&](const std::string& path) {
             app->addToRecentFileList(XpString::FromUtf8(path));
             Run(uiIdFileMruFirst);
         }},
        {"drop", drop},
        {"hand-over", [&](const std::string& path) { receiver.receive(XpString::FromUtf8(path)); }},
        {"browser", fromBrowser},
    };
    const std::string limit = bfGetString(u"Warnings/FileBrowser/CantOpenFiles").ToUtf8().substr(0, 20);
    auto told = [&] {
        int32_t count = 0;
        for (const std::vector<std::string>* texts : {&messages, &prompts})
            for (const std::string& text : *texts)
                count += text.find(limit) != std::string::npos ? 1 : 0;
        return count;
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        messages.clear();
        prompts.clear();
        way.open(sixth);
        EXPECT_TRUE(WaitFor([&] { return told() == 1; })) << "the warning, once";
        Settle();
        EXPECT_EQ(told(), 1);
        // It names the file left unopened.
        for (const std::vector<std::string>* texts : {&messages, &prompts})
            for (const std::string& text : *texts)
                if (text.find(limit) != std::string::npos)
                    EXPECT_NE(text.find("\nf.VZK"), std::string::npos) << text;
        EXPECT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));
        // A file already open comes forward, without a word.
        messages.clear();
        prompts.clear();
        way.open(paths[1]);
        EXPECT_TRUE(WaitFor([&] { return frame->activeChild() && frame->activeChild()->activeDocument() &&
                                         frame->activeChild()->activeDocument()->pathName() ==
                                             XpString::FromUtf8(paths[1]); }));
        Settle();
        EXPECT_EQ(told(), 0);
        EXPECT_EQ(app->documents().size(), size_t(tessaro_browser::kBrowserDocumentLimit));
    }
    EXPECT_EQ(app->recentFileList()->at(0).ToUtf8(), paths[1]);
    bool listed = false;
    for (int32_t i = 0; i < app->recentFileList()->count(); ++i)
        listed = listed || app->recentFileList()->at(i).ToUtf8() == sixth;
    EXPECT_TRUE(listed) << "the refused recent file stays in the list";

    // Counted from the documents open: one closed, the sixth opens.
    ChildOf(dynamic_cast<QuintaraDoc*>(app->documents().front()))->destroyFrame();
    ASSERT_TRUE(WaitFor([this] { return app->documents().size() == 4; }));
    messages.clear();
    prompts.clear();
    receiver.receive(XpString::FromUtf8(sixth));
    EXPECT_TRUE(WaitFor([this] { return app->documents().size() == 5; }));
    EXPECT_EQ(told(), 0);
}

} // namespace main_frame_stays_true_test
