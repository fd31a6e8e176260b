#pragma once
// DevelopmentEditBox: the numeric box beside a development slider. Enter
// hands a changed text to the box's palette (ControlNoticeReceiver::
// onValueBoxCommit, the message uiMsgValueBoxCommit), Escape brings back
// the text last set by the program.
//
// The box remembers the text last given to setText; a commit compares the
// shown text with it exactly and sends nothing when they agree. A commit
// leaves the remembered text alone: the palette answers with setText once
// it has taken (and perhaps corrected) the value. While the user types
// into the box (it has the focus and was edited since the last commit) a
// setText is remembered but not shown, so that a palette refreshed
// meanwhile does not wipe the typing; Escape shows it. A multi-line box
// takes Enter without committing.
//
// Lives on the user-interface thread.

#include "tessaro/controls/AlphaEdit.h"

class DevelopmentEditBox : public AlphaEdit {
public:
    explicit DevelopmentEditBox(QWidget* parent = nullptr);

    void setText(const XpString& text) override;
    const XpString& lastSetText() const { return m_lastSetText; }

    void setMultiLine(bool multiLine) { m_multiLine = multiLine; }
    bool isMultiLine() const { return m_multiLine; }

    // What Enter and Escape do.
    void commit();
    void restore();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    XpString m_lastSetText;
    bool m_multiLine = false;
};
