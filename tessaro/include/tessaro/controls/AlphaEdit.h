#pragma once
// AlphaEdit: a one-line text box whose Enter commits the value the way
// leaving the box does: the focus goes to the box's parent and comes back,
// so the parent's focus handling (editingFinished) takes the text. Setting
// the text selects all of it; a box without the focus shows no selection, so
// it selects all when the focus comes.
//
// Lives on the user-interface thread.

#include <QLineEdit>

#include "base/XpString.h"

class AlphaEdit : public QLineEdit {
public:
    explicit AlphaEdit(QWidget* parent = nullptr);

    // Sets the text, selects all of it and shows the caret.
    virtual void setText(const XpString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_selectOnFocus = false;
};
