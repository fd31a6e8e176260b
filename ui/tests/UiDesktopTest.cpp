// The desktop services of the window layer: clipboard, drops, monitors,
// pop-up menus and cursors.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "fixtures/WaitBudget.h"
#include "fixtures/XpTempDir.h"
#include "platform/XpClipboard.h"
#include "ui/UiApp.h"
#include "ui/UiClipboard.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCursorSet.h"
#include "ui/UiDropTarget.h"
#include "ui/UiFrame.h"
#include "ui/UiMonitors.h"
#include "ui/UiPopupMenu.h"
#include "ui/UiString.h"
#include "ui/UiTaskBridge.h"

namespace ui_desktop_test {

namespace {

TEST(UiClipboardTest, FormatsTravelUnderMimeTypes)
{
    // A name that is a MIME type already passes unchanged. Others are put in lower case, each run
    // of spaces, underscores or hyphens becomes one hyphen, those at the ends are dropped, and
    // "application/x-" goes in front. An empty name stays empty and gets no prefix.
    const std::pair<const char*, const char*> cases[] = {
        {"vizeRawApp_Clipboard", "application/x-vizerawapp-clipboard"},
        {"Vize Raw Format Development Parameters", "application/x-vize-raw-format-development-parameters"},
        {"text/uri-list", "text/uri-list"},
        {"__odd--name__", "application/x-odd-name"},
        {"", ""},
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(uiMimeTypeOfFormat(name), QString::fromLatin1(mime)) << name;
}

TEST(UiClipboardTest, ApplicationPutsTheDesktopClipboardInPlace)
{
    const std::string format = "Vize Raw Format Development Parameters";
    const std::string text = "<plist/>";
    {
        // The desktop clipboard serves xpClipboard() only while this object lives, so the block's
        // end is part of the test.
        UiApp app;
        ASSERT_TRUE(xpClipboard().SetData(format, text.data(), text.size()));
        const QMimeData* content = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->data(uiMimeTypeOfFormat(format)).toStdString(), text);

        // Another program's copy replaces it.
        QGuiApplication::clipboard()->setText(QStringLiteral("words"));
        EXPECT_FALSE(xpClipboard().HasFormat(format));
        EXPECT_TRUE(xpClipboard().HasFormat("text/plain"));

        // Another thread's use is carried out on the user-interface thread.
        std::atomic<bool> stored{false};
        // The worker's SetData() needs this thread to carry it out. The order is therefore fixed:
        // wait until the request is queued, serve it, and only then join; joining first would
        // leave both threads waiting for each other.
        std::thread worker([&] { stored = xpClipboard().SetData(format, text.data(), text.size()); });
        // The deadline keeps the loop from spinning forever if no request turns up.
        const auto limit = std::chrono::steady_clock::now() + xpfixtures::kWaitBudget;
        while (app.taskBridge().pendingSendCount() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::yield();
        app.taskBridge().serveSends();
        worker.join();
        EXPECT_TRUE(stored);
        std::vector<uint8_t> data;
        ASSERT_TRUE(xpClipboard().GetData(format, data));
        EXPECT_EQ(std::string(data.begin(), data.end()), text);
    }
    // Without the application the built-in clipboard serves again.
    std::vector<uint8_t> data;
    // What was stored through the desktop clipboard is not carried over to the built-in one.
    EXPECT_FALSE(xpClipboard().GetData(format, data));
}

// Logs each call with the arguments under test, so one comparison at the end checks both the order
// of the calls and their values.
class Window final : public QWidget, public UiDropHandler {
public:
    uint32_t onDragEnter(const UiDataObject&, uint32_t keyState, const QPoint&) override
    {
        log.push_back("enter " + std::to_string(keyState));
        // Refusing here does not settle the drag: the answer of onDragOver(), called for the same
        // event, decides the drop action.
        return uiDropEffectNone;
    }
    uint32_t onDragOver(const UiDataObject& data, uint32_t, const QPoint& point) override
    {
        log.push_back("over " + std::to_string(point.x()));
        // Accepts the program's own format or at least one local file; plain text gets no effect.
        return data.hasFormat("vizeRawApp_Clipboard") || !data.files().empty() ? uiDropEffectCopy : uiDropEffectNone;
    }
    void onDragLeave() override { log.push_back("leave"); }
    // Asked first on a drop. Files are dealt with here; for other data uiDropNotHandled passes the
    // drop on to onDrop().
    int32_t onDropEx(const UiDataObject& data, uint32_t defaultEffect, uint32_t allowed, const QPoint&) override
    {
        log.push_back("dropEx " + std::to_string(defaultEffect) + " " + std::to_string(allowed));
        if (data.files().empty())
            return uiDropNotHandled;
        for (const XpString& file : data.files())
            log.push_back(file.ToUtf8());
        return uiDropEffectCopy;
    }
    bool onDrop(const UiDataObject& data, uint32_t effect, const QPoint&) override
    {
        const std::vector<uint8_t> bytes = data.data("vizeRawApp_Clipboard");
        log.push_back("drop " + std::to_string(effect) + " " + std::string(bytes.begin(), bytes.end()));
        return !bytes.empty();
    }

    std::vector<std::string> log;
};

TEST(UiDropTargetTest, DragEventsReachTheHandlerWithTheirFormats)
{
    Window window;
    UiDropTarget target;
    ASSERT_TRUE(target.registerTarget(&window, &window));
    // A target that is registered already refuses a second registration.
    EXPECT_FALSE(target.registerTarget(&window, &window));
    EXPECT_TRUE(window.acceptDrops());

    QMimeData nothing;
    nothing.setText(QStringLiteral("words"));
    // The left button alone is reported as key state 1; with Control held it is 9, so Control adds
    // 8.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &nothing, Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());   // the window follows the drag
    EXPECT_EQ(enter.dropAction(), Qt::IgnoreAction);
    QDragMoveEvent over(QPoint(7, 5), Qt::CopyAction, &nothing, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &over);
    EXPECT_FALSE(over.isAccepted());   // no drop here
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&window, &leave);

    // Each drag that follows starts with its own entry.
    QMimeData items;
    // The percent sign and the hashes must arrive byte for byte, with no URL decoding on the way.
    items.setData(uiMimeTypeOfFormat("vizeRawApp_Clipboard"), QByteArray("a%20b#c#"));
    QDragEnterEvent enterItems(QPoint(9, 5), Qt::CopyAction | Qt::LinkAction, &items, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enterItems);
    EXPECT_TRUE(enterItems.isAccepted());
    EXPECT_EQ(enterItems.dropAction(), Qt::CopyAction);
    // The allowed effects are a sum of flags: copy alone is logged as 1, copy with link as 5. The
    // default effect is 1, copy, in both drops.
    QDropEvent dropItems(QPointF(9, 5), Qt::CopyAction | Qt::LinkAction, &items, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &dropItems);
    EXPECT_TRUE(dropItems.isAccepted());

    QMimeData files;
    // Only the first URL names a local file. The web address is left out of files(), so the log
    // ends with a single path.
    files.setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/photos/IMG_0001.qm2")), QUrl(QStringLiteral("https://x/y.jpg"))});
    // hasFormat() takes the registered number as well as the name, and both must give the same
    // answer.
    const int32_t registered = xpRegisterClipboardFormat("vizeRawApp_Clipboard");
    EXPECT_FALSE(UiDataObject(&files).hasFormat(registered));
    EXPECT_TRUE(UiDataObject(&items).hasFormat(registered));
    EXPECT_TRUE(UiDataObject(&files).hasFormat("text/uri-list"));
    QDragEnterEvent enterFiles(QPoint(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enterFiles);
    QDropEvent dropFiles(QPointF(1, 1), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &dropFiles);
    EXPECT_TRUE(dropFiles.isAccepted());

    // Each enter event makes two entries, "enter" and then "over" at the same point. A drop adds
    // no further "over", and the file drop has no "drop" entry because onDropEx() handled it.
    EXPECT_EQ(window.log,
              (std::vector<std::string>{"enter 9", "over 5", "over 7", "leave", "enter 1", "over 9", "dropEx 1 5",
                                        "drop 1 a%20b#c#", "enter 1", "over 1", "dropEx 1 1", "/photos/IMG_0001.qm2"}));

    target.revoke();
    EXPECT_FALSE(window.acceptDrops());
}

TEST(UiMonitorsTest, OneRecordPerScreenWithThePrimaryMarked)
{
    const std::vector<UiMonitor> monitors = uiMonitors();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(monitors.size(), static_cast<size_t>(screens.size()));
    int primaries = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const QRect geometry = screens[static_cast<qsizetype>(i)]->geometry();
        // Right and bottom are exclusive, position plus size: a screen at x = 0 that is 800 wide
        // has right = 800. QRect::right() would be one less.
        EXPECT_EQ(monitors[i].monitor, XpRect(geometry.x(), geometry.y(), geometry.x() + geometry.width(),
                                              geometry.y() + geometry.height()));
        EXPECT_LE(monitors[i].monitor.left, monitors[i].workArea.left);
        EXPECT_GE(monitors[i].monitor.right, monitors[i].workArea.right);
        primaries += monitors[i].primary ? 1 : 0;
    }
    EXPECT_EQ(primaries, 1);
}

class MainFrame final : public UiFrame {};

TEST(UiPopupMenuTest, MenuFromIdsIsUpdatedAndItsChoiceRouted)
{
    UiApp app;
    MainFrame frame;
    app.setMainFrame(&frame);
    std::vector<uint32_t> ran;
    // The range stops at 32302, so the menu's 32999 has no handler and must come up disabled.
    frame.mapCommandRange(32300, 32302, [&](uint32_t id) { ran.push_back(id); });
    frame.mapUpdate(32301, [](UiCmdUI& item) { item.setCheck(1); });

    // An entry with id 0 becomes a separator. It still counts as an action, so 32301 is at index 2
    // and 32999 at index 3.
    QMenu* menu =
        uiMakePopupMenu({{32300, u"Histogram"}, {0, {}}, {32301, u"Navigator"}, {32999, u"Nobody's"}}, nullptr);
    ASSERT_EQ(menu->actions().size(), 4);
    EXPECT_TRUE(menu->actions()[1]->isSeparator());

    // uiTrackPopupMenu() returns only after the menu has closed, so the checks are queued
    // beforehand and run from the event loop while the menu is open.
    QTimer::singleShot(0, [&] {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_EQ(open, menu);
        EXPECT_TRUE(menu->actions()[2]->isChecked());
        EXPECT_FALSE(menu->actions()[3]->isEnabled());
        // Making the entry active and pressing Return chooses it as a user would, which also
        // closes the menu and lets the call below return.
        menu->setActiveAction(menu->actions()[2]);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &enter);
    });
    // The chosen id is returned and its command has run as well, so a caller must not execute it
    // again.
    EXPECT_EQ(uiTrackPopupMenu(menu, QPoint(40, 40)), 32301u);
    EXPECT_EQ(ran, (std::vector<uint32_t>{32301}));

