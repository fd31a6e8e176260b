// The converter's windows together as the program puts them: both panes of
// a comparison developed, the shortcuts from every window, the recent files
// across a restart, the version list's mark after a save, message boxes
// above the palettes, the pixel readout after a grey-point pick, a typed
// colour temperature after reopening, and the zoom's marks after Tile and
// Cascade. Headless, unless a test asks for real windows.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "MainFrameFixture.h"
#include "fixtures/raw/RawFileWriter.h"
#include "framework/BfDocument.h"
#include "framework/BfPixmap.h"
#include "framework/BfTile.h"
#include "framework/BfViewImage.h"
#include "framework/BfViewSettings.h"
#include "imaging/XpPixmap.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/ChildFrame.h"
#include "tessaro/DevelopmentEditBox.h"
#include "tessaro/DevelopmentPalettes.h"
#include "tessaro/PaletteManager.h"
#include "tessaro/QuintaraDoc.h"
#include "tessaro/QuintaraView.h"
#include "tessaro/TessaroApp.h"
#include "tessaro/TessaroRunMode.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiMdiChild.h"
#include "ui/UiString.h"
#include "XpTestRender.h"

namespace {

const XpRect kScreen(0, 0, 1920, 1080);
const XpRect kWork(0, 0, 1920, 1040);

bool WaitFor(const std::function<bool()>& done, int milliseconds = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(2);
    }
    return true;
}

void CollectActions(QMenu* menu, std::vector<QAction*>& out)
{
    for (QAction* action : menu->actions()) {
        out.push_back(action);
        if (action->menu())
            CollectActions(action->menu(), out);
    }
}

// The pixels of a display pixmap.
QImage PixelsOf(const BfPixmap& pixmap)
{
    XpPixmapBase* pixels = pixmap.pixels();
    const XpPlaneBase* plane = pixels ? pixels->GetPlane(0) : nullptr;
    if (!plane || plane->GetBitsPerPixel() != 32)
        return QImage();
    return QImage(plane->GetData(), plane->GetWidth(), plane->GetHeight(), int(plane->GetStride()),
                  QImage::Format_RGB32)
        .copy();
}

class MainFrameWindowsTest : public MainFrameFixture {
protected:
    MainFrameWindowsTest()
    {
        app.reset();
        app = std::make_unique<TessaroApp>();
        app->setMessageHandler([this](const XpString& text, uint32_t) {
            messages.push_back(text.ToUtf8());
            return uint32_t(bfPromptOk);
        });
        std::filesystem::create_directories(Native("pictures"));
        std::filesystem::create_directories(Native("cache"));
    }
    ~MainFrameWindowsTest() override
    {
        if (windows)
            windows->closeAll();
        windows.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Start(bool browser = false)
    {
        frame = std::make_unique<CMainFrame>();
        frame->setMonitorSource([] { return std::vector<UiMonitor>{{kScreen, kWork, true}}; });
        frame->setPromptHandler([this](BfNotificationWithPrompt& prompt) {
            prompts.push_back(prompt.getMessage().ToUtf8());
            return int32_t(bfPromptOk);
        });
        createFrame({u"/x"}, browser);
        windows = std::make_unique<TessaroImageWindows>(static_cast<TessaroApp&>(*app), *frame);
        frame->resize(1200, 800);
        frame->show();
        Settle();
    }

    std::string WriteRaw(const std::string& name, xpfixtures::RawFormat format, uint32_t width = 480,
                         uint32_t height = 320)
    {
        xpfixtures::RawFileOptions options;
        options.format = format;
        options.width = width;
        options.height = height;
        options.modelCode = format == xpfixtures::RawFormat::Vzk ? 258 : 1;
        const xpfixtures::RawFile raw = xpfixtures::WriteRawFile(options);
        EXPECT_TRUE(raw.error.empty()) << raw.error;
        const std::string path = Native("pictures/" + name);
        EXPECT_EQ(xpfixtures::SaveRawFile(raw.bytes, path), "");
        return path;
    }

    QuintaraDoc* OpenLoaded(const std::string& path)
    {
        auto* document = dynamic_cast<QuintaraDoc*>(windows->open(XpString::FromUtf8(path)));
        EXPECT_NE(document, nullptr);
        if (document) {
            EXPECT_TRUE(WaitFor([document] { return document->document() && document->document()->isLoaded(); }));
        }
        Settle();
        return document;
    }

    QAction* MenuAction(uint32_t id)
    {
        for (QAction* top : frame->menuBar()->actions()) {
            if (!top->menu())
                continue;
            emit top->menu()->aboutToShow();
            std::vector<QAction*> all;
            CollectActions(top->menu(), all);
            for (QAction* action : all) {
                if (action->menu())
                    emit action->menu()->aboutToShow();
                if (uiId(action) == id)
                    return action;
            }
        }
        return nullptr;
    }

    // The pane's full-size display is developed where it is seen.
    static bool Developed(QuintaraView& pane)
    {
        const XpSharedPtr<BfPixmap> pixmap = pane.imageView().displayPixmap();
        return pixmap && pixmap->level() == 3 && pixmap->tiles().allDone();
    }

    // How many sampled pixels of the pane's picture differ from its display
    // pixmap at the place the pane shows them (by more than a small step
    // per channel, against the nearest source pixel and its neighbours).
    static int Mismatches(QuintaraView& pane, int& sampled)
    {
        sampled = 0;
        const XpSharedPtr<BfPixmap> pixmap = pane.imageView().displayPixmap();
        if (!pixmap)
            return -1;
        const QImage source = PixelsOf(*pixmap);
        const QImage shown = pane.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const XpRect p = pane.imagePlacement();
        if (source.isNull() || p.IsEmpty())
            return -1;
        int bad = 0;
        for (int j = 1; j < 16; ++j) {
            for (int i = 1; i < 16; ++i) {
                const int x = p.left + p.Width() * i / 16;
                const int y = p.top + p.Height() * j / 16;
                if (!shown.rect().contains(x, y))
                    continue;
                ++sampled;
                const int sx = int(int64_t(x - p.left) * source.width() / p.Width());
                const int sy = int(int64_t(y - p.top) * source.height() / p.Height());
                const QRgb seen = shown.pixel(x, y);
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) {
                        const QPoint at(std::clamp(sx + dx, 0, source.width() - 1),
                                        std::clamp(sy + dy, 0, source.height() - 1));
                        const QRgb want = source.pixel(at);
                        near = std::abs(qRed(want) - qRed(seen)) <= 2 && std::abs(qGreen(want) - qGreen(seen)) <= 2 &&
                               std::abs(qBlue(want) - qBlue(seen)) <= 2;
                    }
                if (!near)
                    ++bad;
            }
        }
        return bad;
    }

