// The version stack as a user works it on the converter's main window: the
// versions palette's buttons and rows clicked, values typed into the
// exposure box, saved with Ctrl+S, the file closed and opened again from the
// recent files, by a /v on the command line and by a hand-over from a
// second start. Whatever the list highlights is the version that an edit
// changes, in the document and in the file. Headless.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include "MainFrameProgramFixture.h"
#include "XpTestNumberBoxes.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfVersionList.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/app/MainFrame.h"
#include "tessaro/app/TessaroStartup.h"
#include "tessaro/controls/DevelopmentEditBox.h"
#include "tessaro/controls/VersionListBox.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraView.h"
#include "tessaro/palettes/DevelopmentPalettes.h"
#include "tessaro/palettes/DlgDevelopmentVersion.h"
#include "tessaro/palettes/PaletteManager.h"
#include "ui/UiCommandIds.h"
#include "ui/UiRecentFileList.h"

namespace version_stack_program_test {

namespace {

// A version's exposure by its id, and which one is current and which one
// edited.
struct Stack {
    std::map<int32_t, int32_t> exposures;
    int32_t current = -1;
    int32_t applied = -1;
    bool operator==(const Stack&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Stack& s)
{
    out << "current " << s.current << ", applied " << s.applied << ", exposures";
    for (const auto& [id, exposure] : s.exposures)
        out << ' ' << id << ':' << exposure;
    return out;
}

Stack StackOf(BfDocument& document)
{
    Stack stack;
    BfDocumentReadLock read(document);
    const BfVersionList& list = document.versions();
    for (int32_t i = 0; i < list.count(); ++i)
        if (const XpSharedPtr<BfVersionData> version = list.versionAt(i)) {
            const UserAdjuster* adjuster = version->parameters().GetAdjuster();
            stack.exposures[version->id()] = adjuster ? adjuster->userExposure : INT32_MIN;
        }
    stack.current = list.currentVersionId();
    stack.applied = list.appliedVersionId();
    return stack;
}

// The stack with each version named by its place in it, as a file read
// again numbers them.
Stack ByPlace(const Stack& stack)
{
    Stack out;
    int32_t place = 0;
    for (const auto& [id, exposure] : stack.exposures) {
        out.exposures[place] = exposure;
        if (id == stack.current)
            out.current = place;
        if (id == stack.applied)
            out.applied = place;
        ++place;
    }
    return out;
}

class VersionStackProgramTest : public MainFrameProgramFixture {
protected:
    VersionStackProgramTest()
    {
        // Closing never keeps changes; a save's question (a .QM2 or .QMT
        // becomes a .VZK) is answered Yes.
        messageAnswer = bfPromptNo;
    }

    void StartProgram()
    {
        Start();
        frame->setPromptHandler([](BfNotificationWithPrompt& prompt) {
            return int32_t(prompt.getStyle() & bfPromptYes ? bfPromptYes : bfPromptOk);
        });
    }

    BfViewDevelopment& View() { return *frame->paletteManager()->developmentView(); }
    DlgDevelopmentVersion& Versions()
    {
        return *dynamic_cast<DlgDevelopmentVersion*>(frame->palette(CMainFrame::kVersionStack));
    }
    DevelopmentEditBox* ExposureBox()
    {
        auto* palette = dynamic_cast<DlgDevelopmentExposure*>(frame->palette(CMainFrame::kExposure));
        return palette ? palette->valueBox(DlgDevelopmentExposure::kBox) : nullptr;
    }

    // The document shown in the palettes, once the versions palette lists
    // its stack.
    bool Shows(QuintaraDoc& doc)
    {
        return WaitFor([&] {
            const XpSharedPtr<BfDocument> document = doc.document();
            if (View().document().get() != document.get() || !Versions().isVisible())
                return false;
            VersionListBox& list = *Versions().list();
            BfDocumentReadLock read(*document);
            const BfVersionList& versions = document->versions();
            if (list.count() != versions.count())
                return false;
            for (int32_t i = 0; i < list.count(); ++i)
                if (list.versionIdAt(i) != versions.versionIdAt(i))
                    return false;
            return true;
        });
    }

