// The version list and the version-stack palette over a development view
// of the test's own: the versions are set in the document directly, the
// view's commands are recorded, the bus is listened to, and the messages
// for the main window arrive at a stand-in main window.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTest>

#include "TessaroTestApp.h"
#include "XpTestRender.h"
#include "fixtures/WaitBudget.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandVersion.h"
#include "framework/BfDocument.h"
#include "framework/BfNotificationManager.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewDevelopment.h"
#include "framework/IBfNotificationObserver.h"
#include "tessaro/palettes/DlgDevelopmentVersion.h"
#include "tessaro/controls/VersionListBox.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFrame.h"
#include "ui/UiString.h"
#include "ui/UiWindowMessage.h"

namespace dlg_development_version_test {

namespace {

// Takes the place of the main window: keeps the private messages posted
// to it.
class StandInMainWindow : public QWidget, public UiFrame {
public:
    std::vector<uint32_t> messages;

    // The messages delivered so far; then starts afresh.
    std::vector<uint32_t> take()
    {
        QCoreApplication::sendPostedEvents(this);
        std::vector<uint32_t> out;
        out.swap(messages);
        return out;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == UiWindowMessageEvent::eventType()) {
            messages.push_back(static_cast<UiWindowMessageEvent*>(event)->message());
            return true;
        }
        return QWidget::event(event);
    }
};

// Keeps the codes of what reaches the application's bus.
class BusListener final : public IBfNotificationObserver {
public:
    BusListener() { bfNotificationManager()->addObserver(this); }
    ~BusListener() override { bfNotificationManager()->removeObserverAndWait(this); }

    bool notify(XpSharedPtr<BfNotification> notification) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_codes.push_back(notification->getCode());
        m_changed.notify_all();
        return false;
    }
    // Whether the code arrives within the tests' wait budget.
    bool waitFor(int32_t code)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, xpfixtures::kWaitBudget, [&] {
            return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
        });
    }
    int32_t seen(int32_t code)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return int32_t(std::count(m_codes.begin(), m_codes.end(), code));
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int32_t> m_codes;
};

class VersionTest : public TessaroTestApp {
protected:
    VersionTest()
    {
        app->setMainFrame(&mainWindow);
        document = makeDocument(BfDocument::kKindRaw);
        view = bfCreateView<BfViewDevelopment>();
        view->setCommandExecutor([this](const XpSharedPtr<BfCommand>& command) {
            commands.push_back(command);
            command->getDocument()->commandHistory().push(command);
        });
        view->setDocument(document);
    }
    ~VersionTest() override
    {
        palette.reset();
        list.reset();
        view->detach();
        document->commandHistory().clear();
        app->setMainFrame(nullptr);
    }

    static XpSharedPtr<BfDocument> makeDocument(int32_t kind)
    {
        XpSharedPtr<BfDocument> made(new BfDocument(kind));
        made->setLoaded(true);
        return made;
    }

    // Versions 0 .. count - 1, modified on successive days at 9:30.
    void setVersions(int32_t count, int32_t applied, int32_t current)
    {
        BfVersionList& versions = document->versions();
        versions.clear();
        for (int32_t i = 0; i < count; ++i)
            addVersion();
        versions.setAppliedVersionId(applied);
        versions.setCurrentVersionId(current);
    }
    int32_t addVersion()
    {
        BfVersionData record;
        BfVersionList& versions = document->versions();
        const int32_t id = versions.addVersion(record, true);
        versions.findVersion(id)->setModifiedTime(XpDateTime(2026, 3, 1 + id, 9, 30, 0));
        return id;
    }

