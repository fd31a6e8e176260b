/*
 * Builds a column of palette buttons with a minimise button at its foot, and switches it between a
 * wide form with icons and text and a narrow form with icons alone. The constructor creates the
 * controls; initDialogBar places them and applies the state read from the profile. Later clicks go
 * through setMinimized, which ends in the same applyMinimized. The destructor writes the state
 * back under the section for this control id, where initDialogBar looks for it.
 */
#include "tessaro/palettes/DlgDevelopment.h"

#include <QApplication>
#include <QPalette>

#include "framework/BfApplicationServices.h"
#include "tessaro/controls/PixmapButton.h"
#include "ui/UiCmdUI.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace {

// The gap is the space left below a button. Entry i belongs to m_buttons[i] and kButtonIds[i], so
// the tables must keep one order.
struct ButtonEntry {
    uint32_t icon;
    int32_t gap;
    const char16_t* text;
};

constexpr ButtonEntry kButtons[DlgDevelopment::kButtonCount] = {
    {306, 2, u"Palettes/Histogram"},   {307, 2, u"Palettes/Navigator"},  {310, 6, u"Palettes/Information"},
    {319, 6, u"Palettes/VersionStack"}, {0, 0, u"Palettes/Container1"}, {0, 0, u"Palettes/Container2"},
    {0, 0, u"Palettes/Container3"},     {0, 0, u"Palettes/ToneCurve"},
};

constexpr int32_t kTop = 8;
constexpr int32_t kButtonHeight = 24;
constexpr int32_t kMargin = 10;
constexpr int32_t kMinimizedInset = 10;

} // namespace

DlgDevelopment::DlgDevelopment(QWidget* owner, uint32_t controlId, int32_t templateWidth, UiProfile* profile)
    : BaseDialogBar(owner, controlId),
      m_skin(QApplication::palette().color(QPalette::Button)),
      m_templateWidth(templateWidth),
      m_profile(profile)
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = new PaletteButton(this);
        uiSetId(m_buttons[i], kButtonIds[i]);
        m_buttons[i]->setText(uiText(kButtons[i].text));
    }
    m_minimizeButton = new PixmapButton(this);
    uiSetId(m_minimizeButton, kMinimizeButton);
    mapCommand(kMinimizeButton, [this] { setMinimized(!m_minimized); });
    mapUpdate(kMinimizeButton, [](UiCmdUI& item) { item.enable(true); });
}

DlgDevelopment::~DlgDevelopment()
{
    if (m_profile && m_profile->isValid())
        m_profile->writeInt(UiProfile::paletteSection(controlId()), u"Minimize", m_minimized ? 1 : 0);
}

bool DlgDevelopment::initDialogBar()
{
    if (!BaseDialogBar::initDialogBar())
        return false;
    m_minimizeButton->setBitmapStrip(kMinimizeBitmap);
    m_minimizeButton->reloadImages();
    int32_t y = kTop;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        PaletteButton* b = m_buttons[i];
        b->setGeometry(kMargin, y, m_templateWidth - 2 * kMargin, kButtonHeight);
        b->setSkin(&m_skin);
        b->setIcon(kButtons[i].icon);
        // With the table above, the tops are 8, 34, 60, 90, 120, 144, 168 and 192, and y ends at
        // 216.
        y += kButtonHeight + kButtons[i].gap;
    }
    // The slot below the last button ends at y + its height; the minimise
    // button sits at its foot.
    const int32_t bottom = y + kButtonHeight;
    QSize size = m_minimizeButton->sizeHint();
    if (size.isEmpty())
        size = QSize(16, 16);
    m_minimizeButton->setGeometry(14, bottom - 16, size.width(), size.height());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With y at 216, bottom
    // is 240; a button 16 high covers rows 224 to 239 and the height becomes 250.
    m_expandedHeight = m_minimizeButton->geometry().bottom() + 1 + 10;
    const bool minimized =
        m_profile && m_profile->getInt(UiProfile::paletteSection(controlId()), u"Minimize", 0) != 0;
    // Called directly because setMinimized returns early when the stored state equals m_minimized,
    // which would skip this first sizing.
    applyMinimized(minimized);
    return true;
}

bool DlgDevelopment::refreshAllPalettes()
{
    // The live state is asked again before each palette, so the loop stops as soon as it is lost
    // and the caller gets false.
    for (PaletteDialogBar* palette : m_childPalettes) {
        if (!isLive())
            break;
        palette->refreshFromView();
    }
    return isLive();
}

void DlgDevelopment::applyMinimized(bool minimized)
{
    // Only the width differs between the states. Minimised it is 10 + 10 + 24 = 44, which leaves
    // 44 - 10 - 10 = 24 for the buttons, as wide as they are high.
    m_defaultSize = minimized ? QSize(kMinimizedInset + kMargin + kButtonHeight, m_expandedHeight)
                              : QSize(m_templateWidth, m_expandedHeight);
    m_minimizeBitmap = minimized ? kExpandBitmap : kMinimizeBitmap;
    m_minimizeButton->setBitmapStrip(m_minimizeBitmap);
    m_minimizeButton->reloadImages();
    resize(m_defaultSize);
    const int32_t buttonWidth = m_defaultSize.width() - kMinimizedInset - kMargin;
    for (PaletteButton* b : m_buttons) {
        b->resize(buttonWidth, kButtonHeight);
        b->setDisplayMode(minimized ? PaletteButton::iconOnly : PaletteButton::iconAndText);
    }
    m_minimized = minimized;
}

void DlgDevelopment::setMinimized(bool minimized)
{
    if (minimized == m_minimized)
        return;
    // The frame keeps its top-left corner and takes the new size.
    const QPoint corner = floatingFrameRect().topLeft();
    applyMinimized(minimized);
    if (isWindow() && isVisible())
        floatAt(corner);
    update();
}