    // Closing without a choice returns 0 and runs nothing; ran still holds the one entry from
    // before.
    QTimer::singleShot(0, [&] { menu->close(); });
    EXPECT_EQ(uiTrackPopupMenu(menu, QPoint(40, 40)), 0u);
    EXPECT_EQ(ran.size(), 1u);
    // The menu was made without a parent and tracking does not delete it, which is why it could be
    // shown twice and is freed here.
    delete menu;
}

class UiCursorSetTest : public xpfixtures::XpTempDirTest {};

TEST_F(UiCursorSetTest, CursorsComeFromImageFilesOrTheirStandIns)
{
    QImage hand(24, 24, QImage::Format_ARGB32);
    hand.fill(Qt::transparent);
    ASSERT_TRUE(hand.save(QString::fromStdString(Native("hand.png"))));

    const UiCursorSet cursors(Path(""), {{u"hand.png", QPoint(8, 3), Qt::OpenHandCursor},
                                         {u"missing.png", QPoint(1, 1), Qt::ClosedHandCursor},
                                         {{}, QPoint(), Qt::CrossCursor}});
    ASSERT_EQ(cursors.count(), 3);
    EXPECT_EQ(cursors.at(0).shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursors.at(0).pixmap().size(), QSize(24, 24));
    EXPECT_EQ(cursors.at(0).hotSpot(), QPoint(8, 3));
    EXPECT_EQ(cursors.at(1).shape(), Qt::ClosedHandCursor);
    EXPECT_EQ(cursors.at(2).shape(), Qt::CrossCursor);
    // An index past the last entry gives the plain arrow.
    EXPECT_EQ(cursors.at(3).shape(), Qt::ArrowCursor);
}

} // namespace

