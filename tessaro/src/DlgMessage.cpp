/*
 * A modal message box laid out in code around its text, an optional check box and the buttons
 * picked by a style bit mask. Text, buttons and check box must be set before DoModal, because
 * onInitDialog reads them once to place everything. The result is the style bit of the button that
 * ended the dialog. A ticked check box is written to the program's profile under the suppress key,
 * and a later DoModal with that key answers without showing the box.
 */
#include "tessaro/DlgMessage.h"

#include <algorithm>
#include <bit>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "framework/BfApplicationServices.h"
#include "framework/BfNotification.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace {

constexpr const char16_t* kCheckFlags = u"CheckFlags";

// The layout the dialog starts from, in pixels; onInitDialog fits it to the
// text and the buttons.
constexpr int kClientWidth = 320;
constexpr int kClientHeight = 128;
constexpr QRect kIconRect(16, 16, 32, 32);
constexpr QRect kTextRect(64, 16, 240, 32);
constexpr QRect kCheckRect(64, 56, 240, 20);
constexpr int kButtonTop = 88;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;
// Least height of the text area, so that a short text stands beside the
// middle of the icon.
constexpr int kMinTextHeight = 24;

// The buttons in their order from left to right.
struct Button {
    uint32_t bit;
    uint32_t id;
    const char16_t* key;
};
// The index in this table is also the index into m_buttons; the constructor and onInitDialog both
// depend on that.
constexpr Button kButtons[] = {
    {bfPromptOk, DlgMessage::kIdOk, u"Strings/Button/OK"},
    {bfPromptYes, DlgMessage::kIdYes, u"Strings/Button/Yes"},
    {bfPromptFifth, DlgMessage::kIdThird, u"Strings/Button/YesToAll"},
    {bfPromptNo, DlgMessage::kIdNo, u"Strings/Button/No"},
    {bfPromptCancel, DlgMessage::kIdCancel, u"Strings/Button/Cancel"},
};

// Without an application object a default-constructed profile stands in, so the callers need no
// null test.
UiProfile programProfile()
{
    UiApp* app = UiApp::instance();
    return app ? app->profile() : UiProfile();
}

} // namespace

DlgMessage::DlgMessage(QWidget* parent) : UiDialog(parent)
{
    m_icon = new QLabel(this);
    uiSetId(m_icon, kIdIcon);
    m_text = new QLabel(this);
    uiSetId(m_text, kIdText);
    // Plain text keeps Qt from reading angle brackets in a message as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_checkBox = new QCheckBox(this);
    uiSetId(m_checkBox, kIdCheckBox);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const Button& button = kButtons[i];
        m_buttons[i] = new QPushButton(uiToQString(bfGetString(button.key)), this);
        uiSetId(m_buttons[i], button.id);
        // OK and Cancel get no mapping here; onOK and onCancel hold the rules for them.
        if (button.id != kIdOk && button.id != kIdCancel)
            mapCommand(button.id, [this, bit = button.bit] { endWithBit(bit); });
    }
}

DlgMessage::~DlgMessage() = default;

void DlgMessage::setText(const XpString& text)
{
    m_message = text;
}

// The five low bits pick the buttons, while the kind that selects the icon travels in the same
// value. A style with none of the five set, such as 0, gets the OK bit added.
void DlgMessage::setButtons(uint32_t style)
{
    // A message without a button could never be closed.
    m_style = (style & 0x1F) ? style : style | bfPromptOk;
}

void DlgMessage::setCheckBox(const XpString& text, const XpString& suppressKey)
{
    m_checkText = text;
    m_suppressKey = suppressKey;
}

bool DlgMessage::isSuppressed(const XpString& suppressKey)
{
    // An empty key can't suppress anything, and a missing entry reads as 0, so the message is
    // shown in both cases.
    return !suppressKey.IsEmpty() && programProfile().getInt(kCheckFlags, suppressKey, 0) != 0;
}

int32_t DlgMessage::DoModal()
{
    // A suppressed message answers with the first bit of its style in the order of this list: Yes
    // together with No gives Yes. Cancel is the answer only when none of the four is set.
    if (isSuppressed(m_suppressKey)) {
        for (uint32_t bit : {bfPromptOk, bfPromptYes, bfPromptFifth, bfPromptNo})
            if (m_style & bit)
                return static_cast<int32_t>(bit);
        return bfPromptCancel;
    }
    return doModal();
}