    void makeList()
    {
        list = std::make_unique<VersionListBox>(view);
        list->resize(260, 4 * list->itemHeight() + 2 * list->frameWidth());
        list->show();
    }
    void makePalette()
    {
        palette = std::make_unique<DlgDevelopmentVersion>(nullptr, view);
        ASSERT_TRUE(palette->create());
        palette->show();
        palette->refreshFromView();
        mainWindow.take();
        QCoreApplication::processEvents();
    }
    // The user's click on a row of the palette's list.
    void clickRow(int32_t row)
    {
        VersionListBox* box = palette->list();
        const QRect rect = box->visualItemRect(box->item(row));
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The enabled state of the four buttons, in id order.
    std::vector<bool> enabledButtons()
    {
        palette->updateButtons();
        std::vector<bool> out;
        for (uint32_t id = DlgDevelopmentVersion::kAddButton; id <= DlgDevelopmentVersion::kDeleteButton; ++id)
            out.push_back(palette->button(id)->isEnabled());
        return out;
    }
    // Selects a row as a program would (no selection signal).
    static void selectQuietly(VersionListBox& box, int32_t row)
    {
        const QSignalBlocker block(box);
        box.setCurrentRow(row);
    }

    static void Snapshot(QWidget& widget, const char* name)
    {
        xpSaveTestRender(widget.grab(), QString::fromUtf8(name) + QStringLiteral(".png"));
    }

    StandInMainWindow mainWindow;
    XpSharedPtr<BfDocument> document;
    BfViewDevelopment* view = nullptr;
    std::vector<XpSharedPtr<BfCommand>> commands;
    std::unique_ptr<VersionListBox> list;
    std::unique_ptr<DlgDevelopmentVersion> palette;
};

TEST_F(VersionTest, AnUnchangedStackOnlyRepaints)
{
    setVersions(7, 1, 0);
    makeList();
    list->refresh();
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->currentRow(), 1);
    list->verticalScrollBar()->setValue(3);
    selectQuietly(*list, 5);
    mainWindow.take();
    QListWidgetItem* first = list->item(0);

    list->refresh();
    EXPECT_EQ(list->item(0), first) << "not rebuilt";
    EXPECT_EQ(list->verticalScrollBar()->value(), 3);
    EXPECT_EQ(list->currentRow(), 5);
    EXPECT_TRUE(mainWindow.take().empty());
}

TEST_F(VersionTest, ARebuildSelectsTheAppliedVersionAndReportsAMovedSelection)
{
    setVersions(2, 1, 0);
    makeList();
    list->refresh();
    EXPECT_EQ(list->versionIdAt(0), 0);
    EXPECT_EQ(list->versionIdAt(1), 1);
    EXPECT_EQ(list->selectedVersionId(), 1);
    EXPECT_EQ(mainWindow.take(), std::vector<uint32_t>{uiMsgReapplyPalettes}) << "from no selection to one";

    // A version added and applied: rebuilt, the new one selected.
    const int32_t added = addVersion();
    document->versions().setAppliedVersionId(added);
    list->refresh();
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->selectedVersionId(), added);
    EXPECT_EQ(mainWindow.take(), std::vector<uint32_t>{uiMsgReapplyPalettes});

    // Another version added while the applied one stays: no message.
    addVersion();
    list->refresh();
    EXPECT_EQ(list->count(), 4);
    EXPECT_EQ(list->selectedVersionId(), added);
    EXPECT_TRUE(mainWindow.take().empty());

    // Without a document the list stays as it is.
    view->setDocument(XpSharedPtr<BfDocument>());
    document->versions().clear();
    list->refresh();
    EXPECT_EQ(list->count(), 4);
    EXPECT_TRUE(mainWindow.take().empty());
}

// The highlighted row is the version edited whenever the list shows
// another document, or another version edited, than it showed last, even
// where the stack looks just the same: a file opened again (or another
// window's picture) with the same version ids, and a version chosen by the
// opening (a /v) or by a read of the file.
TEST_F(VersionTest, TheSelectionFollowsTheEditedVersionIntoAnotherDocument)
{
    setVersions(4, 3, 1);
    makePalette();
    VersionListBox& box = *palette->list();
    ASSERT_EQ(box.selectedVersionId(), 3);

    // The same stack in another document, which edits its current version.
    const XpSharedPtr<BfDocument> again = makeDocument(BfDocument::kKindRaw);
    for (int32_t i = 0; i < 4; ++i) {
        BfVersionData record;
        again->versions().addVersion(record, true);
    }
    again->versions().setCurrentVersionId(1);
    again->versions().setAppliedVersionId(1);
    QListWidgetItem* first = box.item(0);
    view->setDocument(again);
    palette->refreshFromView();
    EXPECT_EQ(box.item(0), first) << "the same rows, not made anew";
    EXPECT_EQ(box.selectedVersionId(), 1) << "the version edited, not the row highlighted before";
    EXPECT_FALSE(enabledButtons()[1]) << "nothing to edit";

    // A click on the last row then edits that version.
    clickRow(3);
    ASSERT_EQ(commands.size(), 1u);
    auto* edit = dynamic_cast<BfCommandVersionEdit*>(commands[0].get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getDocument().get(), again.get());

    // The edited version changed by other means (the document read again):
    // the highlight follows; a refresh with nothing changed leaves a
    // selection the program made alone.
    again->versions().setAppliedVersionId(2);
    palette->refreshFromView();
    EXPECT_EQ(box.selectedVersionId(), 2);
    selectQuietly(box, 0);
    palette->refreshFromView();
    EXPECT_EQ(box.selectedVersionId(), 0);

    // Back to the first document: its own edited version.
    view->setDocument(document);
    palette->refreshFromView();
    EXPECT_EQ(box.selectedVersionId(), 3);
    view->setDocument(XpSharedPtr<BfDocument>());
    again->commandHistory().clear();
}

