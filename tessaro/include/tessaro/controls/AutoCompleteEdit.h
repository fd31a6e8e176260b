#pragma once
// AutoCompleteEdit: the file browser's path box. Enter posts a configured
// command to a configured window (a UiCmdTarget), which then reads the box;
// without a target Enter does nothing.
//
// While the list of suggestions of the box's completer is shown, Tab puts
// the highlighted suggestion (the first when none is) into the box and
// leaves the focus there, and Enter on a highlighted suggestion puts it into
// the box before the command is posted, so that it opens at once.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QCompleter>
#include <QLineEdit>
#include <QPointer>

class AutoCompleteEdit : public QLineEdit {
public:
    explicit AutoCompleteEdit(QWidget* parent = nullptr);

    // The window (also a UiCmdTarget) and the command Enter posts to it.
    void setEnterCommand(QWidget* target, uint32_t command);
    // Takes Tab and Enter in the completer's list of suggestions (set on
    // this box, or on the combo box it edits) before the completer does.
    void watchCompleter(QCompleter* completer);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tab or Enter while the suggestions are shown (the keys reach the list,
    // which is a pop-up); false for other keys and when they are not shown.
    bool takeSuggestion(const QKeyEvent& key);
    void postEnterCommand();

    QPointer<QCompleter> m_completer;
    QPointer<QWidget> m_target;
    uint32_t m_command = 0;
};
