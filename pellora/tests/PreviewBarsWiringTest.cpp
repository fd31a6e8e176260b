// The preview toolbar, the information bar and the main toolbar joined to
// the real preview view manager, browser view manager, reader, workspace
// accessor and framework: clicks drive the shared values, the bar follows
// the active pane and writes ratings into the file.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BrowserTestFiles.h"
#include "PelloraTestFixtures.h"
#include "XpTestRender.h"
#include "base/XpFileOperation.h"
#include "browser/BbBrowser.h"
#include "browser/BbUIStyle.h"
#include "browser/BbUIView.h"
#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfDocumentManager.h"
#include "imaging/XpImageIo.h"
#include "imaging/XpImageIoFactory.h"
#include "imaging/XpPixmap.h"
#include "pellora/common/LfConfiguration.h"
#include "pellora/app/MainToolbar.h"
#include "pellora/workspace/PlApplication.h"
#include "pellora/workspace/PlDatabaseAccessor.h"
#include "pellora/common/PlFramework.h"
#include "pellora/browser/PlUIDrawVisitorTile.h"
#include "pellora/preview/PreviewInfoBar.h"
#include "pellora/preview/PreviewReader.h"
#include "pellora/preview/PreviewToolbar.h"
#include "pellora/preview/PreviewViewManager.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfApplication.h"
#include "uikit/LfMessage.h"
#include "XpTestPaths.h"

namespace preview_bars_wiring_test {

using namespace pellora;

namespace {

// Handling one posted event can post another, so a single pass may stop short. Five passes cover
// short chains, but nothing here waits for work on another thread; that takes eventually().
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Runs this thread's event loop between the checks, because results handed over from a worker
// arrive as events and would never be seen by a plain sleep. The condition is tested before the
// clock, so one that already holds succeeds at once; running out of budget gives false.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    return true;
}

// A preview without a developed image: the full size stands only in the image rectangle, and the
// quick image has a quarter of each side, truncated (1000 x 750 gives 250 x 187). Its pixels are
// not filled in, so only sizes and ratios may be checked with it. The shared pointer takes over
// the raw image.
XpSharedPtr<Preview> recordOf(int32_t width, int32_t height)
{
    auto* image = new XpPixmapBgra();
    EXPECT_EQ(image->Allocate(width / 4, height / 4), XP_OK);
    XpSharedPtr<Preview> preview(new Preview(PreviewKey(), 0));
    preview->setQuickImage(XpSharedPtr<XpPixmapBase>(image));
    preview->setImageRect(XpRect(0, 0, width, height));
    return preview;
}

// The bars and the pane live in two separate frames and meet only through the manager and the
// configuration, so a change seen on both sides has travelled through the shared values.
class PreviewBarsWiring : public pellora_test::PlFrameworkFixture {
protected:
    void SetUp() override
    {
        PlFrameworkFixture::SetUp();
        ASSERT_TRUE(LfApplication::create());
        plSetBitmapFolder(XpString::FromUtf8(std::string(PELLORA_TEST_RESOURCES) + "/bitmaps"));
        ASSERT_NE(pellora_test::createPlApplicationWithShippedTables(resources), nullptr);
        accessor = PlApplication::getInstance()->getDatabaseAccessor();
        // The defaults go in first and the two values the tests start from over them: fit on and a
        // single pane. This has to happen before the manager is given the configuration.
        configuration.resetDefaults();
        configuration.previewMode() = true;
        configuration.viewMode() = 1;
        reader = std::make_shared<PreviewReader>();
        browser = lfCreate<BrowserViewManager>();
        manager->init(&configuration, browser, reader, commands);

        barFrame.resize(900, 100);
        barFrame.show();
        root = lfCreate<PlColorPanel>(XpColor(0, 90, 0));
        root->setHostWindow(&barHost);
        root->setBounds(XpRect(0, 0, 900, 100));
        paneFrame.resize(600, 450);
        paneFrame.show();
        // Pane 0 gets a frame of its own; its 600 x 450 are what the expected fit ratios are
        // computed from, so a change of this size changes the numbers in the tests.
        pane = manager->getPane(0);
        pane->setHostWindow(&paneHost);
        pane->setBounds(XpRect(0, 0, 600, 450));
        pane->relayout();
        settle();
    }
    void TearDown() override
    {
        // Controls go before the manager, and the manager, browser and reader before the
        // application whose accessor and framework they work with. Members would otherwise live on
        // until the fixture's destructor, after the application is gone.
        root->removeAllChildren();
        root.reset();
        pane.reset();
        manager.reset();
        browser.reset();
        reader.reset();
        destroyPlApplication();
        plSetBitmapFolder(XpString());
        LfApplication::destroy();
        PlFrameworkFixture::TearDown();
    }

