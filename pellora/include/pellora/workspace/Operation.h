#pragma once
// The start-up chooser: the small modal dialog that offers the ways to
// begin when pellora starts without anything to open, and whenever the user
// asks for a new workspace: add a file, add a folder, open a workspace file,
// open one of the recent workspaces, go on with an empty workspace (cancel)
// or quit (finish). `Operation` runs it and turns the button pressed into an
// operation code that the workspace commands carry out.
//
// User-interface thread only.

#include <cstdint>
#include <deque>

#include <QPointer>
#include <QWidget>
#include <memory>

#include "base/XpString.h"
#include "ui/UiDialog.h"

class QComboBox;

namespace pellora {

// Operation codes of Operation::run.
enum PlOperationCode : int32_t {
    kPlOperationNone = 0,          // closed without a choice
    kPlOperationCancel = 1,        // go on with an empty workspace
    kPlOperationFinish = 2,        // quit the program
    kPlOperationAddFile = 4,
    kPlOperationAddFolder = 5,
    kPlOperationOpenWorkspace = 6,
    kPlOperationOpenHistory = 7,   // open Operation::getChosenPath
};

// Dialog 130.
class DlgOperationSelect : public UiDialog {
public:
    static constexpr uint32_t kIdHistory = 1004;
    static constexpr uint32_t kIdGroup1 = 1005;
    static constexpr uint32_t kIdGroup2 = 1006;
    static constexpr uint32_t kIdHistoryLabel = 1007;
    static constexpr uint32_t kIdFileOpen = 1001;
    static constexpr uint32_t kIdFolderOpen = 1002;
    static constexpr uint32_t kIdWorkspaceOpen = 1003;
    static constexpr uint32_t kIdHistoryOpen = 1008;
    static constexpr uint32_t kIdCancel = 1013;
    static constexpr uint32_t kIdFinish = 1014;

    explicit DlgOperationSelect(QWidget* parent = nullptr);

    // The recent workspaces, newest first, listed when the dialog opens.
    void setHistory(const std::deque<XpString>& history) { m_history = history; }
    // 0 until a button is pressed: 2 add file, 3 add folder, 4 open, 5
    // history, 6 cancel, 7 finish.
    int32_t getChoice() const { return m_choice; }
    void resetChoice() { m_choice = 0; }
    const XpString& getHistoryPath() const { return m_historyPath; }
    // The window the dialog opens centred over (the main window), when it
    // is shown; without one, or when it is hidden, the dialog's parent's or
    // the screen's middle.
    void setOver(QWidget* window) { m_over = window; }

protected:
    void onInitDialog() override;

private:
    void choose(int32_t choice);

    QComboBox* m_combo;
    QPointer<QWidget> m_over;
    std::deque<XpString> m_history;
    int32_t m_choice = 0;
    XpString m_historyPath;
};

class Operation {
public:
    explicit Operation(QWidget* parent = nullptr);
    virtual ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

    // Runs the chooser over the history, centred over the program's main
    // window: the operation code.
    int32_t run(const std::deque<XpString>& history);
    const XpString& getChosenPath() const { return m_chosenPath; }
    DlgOperationSelect& dialog() { return *m_dialog; }

private:
    std::unique_ptr<DlgOperationSelect> m_dialog;
    XpString m_chosenPath;
};

} // namespace pellora
