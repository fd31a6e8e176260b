// The parameter pool: the palette over a development view with a pool of
// its own, the naming dialog and the read-only view of one set, headless.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include "TessaroTestApp.h"
#include "XpTestRender.h"
#include "fixtures/Eventually.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocument.h"
#include "framework/BfViewDevelopment.h"
#include "tessaro/dialogs/DlgParameterPool.h"
#include "tessaro/dialogs/DlgParametersView.h"
#include "tessaro/dialogs/DlgSaveParameter.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiCommandRouter.h"
#include "ui/UiString.h"

namespace dlg_parameter_pool_test {

namespace {

// Forces the alpha byte to opaque, as qRgb does, so that a grabbed pixel and an expected colour
// compare equal as whole 32-bit values.
QRgb pixel(QWidget& widget, const QPoint& at)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(at) | 0xFF000000;
}

// Builds a pool entry whose only settings are its name and exposure. The exposure is a plain
// integer: 150 is what the parameters view shows as +0.50EV.
BfDevelopmentParameters namedSet(const char16_t* name, int32_t exposure = 0)
{
    BfDevelopmentParameters set;
    set.SetName(name);
    set.GetAdjuster()->userExposure = exposure;
    return set;
}

// Gives each test a development view over a loaded raw document and a pool that starts empty. The
// palette works through the view, so tests change or read the pool in the configuration and find
// the applied settings in the recorded commands.
class DlgParameterPoolTest : public TessaroTestApp {
protected:
    DlgParameterPoolTest()
    {
        view = bfCreateView<BfViewDevelopment>();
        view->setConfiguration(&configuration);
        // The executor only records the command and does not push it to the document's history. A
        // test therefore checks what a command carries, not what it does to the document.
        view->setCommandExecutor([this](const XpSharedPtr<BfCommand>& command) { commands.push_back(command); });
        document = XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw));
        document->setLoaded(true);
        view->setDocument(document);
    }
    // The body runs before the members are destroyed, so the view is detached while the
    // configuration and the document it was given still exist.
    ~DlgParameterPoolTest() override { view->detach(); }

    // A palette made and shown as the main window does.
    std::unique_ptr<DlgParameterPool> makePalette()
    {
        // The caller owns the palette and, as a local of the test body, it is gone before the
        // fixture detaches the view. The creation check is an EXPECT because an ASSERT cannot be
        // used in a function that returns a value.
        auto palette = std::make_unique<DlgParameterPool>(nullptr, view);
        EXPECT_TRUE(palette->create());
        palette->show();
        // Lets pending show and layout events run, so that the sizes measured later, such as the
        // viewport's width, are those of the shown palette.
        QCoreApplication::processEvents();
        return palette;
    }
    bool enabled(DlgParameterPool& palette, uint32_t id)
    {
        // Runs the router's idle update before the button is read, so the answer reflects the
        // present selection and pool. The id must belong to a control of the palette, since the
        // result is used without a null check.
        app->commandRouter().idleUpdate();
        return uiFindControl(&palette, id)->isEnabled();
    }
    static QStringList names(DlgParameterPool& palette)
    {
        // Reads the rows of the list widget and not the configuration, so a comparison also shows
        // that the palette has refreshed itself after a change.
        QStringList out;
        for (int row = 0; row < palette.list()->count(); ++row)
            out << palette.list()->item(row)->text();
        return out;
    }

    // Handed to the view by pointer, so it must outlive the view's use of it; the destructor's
    // detach sees to that.
    BfConfiguration configuration;
    BfViewDevelopment* view = nullptr;
    XpSharedPtr<BfDocument> document;
    std::vector<XpSharedPtr<BfCommand>> commands;
    PromptLog prompts;
};