    // The user's click on a row of the versions palette.
    void ClickRow(int32_t row)
    {
        VersionListBox& list = *Versions().list();
        ASSERT_GE(row, 0);
        ASSERT_LT(row, list.count());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
    }
    void ClickLastRow() { ClickRow(Versions().list()->count() - 1); }

    void ClickButton(uint32_t id)
    {
        Versions().updateButtons();
        QPushButton* button = Versions().button(id);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // An exposure typed into the box (in hundredths of a stop, as "1.5" for
    // 450); waits until the document edits with it.
    void TypeExposure(QuintaraDoc& doc, const char* typed, int32_t exposure)
    {
        DevelopmentEditBox* box = ExposureBox();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(WaitFor([box] { return box->isVisible() && box->isEnabled(); }));
        xptest::typeInto(box, QString::fromUtf8(typed));
        const XpSharedPtr<BfDocument> document = doc.document();
        ASSERT_TRUE(WaitFor([&] {
            BfDocumentReadLock read(*document);
            return document->image(0).developmentParameters().GetAdjuster()->userExposure == exposure;
        })) << typed;
    }

    // A shortcut typed where the user works: the picture of the active
    // image window has the keyboard.
    void Shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        auto* child = dynamic_cast<CChildFrame*>(frame->activeChild());
        ASSERT_NE(child, nullptr);
        QWidget* picture = child->rightView();
        ASSERT_TRUE(WaitFor([&] {
            if (QApplication::activeWindow() != frame.get())
                frame->activateWindow();
            picture->setFocus();
            return QApplication::activeWindow() == frame.get() && QApplication::focusWidget() == picture;
        }));
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        SettlePrompts();
    }

    // Ctrl+S; waits until the save has ended.
    void Save(QuintaraDoc& doc)
    {
        Shortcut(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([&doc] { return !doc.isModified(); })) << "saved";
    }

    // File > Close.
    void CloseByMenu()
    {
        ASSERT_TRUE(RunMenuItem(uiIdFileClose));
        ASSERT_TRUE(WaitFor([this] { return app->documents().empty(); }));
        Settle();
    }

    // The document of a path once it is open and read.
    QuintaraDoc* Loaded(const std::string& path)
    {
        QuintaraDoc* doc = nullptr;
        EXPECT_TRUE(WaitFor([&] {
            doc = nullptr;
            for (UiDocument* open : app->documents())
                if (auto* each = dynamic_cast<QuintaraDoc*>(open); each && each->pathName().ToUtf8() == path)
                    doc = each;
            return doc && doc->document() && doc->document()->isLoaded();
        })) << path;
        SettlePrompts();
        return doc;
    }

    // The file read into a document of its own: its stack.
    static Stack InFile(const std::string& path)
    {
        XpResult result = XP_E_FAIL;
        const XpSharedPtr<BfDocument> read =
            bfDocumentController()->openDocument(XpString::FromUtf8(path), &result, nullptr);
        EXPECT_EQ(result, XP_OK) << path;
        if (!read)
            return Stack{};
        Stack stack = StackOf(*read);
        bfDocumentController()->closeDocument(read);
        return stack;
    }

