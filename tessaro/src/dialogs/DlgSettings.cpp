/*
 * Fills a settings sheet with four pages and carries values between the shared configuration
 * object and the controls. The three pages defined here build their controls and command handlers
 * in the constructor, read the configuration in onInitDialog and write it back in onApply. In
 * between, the edits live in the widgets and in m_profilePath, and a change merely marks its page
 * as modified. When no configuration is at hand, reading and writing are skipped, but onApply
 * still ends in the base class. The numeric ids given to the controls tie them to the command map
 * and to the lookup by id.
 */
#include "tessaro/dialogs/DlgSettings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfDocumentController.h"
#include "tessaro/controls/AlphaEdit.h"
#include "tessaro/controls/DirectSliderCtrl.h"
#include "tessaro/dialogs/DlgRegisteredApplication.h"
#include "tessaro/dialogs/DlgSelectProfile.h"
#include "ui/UiCmdUI.h"
#include "ui/UiCommandIds.h"
#include "ui/UiNumberText.h"
#include "ui/UiString.h"

namespace {

// Null as long as there is no application object, so each caller tests the result before using it.
BfConfiguration* configuration()
{
    return bfApplication() ? bfApplication()->getConfiguration() : nullptr;
}

// Numbers a control and hands it back with its own type, so that creating, numbering and storing
// it fit in one expression. The handlers and the control lookup find it by this id later.
template <class T>
T* numbered(T* control, uint32_t id)
{
    uiSetId(control, id);
    return control;
}

} // namespace

// --- Colour management ---------------------------------------------------------------------