// A plain '&' in a menu text (a palette's title taken into a menu) shows as
// itself; key marks and doubled ones are left alone.
TEST(UiMenuLabel, PlainAmpersandsShowAsThemselves)
{
    // An '&' is plain, and gets doubled, when a space or the end of the text follows it. Pairs are
    // taken from the left: in "&&& x" the first two stay as they are and the third stands before a
    // space, which makes four.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Exposure & Tone"), QStringLiteral("Exposure && Tone")},
        {QStringLiteral("&File"), QStringLiteral("&File")},
        {QStringLiteral("Zoom &In"), QStringLiteral("Zoom &In")},
        {QStringLiteral("Exposure && Tone"), QStringLiteral("Exposure && Tone")},
        {QStringLiteral("Rock &"), QStringLiteral("Rock &&")},
        {QStringLiteral("&&& x"), QStringLiteral("&&&& x")},
        {QString(), QString()},
    };
    for (const auto& [text, label] : cases)
        EXPECT_EQ(uiMenuLabel(text), label) << text.toStdString();
    // A name shown as it is: every '&' doubled, marks or not.
    EXPECT_EQ(uiMenuLiteral(XpString(u"/photos/R&D/&Tom && Ann &")), XpString(u"/photos/R&&D/&&Tom &&&& Ann &&"));
    EXPECT_EQ(uiMenuLiteral(XpString()), XpString());
    QMenu* menu = uiMakePopupMenu({{32300, u"Detail & Effects"}}, nullptr);
    // Qt strips key marks from iconText() and turns "&&" into "&", so a single ampersand here
    // proves that uiMakePopupMenu() doubled it.
    EXPECT_EQ(menu->actions()[0]->iconText(), QStringLiteral("Detail & Effects"));
    delete menu;
}

