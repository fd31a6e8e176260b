/*
 * Exercises the MDI main frame with its child windows, documents and document templates: order of
 * activation hooks, command target, closing and background colour. The test child and frame
 * classes append to one shared log from their virtual hooks, and the tests compare that log with
 * the exact sequence expected. The fixture builds an application and a shown frame for each test.
 * A log check covers what happened since the last clear, so a test clears the log just before the
 * step it examines.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QWidget>

#include "ui/UiApp.h"
#include "ui/UiDocTemplate.h"
#include "ui/UiDocument.h"
#include "ui/UiMdiChild.h"
#include "ui/UiMdiFrame.h"
#include "ui/UiView.h"

namespace ui_mdi_frame_test {

namespace {

std::vector<std::string> g_log;

// Both a widget and a view, so one object can be the child's client and be attached to a document
// through addView.
class View final : public QWidget, public UiView {
public:
    using QWidget::QWidget;
};

class Child final : public UiMdiChild {
public:
    Child(UiMdiFrame* frame, const std::string& name) : UiMdiChild(frame), name(name)
    {
        view = new View;
        setClient(view);
        resize(200, 150);
        ++live;
    }
    ~Child() override { --live; }

    void onActivate() override { g_log.push_back(name + "+"); }
    void onDeactivate() override { g_log.push_back(name + "-"); }

    std::string name;
    View* view;
    // Not reset between tests, so the absolute counts checked below need windows left open by an
    // earlier test to be gone once its fixture is destroyed.
    static inline int live = 0;
};

class Frame final : public UiMdiFrame {
public:
    void onActiveChildChanged(UiMdiChild* child) override
    {
        // The cast relies on each child of this frame being a Child, which holds for the windows
        // made here.
        g_log.push_back("frame:" + (child ? static_cast<Child*>(child)->name : std::string("none")));
    }
};

class UiMdiFrameTest : public ::testing::Test {
protected:
    UiMdiFrameTest()
    {
        g_log.clear();
        app.setMainFrame(&frame);
        frame.resize(800, 600);
        frame.show();
    }

    Child* open(const std::string& name, UiDocument& document)
    {
        auto* child = new Child(&frame, name);
        child->addView(child->view, &document);
        child->activateFrame();
        return child;
    }

    // Delivers the pending deferred deletions for all objects at once; a plain processEvents()
    // outside a running event loop would leave them queued.
    static void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Declared before the frame, so it is destroyed after it.
    UiApp app;
    Frame frame;
};

TEST_F(UiMdiFrameTest, ActivationRunsTheHooksInOrderAndLeadsTheCommandChain)
{
    UiDocument first;
    UiDocument second;
    Child* a = open("a", first);
    Child* b = open("b", second);
    // Opening b first deactivates a, then activates b, and only then tells the frame.
    EXPECT_EQ(g_log, (std::vector<std::string>{"a+", "frame:a", "a-", "b+", "frame:b"}));
    EXPECT_EQ(frame.activeChildFrame(), b);
    EXPECT_EQ(frame.activeDocument(), &second);
    EXPECT_TRUE(b->isActiveChild());

    g_log.clear();
    frame.setActiveChild(a);
    EXPECT_EQ(g_log, (std::vector<std::string>{"b-", "a+", "frame:a"}));
    EXPECT_EQ(frame.activeDocument(), &first);
    // The list keeps the order of opening, although a was activated last.
    EXPECT_EQ(frame.childFrames(), (std::vector<UiMdiChild*>{a, b}));

    // Another top-level window taking the focus (a palette, a dialog) leaves
    // the document window active.
    g_log.clear();
    // Qt::Tool makes this a window of its own despite its parent.
    QWidget palette(&frame, Qt::Tool);
    palette.show();
    QApplication::setActiveWindow(&palette);
    QCoreApplication::processEvents();
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(frame.activeDocument(), &first);
    QApplication::setActiveWindow(&frame);
    QCoreApplication::processEvents();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(UiMdiFrameTest, DestroyedWindowPassesTheActivationOnAndGoesLater)
{
    UiDocument first;
    UiDocument second;
    Child* a = open("a", first);
    Child* b = open("b", second);
    g_log.clear();

    b->destroyFrame();
    EXPECT_EQ(g_log, (std::vector<std::string>{"b-", "a+", "frame:a"}));
    EXPECT_EQ(frame.childFrames(), (std::vector<UiMdiChild*>{a}));
    EXPECT_EQ(Child::live, 2);  // still there until the event loop runs
    deleteLaterNow();
    EXPECT_EQ(Child::live, 1);

    // The last window going leaves no active child; deleting a window
    // outright runs no hook of its own.
    g_log.clear();
    delete a;
    // There is no "a-": once ~Child has finished, a virtual call from a base destructor no longer
    // reaches its overrides.
    EXPECT_EQ(g_log, (std::vector<std::string>{"frame:none"}));
    EXPECT_EQ(frame.activeChildFrame(), nullptr);
    EXPECT_EQ(frame.activeDocument(), nullptr);
}

TEST_F(UiMdiFrameTest, ClosingTheLastWindowOfADocumentClosesTheDocument)
{
    auto docTemplate = std::make_unique<UiDocTemplate>(
        129, [] { return std::make_unique<UiDocument>(); },
        [this](UiDocument& document) -> UiFrame* {
            auto* child = new Child(&frame, "doc");
            child->addView(child->view, &document);
            return child;
        });
    // Taken before the move, which leaves docTemplate null.
    UiDocTemplate* templ = docTemplate.get();
    app.addDocTemplate(std::move(docTemplate));
    // Captured by reference, so changing it later changes what the handler answers at the next
    // close.
    uint32_t answer = bfPromptCancel;
    std::vector<uint32_t> asked;
    app.setMessageHandler([&](const XpString&, uint32_t style) {
        asked.push_back(style);
        return answer;
    });

    UiDocument* document = templ->openDocumentFile(XpString());
    ASSERT_NE(document, nullptr);
    auto* child = static_cast<Child*>(frame.activeChildFrame());
    ASSERT_NE(child, nullptr);
    // Makes closing ask whether to save.
    document->setModifiedFlag();

    // Cancel in the save question keeps everything open.
    child->close();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(templ->documents().size(), 1u);
    EXPECT_EQ(frame.childFrames().size(), 1u);

    answer = bfPromptNo;
    child->close();
    EXPECT_TRUE(templ->documents().empty());
    EXPECT_TRUE(frame.childFrames().empty());
    deleteLaterNow();
    EXPECT_EQ(Child::live, 0);
}

TEST_F(UiMdiFrameTest, ClientAreaShowsItsBackgroundColour)
{
    frame.setClientBackground(QColor(100, 100, 100));
    EXPECT_EQ(frame.clientBackground(), QColor(100, 100, 100));
    const QImage image = frame.mdiArea()->viewport()->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(10, 10), QColor(100, 100, 100));
    // No child is open to cover the area, so points near two opposite corners must both show the
    // colour.
    EXPECT_EQ(image.pixelColor(image.width() - 5, image.height() - 5), QColor(100, 100, 100));
}

} // namespace

} // namespace ui_mdi_frame_test
