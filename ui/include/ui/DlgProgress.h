#pragma once
// DlgProgress: the modal dialog that shows the progress of saving,
// exporting, printing or a batch run, which run on other threads and
// report through the notification bus. Both programs use it, each on its
// own template's control ids.
//
// The dialog owns a progress view (BfViewProgress) that turns the job's
// notifications into one percentage; the view's window side is the dialog.
// The caller starts the job, then shows the dialog (DoModal), which closes
// itself when the job reports its end: 1 when it ended well, 2 when it was
// cancelled or failed. A job that ended before the dialog was shown (a
// writer failing at once) gives its answer without a window.
//
// Kept open (batch runs), the dialog stays at the end at 100.0 % with a
// Close button in place of Cancel and the list of the run's messages; a
// cancelled run closes anyway, unless asked to stay then too
// (setKeepOpenAfterCancel). Message lines without a document start a new
// group at the top level; lines with a document go under the last group.
//
// Texts come from the message key ("Messages/DocumentWrite" by default):
// key + "/Progress/Title" is the title, key + "/Progress/0" the line about
// the document (its file name for %s) and key + "/Progress/1" the same
// while the document's writer writes its file (the file's name for %s).
//
// Lives on the user-interface thread; the view's callbacks reach it there.

#include <atomic>
#include <cstdint>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "ui/UIAdapterForWin.h"
#include "ui/UiDialog.h"

class BfDocument;
class BfViewProgress;
class IBfWriterProgress;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct BfProgressStep;

// The control ids of the dialog's template; each program has its own. The
// defaults are the converter's.
struct DlgProgressIds {
    uint32_t progressBar = 1601;
    uint32_t name = 2117;
    uint32_t percent = 2123;
    uint32_t messages = 2200;
    uint32_t cancel = 1100;
    uint32_t close = 1108;
};

class DlgProgress : public UiDialog, public UIAdapterForWin<DlgProgress> {
public:
    // The default template's ids.
    static constexpr uint32_t kIdProgressBar = DlgProgressIds{}.progressBar;
    static constexpr uint32_t kIdName = DlgProgressIds{}.name;
    static constexpr uint32_t kIdPercent = DlgProgressIds{}.percent;
    static constexpr uint32_t kIdMessages = DlgProgressIds{}.messages;
    static constexpr uint32_t kIdCancel = DlgProgressIds{}.cancel;
    static constexpr uint32_t kIdClose = DlgProgressIds{}.close;

    // The bar counts tenths of a percent.
    static constexpr int32_t kBarRange = 1000;

    explicit DlgProgress(QWidget* parent = nullptr, const DlgProgressIds& ids = DlgProgressIds{});
    ~DlgProgress() override;

    void setDocument(const XpSharedPtr<BfDocument>& document);
    // The writer whose file the dialog names while it writes, and whose end
    // the dialog checks before it shows. Optional.
    void setWriter(const XpSharedPtr<IBfWriterProgress>& writer);
    // Sent with a cancel request: 10003 saving, exporting and batch; 10004
    // printing.
    void setOperationCode(int32_t code);
    void setSteps(const BfProgressStep* steps, int32_t count);
    void setItemCount(int32_t count);
    void setKeepOpen(bool keepOpen);
    // Kept open, a cancelled batch run stays open too, until the batch
    // reports its own end (its closing lines say which files were written
    // and which were not): Close in Cancel's place, the bar where the run
    // stopped, and key + "/Progress/Cancelled" in the name's line. DoModal
    // then answers 2.
    void setKeepOpenAfterCancel(bool keep) { m_keepOpenAfterCancel = keep; }
    void setShowMessages(bool show) { m_showMessages = show; }
    void setMessageKey(const XpString& key) { m_messageKey = key; }

    // 1 when the job ended well, 2 when it was cancelled or failed.
    int32_t DoModal();

    // The view behind the dialog, and whether the job reported its end.
    BfViewProgress& progressView() const { return *m_view; }
    const DlgProgressIds& ids() const { return m_ids; }
    bool isEndReported() const { return m_endReported; }

    // Stops the job as Cancel does while it runs; afterwards as Esc.
    void cancelForEnd() override;

protected:
    bool notify(XpSharedPtr<BfNotification> notification) override;
    // Shows the view's percentage.
    int32_t redraw() override;

    void onInitDialog() override;
    void onOK() override {}
    void onCancel() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateTexts();
    void updatePercent();
    void showPercent(double percent);
    // The job's end, once: closes or shows the Close button.
    void handleEnd();
    void addMessageLine(const XpString& text, bool newGroup);
    void widenToShow(QTreeWidgetItem* item);
    void requestCancel();
    // Stops the view and takes the dialog out of it.
    void leaveView();
    bool endedBadly() const;
    // The user asked the job to stop (the view forgets it at a batch's end).
    bool cancelled() const;
    // The job's end closes the dialog.
    bool closesAtEnd() const;

    DlgProgressIds m_ids;
    BfViewProgress* m_view;
    XpSharedPtr<IBfWriterProgress> m_writer;
    XpString m_messageKey;
    bool m_keepOpen = false;
    bool m_keepOpenAfterCancel = false;
    // Set on the user-interface thread, read where the view's news arrive.
    std::atomic<bool> m_cancelled{false};
    bool m_endHandled = false;
    bool m_endReported = false;
    bool m_showMessages = false;
    bool m_writerFailed = false;

    QProgressBar* m_bar;
    QLabel* m_name;
    QLabel* m_percent;
    QTreeWidget* m_messages;
    QPushButton* m_cancel;
    QPushButton* m_close;
    // Null: the list's top level.
    QTreeWidgetItem* m_currentGroup = nullptr;
};
