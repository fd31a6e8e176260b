#include "ui/DlgMessage.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

#include "framework/BfApplicationServices.h"
#include "framework/BfNotification.h"
#include "platform/XpClipboard.h"
#include "ui/UiApp.h"
#include "ui/UiCmdUI.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"
#include "ui/UiWrappingLabel.h"

namespace {

constexpr const char16_t* kCheckFlags = u"CheckFlags";
// The clipboard format of a copied message: plain text, in UTF-8.
constexpr const char* kTextFormat = "text/plain";
// What a window frame may add to the width of the client area.
constexpr int kFrameAllowance = 16;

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
// Longer lines than this many average characters wrap: a message is read,
// not scanned across the screen.
constexpr int kMaxLineCharacters = 80;

// The buttons in their order from left to right.
// The third button's id is the template's.
struct Button {
    uint32_t bit;
    uint32_t id;
    const char16_t* key;
};
constexpr Button kButtons[] = {
    {bfPromptOk, DlgMessage::kIdOk, u"Strings/Button/OK"},
    {bfPromptYes, DlgMessage::kIdYes, u"Strings/Button/Yes"},
    {bfPromptFifth, 0, u"Strings/Button/YesToAll"},
    {bfPromptNo, DlgMessage::kIdNo, u"Strings/Button/No"},
    {bfPromptCancel, DlgMessage::kIdCancel, u"Strings/Button/Cancel"},
};

UiProfile programProfile()
{
    UiApp* app = UiApp::instance();
    return app ? app->profile() : UiProfile();
}

} // namespace

DlgMessage::DlgMessage(QWidget* parent) : DlgMessage(parent, Ids()) {}

DlgMessage::DlgMessage(QWidget* parent, const Ids& ids) : UiDialog(parent), m_ids(ids)
{
    m_icon = new QLabel(this);
    uiSetId(m_icon, m_ids.icon);
    m_text = new UiWrappingLabel(this);
    uiSetId(m_text, m_ids.text);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_checkBox = new QCheckBox(this);
    uiSetId(m_checkBox, m_ids.checkBox);
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        const Button& button = kButtons[i];
        const uint32_t id = button.id != 0 ? button.id : m_ids.third;
        m_buttons[i] = new QPushButton(uiText(button.key), this);
        uiSetId(m_buttons[i], id);
        if (id != kIdOk && id != kIdCancel)
            mapCommand(id, [this, bit = button.bit] { endWithBit(bit); });
    }
}

DlgMessage::~DlgMessage() = default;

void DlgMessage::setText(const XpString& text)
{
    m_message = text;
}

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
    return !suppressKey.IsEmpty() && programProfile().getInt(kCheckFlags, suppressKey, 0) != 0;
}

int32_t DlgMessage::rememberedAnswer(const XpString& suppressKey, uint32_t style)
{
    if (suppressKey.IsEmpty())
        return 0;
    const int32_t stored = programProfile().getInt(kCheckFlags, suppressKey, 0);
    if (stored == 0)
        return 0;
    // The answer the user gave, when this box has that button.
    for (uint32_t bit : {bfPromptOk, bfPromptYes, bfPromptFifth, bfPromptNo, bfPromptCancel})
        if (static_cast<uint32_t>(stored) == bit && (style & bit))
            return stored;
    // An entry written without the answer (1 by older versions): by the
    // buttons.
    for (uint32_t bit : {bfPromptOk, bfPromptYes, bfPromptFifth, bfPromptNo})
        if (style & bit)
            return static_cast<int32_t>(bit);
    return bfPromptCancel;
}

int32_t DlgMessage::DoModal()
{
    if (const int32_t remembered = rememberedAnswer(m_suppressKey, m_style))
        return remembered;
    return doModal();
}

int DlgMessage::availableWidth() const
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().width() : 1024;
}