    // A click on a row of the list edits that version: it is highlighted,
    // the palettes show its values, and the Edit button has nothing to do.
    void ExpectClickEdits(QuintaraDoc& doc, int32_t row, int32_t exposure)
    {
        ClickRow(row);
        VersionListBox& list = *Versions().list();
        const int32_t id = list.versionIdAt(row);
        EXPECT_EQ(list.selectedVersionId(), id);
        EXPECT_TRUE(WaitFor([&] { return StackOf(*doc.document()).applied == id; })) << "edits version " << id;
        EXPECT_TRUE(WaitFor([&] { return View().getExposure() == exposure; }))
            << "shows " << View().getExposure() << " for " << exposure;
        Versions().updateButtons();
        EXPECT_FALSE(Versions().button(DlgDevelopmentVersion::kEditButton)->isEnabled());
    }
};

} // namespace

// Three versions made from the palette, each with an exposure of its own,
// one of them deleted (the first or the middle one, the delete undone, or
// undone and done again), the last selected, saved, closed and opened again
// from the recent files: a click on the last row edits that version, and a
// value typed then goes into it and into the file, never into the current
// version. Each RAW format (a .QM2 or .QMT is saved as a .VZK beside it).
TEST_F(VersionStackProgramTest, TheHighlightedVersionIsTheOneEdited)
{
    StartProgram();
    enum class Deleted { First, Middle };
    enum class Then { Nothing, Undo, UndoRedo };
    const struct Case {
        xpfixtures::RawFormat format;
        const char* name;
        const char* saved;
        Deleted deleted;
        Then then;
    } cases[] = {
        {xpfixtures::RawFormat::Vzk, "middle.VZK", "middle.VZK", Deleted::Middle, Then::Nothing},
        {xpfixtures::RawFormat::Qm2, "middle.QM2", "middle.VZK", Deleted::Middle, Then::Nothing},
        {xpfixtures::RawFormat::Qmt, "middle.QMT", "middle.VZK", Deleted::Middle, Then::Nothing},
        {xpfixtures::RawFormat::Vzk, "first.VZK", "first.VZK", Deleted::First, Then::Nothing},
        {xpfixtures::RawFormat::Qm2, "undo.QM2", "undo.VZK", Deleted::Middle, Then::Undo},
        {xpfixtures::RawFormat::Vzk, "redo.VZK", "redo.VZK", Deleted::First, Then::UndoRedo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string opened = WriteRaw(c.name, 240, 160, c.format);
        const std::string saved = Native(std::string("pictures/") + c.saved);
        QuintaraDoc* doc = OpenLoaded(opened);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(Shows(*doc));
        const Stack start = StackOf(*doc->document());
        const int32_t current = start.current;
        ASSERT_EQ(start.applied, current);
        VersionListBox& list = *Versions().list();
        ASSERT_EQ(list.selectedVersionId(), current);

        // Three versions, each a copy of the one before with an exposure of
        // its own: 150, 300, 450.
        std::vector<int32_t> made;
        const char* typed[] = {"0.5", "1", "1.5"};
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t count = list.count();
            ClickButton(DlgDevelopmentVersion::kAddButton);
            ASSERT_TRUE(WaitFor([&] { return StackOf(*doc->document()).exposures.size() == size_t(count + 1); }));
            ASSERT_TRUE(Shows(*doc));
            made.push_back(StackOf(*doc->document()).applied);
            ASSERT_EQ(list.selectedVersionId(), made.back());
            TypeExposure(*doc, typed[i], 150 * (i + 1));
        }
        const int32_t last = made[2];

        // One deleted, as the user does it: its row clicked, then Delete.
        const int32_t gone = c.deleted == Deleted::First ? made[0] : made[1];
        const int32_t row = list.count() - (c.deleted == Deleted::First ? 3 : 2);
        ASSERT_EQ(list.versionIdAt(row), gone);
        ClickRow(row);
        ASSERT_TRUE(WaitFor([&] { return StackOf(*doc->document()).applied == gone; }));
        ClickButton(DlgDevelopmentVersion::kDeleteButton);
        ASSERT_TRUE(WaitFor([&] { return StackOf(*doc->document()).exposures.count(gone) == 0; }));
        ASSERT_TRUE(Shows(*doc));
        if (c.then != Then::Nothing) {
            ASSERT_TRUE(RunMenuItem(uiIdEditUndo));
            ASSERT_TRUE(WaitFor([&] { return StackOf(*doc->document()).exposures.count(gone) == 1; }));
            ASSERT_TRUE(Shows(*doc));
            EXPECT_EQ(list.selectedVersionId(), gone) << "the version back is edited again";
        }
        if (c.then == Then::UndoRedo) {
            ASSERT_TRUE(RunMenuItem(uiIdEditRedo));
            ASSERT_TRUE(WaitFor([&] { return StackOf(*doc->document()).exposures.count(gone) == 0; }));
            ASSERT_TRUE(Shows(*doc));
        }
        EXPECT_EQ(list.selectedVersionId(), StackOf(*doc->document()).applied);

        // The last one selected, saved, closed, opened from the recent
        // files. A file read again numbers its versions by their places:
        // the stack is compared place by place.
        ExpectClickEdits(*doc, list.count() - 1, 450);
        Stack before = StackOf(*doc->document());
        ASSERT_EQ(before.applied, last);
        before.applied = current;
        Save(*doc);
        CloseByMenu();
        ASSERT_EQ(app->recentFileList()->at(0).ToUtf8(), saved);
        ASSERT_TRUE(RunMenuItem(uiIdFileMruFirst));
        doc = Loaded(saved);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(Shows(*doc));
        // The file opens its current version, which the list highlights.
        const Stack reopened = StackOf(*doc->document());
        EXPECT_EQ(ByPlace(reopened), ByPlace(before));
        EXPECT_EQ(list.selectedVersionId(), reopened.current);
        EXPECT_TRUE(WaitFor([&] { return View().getExposure() == before.exposures[current]; }));

        // The last row clicked edits the last version; a value typed goes
        // into it, into the file with the next save, and the current
        // version keeps its own.
        const int32_t lastNow = list.versionIdAt(list.count() - 1);
        ExpectClickEdits(*doc, list.count() - 1, 450);
        TypeExposure(*doc, "-1", -300);
        Stack expected = reopened;
        expected.applied = lastNow;
        expected.exposures[lastNow] = -300;
        EXPECT_EQ(StackOf(*doc->document()), expected);
        EXPECT_EQ(expected.exposures[expected.current], before.exposures[current]) << "the current version kept";
        Save(*doc);
        Stack written = expected;
        written.applied = written.current;
        EXPECT_EQ(ByPlace(InFile(saved)), ByPlace(written));
        CloseByMenu();
    }
}

// The file opened on a version of its own, by a /v on the command line and
// by a second start handing its arguments over (as the browser starts the
// converter on a version): the list highlights that version, and what is
// typed goes into it. The list showed another document's stack alike
// before, with another row highlighted.
TEST_F(VersionStackProgramTest, AVersionAskedForAtTheOpenIsTheOneHighlightedAndEdited)
{
    StartProgram();
    const std::string path = WriteRaw("asked.VZK", 240, 160);
    // A stack of the current version and two more, saved.
    QuintaraDoc* doc = OpenLoaded(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Shows(*doc));
    const int32_t current = StackOf(*doc->document()).current;
    std::vector<int32_t> made;
    for (const char* typed : {"0.5", "1"}) {
        ClickButton(DlgDevelopmentVersion::kAddButton);
        ASSERT_TRUE(Shows(*doc));
        made.push_back(StackOf(*doc->document()).applied);
        TypeExposure(*doc, typed, made.size() == 1 ? 150 : 300);
    }
    Save(*doc);
    const Stack saved = StackOf(*doc->document());
    VersionListBox& list = *Versions().list();

    HandOverReceiver receiver([this](const XpString& opened) { windows->openHandedOver(opened); });
    const struct {
        const char* how;
        std::function<void(int32_t)> open;
    } ways[] = {
        {"command line",
         [&](int32_t version) {
             tessaroOpenCommandLine({XpString::FromUtf8("/v" + std::to_string(version)), XpString::FromUtf8(path)},
                                    [this](const XpString& opened) { windows->open(opened); });
         }},
        {"hand-over",
         [&](int32_t version) {
             char flag[16];
             std::snprintf(flag, sizeof flag, "/v%03d", version);
             receiver.receive(XpString::FromUtf8(flag));
             receiver.receive(XpString::FromUtf8(path));
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // The last row highlighted before the close, the first made asked
        // for at the open.
        if (app->documents().empty()) {
            ASSERT_TRUE(RunMenuItem(uiIdFileMruFirst));
            doc = Loaded(path);
            ASSERT_NE(doc, nullptr);
        }
        ASSERT_TRUE(Shows(*doc));
        ExpectClickEdits(*doc, list.count() - 1, 300);
        CloseByMenu();
        way.open(made[0]);
        doc = Loaded(path);
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(Shows(*doc));
        EXPECT_EQ(StackOf(*doc->document()).applied, made[0]);
        EXPECT_EQ(list.selectedVersionId(), made[0]) << "the version asked for is highlighted";
        EXPECT_TRUE(WaitFor([&] { return View().getExposure() == 150; }));
        Versions().updateButtons();
        EXPECT_FALSE(Versions().button(DlgDevelopmentVersion::kEditButton)->isEnabled());

        // Typed, the value goes into that version; the others keep theirs.
        TypeExposure(*doc, "-0.5", -150);
        Stack expected = saved;
        expected.applied = made[0];
        expected.exposures[made[0]] = -150;
        EXPECT_EQ(StackOf(*doc->document()), expected);
        EXPECT_EQ(StackOf(*doc->document()).exposures[current], saved.exposures.at(current));
        // Closed without a save (the question answered No): the next way
        // starts from the saved file.
        CloseByMenu();
    }
}

// A picture turned a quarter shows its versions' thumbnails turned with it;
// turned twice, lying again.
TEST_F(VersionStackProgramTest, ThumbnailsTurnWithThePicture)
{
    StartProgram();
    QuintaraDoc* doc = OpenLoaded(WriteRaw("turned.VZK", 240, 160));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(Shows(*doc));
    VersionListBox& list = *Versions().list();
    // The extent of what a row draws in its thumbnail box.
    const auto thumbnailBox = [&list](int32_t row) {
        const QRect rect = list.visualItemRect(list.item(row));
        QImage shot(list.viewport()->size(), QImage::Format_RGB32);
        list.viewport()->render(&shot);
        const QRgb ground = shot.pixel(rect.right() - 1, rect.bottom() - 1);
        QRect drawn;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left() + VersionListBox::kMarkWidth;
                 x < rect.left() + VersionListBox::kMarkWidth + list.thumbnailWidth(); ++x)
                if (shot.pixel(x, y) != ground)
                    drawn |= QRect(x, y, 1, 1);
        return drawn;
    };
    for (int32_t turns = 0; turns <= 2; ++turns) {
        SCOPED_TRACE(turns);
        if (turns > 0)
            ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdRotateRight));
        ASSERT_TRUE(WaitFor([&] {
            BfDocumentReadLock read(*doc->document());
            return doc->document()->imageInformation().orientation() == ((4 - turns) & 3);
        }));
        ASSERT_TRUE(Shows(*doc));
        // The applied version's thumbnail, made once the smallest level is
        // developed.
        int32_t row = -1;
        ASSERT_TRUE(WaitFor([&] {
            BfDocumentReadLock read(*doc->document());
            const BfVersionList& versions = doc->document()->versions();
            const XpSharedPtr<BfVersionData> applied = versions.findVersion(versions.appliedVersionId());
            for (int32_t i = 0; i < list.count(); ++i)
                if (list.versionIdAt(i) == versions.appliedVersionId())
                    row = i;
            return row >= 0 && applied && applied->thumbnail();
        }));
        list.scrollToItem(list.item(row));
        const QRect drawn = thumbnailBox(row);
        ASSERT_FALSE(drawn.isEmpty());
        if (turns == 1)
            EXPECT_GT(drawn.height(), drawn.width());
        else
            EXPECT_GT(drawn.width(), drawn.height());
    }
}

} // namespace version_stack_program_test