void DlgMessage::onInitDialog()
{
    // The text as it is drawn, on as many lines as it has, each as wide as
    // it runs.
    const QFontMetrics metrics(font());
    const QString text = uiToQString(m_message);
    const QRect measured = metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs, text);
    const int textHeight = std::max(measured.height(), kMinTextHeight);
    m_text->setGeometry(kTextRect.left(), kTextRect.top(), measured.width(), measured.height());
    m_text->setText(text);
    m_icon->setGeometry(kIconRect);

    // The nominal width already holds a text of 240 pixels, so only the difference counts: a text
    // 300 wide gives 320 + 300 - 240 = 380.
    int clientWidth = kClientWidth + measured.width() - kTextRect.width();
    // Everything below the text moves by this amount. A text 80 high gives 48; a single low line,
    // raised to 24, gives -8 and pulls the rest up.
    const int shift = textHeight - kTextRect.height();
    int clientHeight = kClientHeight + shift;
    int buttonTop = kButtonTop + shift;

    if (m_checkText.IsEmpty()) {
        m_checkBox->hide();
        buttonTop -= kCheckRect.height();
        clientHeight -= kCheckRect.height();
    } else {
        const QString label = uiToQString(m_checkText);
        const int labelWidth = metrics.horizontalAdvance(label);
        m_checkBox->setText(label);
        // Room for the box and its label; more where the style draws a
        // larger box.
        const int boxWidth = std::max(labelWidth + 20, m_checkBox->sizeHint().width());
        m_checkBox->setGeometry(kCheckRect.left(), kCheckRect.top() + shift, boxWidth, kCheckRect.height());
        m_checkBox->show();
        clientWidth = std::max(clientWidth, kCheckRect.left() + boxWidth + 4);
    }

    const int count = std::popcount(buttonBits());
    const int pitch = kButtonWidth + 4;
    // Each button takes 84 pixels with its gap. Two buttons need 2 * 84 + 28 = 196, so a width of
    // 320 stays, and the row starts at (320 - 168 + 4) / 2 = 78. The 4 makes up for the gap after
    // the last button, which would otherwise push the row off centre.
    clientWidth = std::max(clientWidth, count * pitch + 28);
    int left = (clientWidth - count * pitch + 4) / 2;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        QPushButton* button = m_buttons[i];
        if (!(m_style & kButtons[i].bit)) {
            button->hide();
            continue;
        }
        button->setGeometry(left, buttonTop, kButtonWidth, kButtonHeight);
        button->show();
        left += pitch;
    }
    // Yes goes before OK as the default. With neither in the style the default id is 0 and no
    // button is given the focus.
    const uint32_t defaultId = (m_style & bfPromptYes) ? kIdYes : (m_style & bfPromptOk) ? kIdOk : 0;
    setDefaultId(defaultId);
    if (defaultId != 0)
        control(defaultId)->setFocus();

    // The close box stays usable only where onCancel has an answer for it: with a Cancel button,
    // or with OK as the sole button.
    if (!(m_style & bfPromptCancel) && buttonBits() != bfPromptOk)
        setCloseEnabled(false);

    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    if ((m_style & bfPromptKindMask) == bfPromptKindError)
        icon = QStyle::SP_MessageBoxCritical;
    else if ((m_style & bfPromptKindMask) == bfPromptKindWarning)
        icon = QStyle::SP_MessageBoxWarning;
    m_icon->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(kIconRect.size()));

    const XpString title = bfGetString(u"Strings/ApplicationName");
    setWindowTitle(title.IsEmpty() ? QCoreApplication::applicationName() : uiToQString(title));

    // Qt centres a dialog on its parent when it is shown.
    setFixedSize(clientWidth, clientHeight);
}

void DlgMessage::endWithBit(uint32_t bit)
{
    // An answer that isn't in the style is ignored, so OK does nothing in a box with only Yes and
    // No.
    if (m_style & bit)
        endDialog(static_cast<int32_t>(bit));
}

void DlgMessage::onOK()
{
    endWithBit(bfPromptOk);
}

void DlgMessage::onCancel()
{
    // A lone OK button also answers a cancel. Other boxes without a Cancel button stay open.
    if (m_style & bfPromptCancel)
        endDialog(bfPromptCancel);
    else if (buttonBits() == bfPromptOk)
        endDialog(bfPromptOk);
}

void DlgMessage::onDestroy()
{
    // The tick is stored whichever button ended the dialog, but only if there is a key to store it
    // under.
    if (!m_checkText.IsEmpty() && !m_suppressKey.IsEmpty() && m_checkBox->isChecked())
        programProfile().writeInt(kCheckFlags, m_suppressKey, 1);
}
