// Private messages posted to a window arrive later, from the event loop, as
// events of their own type.

#include <gtest/gtest.h>

#include <vector>

#include <QCoreApplication>
#include <QWidget>

#include "ui/UiApp.h"
#include "ui/UiCommandIds.h"
#include "ui/UiFrame.h"
#include "ui/UiWindowMessage.h"

namespace ui_window_message_test {

namespace {

class Receiver final : public QWidget, public UiFrame {
public:
    std::vector<uint32_t> messages;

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

TEST(UiWindowMessageTest, PostedMessagesArriveFromTheEventLoopInOrder)
{
    UiApp app;
    EXPECT_EQ(uiMainWindow(), nullptr);
    Receiver main;
    app.setMainFrame(&main);
    EXPECT_EQ(uiMainWindow(), &main);

    EXPECT_TRUE(uiPostWindowMessage(uiMainWindow(), uiMsgReapplyPalettes));
    EXPECT_TRUE(uiPostWindowMessage(&main, uiMsgOpenPendingFiles));
    EXPECT_TRUE(main.messages.empty()) << "not before the poster goes on";
    QCoreApplication::sendPostedEvents(&main);
    EXPECT_EQ(main.messages, (std::vector<uint32_t>{uiMsgReapplyPalettes, uiMsgOpenPendingFiles}));

    EXPECT_FALSE(uiPostWindowMessage(nullptr, uiMsgReapplyPalettes));
    // A window that does not know the message lets it pass.
    QWidget other;
    EXPECT_TRUE(uiPostWindowMessage(&other, uiMsgReapplyPalettes));
    QCoreApplication::sendPostedEvents(&other);
    app.setMainFrame(nullptr);
}

} // namespace

} // namespace ui_window_message_test
