#pragma once
// AutoCompleteEdit: the file browser's path box. Enter posts a configured
// command to a configured window (a UiCmdTarget), which then reads the box;
// without a target Enter does nothing.
//
// Lives on the user-interface thread.

#include <cstdint>

#include <QLineEdit>
#include <QPointer>

class AutoCompleteEdit : public QLineEdit {
public:
    explicit AutoCompleteEdit(QWidget* parent = nullptr);

    // The window (also a UiCmdTarget) and the command Enter posts to it.
    void setEnterCommand(QWidget* target, uint32_t command);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QWidget> m_target;
    uint32_t m_command = 0;
};
