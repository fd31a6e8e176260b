#pragma once
// DlgSaveParameter: asks for the name under which the current document's
// development settings are stored in the parameter pool.
//
// The name box takes at most 60 characters: a character typed into a full
// box is refused and the caret stays where it was; a longer text pasted is
// cut to its first 60 characters. OK is
// enabled only while the box holds text; it ends the dialog with 1 and
// name() is then the text as typed (the pool trims and checks it).
//
// Lives on the user-interface thread.

#include <cstdint>

#include "base/XpString.h"
#include "ui/UiDialog.h"

class QLineEdit;
class QPushButton;

class DlgSaveParameter : public UiDialog {
public:
    static constexpr uint32_t kTemplateId = 151;
    static constexpr uint32_t kIdName = 1421;
    static constexpr int32_t kMaxNameLength = 60;

    explicit DlgSaveParameter(QWidget* parent = nullptr);
    ~DlgSaveParameter() override;

    const XpString& name() const { return m_name; }

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    void onNameChanged();

    QLineEdit* m_edit;
    QPushButton* m_ok;
    XpString m_name;
};