DlgColorManagement::DlgColorManagement() : UiPropertyPage(bfGetString(u"Strings/Settings/ColorManagement/Title"))
{
    auto* spaces = new QGroupBox(uiText(u"Strings/Settings/ColorManagement/WorkingColorSpace"), this);
    auto* spacesLayout = new QVBoxLayout(spaces);
    // This order is also the order of m_spaces: 0 sRGB, 1 Adobe RGB, 2 wide gamut, 3 none. The
    // table in onInitDialog and the tests in onApply depend on it.
    const uint32_t ids[4] = {kIdSRGB, kIdAdobeRGB, kIdWideGamut, kIdNone};
    for (int32_t i = 0; i < 4; ++i) {
        // Colour spaces are numbered from 1, so button 0 asks for the name of space 1 and button 2
        // for that of space 3. Button 3 stands for no space and takes its caption from the string
        // table.
        const QString caption =
            i < 3 ? uiToQString(bfGetColorSpaceName(i + 1)) : uiText(u"Strings/Settings/ColorManagement/NoWorkingSpace");
        m_spaces[i] = numbered(new QRadioButton(caption, spaces), ids[i]);
        spacesLayout->addWidget(m_spaces[i]);
    }
    auto* monitor = new QGroupBox(uiText(u"Strings/Settings/ColorManagement/Monitor"), this);
    auto* monitorLayout = new QGridLayout(monitor);
    // Radio buttons with the same parent exclude one another in Qt. Having the group box as parent
    // keeps this pair apart from the four colour space buttons.
    m_monitorOff = numbered(new QRadioButton(uiText(u"Strings/Settings/ColorManagement/MonitorOff"), monitor), kIdMonitorOff);
    m_monitorOn = numbered(new QRadioButton(uiText(u"Strings/Settings/ColorManagement/MonitorOn"), monitor), kIdMonitorOn);
    m_choose = numbered(new QPushButton(uiText(u"Strings/Settings/ColorManagement/Choose"), monitor), kIdChoose);
    m_description = numbered(new QLabel(monitor), kIdDescription);
    m_description->setFrameShape(QFrame::StyledPanel);
    // Keeps room for one line of text plus 6 pixels, so the framed label does not collapse while
    // it is empty.
    m_description->setMinimumHeight(m_description->fontMetrics().height() + 6);
    monitorLayout->addWidget(m_monitorOff, 0, 0, 1, 2);
    monitorLayout->addWidget(m_monitorOn, 1, 0, 1, 2);
    monitorLayout->addWidget(m_description, 2, 0);
    monitorLayout->addWidget(m_choose, 2, 1);
    monitorLayout->setColumnStretch(0, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(spaces);
    layout->addWidget(monitor);
    layout->addStretch();

    // One handler serves the id range and looks the button up by the id that came in. If there is
    // no such button, or it is not checked, the page stays unmodified.
    mapCommandRange(kIdAdobeRGB, kIdWideGamut, [this](uint32_t id) {
        if (auto* radio = control<QRadioButton>(id); radio && radio->isChecked())
            setModified();
    });
    // The Choose button follows this pair: a profile can be picked while the monitor profile is in
    // use.
    mapCommand(kIdMonitorOff, [this] {
        setModified();
        m_choose->setEnabled(false);
    });
    mapCommand(kIdMonitorOn, [this] {
        setModified();
        m_choose->setEnabled(true);
    });
    mapCommand(kIdChoose, [this] { onChoose(); });
}

void DlgColorManagement::onInitDialog()
{
    BfConfiguration* config = configuration();
    if (!config)
        return;
    const int32_t space = config->getWorkingColorSpace();
    // Turns the stored number into a button index: Adobe RGB is stored as 2 and radio[2] is 1,
    // while 0 leads to button 3. A stored value outside 0 to 3 checks no button.
    const int32_t radio[4] = {3, 0, 1, 2}; // 0 none, 1 sRGB, 2 Adobe RGB, 3 wide gamut
    if (space >= 0 && space <= 3)
        m_spaces[radio[space]]->setChecked(true);
    const bool use = config->getUseMonitorProfile();
    (use ? m_monitorOn : m_monitorOff)->setChecked(true);
    m_choose->setEnabled(use);
    // A working copy. onChoose may change it, but this page passes it on only in onApply, so a
    // profile that was picked and not applied has no effect.
    m_profilePath = config->getMonitorProfilePath();
    showDescription();
}

void DlgColorManagement::showDescription()
{
    m_description->setText(uiToQString(DlgSelectProfile::profileDescription(m_profilePath)));
}

// Lets the user pick another profile, starting from the present one. When the dialog ends without
// OK, the path, the description and the modified state stay as they were.
void DlgColorManagement::onChoose()
{
    DlgSelectProfile chooser(this);
    // In ICC profiles mntr is the signature of the display device class, so the chooser is asked
    // for monitor profiles.
    chooser.setProfileClass(u"mntr");
    chooser.setSelectedPath(m_profilePath);
    if (chooser.doModal() != uiIdOk)
        return;
    m_profilePath = chooser.selectedPath();
    setModified();
    showDescription();
}

// The monitor profile goes through the document controller, while the working space is written
// straight to the configuration.
bool DlgColorManagement::onApply()
{
    BfConfiguration* config = configuration();
    if (config) {
        if (BfDocumentController* controller = bfDocumentController())
            controller->setMonitorProfile(m_monitorOn->isChecked(), m_profilePath);
        // The reverse of the table in onInitDialog: button 0 is stored as 1, button 1 as 2, button
        // 2 as 3. The value 0 covers the last button and also the case that no button is checked.
        int32_t space = 0;
        if (m_spaces[0]->isChecked())
            space = 1;
        else if (m_spaces[1]->isChecked())
            space = 2;
        else if (m_spaces[2]->isChecked())
            space = 3;
        config->setWorkingColorSpace(space);
    }
    return UiPropertyPage::onApply();
}

// --- Palettes ------------------------------------------------------------------------------

DlgToolPalette::DlgToolPalette() : UiPropertyPage(bfGetString(u"Strings/Settings/Palettes/Title"))
{
    m_transparent = numbered(new QCheckBox(uiText(u"Strings/Settings/Palettes/Transparent"), this), kIdTransparent);
    m_activeLabel = numbered(new QLabel(uiText(u"Strings/Settings/Palettes/Active"), this), kIdActiveLabel);
    m_inactiveLabel = numbered(new QLabel(uiText(u"Strings/Settings/Palettes/Inactive"), this), kIdInactiveLabel);
    m_active = numbered(new DirectSliderCtrl(this), kIdActiveSlider);
    m_inactive = numbered(new DirectSliderCtrl(this), kIdInactiveSlider);
    m_activeEdit = numbered(new AlphaEdit(this), kIdActiveEdit);
    m_inactiveEdit = numbered(new AlphaEdit(this), kIdInactiveEdit);
    // Wide enough for the longest text expected, plus 16 pixels for frame and margins.
    for (AlphaEdit* edit : {m_activeEdit, m_inactiveEdit})
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 16);
    auto* grid = new QGridLayout;
    grid->addWidget(m_activeLabel, 0, 0, 1, 2);
    grid->addWidget(m_active, 1, 0);
    grid->addWidget(m_activeEdit, 1, 1);
    grid->addWidget(m_inactiveLabel, 2, 0, 1, 2);
    grid->addWidget(m_inactive, 3, 0);
    grid->addWidget(m_inactiveEdit, 3, 1);
    // The left margin indents the sliders below the check box that switches them on and off.
    grid->setContentsMargins(20, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_transparent);
    layout->addLayout(grid);
    layout->addStretch();

    mapCommand(kIdTransparent, [this] {
        setModified();
        refresh();
    });
    // Both sliders share this handler. The flag silences it while the program itself moves a
    // slider; without it, filling the page would already mark it as modified.
    for (DirectSliderCtrl* slider : {m_active, m_inactive})
        QObject::connect(slider, &QSlider::valueChanged, this, [this] {
            if (m_refreshing)
                return;
            setModified();
            refresh();
        });
    // editingFinished comes on Return or when the field loses the focus, so a half-typed number
    // does not move the slider.
    QObject::connect(m_activeEdit, &QLineEdit::editingFinished, this, [this] { onEditDone(m_activeEdit, m_active); });
    QObject::connect(m_inactiveEdit, &QLineEdit::editingFinished, this,
                     [this] { onEditDone(m_inactiveEdit, m_inactive); });
}