    // Lays the control out under the shared root and lets the resulting events run, so that it has
    // its final bounds before a test clicks it or reads its state.
    template <class C>
    XpSharedPtr<C> place(const XpSharedPtr<C>& control, const XpRect& bounds)
    {
        control->setBounds(bounds);
        root->addChild(control);
        root->relayout();
        settle();
        return control;
    }
    // Hands the message straight to the control, without a Qt mouse event. The pressed state is
    // therefore set by hand: left on the press, none on the release. The point (3, 3) is just
    // inside a button's corner.
    static void mouse(LfControl& control, int32_t kind, int32_t held)
    {
        LfMouseMessage message(kind);
        message.x = 3;
        message.y = 3;
        message.heldButtons = held;
        message.button = LF_BUTTON_LEFT;
        control.setPressedButtons(kind == LF_MSG_LEFT_DOWN ? LF_BUTTON_LEFT : 0);
        control.dispatchMessage(message);
    }
    // A press and a release on the same control, in this order.
    static void click(LfControl& button)
    {
        mouse(button, LF_MSG_LEFT_DOWN, LF_BUTTON_LEFT);
        mouse(button, LF_MSG_LEFT_UP, 0);
    }
    QImage grabBars(const char* name)
    {
        // Painting is deferred, so the root is invalidated and the events run before the grab; the
        // picture is also saved under the given name for viewing.
        root->invalidate();
        settle();
        const QImage image = barFrame.grab().toImage().convertToFormat(QImage::Format_RGB32);
        xpSaveTestRender(image, QString::fromUtf8(name));
        return image;
    }

