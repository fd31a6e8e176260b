#pragma once
// DlgBatchDetail: the output details of a batch conversion for one output
// type: JPEG quality, output colour space and bits per channel.
//
// The dialog edits a copy of a BfExportParameters record: setParameters
// before doModal, parameters after OK. JPEG output (type 2) has no bit
// depth to choose, TIFF output (type 3) no quality: those controls are
// disabled, and the record keeps what they show. OK stores the bit count
// (8 with the 8-bit button checked, else 16), the quality (the index of the
// chosen step) and the colour space (1 sRGB, 2 Adobe RGB, 3 Wide Gamut RGB)
// and ends the dialog with 1; Cancel leaves the copy as it was and ends it
// with 2.
//
// Both programs' batch dialogs use it. Lives on the user-interface thread.

#include <cstdint>

#include "framework/BfExportParameters.h"
#include "ui/UiDialog.h"

class QComboBox;
class QPushButton;
class QRadioButton;

class DlgBatchDetail : public UiDialog {
public:
    static constexpr uint32_t kTemplateId = 140;
    static constexpr uint32_t kIdQuality = 1306;
    static constexpr uint32_t kIdColorSpace = 1305;
    static constexpr uint32_t kIdBitCount8 = 1701;
    static constexpr uint32_t kIdBitCount16 = 1700;

    explicit DlgBatchDetail(QWidget* parent = nullptr);
    ~DlgBatchDetail() override;

    void setParameters(const BfExportParameters& parameters) { m_parameters = parameters; }
    const BfExportParameters& parameters() const { return m_parameters; }

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    BfExportParameters m_parameters;
    QComboBox* m_quality;
    QComboBox* m_colorSpace;
    QRadioButton* m_bitCount8;
    QRadioButton* m_bitCount16;
};