void DlgToolPalette::onInitDialog()
{
    // The flag is raised for the whole set-up, and one refresh at the end makes up for the slider
    // signals ignored meanwhile. The ranges are set before the values because QSlider cuts a value
    // to the range it has at that moment.
    m_refreshing = true;
    for (DirectSliderCtrl* slider : {m_active, m_inactive}) {
        slider->setRange(0, kMaxTransparency);
        slider->setPageStep(10);
        slider->setTickInterval(10);
        slider->setTickPosition(QSlider::TicksBelow);
    }
    if (BfConfiguration* config = configuration()) {
        m_transparent->setChecked(config->getUseTransparentPalette());
        // The configuration holds alpha and the slider shows its complement to 100: an alpha of 70
        // puts the slider at 30, and onApply turns 30 back into 70.
        m_active->setValue(100 - config->getActivePaletteAlpha());
        m_inactive->setValue(100 - config->getInactivePaletteAlpha());
    }
    m_refreshing = false;
    refresh();
}

// Brings what depends on the check box and the two sliders into line with them. It reads the
// slider values but does not change them.
void DlgToolPalette::refresh()
{
    const bool on = m_transparent->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{m_active, m_inactive, m_activeEdit, m_inactiveEdit,
                                                          m_activeLabel, m_inactiveLabel})
        widget->setEnabled(on);
    // The flag is a plain switch, not a counter, and is false when this method returns.
    // onInitDialog and onEditDone therefore end their own guarded part before they call it.
    m_refreshing = true;
    m_activeEdit->setText(uiNumberText(m_active->value()) + u"%");
    m_inactiveEdit->setText(uiNumberText(m_inactive->value()) + u"%");
    m_refreshing = false;
}

// The typed number goes to the slider, and refresh then writes back what the slider accepted: 35
// typed without a sign returns as 35%, and a text without a number returns as 0%.
void DlgToolPalette::onEditDone(AlphaEdit* edit, DirectSliderCtrl* slider)
{
    if (m_refreshing)
        return;
    m_refreshing = true;
    // The leading number ("35%" is 35; 0 without one), kept within the
    // slider's range by the slider.
    slider->setValue(uiWholeNumberOfText(uiFromQString(edit->text())));
    m_refreshing = false;
    refresh();
    // Needed here because the slider's own handler, which would mark the page, was silenced above.
    setModified();
}

bool DlgToolPalette::onApply()
{
    if (BfConfiguration* config = configuration()) {
        // With transparency off the two alpha values are left alone in the configuration, so the
        // earlier ones are there again when it is switched back on.
        if (m_transparent->isChecked()) {
            config->setUseTransparentPalette(true);
            config->setActivePaletteAlpha(100 - m_active->value());
            config->setInactivePaletteAlpha(100 - m_inactive->value());
        } else {
            config->setUseTransparentPalette(false);
        }
    }
    return UiPropertyPage::onApply();
}

// --- Development ---------------------------------------------------------------------------

