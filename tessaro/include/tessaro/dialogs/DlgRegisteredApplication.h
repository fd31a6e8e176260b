#pragma once
// The registered applications: the external editors (up to three) the
// converter hands a developed image to, each with the form the image is
// written in for it.
//
// DlgRegisteredApplication is the first page of the preferences: it lists
// the configuration's registrations and adds, edits and removes its own
// copies of them; the configuration gets the list, in list order, only when
// the sheet is confirmed. DlgRegisteredApplicationSettings edits one
// registration: name (at most 60 characters), program, file type, bit
// depth, colour space and quality.
//
// Lives on the user-interface thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/XpString.h"
#include "framework/BfExportParameters.h"
#include "ui/UiDialog.h"
#include "ui/UiPropertyPage.h"

class ListBoxEx;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class DlgRegisteredApplicationSettings : public UiDialog {
public:
    static constexpr uint32_t kIdName = 1405;
    static constexpr uint32_t kIdPath = 1406;
    static constexpr uint32_t kIdType = 1303;
    static constexpr uint32_t kIdColorSpace = 1305;
    static constexpr uint32_t kIdQuality = 1306;
    static constexpr uint32_t kIdBitCount8 = 1701;
    static constexpr uint32_t kIdBitCount16 = 1700;
    static constexpr uint32_t kIdBrowse = 1105;
    static constexpr int32_t kMaxNameLength = 60;

    explicit DlgRegisteredApplicationSettings(QWidget* parent = nullptr);
    ~DlgRegisteredApplicationSettings() override;

    // The record shown when the dialog opens.
    void setParameters(const BfExportParameters& parameters) { m_parameters = parameters; }
    // The edited record, valid after OK.
    const BfExportParameters& parameters() const { return m_parameters; }

    // The browse button's last step: the chosen program goes into the path
    // box and, while the name is empty, its description (the name of the
    // desktop entry that starts it) into the name box.
    void programChosen(const XpString& path);

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    void updateControls();
    void updateOK();
    void onNameChanged();
    void onBrowse();

    BfExportParameters m_parameters;
    QLineEdit* m_name;
    QLineEdit* m_path;
    QComboBox* m_type;
    QComboBox* m_colorSpace;
    QComboBox* m_quality;
    QRadioButton* m_bitCount8;
    QRadioButton* m_bitCount16;
    QPushButton* m_ok;
};

class DlgRegisteredApplication : public UiPropertyPage {
public:
    static constexpr uint32_t kIdList = 1500;
    static constexpr uint32_t kIdAdd = 1101;
    static constexpr uint32_t kIdEdit = 1111;
    static constexpr uint32_t kIdRemove = 1109;
    static constexpr int32_t kMaxApplications = 3;

    DlgRegisteredApplication();
    ~DlgRegisteredApplication() override;

    bool onApply() override;

protected:
    void onInitDialog() override;

private:
    void updateButtons();
    void onAdd();
    void onEdit();
    void onRemove();
    // Puts the record's copy into the row (appended when row is the count).
    void placeRecord(int32_t row, const BfExportParameters& parameters);

    ListBoxEx* m_list;
    // The page's copies, one per row, in row order.
    std::vector<std::unique_ptr<BfExportParameters>> m_records;
};