    UiTaskBridge bridge;
    xpfixtures::XpTempDir resources{"PlResources"};
    xpfixtures::XpTempDir files{"PreviewFiles"};
    PlDatabaseAccessor* accessor = nullptr;
    LfConfiguration configuration{XpString::FromUtf8("/nonexistent/config.xml")};
    std::shared_ptr<PreviewReader> reader;
    XpSharedPtr<BrowserViewManager> browser;
    XpSharedPtr<PreviewViewCommands> commands = lfCreate<PreviewViewCommands>();
    XpSharedPtr<PreviewViewManager> manager = lfCreate<PreviewViewManager>();
    QWidget barFrame;
    // The host keeps a pointer to the frame, so the frame must be declared before it: it is then
    // built first and destroyed last. The pane's frame and host below follow the same order.
    LfBaseUIBase barHost{nullptr, &barFrame};
    XpSharedPtr<PlColorPanel> root;
    QWidget paneFrame;
    LfBaseUIBase paneHost{nullptr, &paneFrame};
    XpSharedPtr<PreviewPane> pane;
};

TEST_F(PreviewBarsWiring, ThePreviewToolbarDrivesTheManagersValues)
{
    const XpSharedPtr<PreviewToolbar> toolbar = place(manager->createToolbar(), XpRect(0, 0, 900, 39));
    pane->showPreview(recordOf(1000, 750));  // fits at 0.6
    // 600 / 1000 and 450 / 750 both give 0.6, so width and height agree on the ratio.
    ASSERT_DOUBLE_EQ(pane->fitRatio(), 0.6);
    EXPECT_TRUE(toolbar->fitButton()->toggled.get());
    // While fit is on, the ratio follows the pane's size and the list of fixed ratios is disabled.
    EXPECT_FALSE(toolbar->zoomCombo()->isEnabled());

    // Zoom in from the fitted 0.6: 0.75, fit off, everywhere.
    click(*toolbar->zoomInButton());
    EXPECT_FALSE(configuration.previewMode().get());
    EXPECT_FALSE(pane->isFit());
    EXPECT_DOUBLE_EQ(configuration.previewZoomRatio().get(), 0.75);
    // Entry 2 of the list is 75 %. The selection moved although only the button was clicked, so
    // both controls show the one shared ratio.
    EXPECT_EQ(toolbar->zoomCombo()->selection().get(), 2);
    EXPECT_TRUE(toolbar->zoomCombo()->isEnabled());
    // Zoom out lands on the fit ratio again.
    click(*toolbar->zoomOutButton());
    EXPECT_TRUE(pane->isFit());
    EXPECT_TRUE(toolbar->fitButton()->toggled.get());
    // Actual size.
    click(*toolbar->actualSizeButton());
    EXPECT_FALSE(pane->isFit());
    EXPECT_DOUBLE_EQ(pane->getZoomRatio(), 1.0);
    // The list's 200 %.
    toolbar->zoomCombo()->selection() = 4;
    EXPECT_DOUBLE_EQ(manager->zoomRatio().get(), 2.0);

    // Four panes from the toolbar; the manager follows.
    click(*toolbar->paneButton(3));
    EXPECT_EQ(configuration.viewMode().get(), 4);
    EXPECT_EQ(manager->getPaneCount(), 4);
    EXPECT_TRUE(manager->getPane(3));
    // The scroll-sync box and the manager's toggle show one state.
    manager->toggleScrollSync();
    EXPECT_EQ(toolbar->scrollSyncBox()->isChecked(), configuration.scrollFlag().get());
    manager->toggleScrollSync();
    EXPECT_EQ(toolbar->scrollSyncBox()->isChecked(), configuration.scrollFlag().get());
    grabBars("preview_bars_toolbar.png");
}

TEST_F(PreviewBarsWiring, TheInformationBarFollowsTheActivePaneAndRatesTheFile)
{
    const XpSharedPtr<PreviewInfoBar> bar = place(manager->createInfoBar(), XpRect(0, 40, 900, 63));
    MainToolbarCommands none;
    // The main toolbar is built from the configuration and never given to the manager; its item
    // buttons can learn of the active pane only through shared values.
    const XpSharedPtr<MainToolbar> mainToolbar =
        place(lfCreate<MainToolbar>(MainToolbarModel::fromConfiguration(configuration), none), XpRect(0, 64, 900, 100));
    configuration.layoutMode() = true;
    EXPECT_TRUE(bar->label(0)->text().IsEmpty());
    EXPECT_FALSE(bar->star(0)->isEnabled());
    EXPECT_FALSE(mainToolbar->button(MainToolbar::Copy)->isEnabled());

    xpfixtures::RawFileOptions options;
    options.format = xpfixtures::RawFormat::Qm2;
    options.modelCode = 1;
    // The file starts with a rating other than the one clicked later, so the click has something
    // to change.
    options.rating = 1;
    options.keepDecoded = false;
    const XpString path = files.WriteBytes("rated.qm2", xpfixtures::WriteRawFile(options).bytes);
    // The accessor must know the file before the pane is pointed at its key; the record found here
    // is later compared with what the bar shows.
    ASSERT_TRUE(accessor->addContents(PlDatabaseAccessor::makeKey(path)));
    const XpSharedPtr<browser::BbContents> record = accessor->findContents(PlDatabaseAccessor::makeKey(path));
    ASSERT_TRUE(record);
    manager->setActivePaneContents(PreviewKey(PlDatabaseAccessor::makeKey(path), -1));
    // Three things have to come together: the pane has its preview, the reader has cached it, and
    // no document is open any more. The last matters because the rating is later written into this
    // same file.
    ASSERT_TRUE(eventually([&] {
        return pane->getPreview() && reader->cachedPreview(pane->getPreview()->key()) &&
               getBfDocumentManager()->documentCount() == 0;
    }));
    settle();

    // The file's own tags, as the accessor read them.
    EXPECT_EQ(bar->label(0)->text(), XpString(u"rated.qm2"));
    EXPECT_EQ(bar->label(1)->text(), record->getDateTimeOriginal().Format(0, 1, false));
    // The expected texts are computed from the record, so the test checks that each value reaches
    // its label, not what the raw file happens to contain.
    EXPECT_EQ(bar->label(4)->text(), PreviewInfoBar::exposureBiasText(record->getExposureBias()));
    EXPECT_EQ(bar->rating().get(), record->getRating());
    EXPECT_TRUE(bar->star(0)->isEnabled());
    // The item buttons follow the active pane.
    EXPECT_TRUE(mainToolbar->button(MainToolbar::Copy)->isEnabled());

    // Star 3: rating 3 in the file, in the record, and on the stars.
    click(*bar->star(3));
    // The file is read back through an image reader of its own, so a rating that only reached the
    // record or the bar would not pass.
    const XpSharedPtr<XpImageIo> io = xpCreateImageIo(0x10010402);
    ASSERT_NE(io, nullptr);
    // A start value that no expected rating has, so a read that leaves it untouched is noticed.
    uint32_t stored = 99;
    EXPECT_EQ(io->ReadRating(path, stored), XP_OK);
    // The number stored in the file is one above the record's rating: 3 stars are stored as 4.
    EXPECT_EQ(stored, 4u);
    EXPECT_EQ(record->getRating(), 3);
    EXPECT_EQ(bar->rating().get(), 3);
    EXPECT_TRUE(bar->star(3)->toggled.get());
    EXPECT_FALSE(bar->star(4)->toggled.get());
    grabBars("preview_bars_information_and_main.png");

    // The preview's news, fired on a worker thread, reach the bar on this
    // thread only.
    record->setCameraModel(u"Second Look");
    const XpSharedPtr<Preview> shown = pane->getPreview();
    std::thread worker([&] { shown->fireInformationChanged(); });
    worker.join();
    // No events have run on this thread since the worker fired, so an unchanged label shows that
    // the news was posted and not delivered on the worker. The join before it rules out that the
    // worker was merely late.
    EXPECT_NE(bar->label(7)->text(), XpString(u"Second Look"));
    settle();
    EXPECT_EQ(bar->label(7)->text(), XpString(u"Second Look"));

    // The thumbnail view follows the pane: its item becomes the selection.
    browser->getBrowser()->reload();
    {
        const XpSharedPtr<browser::BbUIView> view = browser->getView();
        XpRect content, placed;
        // The view is laid out by hand at a fixed size, and pending style changes are committed
        // until none is left, with 100 rounds as the limit against an endless loop.
        view->layout(XpRect(0, 0, 1000, 700), XpRect(0, 0, 1000, 700), &content, &placed, 0);
        for (int i = 0; i < 100 && view->getStyle()->commitChanges(); ++i) {
        }
        settle();
    }
    // Emptied first, so that the selection found below can only come from the press on the pane.
    browser->clearSelection();
    LfMouseMessage press(LF_MSG_LEFT_DOWN);
    press.x = 10;
    press.y = 10;
    pane->handleMessage(press);
    browser::BbContentsVector selected;
    browser->getSelectedContents(selected);
    ASSERT_EQ(selected.size(), 1u);
    // The same object is expected, not an equal copy: pane and browser share the accessor's
    // record.
    EXPECT_EQ(selected[0].get(), record.get());

    // Another pane, empty, becomes active: the bar empties and the item
    // buttons go off at once.
    configuration.viewMode() = 2;
    // No events are run between activating a pane and the checks, here and for the way back, so
    // the bars have to be updated within the call itself.
    manager->getPane(1)->activate();
    EXPECT_TRUE(bar->label(0)->text().IsEmpty());
    EXPECT_FALSE(bar->star(0)->isEnabled());
    EXPECT_FALSE(mainToolbar->button(MainToolbar::Copy)->isEnabled());
    pane->activate();
    EXPECT_EQ(bar->label(0)->text(), XpString(u"rated.qm2"));
    EXPECT_TRUE(mainToolbar->button(MainToolbar::Copy)->isEnabled());
}

} // namespace

} // namespace preview_bars_wiring_test