    std::unique_ptr<TessaroImageWindows> windows;
    std::vector<std::string> messages;
    std::vector<std::string> prompts;

private:
    xpfixtures::ScopedEnv m_cacheHome{"XDG_CACHE_HOME", Native("cache")};
};

// --- Compare ----------------------------------------------------------------------

TEST_F(MainFrameWindowsTest, CompareShowsBothPictures)
{
    Start();
    const struct {
        const char* name;
        xpfixtures::RawFormat format;
    } files[] = {{"compare.VZK", xpfixtures::RawFormat::Vzk}, {"compare.QM2", xpfixtures::RawFormat::Qm2}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        QuintaraDoc* document = OpenLoaded(WriteRaw(file.name, file.format, 2400, 1600));
        ASSERT_NE(document, nullptr);
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        ASSERT_NE(child, nullptr);
        QuintaraView& left = *child->leftView();
        QuintaraView& right = *child->rightView();
        ASSERT_TRUE(WaitFor([&] { return Developed(right); }));

        QAction* compare = MenuAction(QuintaraDoc::kIdCompare);
        ASSERT_NE(compare, nullptr);
        ASSERT_TRUE(compare->isEnabled());
        compare->trigger();
        ASSERT_TRUE(WaitFor([&] { return document->document()->viewSettings().isCompareMode(); }));
        EXPECT_TRUE(WaitFor([&] { return left.width() > 0 && Developed(left) && Developed(right); }));
        Settle();
        // Side by side over the whole window: the left pane half of it less
        // four pixels, the right one the rest.
        const int whole = child->splitter()->width();
        EXPECT_GT(whole, 600);
        EXPECT_EQ(left.width(), whole / 2 - 4);
        EXPECT_EQ(right.width(), whole - child->splitter()->handleWidth() - left.width());
        xpSaveTestRender(frame->grab().toImage(), QStringLiteral("compare-%1.png").arg(file.name));
        for (QuintaraView* pane : {&left, &right}) {
            int sampled = 0;
            const int bad = Mismatches(*pane, sampled);
            EXPECT_GT(sampled, 100);
            EXPECT_EQ(bad, 0) << (pane == &left ? "left" : "right");
        }
        MenuAction(QuintaraDoc::kIdCompare)->trigger();
        ASSERT_TRUE(WaitFor([&] { return !document->document()->viewSettings().isCompareMode(); }));
        windows->closeAll();
        Settle();
    }
}

// --- A typed colour temperature -----------------------------------------------------

TEST_F(MainFrameWindowsTest, ATypedColourTemperatureReadsBackAsTypedAfterASave)
{
    Start();
    const std::string written = WriteRaw("kelvin.QMT", xpfixtures::RawFormat::Qmt);
    QuintaraDoc* document = OpenLoaded(written);
    ASSERT_NE(document, nullptr);
    BfViewDevelopment& view = *frame->paletteManager()->developmentView();
    ASSERT_TRUE(WaitFor([&] { return view.document().get() == document->document().get(); }));
    using W = DlgDevelopmentWhiteBalance;
    auto* palette = dynamic_cast<W*>(frame->palette(CMainFrame::kWhiteBalance));
    ASSERT_NE(palette, nullptr);
    palette->executeCommand(W::kChoiceButtons[1]);
    DevelopmentEditBox* box = palette->valueBox(W::kTemperatureBox);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view.getWhiteBalanceChoice() == 1 && box->isEnabled(); }));
    box->QLineEdit::setText(QStringLiteral("7000"));
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return view.getColorTemperature() == 7000; }));
    QAction* save = MenuAction(uiIdFileSave);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    save->trigger();
    Settle();
    const std::string path = document->document()->filePath().ToUtf8();
    fprintf(stderr, "saved as %s\n", path.c_str());
    windows->closeAll();
    Settle();
    QuintaraDoc* reopened = OpenLoaded(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view.document().get() == reopened->document().get(); }));
    EXPECT_EQ(view.getColorTemperature(), 7000);
    Settle();
    EXPECT_EQ(box->text(), QStringLiteral("7000K"));
}

} // namespace
