#pragma once
// DlgSettings: the preferences, a property sheet of four pages in this
// order: registered applications, colour management, palettes and
// development. Each page reads the program configuration when it is first
// shown and writes it back when the sheet is confirmed; a page never opened
// writes nothing, and cancelling writes nothing.
//
// The main window's preferences command only creates the sheet and runs
// doModal; on OK it refreshes what depends on the settings (toolbar images,
// layout, palettes).
//
// Lives on the user-interface thread.

#include <cstdint>
#include <functional>

#include "base/XpString.h"
#include "ui/UiPropertyPage.h"
#include "ui/UiPropertySheet.h"

class AlphaEdit;
class DirectSliderCtrl;
class DlgRegisteredApplication;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class DlgColorManagement : public UiPropertyPage {
public:
    static constexpr uint32_t kIdSRGB = 1722;
    static constexpr uint32_t kIdAdobeRGB = 1720;
    static constexpr uint32_t kIdWideGamut = 1723;
    static constexpr uint32_t kIdNone = 1721;
    static constexpr uint32_t kIdMonitorOff = 1713;
    static constexpr uint32_t kIdMonitorOn = 1712;
    static constexpr uint32_t kIdChoose = 1107;
    static constexpr uint32_t kIdDescription = 1424;

    DlgColorManagement();
    bool onApply() override;
    const XpString& profilePath() const { return m_profilePath; }

protected:
    void onInitDialog() override;

private:
    void onChoose();
    void showDescription();

    QRadioButton* m_spaces[4];
    QRadioButton* m_monitorOff;
    QRadioButton* m_monitorOn;
    QPushButton* m_choose;
    QLabel* m_description;
    XpString m_profilePath;
};

class DlgToolPalette : public UiPropertyPage {
public:
    static constexpr uint32_t kIdTransparent = 1212;
    static constexpr uint32_t kIdInactiveSlider = 1910;
    static constexpr uint32_t kIdActiveSlider = 1900;
    static constexpr uint32_t kIdInactiveEdit = 1417;
    static constexpr uint32_t kIdActiveEdit = 1400;
    static constexpr uint32_t kIdActiveLabel = 2100;
    static constexpr uint32_t kIdInactiveLabel = 2109;
    static constexpr int32_t kMaxTransparency = 80;

    DlgToolPalette();
    bool onApply() override;

protected:
    void onInitDialog() override;

private:
    void refresh();
    void onEditDone(AlphaEdit* edit, DirectSliderCtrl* slider);

    QCheckBox* m_transparent;
    DirectSliderCtrl* m_inactive;
    DirectSliderCtrl* m_active;
    AlphaEdit* m_inactiveEdit;
    AlphaEdit* m_activeEdit;
    QLabel* m_activeLabel;
    QLabel* m_inactiveLabel;
    bool m_refreshing = false;
};

class DlgSettingsPageDevelopment : public UiPropertyPage {
public:
    static constexpr uint32_t kIdUseSIMD = 1216;
    static constexpr uint32_t kIdUseOldEngine = 1217;
    static constexpr uint32_t kIdPreDevelopmentOff = 1730;
    static constexpr uint32_t kIdPreDevelopmentOn = 1729;
    static constexpr uint32_t kIdMemoryCacheOff = 1731;
    static constexpr uint32_t kIdMemoryCacheOn = 1732;
    static constexpr uint32_t kIdCameraDevParamOff = 1733;
    static constexpr uint32_t kIdCameraDevParamOn = 1734;

    DlgSettingsPageDevelopment();
    bool onApply() override;

    // Whether the processor offers the vector instructions; by default the
    // configuration's own check.
    void setSimdCheck(std::function<bool()> check) { m_simdCheck = std::move(check); }

protected:
    void onInitDialog() override;

private:
    std::function<bool()> m_simdCheck;
};

class DlgSettings : public UiPropertySheet {
public:
    // The main window's caption is "Strings/Settings/Caption", page 0.
    explicit DlgSettings(const XpString& caption, QWidget* parent = nullptr, int32_t startPage = 0);
    explicit DlgSettings(QWidget* parent = nullptr, int32_t startPage = 0);

    DlgRegisteredApplication& applicationsPage() const { return *m_applications; }
    DlgColorManagement& colorManagementPage() const { return *m_colorManagement; }
    DlgToolPalette& palettePage() const { return *m_palette; }
    DlgSettingsPageDevelopment& developmentPage() const { return *m_development; }

private:
    DlgRegisteredApplication* m_applications;
    DlgColorManagement* m_colorManagement;
    DlgToolPalette* m_palette;
    DlgSettingsPageDevelopment* m_development;
};
