/*
 * Lists the view's label and value rows in two columns and remembers the palette's size between
 * sessions. The size is read from the profile in initDialogBar, kept up to date by resizeEvent and
 * written back by the destructor. Resizing passes through calcDynamicLayout, which filters out
 * lengths that are too short, and ends in layoutList, which fits the list to the palette.
 */
#include <algorithm>

#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTreeWidget>

#include "framework/BfApplicationServices.h"
#include "framework/BfViewInformation.h"
#include "tessaro/palettes/ViewPalettes.h"
#include "ui/UiCmdUI.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace {

// The template's list and the palette around it: narrow enough that the
// palette at its first place ends before the histogram's.
const QRect kListRect(2, 2, 316, 300);
constexpr int32_t kColumn0Width = 150;
constexpr int32_t kColumn1Width = 200;
// The shortest length a drag may give the floating palette.
constexpr int32_t kShortestLength = 100;

const char16_t kPlacementSection[] = u"WindowPlacement";
const char16_t kWidthEntry[] = u"Property_Width";
const char16_t kHeightEntry[] = u"Property_Height";

} // namespace

DlgInformation::DlgInformation(QWidget* owner, UiProfile* profile, uint32_t controlId)
    : BaseDialogBar(owner, controlId), m_profile(profile)
{
    setWindowTitle(uiText(u"Palettes/Information"));
    resize(kListRect.width() + 4, kListRect.height() + 4);
    m_view = new BfViewInformation();
    attachPaletteView(*this, *this, *m_view);
}

DlgInformation::~DlgInformation()
{
    detachPaletteView(*this, *this, m_view);
    m_view = nullptr;
    // Works from the remembered members alone, so it can run after the view has been let go.
    saveSize();
}

void DlgInformation::saveSize()
{
    if (!m_profile)
        return;
    m_profile->writeInt(kPlacementSection, kWidthEntry, m_rememberedWidth);
    m_profile->writeInt(kPlacementSection, kHeightEntry, m_rememberedHeight);
}

bool DlgInformation::initDialogBar()
{
    if (!BaseDialogBar::initDialogBar())
        return false;
    if (m_list)
        return true;
    m_list = new UiReportList(this, u"Strings/Information/Column1", u"Strings/Information/Column2");
    uiSetId(m_list, kList);
    m_list->setGeometry(kListRect);
    m_list->setColumnWidth(0, kColumn0Width);
    m_list->setColumnWidth(1, kColumn1Width);

    if (m_profile) {
        m_rememberedWidth = m_profile->getInt(kPlacementSection, kWidthEntry, 0);
        m_rememberedHeight = m_profile->getInt(kPlacementSection, kHeightEntry, 0);
    }
    // Two zeros mean that no size has been stored. The default then has room for 34 lines of text,
    // the header and 40 pixels more, and so follows the font.
    if (m_rememberedWidth == 0 && m_rememberedHeight == 0) {
        const QFontMetrics metrics(m_list->font());
        m_rememberedWidth = m_list->width() - 2;
        m_rememberedHeight = 34 * metrics.boundingRect(QStringLiteral("ABC")).height() +
                             m_list->header()->sizeHint().height() + 40;
    }
    resize(m_rememberedWidth, m_rememberedHeight);
    layoutList();
    return true;
}

bool DlgInformation::notify(XpSharedPtr<BfNotification> notification)
{
    notification.reset();
    return false;
}

int32_t DlgInformation::redraw()
{
    if (!isLive() || !m_list)
        return 0;
    static_cast<UiReportList*>(m_list)->setRows(m_view->rows());
    // The labels are never cut: their column takes the widest of them.
    static_cast<UiReportList*>(m_list)->fitLabelColumn(kColumn0Width);
    // Has to follow the fitting of the label column, because the value column gets what that one
    // leaves.
    layoutList();
    return 0;
}

// Takes one length at a time, a height if kLengthY is set and a width otherwise, and returns the
// remembered size. A length of 100 or less changes nothing; while both members are zero the result
// is an invalid size, which resizeEvent ignores.
QSize DlgInformation::calcDynamicLayout(int32_t length, uint32_t mode)
{
    if (length > kShortestLength) {
        if (mode & kLengthY)
            m_rememberedHeight = length;
        else
            m_rememberedWidth = length;
    }
    if (m_rememberedWidth == 0 && m_rememberedHeight == 0)
        return QSize();
    return QSize(m_rememberedWidth, m_rememberedHeight);
}

void DlgInformation::resizeEvent(QResizeEvent* event)
{
    BaseDialogBar::resizeEvent(event);
    // The resize further down can bring a nested call of this handler; the flag stops it before it
    // alters the remembered size.
    if (m_resizing)
        return;
    // A drag below the shortest length keeps the previous length in that
    // direction.
    m_resizing = true;
    calcDynamicLayout(event->size().width(), 0);
    // Dragging a palette of 320 by 300 to 320 by 80 leaves the remembered height at 300, so kept
    // is 320 by 300 and the palette springs back.
    const QSize kept = calcDynamicLayout(event->size().height(), kLengthY);
    if (kept.isValid() && kept != event->size())
        resize(kept);
    m_resizing = false;
    // Stores the size the palette really has now, which may differ from the one asked for.
    m_rememberedWidth = width();
    m_rememberedHeight = height();
    layoutList();
}

void DlgInformation::layoutList()
{
    if (!m_list)
        return;
    m_list->setGeometry(2, 2, width() - 2, height() - 2);
    // With a palette 320 wide and labels of 150, the value column gets 320 - 150 - 8 = 162.
    m_list->setColumnWidth(1, width() - m_list->columnWidth(0) - 8);
}