DlgSettingsPageDevelopment::DlgSettingsPageDevelopment()
    : UiPropertyPage(bfGetString(u"Strings/Settings/Development/Title"))
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(numbered(new QCheckBox(uiText(u"Strings/Settings/Development/UseSIMD"), this), kIdUseSIMD));
    layout->addWidget(numbered(new QCheckBox(uiText(u"Strings/Settings/Development/UseOldEngine"), this), kIdUseOldEngine));
    // One row describes one group box with its off and on buttons, so a single loop can build the
    // three groups alike.
    struct Pair {
        const char16_t* title;
        const char16_t* off;
        const char16_t* on;
        uint32_t offId;
        uint32_t onId;
    };
    const Pair pairs[] = {
        {u"Strings/Settings/Development/PreDevelopment", u"Strings/Settings/Development/PreDevelopmentOff",
         u"Strings/Settings/Development/PreDevelopmentOn", kIdPreDevelopmentOff, kIdPreDevelopmentOn},
        {u"Strings/Settings/Development/MemoryCache", u"Strings/Settings/Development/MemoryCacheOff",
         u"Strings/Settings/Development/MemoryCacheOn", kIdMemoryCacheOff, kIdMemoryCacheOn},
        {u"Strings/Settings/Development/CameraDevParam", u"Strings/Settings/Development/CameraDevParamOff",
         u"Strings/Settings/Development/CameraDevParamOn", kIdCameraDevParamOff, kIdCameraDevParamOn},
    };
    for (const Pair& pair : pairs) {
        auto* group = new QGroupBox(uiText(pair.title), this);
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->addWidget(numbered(new QRadioButton(uiText(pair.off), group), pair.offId));
        groupLayout->addWidget(numbered(new QRadioButton(uiText(pair.on), group), pair.onId));
        layout->addWidget(group);
    }
    layout->addStretch();
    // The ranges go by the numeric order of the ids. A control added to this page needs an id
    // inside one of them, or a handler of its own.
    mapCommandRange(kIdUseSIMD, kIdUseOldEngine, [this](uint32_t) { setModified(); });
    mapCommandRange(kIdPreDevelopmentOn, kIdCameraDevParamOn, [this](uint32_t) { setModified(); });
}

void DlgSettingsPageDevelopment::onInitDialog()
{
    BfConfiguration* config = configuration();
    if (!config)
        return;
    // m_simdCheck, when set, answers in place of the configuration. Without SIMD the box is greyed
    // out but still shows the stored choice, which onApply then writes back unchanged.
    const bool simd = m_simdCheck ? m_simdCheck() : config->isSIMDAvailable();
    control<QCheckBox>(kIdUseSIMD)->setChecked(config->getUseSIMD());
    control(kIdUseSIMD)->setEnabled(simd);
    control<QCheckBox>(kIdUseOldEngine)->setChecked(config->getUseOldEngine());
    // One button of each pair is checked here, which lets onApply read the On button alone. The
    // lookups need no null test because the constructor made a control for each of these ids.
    control<QRadioButton>(config->getUsePreDevelopment() ? kIdPreDevelopmentOn : kIdPreDevelopmentOff)->setChecked(true);
    control<QRadioButton>(config->getUseMemoryCache() ? kIdMemoryCacheOn : kIdMemoryCacheOff)->setChecked(true);
    control<QRadioButton>(config->getUseCameraDevParam() ? kIdCameraDevParamOn : kIdCameraDevParamOff)->setChecked(true);
}

bool DlgSettingsPageDevelopment::onApply()
{
    if (BfConfiguration* config = configuration()) {
        config->setUseSIMD(control<QCheckBox>(kIdUseSIMD)->isChecked());
        config->setUseOldEngine(control<QCheckBox>(kIdUseOldEngine)->isChecked());
        config->setUsePreDevelopment(control<QRadioButton>(kIdPreDevelopmentOn)->isChecked());
        config->setUseMemoryCache(control<QRadioButton>(kIdMemoryCacheOn)->isChecked());
        config->setUseCameraDevParam(control<QRadioButton>(kIdCameraDevParamOn)->isChecked());
    }
    return UiPropertyPage::onApply();
}

// --- The sheet -----------------------------------------------------------------------------

DlgSettings::DlgSettings(const XpString& caption, QWidget* parent, int32_t startPage)
    : UiPropertySheet(caption, parent, startPage)
{
    // The base class has received startPage before any page exists. The pages are then added in a
    // fixed order, applications first and development last.
    m_applications = new DlgRegisteredApplication;
    m_colorManagement = new DlgColorManagement;
    m_palette = new DlgToolPalette;
    m_development = new DlgSettingsPageDevelopment;
    addPage(m_applications);
    addPage(m_colorManagement);
    addPage(m_palette);
    addPage(m_development);
    // Wide enough for every tab to show its whole title.
    if (auto* tabs = findChild<QTabWidget*>())
        setMinimumWidth(tabs->tabBar()->sizeHint().width() + 2 * layout()->contentsMargins().left() + 16);
}

DlgSettings::DlgSettings(QWidget* parent, int32_t startPage)
    : DlgSettings(bfGetString(u"Strings/Settings/Caption"), parent, startPage)
{
}
