/*
 * Edits the quality, colour space and bit depth of one export record. The caller sets the
 * parameters before running the dialog; onInitDialog turns them into control states and onOK turns
 * the states back, so the parameters change only on OK. The record's type decides which controls
 * are enabled, not which are read.
 */
#include "ui/DlgBatchDetail.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "framework/BfApplication.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiString.h"

DlgBatchDetail::DlgBatchDetail(QWidget* parent) : UiDialog(parent)
{
    setWindowTitle(uiText(u"Strings/BatchDetail/Title"));
    m_quality = new QComboBox(this);
    uiSetId(m_quality, kIdQuality);
    m_colorSpace = new QComboBox(this);
    uiSetId(m_colorSpace, kIdColorSpace);
    m_bitCount8 = new QRadioButton(uiToQString(bfFormatString(u"Strings/BitCount", 8)), this);
    uiSetId(m_bitCount8, kIdBitCount8);
    m_bitCount16 = new QRadioButton(uiToQString(bfFormatString(u"Strings/BitCount", 16)), this);
    uiSetId(m_bitCount16, kIdBitCount16);
    // The group is exclusive, so checking one depth unchecks the other and onOK needs to ask only
    // the 8-bit button.
    auto* bitGroup = new QButtonGroup(this);
    bitGroup->addButton(m_bitCount8);
    bitGroup->addButton(m_bitCount16);

    auto* ok = new QPushButton(uiText(u"Strings/Button/OK"), this);
    uiSetId(ok, uiIdOk);
    ok->setDefault(true);
    auto* cancel = new QPushButton(uiText(u"Strings/Button/Cancel"), this);
    uiSetId(cancel, uiIdCancel);

    auto* bits = new QHBoxLayout;
    bits->addWidget(m_bitCount8);
    bits->addWidget(m_bitCount16);
    bits->addStretch();
    auto* form = new QFormLayout;
    form->addRow(uiText(u"Strings/Quality/Name"), m_quality);
    form->addRow(uiText(u"Strings/ColorSpace/Name"), m_colorSpace);
    form->addRow(uiText(u"Strings/BitDepth"), bits);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_colorSpace->setMinimumWidth(180);
}

DlgBatchDetail::~DlgBatchDetail() = default;

void DlgBatchDetail::onInitDialog()
{
    // Emptied first, so that initialising the dialog again does not double the items.
    m_quality->clear();
    for (const char16_t* key : BfExportParameters::kQualityNameKeys)
        m_quality->addItem(uiText(key));
    // The list position is the quality value itself, and onOK stores it as such, so
    // kQualityNameKeys must stay in the order of the values. A value out of range is moved to the
    // nearest end.
    m_quality->setCurrentIndex(std::clamp(m_parameters.quality(), BfExportParameters::kQualityLow, BfExportParameters::kQualityMax));
    m_colorSpace->clear();
    for (int32_t space = BfExportParameters::kColorSpaceSRGB; space <= BfExportParameters::kColorSpaceWideGamutRGB; ++space)
        m_colorSpace->addItem(uiToQString(bfGetColorSpaceName(space)), space);
    // Colour spaces are found by item data, not position. An unknown one gives -1, which becomes 0
    // and selects sRGB, the first item.
    m_colorSpace->setCurrentIndex(std::max(0, m_colorSpace->findData(m_parameters.colorSpace())));
    (m_parameters.bitCount() == 8 ? m_bitCount8 : m_bitCount16)->setChecked(true);

    const int32_t type = m_parameters.type();
    // A JPEG record has no choice of bit depth and a TIFF record none of quality; the focus then
    // goes to the first control that can be used.
    m_bitCount8->setEnabled(type != BfExportParameters::kTypeJpeg);
    m_bitCount16->setEnabled(type != BfExportParameters::kTypeJpeg);
    m_quality->setEnabled(type != BfExportParameters::kTypeTiff);
    (m_quality->isEnabled() ? static_cast<QWidget*>(m_quality) : m_colorSpace)->setFocus();
}

void DlgBatchDetail::onOK()
{
    // Greyed controls are read too and hand back what they were loaded with. A depth other than 8
    // was loaded as 16, so a record with 12 comes back as 16.
    m_parameters.setBitCount(m_bitCount8->isChecked() ? 8 : 16);
    m_parameters.setQuality(m_quality->currentIndex());
    m_parameters.setColorSpace(m_colorSpace->currentData().toInt());
    endDialog(uiIdOk);
}
