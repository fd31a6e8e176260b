/*
 * A small modeless window with a percentage bar that the caller moves step by step. Showing it
 * sets the bar back to 0 and centres the window on its owner, or on the primary screen without
 * one. Each new position is painted at once, so the bar moves even while the caller's work keeps
 * the event loop waiting.
 */
#include "pellora/common/DlgProgressSimple.h"

#include <algorithm>

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "pellora/common/PlFramework.h"
#include "ui/UiCmdUI.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

constexpr int kClientWidth = 320;
constexpr int kClientHeight = 48;
constexpr int kMargin = 12;

} // namespace

DlgProgressSimple::DlgProgressSimple(QWidget* parent) : UiDialog(parent)
{
    m_bar = new QProgressBar(this);
    uiSetId(m_bar, kIdProgressBar);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(m_bar);
    setWindowTitle(uiToQString(getLocalizedString(u"Strings/ApplicationName")));
    setCloseEnabled(false);
    setModal(false);
    // The margins leave 24 of the 48 pixels for the bar; a style whose bar needs more makes the
    // window higher.
    setFixedSize(kClientWidth, std::max(kClientHeight, layout->totalMinimumSize().height()));
}

DlgProgressSimple::~DlgProgressSimple() = default;

bool DlgProgressSimple::showModeless(QWidget* owner)
{
    // Passing the flags on keeps this a window of its own; setParent with the owner alone would
    // embed it.
    if (owner && owner != parentWidget())
        setParent(owner, windowFlags());
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    QRect area;
    if (owner)
        area = owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    return isVisible();
}

void DlgProgressSimple::setPosition(int32_t position)
{
    // QProgressBar ignores a value outside its range, so 130 is brought to 100 and -5 to 0 first.
    m_bar->setValue(std::clamp(position, 0, 100));
    m_bar->repaint();
}

int32_t DlgProgressSimple::position() const
{
    return m_bar->value();
}

} // namespace pellora