// A name as a menu or a palette row shows it: on one line, a long one cut
// in its middle with its extension kept.
TEST(UiMenuLabel, NamesKeepToOneLineAndToAMenusWidth)
{
    // A control character below 0x20 is shown as the symbol at 0x2400 plus its code, so a tab
    // (0x09) becomes U+2409; 0x7F has its own symbol, U+2421. 0x85 becomes the replacement
    // character, and accented letters are kept.
    const std::vector<std::pair<QString, QString>> visible = {
        {QStringLiteral("a\nb.VZK"), QStringLiteral("a\u240Ab.VZK")},
        {QStringLiteral("\t\r\x7f"), QStringLiteral("\u2409\u240D\u2421")},
        {QString(QChar(0x85)) + QStringLiteral("x"), QStringLiteral("\uFFFDx")},
        {QStringLiteral("plain é ß.VZK"), QStringLiteral("plain é ß.VZK")},
    };
    for (const auto& [text, shown] : visible)
        EXPECT_EQ(uiVisibleText(text), shown) << text.toStdString();

    const XpString longStem(std::u16string(196, u'n'));
    // The limit counts UTF-16 code units, ellipsis and extension included. What remains is split
    // with a third, rounded down, for the end of the stem: 24 - 1 - 4 leaves 19, so 13 in front
    // and 6 behind. In the two-unit case 13 - 1 - 4 leaves 8, split 6 and 2; both cuts would fall
    // inside a character, which is then dropped whole, leaving "abcde" and "q".
    const struct {
        XpString name;
        int32_t most;
        XpString shown;
    } cases[] = {
        {u"short.VZK", 20, u"short.VZK"},
        {u"abcdefghijklmnopqrst.VZK", 24, u"abcdefghijklmnopqrst.VZK"},
        {u"abcdefghijklmnopqrstu.VZK", 24, u"abcdefghijklm\u2026pqrstu.VZK"},
        // No extension, or one too long to keep whole: the stem's end stays.
        {u"abcdefghijklmnopqrstuvwxyz", 10, u"abcdef\u2026xyz"},
        {u"a.bcdefghijklmnopqrstuvwxyz", 10, u"a.bcde\u2026xyz"},
        // A character of two code units stays whole on either side of the cut.
        {u"abcde\U0001F600fghijklmnop\U0001F600q.jpg", 13, u"abcde\u2026q.jpg"},
        {longStem + u".VZK", uiMenuNameLength,
         XpString(std::u16string(37, u'n')) + u"\u2026" + XpString(std::u16string(18, u'n')) + u".VZK"},
    };
    for (const auto& c : cases) {
        const XpString shown = uiShortenedName(c.name, c.most);
        EXPECT_EQ(shown, c.shown) << c.name.ToUtf8() << " -> " << shown.ToUtf8();
        // At most, not exactly: dropping a two-unit character at a cut leaves the name shorter
        // than the limit, 11 units out of 13 in that case.
        EXPECT_LE(shown.GetLength(), c.most);
    }
}

} // namespace ui_desktop_test
