#pragma once
// DlgMessage: the programs' own message box. Every information, warning
// and error a program has for the user is shown through it, prompts whose
// poster waits for the answer included. Each program gives the ids of its
// own dialog template (the converter's are the defaults).
//
// It sizes itself to its text, shows one to five buttons chosen by the
// style word and an information, warning or error icon, and may offer a
// "do not show again" check box whose choice is remembered per key in the
// program's profile (section "CheckFlags": the answer the user gave). A
// message whose key is remembered is answered at once, without a window,
// with the remembered answer; an entry of 1 for a box without OK, which
// older versions wrote whatever the user chose, answers by the buttons
// (OK, else Yes, the third choice, No, Cancel).
//
// Style word: the low bits choose the buttons, which stand left to right in
// this order and answer their own bit:
//   0x01 OK (control 1)   0x04 Yes (6)   0x10 a third choice such as "Yes to
//   All" (1139 in the converter)   0x08 No (7)   0x02 Cancel (2)
// bits 0xF000 choose the icon: 0x3000 error, 0x2000 warning, anything else
// information. A style without any button shows OK. The default button
// is Yes, else OK; with 0x100 it is the second button shown, with 0x200
// the third (kDefaultSecond, kDefaultThird).
//
// A Yes without No and Cancel only acknowledges the message: it is labelled
// OK (and still answers Yes).
//
// Esc and the close box answer Cancel when there is a Cancel button, OK when
// OK stands alone, and do nothing otherwise (the close box is greyed then).
// Enter gives the default button.
//
// The text keeps its own line breaks; a line longer than about 80 average
// characters (or than the screen leaves room for) wraps: between words, and
// inside a word that is wider on its own (a path) between any two
// characters. The text shown is the message as it was given, nothing
// inserted, and Ctrl+C copies it so (as plain text), so that a path copied
// out of a message is the path on disk.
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
    // Controls of the converter's template, the defaults.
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
    // Style bits making the second or the third button shown the default.
    static constexpr uint32_t kDefaultSecond = 0x100;
    static constexpr uint32_t kDefaultThird = 0x200;

    // The ids of a program's template for the controls that differ.
    struct Ids {
        uint32_t icon = kIdIcon;
        uint32_t text = kIdText;
        uint32_t checkBox = kIdCheckBox;
        uint32_t third = kIdThird;
    };

    // With the converter's ids.
    explicit DlgMessage(QWidget* parent = nullptr);
    DlgMessage(QWidget* parent, const Ids& ids);
    ~DlgMessage() override;

    void setText(const XpString& text);
    void setButtons(uint32_t style);
    // The check box's text and the key its choice is remembered under.
    // Without a text there is no check box, and nothing is remembered.
    void setCheckBox(const XpString& text, const XpString& suppressKey);

    uint32_t styleWord() const { return m_style; }
    const Ids& ids() const { return m_ids; }

    // The answer (1, 2, 4, 8 or 16): at once when the key's answer is
    // remembered, else the button the user chose.
    int32_t DoModal();

    // Whether the profile remembers not to show the message of the key.
    static bool isSuppressed(const XpString& suppressKey);
    // The remembered answer of a box of the style: the stored answer when
    // the box has that button, else by the buttons; 0 when nothing is
    // remembered.
    static int32_t rememberedAnswer(const XpString& suppressKey, uint32_t style);

protected:
    void onInitDialog() override;
    void onOK() override;
    void onCancel() override;
    void onDestroy() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The width of the screen's area for windows, where the dialog shows.
    int availableWidth() const;

    uint32_t buttonBits() const { return m_style & 0x1F; }
    void endWithBit(uint32_t bit);

    QLabel* m_icon;
    QLabel* m_text;
    QCheckBox* m_checkBox;
    QPushButton* m_buttons[5];
    Ids m_ids;
    uint32_t m_style = kDefaultStyle;
    // The button that ended the dialog; 0 before.
    int32_t m_answer = 0;
    XpString m_message;
    XpString m_checkText;
    XpString m_suppressKey;
};
