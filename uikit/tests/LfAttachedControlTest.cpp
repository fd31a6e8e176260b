// Combo box and check box kept in step with their values through their Qt
// widgets' signals, their ids in the parent's table, and their pixels.

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>

#include "LfTestEvents.h"
#include "ui/UiTaskBridge.h"
#include "uikit/LfApplication.h"
#include "uikit/LfAttachedControl.h"
#include "uikit/LfContainer.h"
#include "uikit/LfLayout.h"
#include "uikit/LfTextManager.h"
#include "XpTestRender.h"

namespace lf_attached_control_test {

namespace {

// Every character 10 pixels wide.
class TenPixelBackend final : public LfTextBackend {
public:
    int32_t logicalDpiY() override { return 96; }
    XpString defaultFace() override { return XpString(u"Stock"); }
    bool hasFace(const XpString&) override { return false; }
    XpSharedPtr<LfTextFont> createFont(const XpString&, int32_t) override
    {
        return XpSharedPtr<LfTextFont>(new LfTextFont());
    }
    XpSize measure(const LfTextFont*, const XpString& text) override { return XpSize(10 * text.GetLength(), 14); }
    XpString shorten(const LfTextFont*, const XpString& text, int32_t) override { return text; }
    void draw(QPainter&, const LfTextFont*, int32_t, int32_t, const XpRect*, const XpString&, const XpColor&) override
    {
    }
};

// A link of a test.
template <class T>
class FunctionLink final : public LfLink<T> {
public:
    explicit FunctionLink(std::function<void(const T&)> function)
        : m_function(std::move(function))
    {
    }
    bool invoke(const T& value) override
    {
        m_function(value);
        return true;
    }
    bool isAlive() const override { return true; }
    LfLink<T>* clone() const override { return new FunctionLink(*this); }

private:
    std::function<void(const T&)> m_function;
};

class Counter : public LfObject {
public:
    void hit() { ++hits; }
    int32_t hits = 0;
};

struct LfAttachedControlTest : ::testing::Test {
    explicit LfAttachedControlTest(bool qtText = false)
    {
        if (qtText)
            LfApplication::create();
        else
            LfApplication::create(std::make_unique<TenPixelBackend>());
        frame.resize(300, 60);
        frame.show();
        root = lfCreate<LfPanel>();
        root->setHostWindow(&host);
        root->setBounds(XpRect(0, 0, 300, 60));
        auto flow = xpMakeShared<LfFlowLayout>(0);
        flow->setDefaults(-1, LfFlowLayout::ALIGN_TOP, XpRect(10, 5, 0, 0));
        root->setLayout(flow);
    }
    ~LfAttachedControlTest() override
    {
        root.reset();
        LfApplication::destroy();
    }

    static void settle() { lfSettleEvents(); }

    UiTaskBridge bridge;
    QWidget frame;
    LfBaseUIBase host{nullptr, &frame};
    XpSharedPtr<LfPanel> root;
};

} // namespace

TEST_F(LfAttachedControlTest, ComboItemsAndFitWidth)
{
    auto combo = lfCreate<LfComboBox>();
    EXPECT_EQ(combo->addItem(XpString(u"One"), 1), 0);
    EXPECT_EQ(combo->addItem(XpString(u"Two"), 2), 1);
    // Already there: its index, and only its data changes.
    EXPECT_EQ(combo->addItem(XpString(u"One"), 5), 0);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemData(0), 5);
    EXPECT_EQ(combo->indexOfText(XpString(u"Two")), 1);
    EXPECT_EQ(combo->indexOfText(XpString(u"Three")), -1);
    // Without fit width the bounds and the preferred width stay as they are.
    combo->setBounds(XpRect(3, 4, 53, 27));
    combo->addItem(XpString(u"Seventy"), 3);
    EXPECT_EQ(combo->bounds(), XpRect(3, 4, 53, 27));
    EXPECT_EQ(combo->contentSize(), XpSize(-1, 23));

    // Fit width: the widest item (70 pixels) plus 30.
    combo->setFitWidth(true);
    combo->fitWidth();
    EXPECT_EQ(combo->preferredWidth(), 100);
    EXPECT_EQ(combo->contentSize(), XpSize(100, 23));

    // Laid out, it keeps its place and height when an item makes it wider.
    auto before = lfCreate<LfCheckBox>(XpString(u"x"));
    before->setBounds(XpRect(0, 0, 40, 23));
    root->addChild(before);
    root->addChild(combo);
    root->relayout();
    settle();
    ASSERT_TRUE(combo->comboBox());
    EXPECT_EQ(combo->bounds(), XpRect(60, 5, 160, 28));
    EXPECT_EQ(combo->comboBox()->count(), 3);
    combo->addItem(XpString(u"A much longer one"), 4);  // 170 pixels
    settle();
    EXPECT_EQ(combo->bounds(), XpRect(60, 5, 260, 28));
    EXPECT_EQ(combo->comboBox()->geometry(), QRect(60, 5, 200, 23));
    EXPECT_EQ(combo->comboBox()->count(), 4);
    // The dropped list shows every item.
    EXPECT_EQ(combo->comboBox()->maxVisibleItems(), 4);
}

