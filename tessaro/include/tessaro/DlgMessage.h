#pragma once
// DlgMessage: the converter's own message box. Every information, warning
// and error the framework has for the user is shown through it, prompts
// whose poster waits for the answer included.
//
// It sizes itself to its text, shows one to five buttons chosen by the
// style word and an information, warning or error icon, and may offer a
// "do not show again" check box whose choice is remembered per key in the
// program's profile (section "CheckFlags", value 1). A message whose key is
// remembered is answered at once, without a window.
//
// Style word: the low bits choose the buttons, which stand left to right in
// this order and answer their own bit:
//   0x01 OK (control 1)   0x04 Yes (6)   0x10 a third choice such as "Yes to
//   All" (1139)   0x08 No (7)   0x02 Cancel (2)
// bits 0xF000 choose the icon: 0x3000 error, 0x2000 warning, anything else
// information. A style without any button shows OK.
//
// Esc and the close box answer Cancel when there is a Cancel button, OK when
// OK stands alone, and do nothing otherwise (the close box is greyed then).
// Enter gives Yes when there is one, else OK.
//
// One object per message, on the user-interface thread.

#include <cstdint>

#include "base/XpString.h"
#include "ui/UiDialog.h"

class QCheckBox;
class QLabel;
class QPushButton;

class DlgMessage : public UiDialog {
public:
    // Controls of the dialog.
    static constexpr uint32_t kIdIcon = 2108;
    static constexpr uint32_t kIdText = 2116;
    static constexpr uint32_t kIdCheckBox = 1206;
    static constexpr uint32_t kIdOk = 1;
    static constexpr uint32_t kIdYes = 6;
    static constexpr uint32_t kIdThird = 1139;
    static constexpr uint32_t kIdNo = 7;
    static constexpr uint32_t kIdCancel = 2;

    // The default style: OK with the information icon.
    static constexpr uint32_t kDefaultStyle = 0x1001;

    explicit DlgMessage(QWidget* parent = nullptr);
    ~DlgMessage() override;

    void setText(const XpString& text);
    void setButtons(uint32_t style);
    // The check box's text and the key its choice is remembered under.
    // Without a text there is no check box, and nothing is remembered.
    void setCheckBox(const XpString& text, const XpString& suppressKey);

    uint32_t styleWord() const { return m_style; }

    // The answer (1, 2, 4, 8 or 16): at once when the key's choice is
    // remembered (OK when there is an OK button, else Yes, the third choice,
    // No, Cancel, in that order), else the button the user chose.
    int32_t DoModal();

    // Whether the profile remembers not to show the message of the key.
    static bool isSuppressed(const XpString& suppressKey);

protected:
    void onInitDialog() override;
    void onOK() override;
    void onCancel() override;
    void onDestroy() override;

private:
    // The width of the screen's area for windows, where the dialog shows.
    int availableWidth() const;

    uint32_t buttonBits() const { return m_style & 0x1F; }
    void endWithBit(uint32_t bit);

    QLabel* m_icon;
    QLabel* m_text;
    QCheckBox* m_checkBox;
    QPushButton* m_buttons[5];
    uint32_t m_style = kDefaultStyle;
    XpString m_message;
    XpString m_checkText;
    XpString m_suppressKey;
};