void DlgMessage::onInitDialog()
{
    // The text as it is drawn, on as many lines as it has, each as wide as
    // it runs, up to a readable width (and never wider than the screen
    // leaves room for): longer lines wrap there, between words, and inside
    // a word (a path, for one) that is wider on its own.
    const QFontMetrics metrics(font());
    const QString text = uiToQString(m_message);
    const int screenTextWidth =
        std::max(kTextRect.width(), availableWidth() - kFrameAllowance - (kClientWidth - kTextRect.width()));
    const int maxTextWidth =
        std::min(screenTextWidth, std::max(kTextRect.width(), metrics.averageCharWidth() * kMaxLineCharacters));
    constexpr int kFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs;
    QRect measured = metrics.boundingRect(QRect(), kFlags, text);
    if (measured.width() > maxTextWidth) {
        // The label breaks a word wider than the line where it must; its
        // text stays the message itself.
        const QSize wrapped = UiWrappingLabel::wrappedSize(text, m_text->font(), maxTextWidth);
        measured = QRect(0, 0, std::min(wrapped.width(), maxTextWidth), wrapped.height());
        m_text->setWordWrap(true);
    } else {
        m_text->setWordWrap(false);
    }
    const int textHeight = std::max(measured.height(), kMinTextHeight);
    m_text->setGeometry(kTextRect.left(), kTextRect.top(), measured.width(), measured.height());
    m_text->setText(text);
    m_icon->setGeometry(kIconRect);

    int clientWidth = kClientWidth + measured.width() - kTextRect.width();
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
        const int boxHeight = std::max(kCheckRect.height(), m_checkBox->sizeHint().height());
        m_checkBox->setGeometry(kCheckRect.left(), kCheckRect.top() + shift, boxWidth, boxHeight);
        buttonTop += boxHeight - kCheckRect.height();
        clientHeight += boxHeight - kCheckRect.height();
        m_checkBox->show();
        clientWidth = std::max(clientWidth, kCheckRect.left() + boxWidth + 4);
    }

    // A Yes that stands without No and Cancel only acknowledges: it reads OK.
    const bool acknowledges = (m_style & bfPromptYes) && !(m_style & (bfPromptNo | bfPromptCancel));
    m_buttons[1]->setText(uiText(acknowledges ? u"Strings/Button/OK" : u"Strings/Button/Yes"));

    // Each shown button answers to a letter of its label, typed alone or
    // with Alt: Yes, No and Cancel without reaching for them with Tab.
    QString taken;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        QPushButton* button = m_buttons[i];
        QString label = button->text();
        label.remove(QRegularExpression(QStringLiteral("&(?!&)")));
        button->setText((m_style & kButtons[i].bit) ? uiWithAccessKey(label, taken) : label);
    }

    // Every button as wide as the widest label needs, at least the usual
    // width.
    const int count = std::popcount(buttonBits());
    int buttonWidth = kButtonWidth;
    int buttonHeight = kButtonHeight;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        if (m_style & kButtons[i].bit) {
            buttonWidth = std::max(buttonWidth, m_buttons[i]->sizeHint().width());
            buttonHeight = std::max(buttonHeight, m_buttons[i]->sizeHint().height());
        }
    }
    clientHeight += buttonHeight - kButtonHeight;
    const int pitch = buttonWidth + 4;
    clientWidth = std::max(clientWidth, count * pitch + 28);
    int left = (clientWidth - count * pitch + 4) / 2;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        QPushButton* button = m_buttons[i];
        if (!(m_style & kButtons[i].bit)) {
            button->hide();
            continue;
        }
        button->setGeometry(left, buttonTop, buttonWidth, buttonHeight);
        button->show();
        left += pitch;
    }
    uint32_t defaultId = (m_style & bfPromptYes) ? kIdYes : (m_style & bfPromptOk) ? kIdOk : 0;
    // The style may make a later button the default (Enter's answer).
    if (const uint32_t place = (m_style & (kDefaultSecond | kDefaultThird)) / kDefaultSecond; place != 0) {
        uint32_t shown = 0;
        for (size_t i = 0; i < std::size(kButtons); ++i)
            if ((m_style & kButtons[i].bit) && shown++ == place)
                defaultId = uiId(m_buttons[i]);
    }
    setDefaultId(defaultId);
    if (defaultId != 0)
        control(defaultId)->setFocus();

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
    setFixedSize(std::min(clientWidth, availableWidth() - kFrameAllowance), clientHeight);
}

void DlgMessage::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+C copies the message as it stands, so that a path in it pastes
    // as it is on disk.
    if (event->matches(QKeySequence::Copy)) {
        const std::string text = m_message.ToUtf8();
        xpClipboard().SetData(kTextFormat, text.data(), text.size());
        event->accept();
        return;
    }
    // A button's letter, alone or with Alt, presses it.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const QChar typed = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)
                            ? QChar(key)
                            : event->text().isEmpty() ? QChar() : event->text().front().toUpper();
    if ((modifiers == Qt::NoModifier || modifiers == Qt::AltModifier || modifiers == Qt::ShiftModifier) &&
        !typed.isNull()) {
        for (size_t i = 0; i < std::size(kButtons); ++i) {
            QPushButton* button = m_buttons[i];
            if ((m_style & kButtons[i].bit) && button->isVisible() && button->isEnabled() &&
                uiAccessKeyOf(button->text()) == typed) {
                event->accept();
                button->click();
                return;
            }
        }
    }
    UiDialog::keyPressEvent(event);
}

void DlgMessage::endWithBit(uint32_t bit)
{
    if (m_style & bit) {
        m_answer = static_cast<int32_t>(bit);
        endDialog(m_answer);
    }
}

void DlgMessage::onOK()
{
    endWithBit(bfPromptOk);
}

void DlgMessage::onCancel()
{
    if (m_style & bfPromptCancel)
        endWithBit(bfPromptCancel);
    else if (buttonBits() == bfPromptOk)
        endWithBit(bfPromptOk);
}

void DlgMessage::onDestroy()
{
    // The answer itself is remembered, so that a remembered "No" stays no.
    if (!m_checkText.IsEmpty() && !m_suppressKey.IsEmpty() && m_checkBox->isChecked() && m_answer != 0)
        programProfile().writeInt(kCheckFlags, m_suppressKey, m_answer);
}