TEST_F(LfAttachedControlTest, ComboSelectionFollowsItsValue)
{
    auto combo = lfCreate<LfComboBox>();
    for (const char16_t* text : {u"Zero", u"One", u"Two"})
        combo->addItem(XpString(text), 0);
    std::vector<int32_t> changes;
    combo->selection().changeLinks().add(FunctionLink<int32_t>([&](const int32_t& v) { changes.push_back(v); }));
    root->addChild(combo);
    root->relayout();
    settle();
    QComboBox* box = combo->comboBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(combo->commandId(), LfCommandTable::FIRST_ID);
    EXPECT_EQ(box->currentIndex(), 0);

    // The user picks: the value follows and its links hear of it.
    box->setCurrentIndex(2);
    emit box->activated(2);
    EXPECT_EQ(combo->selection().get(), 2);
    EXPECT_EQ(changes, (std::vector<int32_t>{2}));

    // A request link that refuses: the box shows the previous item again.
    bool refuse = true;
    combo->selection().requestLinks().add(FunctionLink<int32_t>([&](const int32_t& v) {
        if (!refuse)
            combo->selection().base()->assign(v == 1 ? 0 : v);  // corrects 1 to 0
    }));
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(combo->selection().get(), 2);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(changes.size(), 1u);
    // One that corrects the pick: the box shows the corrected item.
    refuse = false;
    box->setCurrentIndex(1);
    emit box->activated(1);
    EXPECT_EQ(combo->selection().get(), 0);
    EXPECT_EQ(box->currentIndex(), 0);

    // select changes the shown item and the value without notifying.
    changes.clear();
    combo->select(2);
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_EQ(combo->selection().get(), 2);
    EXPECT_TRUE(changes.empty());
}

TEST_F(LfAttachedControlTest, CheckBoxMarkOnlyFollowsTheValue)
{
    auto check = lfCreate<LfCheckBox>(XpString(u"Show hidden files"));
    EXPECT_EQ(check->contentSize(), XpSize(-1, 23));
    check->setBounds(XpRect(0, 0, 160, 23));
    check->checkState() = true;  // before the widget: reaches it at creation
    auto counter = lfCreate<Counter>();
    check->clickedLinks().add(LfVoidDelegate<Counter, &Counter::hit>(counter.get()));
    root->addChild(check);
    root->relayout();
    settle();
    QCheckBox* box = check->checkBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(box->text(), QStringLiteral("Show hidden files"));

    box->click();
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(box->isChecked());
    box->click();
    EXPECT_FALSE(check->isChecked());
    EXPECT_EQ(counter->hits, 3);

    // The widget never changes its mark by itself: a refused toggle leaves it.
    check->checkState().requestLinks().add(FunctionLink<bool>([](const bool&) {}));
    box->click();
    EXPECT_FALSE(check->isChecked());
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(counter->hits, 4);  // the click is still reported

    // Setting the value moves the mark.
    check->checkState().assign(true);
    EXPECT_TRUE(box->isChecked());
}

TEST_F(LfAttachedControlTest, StateBeforeTheWidgetAndIdsInTheParentTable)
{
    auto combo = lfCreate<LfComboBox>();
    combo->addItem(XpString(u"Only"), 0);
    combo->setEnabled(false);  // no widget yet
    auto check = lfCreate<LfCheckBox>(XpString(u"Check"));
    check->setBounds(XpRect(0, 0, 80, 23));
    root->addChild(combo);
    root->addChild(check);
    root->relayout();
    settle();
    ASSERT_TRUE(combo->comboBox());
    EXPECT_FALSE(combo->comboBox()->isEnabled());
    combo->setEnabled(true);
    EXPECT_TRUE(combo->comboBox()->isEnabled());
    EXPECT_EQ(combo->commandId(), 102);
    EXPECT_EQ(check->commandId(), 103);
    LfCommandTable& table = root->peer()->commandTable();
    EXPECT_TRUE(table.hasLink(102, LfAttachedControl::COMBO_SELECTION_OK));
    EXPECT_TRUE(table.hasLink(103, LfAttachedControl::BUTTON_CLICKED));

    // Taken out of the tree: the id leaves the table and the widget goes.
    QPointer<QComboBox> widget = combo->comboBox();
    root->removeChild(combo);
    settle();
    EXPECT_FALSE(table.hasId(102));
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(combo->count(), 1);  // the items stay with the control
}

namespace {
struct LfAttachedControlPixels : LfAttachedControlTest {
    LfAttachedControlPixels()
        : LfAttachedControlTest(true)
    {
    }
};
} // namespace

TEST_F(LfAttachedControlPixels, RenderedControls)
{
    auto combo = lfCreate<LfComboBox>();
    combo->setFitWidth(true);
    for (const char16_t* text : {u"All files", u"Rated", u"Unrated"})
        combo->addItem(XpString(text), 0);
    auto check = lfCreate<LfCheckBox>(XpString(u"Show hidden files"));
    check->setBounds(XpRect(0, 0, 150, 23));
    check->checkState() = true;
    root->addChild(combo);
    root->addChild(check);
    root->relayout();
    settle();
    frame.repaint();
    const QImage image = frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    xpSaveTestRender(image, QStringLiteral("uikit_attached_controls.png"));
    // Both widgets paint inside their bounds: something other than the
    // background in each.
    const QRgb background = image.pixel(299, 59);
    auto paintsIn = [&](const XpRect& r) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    };
    EXPECT_GT(combo->bounds().Width(), 30);
    EXPECT_TRUE(paintsIn(combo->bounds()));
    EXPECT_TRUE(paintsIn(check->bounds()));
    EXPECT_LE(combo->bounds().right, check->bounds().left);
}

} // namespace lf_attached_control_test
