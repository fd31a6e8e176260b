/*
 * Fills a tool bar with fixed buttons cut from one strip bitmap, followed by buttons for
 * registered applications. Both kinds go through the same step, which draws a square cell over the
 * bar's face colour in a normal and a disabled version and stores the pair on the action. Button
 * ids tie everything together: they pick the strip cell, the tooltip and the stored images. The
 * application names are kept by index, so that an id in the application range leads back to its
 * name.
 */
#include "tessaro/document/QuintaraToolBar.h"

#include <cstring>
#include <memory>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QToolButton>

#include "framework/BfApplication.h"
#include "framework/BfConfiguration.h"
#include "framework/BfExportParameters.h"
#include "imaging/XpBitmap.h"
#include "imaging/XpPixmap.h"
#include "tessaro/controls/ControlImages.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

namespace {

struct ToolTipKey {
    uint32_t id;
    const char16_t* key;
};

// Keys are looked up in the group Strings/ToolTips. The drop-downs 32300 to 32302 have no entry
// here.
const ToolTipKey kToolTipKeys[] = {
    {57601, u"FileOpen"},       {57604, u"FileSaveAs"},       {57643, u"EditUndo"},
    {57644, u"EditRedo"},       {32834, u"ToolHand"},         {32835, u"ToolZoom"},
    {32836, u"ToolSelectArea"}, {32782, u"ViewZoomIn"},       {32781, u"ViewZoomOut"},
    {32857, u"ViewZoomFit"},    {32783, u"ViewZoom100"},      {32777, u"EditRotateLeft90"},
    {32776, u"EditRotateRight90"},
};

// Property names under which an action keeps its images, so that normalImage and disabledImage
// return the composed pixels and not a rendering by the icon.
const char* const kNormalImage = "quintaraNormalImage";
const char* const kDisabledImage = "quintaraDisabledImage";

// A 32 x 32 BGRA pixmap as a QImage of its own.
QImage ImageOf(const XpPixmapBase& pixmap)
{
    const XpPlaneBase* plane = pixmap.GetPlane(0);
    const QImage view(plane->GetData(), pixmap.GetWidth(), pixmap.GetHeight(), plane->GetStride(),
                      QImage::Format_ARGB32);
    // The view only borrows the pixmap's memory, which composeCell frees on return, so the pixels
    // must be copied.
    return view.copy();
}

// Gives the action its normal and disabled images.
void SetImages(QAction* action, const std::pair<QImage, QImage>& images)
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(images.first), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(images.second), QIcon::Disabled);
    action->setIcon(icon);
    action->setProperty(kNormalImage, images.first);
    action->setProperty(kDisabledImage, images.second);
}

}  // namespace

QuintaraToolBar::QuintaraToolBar(QWidget* parent) : UiToolBar(QStringLiteral("QuintaraToolBar"), parent)
{
    setIconSize(QSize(kCell, kCell));
    setToolTipSource([this](uint32_t id) { return toolTipText(id, m_applicationNames); });
}

const std::vector<uint32_t>& QuintaraToolBar::buttonIds()
{
    // A 0 stands for a separator. The other ids must keep the order of the cells in the strip: one
    // inserted in the middle shifts the picture of each button after it.
    static const std::vector<uint32_t> ids = {57601, 57604, 0,     57643, 57644, 0,     32834, 32835, 32836, 0,
                                              32782, 32781, 32857, 32783, 0,     32777, 32776, 0,     32300, 32301,
                                              32302};
    return ids;
}

bool QuintaraToolBar::isDropDown(uint32_t id)
{
    return id == 57643 || id == 57644 || id == 32300 || id == 32301 || id == 32302;
}

std::pair<QImage, QImage> QuintaraToolBar::composeCell(const XpPixmapBase& bitmap, int32_t x, const QColor& face)
{
    // The whole cell must lie inside a 32-bit bitmap. In a strip 16 cells wide, x = 15 * kCell
    // passes and 16 * kCell gives a pair of null images.
    if (x < 0 || x + kCell > bitmap.GetWidth() || bitmap.GetHeight() < kCell || bitmap.GetBitsPerPixel(0) != 32)
        return {};
    XpPixmapBgra normal;
    XpPixmapBgra disabled;
    if (normal.Allocate(kCell, kCell) != XP_OK || disabled.Allocate(kCell, kCell) != XP_OK)
        return {};
    const auto red = uint8_t(face.red());
    const auto green = uint8_t(face.green());
    const auto blue = uint8_t(face.blue());
    fillPixmapBGRA32(normal, red, green, blue, 0);
    fillPixmapBGRA32(disabled, red, green, blue, 0);
    xpAlphaBlit(normal, 0, 0, kCell, kCell, bitmap, x, 0);
    blendBGRAOntoBGRAWithOpacity(disabled, 0, 0, kCell, kCell, bitmap, x, 0, kDisabledOpacity);
    return {ImageOf(normal), ImageOf(disabled)};
}