// Where the stack has no row of the edited version, the version selected
// before stays selected in the same document, whatever its row now; in
// another document nothing is selected.
TEST_F(VersionTest, ASelectionKeptIsKeptByItsVersion)
{
    setVersions(4, 2, 0);
    makeList();
    list->refresh();
    ASSERT_EQ(list->selectedVersionId(), 2);
    // Version 1 removed and the edited id set to one the stack lacks.
    document->versions().removeVersion(1);
    document->versions().setAppliedVersionId(9);
    list->refresh();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->selectedVersionId(), 2) << "kept by its version, one row up";

    const XpSharedPtr<BfDocument> other = makeDocument(BfDocument::kKindRaw);
    for (int32_t i = 0; i < 3; ++i) {
        BfVersionData record;
        other->versions().addVersion(record, true);
    }
    other->versions().setAppliedVersionId(9);
    view->setDocument(other);
    list->refresh();
    EXPECT_EQ(list->selectedVersionId(), -1) << "no row of another document";
    view->setDocument(document);
}

TEST_F(VersionTest, RowsShowTimeAsShotAndCurrentLines)
{
    setVersions(3, 1, 0);
    makeList();
    list->refresh();
    const QString time0 = uiToQString(document->versions().findVersion(0)->modifiedTime().Format(0, 1));
    const QString time1 = uiToQString(document->versions().findVersion(1)->modifiedTime().Format(0, 1));
    EXPECT_FALSE(time0.isEmpty());
    EXPECT_EQ(list->rowOf(0).lines, (QStringList{time0, "As shot", "Current"}));
    EXPECT_EQ(list->rowOf(1).lines, (QStringList{time1}));
    document->versions().setCurrentVersionId(1);
    EXPECT_EQ(list->rowOf(0).lines, (QStringList{time0, "As shot"}));
    EXPECT_EQ(list->rowOf(1).lines, (QStringList{time1, "Current"}));
    EXPECT_FALSE(list->rowOf(7).found);
    EXPECT_FALSE(list->rowOf(1).hasThumbnail);
}