TEST_F(DlgParameterPoolTest, ThePaletteListsThePoolAndKeepsASelectionWhileSetsGo)
{
    // The 150 is looked for again in the applied command and in the view of the set. The long
    // second name is the widest row, on which the scrolling checks rest.
    configuration.addParameterPool(namedSet(u"Portrait", 150));
    configuration.addParameterPool(namedSet(u"Evening light at the harbour, warm and a little dark", -300));
    configuration.addParameterPool(namedSet(u"B&W"));
    auto palette = makePalette();
    EXPECT_EQ(palette->windowTitle(), QStringLiteral("Stored Settings"));
    EXPECT_EQ(names(*palette), QStringList({QStringLiteral("Portrait"),
                                            QStringLiteral("Evening light at the harbour, warm and a little dark"),
                                            QStringLiteral("B&W")}));
    xpSaveTestRender(palette->grab(), QStringLiteral("parameter-pool.png"));

    // The list scrolls sideways to the widest name and 4 pixels beyond.
    QListWidget* list = palette->list();
    const int widest = list->fontMetrics().horizontalAdvance(list->item(1)->text());
    EXPECT_EQ(palette->horizontalExtent(), widest + 4);
    // Were the name narrower than the viewport, the scroll bar's maximum would be 0 and the
    // difference below negative. With an extent of 300 and a viewport of 200, for example, the
    // maximum has to be 100.
    ASSERT_GT(palette->horizontalExtent(), list->viewport()->width());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), palette->horizontalExtent() - list->viewport()->width());

    // Nothing selected: only the store button works.
    EXPECT_FALSE(enabled(*palette, DlgParameterPool::kIdApply));
    EXPECT_FALSE(enabled(*palette, DlgParameterPool::kIdRemove));
    EXPECT_FALSE(enabled(*palette, DlgParameterPool::kIdShow));
    EXPECT_TRUE(enabled(*palette, DlgParameterPool::kIdSave));

    // Apply: the set's values as one finished step on the document.
    list->setCurrentRow(0);
    EXPECT_TRUE(enabled(*palette, DlgParameterPool::kIdApply));
    palette->executeCommand(DlgParameterPool::kIdApply);
    // Has to stop the test on failure, because the first command is indexed next.
    ASSERT_EQ(commands.size(), 1u);
    const auto* edit = dynamic_cast<const BfCommandDevelopment*>(commands[0].get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getId(), 10023);
    EXPECT_EQ(edit->newParameters()->GetAdjuster()->userExposure, 150);

    // Show: the set's own values.
    whenModal([&](QWidget& modal) {
        // This handler works inside the dialog opened by the command below, so it is registered
        // before that command. It must end the dialog itself, or the modal call would not return.
        auto* name = qobject_cast<QLineEdit*>(uiFindControl(&modal, DlgParametersView::kIdName));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->text(), QStringLiteral("Portrait"));
        auto* table = qobject_cast<QTreeWidget*>(uiFindControl(&modal, DlgParametersView::kIdList));
        EXPECT_EQ(table->topLevelItem(3)->text(1), QStringLiteral("+0.50EV"));
        static_cast<UiDialog&>(modal).endDialog(uiIdOk);
    });
    palette->executeCommand(DlgParameterPool::kIdShow);

    // Removing the selected last set selects the new last one.
    list->setCurrentRow(2);
    // Row 2 of three goes, so index 2 no longer exists and the selection falls back to row 1.
    palette->executeCommand(DlgParameterPool::kIdRemove);
    EXPECT_EQ(configuration.parameterPoolCount(), 2);
    EXPECT_EQ(names(*palette).size(), 2);
    EXPECT_EQ(palette->selectedIndex(), 1);

    // Delete removes the selected set only when the list has the keyboard:
    // a key the palette gets otherwise does nothing.
    list->setCurrentRow(0);
    // The key is sent straight to the palette and then to one of its buttons, with a set selected
    // both times; the count must stay at 2.
    QTest::keyClick(palette.get(), Qt::Key_Delete);
    QTest::keyClick(uiFindControl(palette.get(), DlgParameterPool::kIdApply), Qt::Key_Delete);
    EXPECT_EQ(configuration.parameterPoolCount(), 2);
    EXPECT_EQ(list->focusPolicy(), Qt::StrongFocus);
    // Removes "Portrait" at row 0. The remaining set moves up into that row, so the selected index
    // is still 0 but now means another set.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(configuration.parameterPoolCount(), 1);
    EXPECT_EQ(names(*palette), QStringList({QStringLiteral("Evening light at the harbour, warm and a little dark")}));
    EXPECT_EQ(palette->selectedIndex(), 0);

    // An empty pool: apply, remove and show are off, store stays on.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(configuration.parameterPoolCount(), 0);
    EXPECT_EQ(list->count(), 0);
    // With no names the widest one counts as 0, which leaves only the 4 extra pixels.
    EXPECT_EQ(palette->horizontalExtent(), 4);
    EXPECT_FALSE(enabled(*palette, DlgParameterPool::kIdApply));
    EXPECT_FALSE(enabled(*palette, DlgParameterPool::kIdRemove));
    EXPECT_FALSE(enabled(*palette, DlgParameterPool::kIdShow));
    EXPECT_TRUE(enabled(*palette, DlgParameterPool::kIdSave));
    // Calls the commands directly, past the disabled buttons: without a selection they must do
    // nothing. The one command counted is the earlier apply.
    palette->executeCommand(DlgParameterPool::kIdRemove);
    palette->executeCommand(DlgParameterPool::kIdApply);
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(DlgParameterPoolTest, StoringTakesANameOfAtMostSixtyCharactersAndTheListShowsTheNewSet)
{
    // The stored set must carry this value, which shows that storing takes the settings of the
    // document's image.
    document->image(0).developmentParameters().GetAdjuster()->userExposure = -90;
    configuration.addParameterPool(namedSet(u"Portrait"));
    auto palette = makePalette();

    whenModal([&](QWidget& modal) {
        EXPECT_EQ(modal.windowTitle(), QStringLiteral("Store Development Settings"));
        auto* edit = qobject_cast<QLineEdit*>(uiFindControl(&modal, DlgSaveParameter::kIdName));
        QWidget* ok = uiFindControl(&modal, uiIdOk);
        ASSERT_TRUE(edit && ok);
        EXPECT_EQ(modal.focusWidget(), edit);
        EXPECT_FALSE(ok->isEnabled());
        // Sixty-one characters typed: the last is refused, the caret stays.
        QTest::keyClicks(edit, QString(61, u'a'));
        EXPECT_EQ(edit->text(), QString(60, u'a'));
        EXPECT_EQ(edit->cursorPosition(), 60);
        // Typed in the middle of a full box: refused where it was typed.
        edit->setCursorPosition(10);
        // A full box must neither push out its last character nor move the caret, which would
        // otherwise go from 10 to 11.
        QTest::keyClick(edit, Qt::Key_B);
        EXPECT_EQ(edit->text(), QString(60, u'a'));
        EXPECT_EQ(edit->cursorPosition(), 10);
        // Pasted longer: the start is kept.
        edit->setText(QStringLiteral("Harbour ") + QString(70, u'x'));
        // The text set has 8 + 70 = 78 characters, of which the first 60 remain.
        EXPECT_EQ(edit->text().size(), 60);
        EXPECT_TRUE(ok->isEnabled());
        edit->clear();
        EXPECT_FALSE(ok->isEnabled());
        // With an empty name the OK button is disabled, and Return must not get round that and
        // close the dialog.
        QTest::keyClick(&modal, Qt::Key_Return);
        EXPECT_TRUE(modal.isVisible());
        // The spaces at both ends are typed on purpose: the stored name is expected as "Harbour"
        // without them.
        QTest::keyClicks(edit, QStringLiteral(" Harbour "));
        xpSaveTestRender(modal.grab(), QStringLiteral("save-parameter.png"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    palette->executeCommand(DlgParameterPool::kIdSave);
    ASSERT_EQ(configuration.parameterPoolCount(), 2);
    EXPECT_EQ(configuration.parameterPoolAt(1).GetName(), XpString(u"Harbour"));
    EXPECT_EQ(configuration.parameterPoolAt(1).GetAdjuster()->userExposure, -90);
    EXPECT_EQ(names(*palette), QStringList({QStringLiteral("Portrait"), QStringLiteral("Harbour")}));

    // A name that could name another place is refused by the view, which
    // tells the user; the pool and the list stay.
    whenModal([&](QWidget& modal) {
        QTest::keyClicks(uiFindControl(&modal, DlgSaveParameter::kIdName), QStringLiteral("../x"));
        static_cast<UiDialog&>(modal).executeCommand(uiIdOk);
    });
    palette->executeCommand(DlgParameterPool::kIdSave);
    EXPECT_EQ(configuration.parameterPoolCount(), 2);
    EXPECT_EQ(palette->list()->count(), 2);
    // Waits for the prompt, which need not be there yet when the command returns. A count of
    // exactly 1 also means that the successful store before it prompted for nothing.
    EXPECT_TRUE(xpfixtures::Eventually([&] { return prompts.count() == 1; }));

    // Cancel stores nothing.
    whenModal([&](QWidget& modal) {
        QTest::keyClicks(uiFindControl(&modal, DlgSaveParameter::kIdName), QStringLiteral("Unused"));
        QTest::keyClick(&modal, Qt::Key_Escape);
    });
    palette->executeCommand(DlgParameterPool::kIdSave);
    EXPECT_EQ(configuration.parameterPoolCount(), 2);
}

TEST_F(DlgParameterPoolTest, TheParametersViewListsFourteenValuesAndSketchesTheCurvesRedInFront)
{
    BfDevelopmentParameters set = namedSet(u"Harbour", 150);
    // A reference into the set itself, so the values written through it are part of what is passed
    // to the dialog later.
    UserAdjuster& values = *set.GetAdjuster();
    values.userNRAmout = 0;
    values.userNREdge = -100;
    values.userContrast = -12;
    values.userTempAdjust = 3;
    values.userEffectMode = 4;
    // Red level at 0.75, green at 0.5, blue at 0.25; luminance straight.
    const double levels[3] = {0.75, 0.5, 0.25};
    // Both end points of a curve get the same height, which makes it a horizontal line. Curve 0,
    // for example, runs from (0, 0.75) to (1, 0.75).
    for (int32_t curve = 0; curve < 3; ++curve) {
        XpToneCurve* toneCurve = set.GetToneCurve(curve);
        toneCurve->SetControlPoint(0, {0.0, levels[curve]});
        toneCurve->SetControlPoint(1, {1.0, levels[curve]});
    }

    DlgParametersView dialog;
    dialog.setParameters(set);
    whenModal([&](QWidget& modal) {
        QTreeWidget* table = dialog.list();
        // The loops below fetch rows by index up to this count, and a missing row would give a
        // null item.
        ASSERT_EQ(table->topLevelItemCount(), DlgParametersView::kRowCount);
        EXPECT_EQ(table->headerItem()->text(0), QStringLiteral("Setting"));
        const char16_t* const keys[] = {u"Commands/6",  u"Commands/7",  u"Commands/8",  u"Commands/11", u"Commands/12",
                                        u"Commands/13", u"Commands/14", u"Commands/15", u"Commands/16", u"Commands/17",
                                        u"Commands/10", u"Commands/18", u"Commands/9",  u"Commands/22"};
        // Runs parallel to the keys, one entry per row. The contrast of -12 is expected in row 10,
        // for example, and the temperature adjustment of 3 as "+3" in row 1.
        const char* const shown[] = {"As Shot", "+3", "+0", "+0.50EV", "+0", "+0", "+0",
                                     "+0",      "50", "0",  "-12",     "+0", "+0", "Black and White"};
        for (int row = 0; row < DlgParametersView::kRowCount; ++row) {
            QTreeWidgetItem* item = table->topLevelItem(row);
            // The label is looked up by key, so it follows the string table, while the values are
            // compared with fixed text.
            EXPECT_EQ(item->text(0), uiText(keys[row])) << row;
            EXPECT_EQ(item->text(1), QString::fromUtf8(shown[row])) << row;
        }
        // Every second row shaded, on the screen too; nothing is cut.
        for (int row = 0; row < 4; ++row) {
            const QRect cell = table->visualItemRect(table->topLevelItem(row));
            // Samples 3 pixels inside the right edge of the first column, where the background is
            // expected rather than the label. The point is mapped to the dialog because the dialog
            // is what gets grabbed.
            const QPoint inCell = table->viewport()->mapTo(&modal, QPoint(table->columnWidth(0) - 3, cell.center().y()));
            EXPECT_EQ(pixel(modal, inCell), row % 2 ? qRgb(230, 230, 240) : qRgb(255, 255, 255)) << row;
        }
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(table->columnWidth(column), table->viewport()->width() / 2);
        // All rows must fit without scrolling; a visible bar would also take width from the
        // columns.
        EXPECT_FALSE(table->verticalScrollBar()->isVisible());

        // The curves on the blank histogram, red over luminance where they
        // cross.
        const QRect sketch = dialog.sketchRect();
        EXPECT_EQ(sketch.size(), QSize(DlgParametersView::kSketchSize, DlgParametersView::kSketchSize));
        // No control has the sketch's id, so its pixels are read from a grab of the whole dialog.
        EXPECT_EQ(uiFindControl(&modal, DlgParametersView::kIdSketch), nullptr);
        const QImage image = modal.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Accepts the colour one pixel above or below the computed point, which allows for
        // rounding of the line's height; the column must match exactly.
        const auto colourNear = [&](int x, int y, QRgb colour) {
            for (int dy = -1; dy <= 1; ++dy) {
                if ((image.pixel(x, y + dy) | 0xFF000000) == colour)
                    return true;
            }
            return false;
        };
        const int middle = sketch.left() + 60;
        for (int32_t curve = 0; curve < 3; ++curve) {
            // Only the height of this point is used. The curves are level, so the 0.2 has no
            // effect and any column free of crossings would do.
            const QPoint on = DlgParametersView::sketchPoint(sketch, QPointF(0.2, levels[curve]));
            EXPECT_TRUE(colourNear(middle, on.y(), DlgParametersView::kCurveColors[size_t(curve)])) << curve;
        }
        // The straight luminance curve meets the red level at (0.75, 0.75), and red has to be the
        // colour on top there.
        const QPoint crossing = DlgParametersView::sketchPoint(sketch, QPointF(0.75, 0.75));
        EXPECT_TRUE(colourNear(crossing.x(), crossing.y(), qRgb(255, 0, 0)));
        // At 0.6 the diagonal is clear of the levels 0.75, 0.5 and 0.25, so the luminance grey
        // shows by itself.
        const QPoint diagonal = DlgParametersView::sketchPoint(sketch, QPointF(0.6, 0.6));
        EXPECT_TRUE(colourNear(diagonal.x(), diagonal.y(), qRgb(191, 191, 191)));
        // The sketch's corner is the histogram's white; beside it the face.
        EXPECT_EQ(image.pixel(sketch.left() + 1, sketch.top() + 1) | 0xFF000000, qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(sketch.right() + 3, sketch.top() + 10) | 0xFF000000,
                  modal.palette().color(QPalette::Button).rgb());
        xpSaveTestRender(modal.grab(), QStringLiteral("parameters-view.png"));
        dialog.endDialog(uiIdOk);
    });
    // The handler above does its checks during this call, which returns once the handler has ended
    // the dialog.
    EXPECT_EQ(dialog.DoModal(), 1);
}

} // namespace

} // namespace dlg_parameter_pool_test