void QuintaraToolBar::composeImages(const XpPixmapBase* bitmap, const QColor& face)
{
    clear();
    int32_t cell = 0;
    for (uint32_t id : buttonIds()) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        QAction* action = addAction(QString());
        uiSetId(action, id);
        if (bitmap != nullptr) {
            const std::pair<QImage, QImage> images = composeCell(*bitmap, cell * kCell, face);
            if (!images.first.isNull())
                SetImages(action, images);
        }
        // Separators take no cell, but a button whose picture failed does. Thus 57643, fourth in
        // the list after a separator, uses cell 2, at x = 2 * kCell.
        ++cell;
        if (isDropDown(id))
            setDropDown(id, new QMenu(this));
    }
    // Divides the fixed buttons from the application buttons that refreshImages appends.
    addSeparator();
    setToolTipSource([this](uint32_t id) { return toolTipText(id, m_applicationNames); });
}

void QuintaraToolBar::refreshImages(const BfConfiguration& configuration)
{
    for (uint32_t id = kFirstApplicationId; id <= kLastApplicationId; ++id) {
        if (QAction* old = action(id)) {
            removeAction(old);
            // removeAction only takes the action off the bar; it does not destroy it. Without this
            // loop a second refresh would add buttons with ids already in use.
            delete old;
        }
    }
    m_applicationNames.clear();
    const int32_t count = configuration.registeredApplicationCount();
    for (int32_t i = 0; i < count; ++i) {
        const BfExportParameters application = configuration.registeredApplicationAt(i);
        XpString name;
        application.getName(name);
        // Stored before the checks below, even for an application that gets no button. If
        // application 0 has no icon, application 1 still has id kFirstApplicationId + 1 and finds
        // its name at index 1.
        m_applicationNames.push_back(name);
        if (uint32_t(i) > kLastApplicationId - kFirstApplicationId)
            continue;
        const QIcon icon = tessaroProgramIcon(application.path());
        if (!icon.isNull())
            addIconButton(icon, kFirstApplicationId + uint32_t(i));
    }
    setToolTipSource([this](uint32_t id) { return toolTipText(id, m_applicationNames); });
}

void QuintaraToolBar::addIconButton(const QIcon& icon, uint32_t id)
{
    QImage drawn = icon.pixmap(QSize(kCell, kCell)).toImage().convertToFormat(QImage::Format_ARGB32);
    // The icon may deliver another size than asked for, while the copy below needs exactly kCell
    // pixels in each of kCell rows. A null image stays null here and is caught next.
    if (drawn.size() != QSize(kCell, kCell))
        drawn = drawn.scaled(kCell, kCell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    XpPixmapBgra cell;
    if (drawn.isNull() || cell.Allocate(kCell, kCell) != XP_OK)
        return;
    for (int32_t y = 0; y < kCell; ++y)
        std::memcpy(cell.GetPlane(0)->GetRow(y), drawn.constScanLine(y), size_t(kCell) * 4);
    const std::pair<QImage, QImage> images = composeCell(cell, 0, palette().color(QPalette::Button));
    QAction* button = addAction(QString());
    uiSetId(button, id);
    SetImages(button, images);
}

void QuintaraToolBar::composeImages()
{
    const std::unique_ptr<XpPixmapBase> bitmap = tessaroLoadBitmap(kBitmapId);
    // A bitmap that fails to load still gives the buttons, without pictures. The face colour
    // becomes part of the images, so a new palette shows only once they are composed again.
    composeImages(bitmap.get(), palette().color(QPalette::Button));
}

XpString QuintaraToolBar::toolTipText(uint32_t id, const std::vector<XpString>& applicationNames)
{
    if (id >= kFirstApplicationId && id <= kLastApplicationId) {
        const size_t index = id - kFirstApplicationId;
        return index < applicationNames.size() ? applicationNames[index] : XpString();
    }
    for (const ToolTipKey& entry : kToolTipKeys) {
        if (entry.id == id)
            return bfGetGroupString(u"Strings/ToolTips", entry.key);
    }
    return XpString();
}

QImage QuintaraToolBar::normalImage(uint32_t id) const
{
    const QAction* a = action(id);
    // Null for an unknown id and for a button that never got a picture.
    return a ? a->property(kNormalImage).value<QImage>() : QImage();
}

QImage QuintaraToolBar::disabledImage(uint32_t id) const
{
    const QAction* a = action(id);
    return a ? a->property(kDisabledImage).value<QImage>() : QImage();
}