// Whether the rectangle of the image holds a pixel darker than mid-grey.
bool hasInk(const QImage& image, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

TEST_F(VersionTest, UnsavedChangesAreMarkedUntilSavedAndThumbnailsFitTheirBox)
{
    setVersions(3, 2, 0);
    // Version 2 carries a red thumbnail of 48 x 24.
    XpPixmapBgra red;
    ASSERT_EQ(red.Allocate(48, 24), XP_OK);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 48; ++x)
            {
                auto& pixel = red.GetPixelRow(y)[x];
                pixel.blue = 0;
                pixel.green = 0;
                pixel.red = 255;
                pixel.alpha = 255;
            }
    document->versions().findVersion(2)->makeThumbnail(red);
    makeList();
    list->refresh();
    selectQuietly(*list, -1);
    EXPECT_FALSE(list->rowOf(2).unsaved);

    // An edit of the applied version 2.
    document->commandHistory().push(XpSharedPtr<BfCommand>(
        new BfCommandDevelopment(document, 10011, document->image(0).developmentParameters())));
    EXPECT_TRUE(list->rowOf(2).unsaved);
    EXPECT_FALSE(list->rowOf(1).unsaved);

    const int32_t h = list->itemHeight();
    const QRect row2 = list->visualItemRect(list->item(2));
    const QRect mark(row2.left(), row2.top(), VersionListBox::kMarkWidth, h);
    QImage shot = list->viewport()->grab().toImage();
    Snapshot(*list, "versionlist");
    EXPECT_TRUE(hasInk(shot, mark)) << "the mark of unsaved changes";
    EXPECT_FALSE(hasInk(shot, mark.translated(0, -h))) << "version 1 has none";
    // The thumbnail: 48 x 24 fitted into the box, centred, red.
    ASSERT_TRUE(list->rowOf(2).hasThumbnail);
    const QPoint centre(row2.left() + VersionListBox::kMarkWidth + list->thumbnailWidth() / 2,
                        row2.top() + h / 2);
    EXPECT_EQ(shot.pixel(centre) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(shot.pixel(centre.x(), row2.top() + 1) & 0xFFFFFF, 0xFF0000u) << "letterboxed";
    // Text beside the box.
    EXPECT_TRUE(hasInk(shot, QRect(row2.left() + VersionListBox::kMarkWidth + list->thumbnailWidth() + 2,
                                   row2.top(), 60, h)));

    document->commandHistory().markSaved();
    EXPECT_FALSE(list->rowOf(2).unsaved);
    list->refresh();
    shot = list->viewport()->grab().toImage();
    EXPECT_FALSE(hasInk(shot, mark)) << "gone after saving";
}

TEST_F(VersionTest, ButtonsFollowTheSelectionAndTheStack)
{
    setVersions(3, 1, 2);
    makePalette();
    VersionListBox& box = *palette->list();
    ASSERT_EQ(box.selectedVersionId(), 1);

    struct Case {
        const char* what;
        int32_t versions;
        int32_t selectedRow;
        std::vector<bool> addEditCurrentDelete;
    } cases[] = {
        {"the applied version", 3, 1, {true, false, true, true}},
        {"the as-shot version", 3, 0, {true, false, true, false}},
        {"the current version", 3, 2, {true, true, false, true}},
        {"no selection", 3, -1, {false, false, false, false}},
        {"nine versions", 9, 3, {true, true, true, true}},
        {"ten versions", 10, 3, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setVersions(c.versions, 1, 2);
        palette->refreshFromView();
        selectQuietly(box, c.selectedRow);
        EXPECT_TRUE(box.isEnabled());
        EXPECT_EQ(enabledButtons(), c.addEditCurrentDelete);
    }

    // A JPEG document keeps no versions: all disabled.
    XpSharedPtr<BfDocument> jpeg = makeDocument(BfDocument::kKindJpeg);
    view->setDocument(jpeg);
    palette->refreshFromView();
    EXPECT_FALSE(box.isEnabled());
    EXPECT_EQ(enabledButtons(), (std::vector<bool>{false, false, false, false}));
    Snapshot(*palette, "versionpalette_jpeg");
    view->setDocument(document);
    palette->refreshFromView();
    EXPECT_TRUE(box.isEnabled());
}

TEST_F(VersionTest, ButtonsRunTheVersionCommandsOnTheSelection)
{
    setVersions(3, 1, 0);
    makePalette();
    selectQuietly(*palette->list(), 2);
    struct Case {
        uint32_t button;
        int32_t command;
    } cases[] = {{DlgDevelopmentVersion::kAddButton, 10026},
                 {DlgDevelopmentVersion::kEditButton, 10027},
                 {DlgDevelopmentVersion::kCurrentButton, 10028},
                 {DlgDevelopmentVersion::kDeleteButton, 10029}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        commands.clear();
        palette->updateButtons();
        QTest::mouseClick(palette->button(c.button), Qt::LeftButton);
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0]->getId(), c.command);
        EXPECT_NE(dynamic_cast<BfCommandVersion*>(commands[0].get()), nullptr);
    }
}

TEST_F(VersionTest, ChoosingAnEntrySwitchesTheEditedVersion)
{
    setVersions(3, 1, 0);
    makePalette();
    Snapshot(*palette, "versionpalette");
    BusListener bus;

    // The entry being edited: nothing.
    clickRow(1);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(mainWindow.take().empty());

    // Another version: edited, the bus told; no palette change.
    clickRow(2);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_NE(dynamic_cast<BfCommandVersionEdit*>(commands[0].get()), nullptr);
    EXPECT_TRUE(bus.waitFor(20023));
    EXPECT_TRUE(mainWindow.take().empty());

    // The as-shot version: the palettes are re-applied too.
    commands.clear();
    clickRow(0);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->getId(), 10027);
    EXPECT_EQ(mainWindow.take(), std::vector<uint32_t>{uiMsgReapplyPalettes});

    // And away from it (the document now edits version 0).
    document->lockWrite();
    document->versions().setAppliedVersionId(0);
    document->unlockWrite();
    commands.clear();
    clickRow(1);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(mainWindow.take(), std::vector<uint32_t>{uiMsgReapplyPalettes});
    EXPECT_GE(bus.seen(20023), 1);
}

} // namespace

} // namespace dlg_development_version_test
