#pragma once
// DlgSaveFile: the save-as dialog of an open document. The user picks a
// file name and, through the file types, what to write: the RAW file with
// its development settings (RAW documents only), a JPEG or a TIFF; below
// the file list stand the output settings that type allows: JPEG quality,
// output colour space, bits per channel and the image area to store.
//
// The settings live in a BfExportParameters record, which starts from the
// choices of the last export ("ExportParameter.xml" in the program's
// settings folder; a missing or unreadable file gives the record's
// defaults, silently) and is written back there when the user confirms, the
// folder being made when missing. Cancel writes nothing; a failed write is
// not reported, the export goes on.
//
// The colour space the user picks in the dialog's own control is kept
// apart from the record as well (chosenColorSpace, in the program's
// profile): the space to propose for a picture that was in none of the
// three, which the record's last value, taken from whatever picture was
// exported last, is not.
//
// The export command makes one dialog on its stack, proposes a name
// (composeFileName), sets the colour space to start from (setColorSpace),
// calls DoModal and, after OK (1), reads the record (exportParameters) and
// the chosen path (pathName). The dialog holds the document until it goes.
//
// Types: filter entries in the order RAW (RAW documents only), JPEG, TIFF;
// the record's Type follows the entry chosen (1 RAW, 2 JPEG, 3 TIFF), and
// the name follows the type (BfDocumentManager::pathForType): the entry's
// extension is added to a name typed without one, and replaces another
// type's extension, in the name box as the type changes and in the path
// taken ("x.JPG" with the RAW type is "x.VZK"). Names holding
// a character that file names may not hold (\ / : , ; * ? " < > |) are
// refused with a warning that lists them, and the dialog stays open.
//
// Lives on the user-interface thread. It reads the document under the
// document's shared lock while it sets itself up.

#include <cstdint>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "framework/BfExportParameters.h"
#include "ui/UiFileDialog.h"

class BfDocument;
class QComboBox;
class QRadioButton;

class DlgSaveFile : public UiFileDialog {
public:
    // The output controls.
    static constexpr uint32_t kIdQuality = 1312;
    static constexpr uint32_t kIdColorSpace = 1303;
    static constexpr uint32_t kIdBitCount8 = 1701;
    static constexpr uint32_t kIdBitCount16 = 1700;
    static constexpr uint32_t kIdStoreImageArea = 1316;

    // Characters of the proposed path, its end included.
    static constexpr int32_t kFileNameCapacity = 520;

    // The remembered settings, beside the program's other settings.
    static constexpr const char16_t* kSettingsFileName = u"ExportParameter.xml";

    DlgSaveFile(const XpSharedPtr<BfDocument>& document, QWidget* parent = nullptr);
    ~DlgSaveFile() override;

    // Proposes the source's folder and title, without extension: the
    // extension of the type chosen is added to it.
    void composeFileName(const XpString& sourcePath);
    // The colour space to start from, in place of the remembered one.
    void setColorSpace(int32_t colorSpace);

    // 1 (OK: the record is remembered) or 2 (Cancel).
    int32_t DoModal();

    BfExportParameters& exportParameters() { return m_parameters; }
    const BfExportParameters& exportParameters() const { return m_parameters; }

    // The extension of each filter entry, in filter order.
    const std::vector<XpString>& extensions() const { return m_extensions; }

    // The colour space (1 to 3) the user last chose in the colour-space
    // control of a dialog that was confirmed, in this run or an earlier
    // one; 0 when they never chose one (or without an application).
    static int32_t chosenColorSpace();

    // "ExportParameter.xml" in the settings folder; empty when the folder is
    // unknown. With create, the folder is made when missing.
    static XpString settingsFilePath(bool create);
    // How the dialog names the output type (1 RAW with development
    // settings, 2 JPEG, 3 TIFF): its name and pattern, "JPEG (*.JPG)".
    static XpString typeName(int32_t type);

protected:
    void onInitDone() override;
    void onTypeChange() override;
    bool onFileNameOK() override;
    QString nameForType(const QString& typed) const override;

private:
    void buildFilter();
    void buildControls();
    // Enables the controls the chosen type uses and sets the record's Type.
    void updateOutputControls();
    void fillStoreImageArea();

    void OnSelChangeQuality(int index);
    void OnSelChangeColorSpace(int index);
    void OnSelChangeStoreImageArea(int index);
    void OnBitCount8();
    void OnBitCount16();

    QComboBox* m_quality = nullptr;
    QComboBox* m_colorSpace = nullptr;
    QRadioButton* m_bitCount8 = nullptr;
    QRadioButton* m_bitCount16 = nullptr;
    QComboBox* m_storeImageArea = nullptr;

    XpString m_filter;
    XpString m_fileName;
    std::vector<XpString> m_extensions;
    XpSharedPtr<BfDocument> m_document;
    BfExportParameters m_parameters;
    // What the user picked in the colour-space control; 0 until they do.
    int32_t m_chosenColorSpace = 0;
    bool m_raw = false;
};
