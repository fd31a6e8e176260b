#pragma once
// DlgBatchBase: what both programs' batch dialogs (template 139) share: the
// output box (the output type with its details and their summary, the
// destination folder), the names box (kept, or a text of at most 30
// characters and a running number), Start and Close, the run under the
// progress dialog, and the remembered choices of those boxes.
//
// A program's dialog adds its own boxes above the shared ones (layOut):
// where the files come from and which development settings they get. It
// gathers the whole run (collectSettings, with collectOutputAndNames for
// the shared part) and keeps its own controls up to date (updateControls,
// calling this one's for the shared part).
//
// Start (1) hands the run to the batch view, which checks it with the user;
// a refusal leaves the dialog as it was. Otherwise the run goes on in the
// view's thread under the progress dialog, which stays open with its
// messages until the user closes it; the batch dialog stays open for
// another run and ends only with Close (2).
//
// Remembered: the rename choice, the output type and the name text in the
// control-state store (dialog 139), and each output type's details in the
// "BatchParameter<word>.xml" files of the program's settings folder, read
// at opening and written when the dialog closes, also after Close.
//
// The batch view belongs to the dialog; it is handed back to the bus when
// the dialog goes. User-interface thread.

#include <cstdint>
#include <initializer_list>

#include "base/XpString.h"
#include "framework/BfExportParameters.h"
#include "ui/BatchOutputRecords.h"
#include "ui/ControlStateStore.h"
#include "ui/DlgProgress.h"
#include "ui/UiCmdUI.h"
#include "ui/UiDialog.h"

class BfViewBatch;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class UiProfile;
struct BatchSettings;

class DlgBatchBase : public UiDialog {
public:
    static constexpr uint32_t kTemplateId = 139;
    // Output.
    static constexpr uint32_t kIdOutputType = 1300;
    static constexpr uint32_t kIdOutputDetails = 1104;
    static constexpr uint32_t kIdSummary = 2104;
    static constexpr uint32_t kIdDestination = 1411;
    static constexpr uint32_t kIdBrowseDestination = 1106;
    // Names.
    static constexpr uint32_t kIdKeepNames = 1705;
    static constexpr uint32_t kIdNumberedNames = 1707;
    static constexpr uint32_t kIdNameText = 1408;
    static constexpr int32_t kMaxNameLength = 30;

    ~DlgBatchBase() override;

    int32_t DoModal() { return doModal(); }

    // The output record of a type (1 to 3).
    const BfExportParameters& record(int32_t type) const { return m_records[size_t(type)]; }
    // The chosen output type (the item data of 1300); 0 without a choice.
    int32_t outputType() const;
    // What a run would hand to the batch view now.
    virtual BatchSettings collectSettings() const = 0;
    BfViewBatch& batchView() const { return *m_batch; }

    // Enabling and the output summary from the controls' states.
    virtual void updateControls();

protected:
    // profile keeps the controls' states (null: the application's); the
    // progress dialog of a run shows on the program's template ids.
    DlgBatchBase(QWidget* parent, UiProfile* profile, const DlgProgressIds& progressIds);

    // The dialog's layout: the program's own boxes, then the output box,
    // the names box and the buttons; widest is the edit box that sets the
    // dialog's width.
    void layOut(std::initializer_list<QWidget*> ownBoxes, QLineEdit* widest);
    // The three output types, the RAW one named by rawTypeKey (or by the
    // text itself).
    void fillOutputTypes(const char16_t* rawTypeKey);
    void fillOutputTypes(const QString& rawTypeName);
    // The remembered rename choice, output type and name text (by default
    // the first type and kept names), and the output records.
    void restoreOutputAndNames();
    void saveOutputAndNames();
    // The destination, the chosen type's record and the names.
    void collectOutputAndNames(BatchSettings& settings) const;

    QLineEdit* destination() const { return m_destination; }
    // The destination the program offers, put into the box. It is not made
    // on opening: a run started into it makes it (with every missing
    // level) without asking; any other missing folder is the user's to
    // confirm.
    void offerDestination(const XpString& folder);

    // The control with its id set, for building the program's own boxes.
    template <class Widget>
    static Widget* withId(Widget* widget, uint32_t id)
    {
        uiSetId(widget, id);
        return widget;
    }

    void onOK() override;
    // False keeps Start from running (the choices are not complete).
    virtual bool canStart() const { return true; }
    // The program's settings folder (made when create is set).
    virtual XpString settingsFolder(bool create) const = 0;
    // Tells the user why a run did not start.
    virtual void showRunError(const XpString& text) = 0;
    // The run's progress dialog, shown modally; tests watch it.
    virtual int32_t runProgress(DlgProgress& progress);

    ControlStateStore m_states;

private:
    void onBrowseDestination();
    void onOutputDetails();

    DlgProgressIds m_progressIds;
    BfViewBatch* m_batch;
    BatchOutputRecords m_records = batchDefaultRecords();
    XpString m_offeredDestination;

    QGroupBox* m_outputBox;
    QGroupBox* m_namesBox;
    QComboBox* m_outputType;
    QPushButton* m_outputDetails;
    QLabel* m_summary;
    QLineEdit* m_destination;
    QPushButton* m_browseDestination;
    QRadioButton* m_keepNames;
    QRadioButton* m_numberedNames;
    QLineEdit* m_nameText;
};
