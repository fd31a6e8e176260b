#include "tessaro/dialogs/DlgSaveParameter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/BfApplicationServices.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

DlgSaveParameter::DlgSaveParameter(QWidget* parent) : UiDialog(parent)
{
    setWindowTitle(uiText(u"Strings/SaveParameter/Title"));
    auto* label = new QLabel(uiText(u"Strings/SaveParameter/Name"), this);
    m_edit = new QLineEdit(this);
    uiSetId(m_edit, kIdName);
    // A character typed into a full box is refused where it was typed, and
    // a longer text pasted or set is cut to the first 60 characters; the
    // caret stays after what was kept.
    m_edit->setMaxLength(kMaxNameLength);
    label->setBuddy(m_edit);
    m_ok = new QPushButton(uiText(u"Strings/Button/OK"), this);
    uiSetId(m_ok, uiIdOk);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(uiText(u"Strings/Button/Cancel"), this);
    uiSetId(cancel, uiIdCancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_edit);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // Room for a name of about forty average characters.
    m_edit->setMinimumWidth(m_edit->fontMetrics().averageCharWidth() * 42);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(m_edit, &QLineEdit::textChanged, this, [this] { onNameChanged(); });
}

DlgSaveParameter::~DlgSaveParameter() = default;

void DlgSaveParameter::onInitDialog()
{
    m_edit->setFocus();
    m_ok->setEnabled(!m_edit->text().isEmpty());
}

void DlgSaveParameter::onNameChanged()
{
    m_ok->setEnabled(!m_edit->text().isEmpty());
}

void DlgSaveParameter::onOK()
{
    if (m_edit->text().isEmpty())
        return;
    m_name = uiFromQString(m_edit->text());
    endDialog(uiIdOk);
}
