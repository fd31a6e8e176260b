#include "pellora/app/PlPalettes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMargins>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>
#include <QToolButton>

#include "framework/BfPixmapCache.h"
#include "pellora/app/PlPlaceSearch.h"
#include "framework/BfViewHistogram.h"
#include "ui/UiCmdUI.h"
#include "ui/UiDc.h"
#include "ui/UiMonitors.h"
#include "ui/UiPaletteContents.h"
#include "ui/UiPalettePlacement.h"
#include "ui/UiProfile.h"
#include "ui/UiString.h"

namespace pellora {

namespace {

const char16_t kLeft[] = u"NormalPosition_Left";
const char16_t kTop[] = u"NormalPosition_Top";
const char16_t kRight[] = u"NormalPosition_Right";
const char16_t kBottom[] = u"NormalPosition_Bottom";

// The histogram palette: the channel sets and front buttons above, the
// drawing below.
constexpr int32_t kHistogramWidth = 276;
constexpr int32_t kHistogramHeight = 178;
const QRect kSetsRect(8, 8, 100, 24);
const QRect kDrawingRect(8, 40, 260, 130);

// The shortest length a drag gives the information palette.
constexpr int32_t kShortestLength = 100;

} // namespace

QRect plPlaceBeside(const QRect& window, int32_t clientTop, const QSize& size, const QRect& screen,
                    int32_t shortestHeight, const std::vector<QRect>& taken, const std::optional<QPoint>& first,
                    const std::vector<QRect>& bars, const std::vector<QRect>& clear,
                    const std::vector<QRect>& preview, int32_t foldedHeight)
{
    // A place cut to the screen's height (down to shortestHeight) and moved
    // onto the screen.
    const auto onScreen = [&](QPoint topLeft) {
        QRect place(topLeft, size);
        if (place.bottom() > screen.bottom() && shortestHeight > 0)
            place.setHeight(std::max(shortestHeight, screen.bottom() + 1 - place.top()));
        if (place.bottom() > screen.bottom())
            place.moveBottom(screen.bottom());
        if (place.top() < screen.top())
            place.moveTop(screen.top());
        if (place.right() > screen.right())
            place.moveRight(screen.right());
        if (place.left() < screen.left())
            place.moveLeft(screen.left());
        return place;
    };
    const QRect menus(window.left(), window.top(), window.width(), std::max(0, clientTop - window.top()));
    const auto meets = [](const QRect& place, const std::vector<QRect>& others) {
        return std::any_of(others.begin(), others.end(), [&](const QRect& other) { return place.intersects(other); });
    };
    const auto free = [&](const QRect& place) {
        return !place.intersects(menus) && !meets(place, bars) && !meets(place, taken) && !meets(place, clear);
    };
    // Inside the window at x: below the menus, and below each bar the
    // palette would cover there.
    const auto belowBars = [&](int32_t x) {
        QRect place(QPoint(x, std::max(clientTop, screen.top())), size);
        for (bool moved = true; moved;) {
            moved = false;
            for (const QRect& bar : bars)
                if (place.intersects(bar)) {
                    place.moveTop(bar.bottom() + 1);
                    moved = true;
                }
        }
        return onScreen(place.topLeft());
    };

    const bool roomRight = window.right() + size.width() <= screen.right();
    const bool roomLeft = window.left() - size.width() >= screen.left();
    const QPoint inside(std::max(window.left(), screen.left()), std::max(clientTop, screen.top()));
    const int32_t insideRight = std::min(window.right(), screen.right()) + 1 - size.width();
    std::vector<QRect> candidates;
    if (first)
        candidates.push_back(onScreen(*first));
    if (roomRight) {
        candidates.push_back(onScreen(QPoint(window.right() + 1, window.top())));
        // Below a palette that already stands there.
        for (const QRect& other : taken)
            if (other.bottom() + size.height() <= screen.bottom())
                candidates.push_back(QRect(QPoint(window.right() + 1, other.bottom() + 1), size));
    }
    if (roomLeft)
        candidates.push_back(onScreen(QPoint(window.left() - size.width(), window.top())));
    candidates.push_back(belowBars(inside.x()));
    candidates.push_back(belowBars(insideRight));
    for (const QRect& place : candidates)
        if (free(place))
            return place;
    // Inside the window, clear of what it keeps clear: from the right edge
    // and the top on, as tall as it can be.
    constexpr int32_t kStep = 8;
    const QRect inner = window.intersected(screen);
    const PlPlaceGrid grid{inner, std::max(clientTop, inner.top()), kStep};
    if (!clear.empty()) {
        std::vector<QRect> obstacles{menus};
        for (const std::vector<QRect>* others : {&bars, &taken, &clear})
            obstacles.insert(obstacles.end(), others->begin(), others->end());
        const int32_t shortest = shortestHeight > 0 ? std::min(shortestHeight, size.height()) : size.height();
        for (int32_t height = size.height(); height >= shortest; height -= kStep) {
            if (const std::optional<QRect> place = plFirstClearPlace(grid, QSize(size.width(), height), obstacles))
                return *place;
            if (height > shortest && height - kStep < shortest)
                height = shortest + kStep;
        }
    }
    // No room at its size: folded, where that finds room (or covers
    // least).
    if (foldedHeight > 0 && foldedHeight < size.height())
        return plPlaceBeside(window, clientTop, QSize(size.width(), foldedHeight), screen, 0, taken, first, bars, clear,
                             preview);
    // Nothing is clear: where it covers least of the middles of the
    // previews, then of the previews, clear of the menus, bars and others.
    if (!clear.empty()) {
        std::vector<QRect> middles;
        for (const QRect& area : clear)
            if (std::any_of(preview.begin(), preview.end(), [&](const QRect& pane) { return pane.contains(area); }))
                middles.push_back(area);
        const QSize least(size.width(), shortestHeight > 0 ? std::min(shortestHeight, size.height()) : size.height());
        std::vector<QRect> excluded{menus};
        for (const std::vector<QRect>* others : {&bars, &taken})
            excluded.insert(excluded.end(), others->begin(), others->end());
        const std::optional<QRect> best = plLeastCoveringPlace(grid, least, excluded, middles, preview);
        if (best)
            return *best;
    }
    // No room clear of the others: at least clear of the menus and bars,
    // else of the menus.
    for (const QRect& place : candidates)
        if (!place.intersects(menus) && !meets(place, bars))
            return place;
    for (const QRect& place : candidates)
        if (!place.intersects(menus))
            return place;
    return onScreen(roomRight ? QPoint(window.right() + 1, window.top())
                              : roomLeft ? QPoint(window.left() - size.width(), window.top()) : inside);
}

// --- PlPaletteDialog ------------------------------------------------------------------

PlPaletteDialog::PlPaletteDialog(QWidget* parent, const char16_t* section, UiProfile* profile, Flag* flag)
    : QDialog(parent, Qt::Tool), m_profile(profile), m_section(section), m_flag(flag)
{
    setModal(false);
    // A palette that shows with the selection leaves the keyboard where it
    // was: the arrow keys go on moving through the thumbnails.
    setAttribute(Qt::WA_ShowWithoutActivating);
}

PlPaletteDialog::~PlPaletteDialog() = default;

void PlPaletteDialog::closeByUser()
{
    hide();
    if (m_flag)
        m_flag->set(false);
}

std::optional<QPoint> PlPaletteDialog::storedPosition() const
{
    if (!m_profile || !m_profile->isValid() || !m_profile->hasValue(m_section, kLeft))
        return std::nullopt;
    return QPoint(m_profile->getInt(m_section, kLeft, 0), m_profile->getInt(m_section, kTop, 0));
}

QPoint PlPaletteDialog::placement(const QPoint& firstPlace) const
{
    const std::optional<QPoint> stored = storedPosition();
    if (!stored)
        return firstPlace;
    const QPoint placed = uiPalettePlacement(uiMonitors(), stored, size());
    return placed == *stored ? placed : firstPlace;
}

void PlPaletteDialog::storePlace(bool withSize)
{
    if (!m_profile || !m_profile->isValid() || !m_everShown)
        return;
    // Where the program put the palette to fit the window and the screen
    // is not the user's choice: a palette still there keeps what was kept.
    if (atPlaceGiven() && (!withSize || size() == m_placedSize))
        return;
    const QRect place(placeNow(), size());
    m_profile->writeInt(m_section, kLeft, place.left());
    m_profile->writeInt(m_section, kTop, place.top());
    if (withSize) {
        m_profile->writeInt(m_section, kRight, place.left() + place.width());
        m_profile->writeInt(m_section, kBottom, place.top() + place.height());
    }
}

namespace {

std::function<QRect()>& screenAreaSource()
{
    static std::function<QRect()> source;
    return source;
}

} // namespace

void PlPaletteDialog::setScreenAreaSource(std::function<QRect()> source) { screenAreaSource() = std::move(source); }

QRect PlPaletteDialog::screenArea()
{
    if (const std::function<QRect()>& source = screenAreaSource())
        return source();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void PlPaletteDialog::placeBesideParentAtFirstShow(int32_t shortestHeight, const std::optional<QPoint>& first)
{
    m_placeBesideParent = true;
    m_shortestHeight = shortestHeight;
    m_firstPlace = first;
}

bool PlPaletteDialog::atPlaceGiven() const
{
    // The window system frames a palette once it is on the screen: where
    // the program put the frame, or where the palette itself stands.
    return m_placedSize.isValid() &&
           (placeNow() == m_placedAt || (!m_movedHidden && geometry().topLeft() == m_placedInside));
}

QPoint PlPaletteDialog::placeNow() const
{
    return m_movedHidden && m_hiddenAt ? *m_hiddenAt : pos();
}

bool PlPaletteDialog::atProgramPlace() const
{
    return atPlaceGiven() && size() == m_placedSize;
}

QMargins PlPaletteDialog::frameMargins() const
{
    // Known only while the palette is on the screen.
    const QWindow* window = windowHandle();
    return window && isVisible() ? window->frameMargins() : QMargins();
}

void PlPaletteDialog::putAt(const QRect& place, const QMargins& frame)
{
    const QSize size = place.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (foldedHeight() > 0)
        setFolded(size.height() < m_firstSize.height());
    else
        resize(size);
    // A palette on the screen whose frame Qt does not know yet (it has
    // just shown) is put inside the frame it will get.
    const QWindow* window = windowHandle();
    if (isVisible() && window && window->frameMargins() != frame)
        setGeometry(QRect(place.topLeft() + QPoint(frame.left(), frame.top()), this->size()));
    else
        move(place.topLeft());
    m_placeBesideParent = false;
    m_placedAt = place.topLeft();
    m_placedInside = geometry().topLeft();
    m_placedSize = this->size();
    m_placedFrame = frame;
    if (!m_settling)
        m_settleTries = 0;
    m_settling = true;
}

void PlPaletteDialog::settle()
{
    const QWindow* window = windowHandle();
    const QMargins frame = window ? window->frameMargins() : QMargins();
    // Not framed yet (or never, without a window manager).
    if (!m_settling || !isVisible() || frame.isNull())
        return;
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QPoint at = geometry().topLeft() - QPoint(frame.left(), frame.top());
    // There, resized by the user meanwhile, or tried often enough.
    if (at == m_placedAt || size() != m_placedSize || !owner || ++m_settleTries > 4) {
        m_settling = false;
        m_placedInside = geometry().topLeft();
        return;
    }
    // Framed more than it was placed with (no frame is known before a
    // palette first shows): placed again with the others.
    if (frame.left() > m_placedFrame.left() || frame.top() > m_placedFrame.top() ||
        frame.right() > m_placedFrame.right() || frame.bottom() > m_placedFrame.bottom()) {
        placeBeside(*owner);
        return;
    }
    // Framed elsewhere: put inside its frame where that frame is to stand.
    setGeometry(QRect(m_placedAt + QPoint(frame.left(), frame.top()), size()));
    m_placedInside = geometry().topLeft();
}

bool PlPaletteDialog::event(QEvent* event)
{
    // A window manager may move a palette it stops framing when the palette
    // hides (to where its frame stood): no move of the user's, undone when
    // the palette shows again.
    if (event->type() == QEvent::Move && event->spontaneous() && !isVisible() && m_hiddenAt)
        m_movedHidden = true;
    // Until the window system has framed the palette where the program put
    // it, what it reports of the palette (framed, moved) is checked.
    if (m_settling && isVisible() && !m_settlePosted &&
        (event->type() == QEvent::Move || event->type() == QEvent::Paint)) {
        m_settlePosted = true;
        QTimer::singleShot(0, this, [this] {
            m_settlePosted = false;
            settle();
        });
    }
    return QDialog::event(event);
}

bool PlPaletteDialog::willShow() const
{
    if (m_willShow)
        return m_willShow();
    return m_flag && m_flag->get();
}

void PlPaletteDialog::keepOnScreenAfterUserResize()
{
    if (!atPlaceGiven())
        return;
    const QRect screen = screenArea();
    const QRect place = frameGeometry();
    if (place.bottom() > screen.bottom()) {
        const int32_t up = std::min(place.bottom() - screen.bottom(), place.top() - screen.top());
        setGeometry(geometry().translated(0, -up));
        m_placedAt -= QPoint(0, up);
    }
    m_placedInside = geometry().topLeft();
}

void PlPaletteDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    m_hiddenAt = pos();
    m_movedHidden = false;
}

void PlPaletteDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_everShown = true;
    // Back where it stood when it was hidden.
    if (m_movedHidden && m_hiddenAt)
        move(*m_hiddenAt);
    m_movedHidden = false;
    if (!m_placeBesideParent && !atProgramPlace())
        return;
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    placeBeside(*owner);
    // Shown at start, before its window is on the screen: placed again by
    // the window's place on the screen once it shows (its frame known).
    if (!owner->isVisible() && !m_placeWhenOwnerShows) {
        m_placeWhenOwnerShows = owner;
        owner->installEventFilter(this);
    }
}

bool PlPaletteDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_placeWhenOwnerShows && event->type() == QEvent::Show) {
        QWidget* owner = m_placeWhenOwnerShows;
        m_placeWhenOwnerShows = nullptr;
        owner->removeEventFilter(this);
        // Not when the user has moved the palette meanwhile.
        if (isVisible() && atProgramPlace())
            QTimer::singleShot(0, this, [this, owner] {
                if (isVisible() && atProgramPlace() && owner->isVisible())
                    placeBeside(*owner);
            });
    }
    return QDialog::eventFilter(watched, event);
}

void PlPaletteDialog::placeBeside(QWidget& owner)
{
    // A window not shown yet has its menus and toolbars laid out first.
    if (!owner.isVisible() && owner.layout()) {
        owner.ensurePolished();
        owner.layout()->activate();
    }
    // Below the menu bar and the toolbars: the central widget's top.
    int32_t clientTop = owner.geometry().top();
    if (auto* main = qobject_cast<QMainWindow*>(&owner); main && main->centralWidget())
        clientTop = main->centralWidget()->mapToGlobal(QPoint(0, 0)).y();
    // The window's palettes: those still the program's (this one, the
    // others shown or about to show) are placed together in their order;
    // those the user placed stand where they are.
    std::vector<PlPaletteDialog*> placed;
    std::vector<QRect> taken;
    // The frame a palette gets; one not shown yet has none known, and all
    // of them are framed alike.
    QMargins frame;
    for (QObject* child : owner.children()) {
        auto* palette = dynamic_cast<PlPaletteDialog*>(child);
        if (!palette || !palette->isWindow())
            continue;
        const QMargins own = palette->frameMargins();
        frame = QMargins(std::max(frame.left(), own.left()), std::max(frame.top(), own.top()),
                         std::max(frame.right(), own.right()), std::max(frame.bottom(), own.bottom()));
        if (palette->m_placeBesideParent)
            palette->m_firstSize = palette->size();
        const bool programs = palette->m_placeBesideParent || palette->atProgramPlace();
        if (programs && (palette == this || palette->isVisible() || palette->willShow()))
            placed.push_back(palette);
        else if (palette->isVisible())
            taken.push_back(palette->frameGeometry());
    }
    std::stable_sort(placed.begin(), placed.end(), [](const PlPaletteDialog* a, const PlPaletteDialog* b) {
        return a->m_placeOrder < b->m_placeOrder;
    });
    const std::vector<QRect> bars = m_bars ? m_bars() : std::vector<QRect>();
    const std::vector<QRect> clear = m_clear ? m_clear() : std::vector<QRect>();
    const std::vector<QRect> previews = m_preview ? m_preview() : std::vector<QRect>();
    const QRect screen = screenArea();
    const QRect window = owner.frameGeometry();

    // The same window, screen and palettes give the same places: the last
    // arrangement stands without searching again.
    std::vector<int32_t> from;
    const auto add = [&from](const QRect& r) { from.insert(from.end(), {r.x(), r.y(), r.width(), r.height()}); };
    const auto addAll = [&](const std::vector<QRect>& rects) {
        from.push_back(int32_t(rects.size()));
        for (const QRect& r : rects)
            add(r);
    };
    add(window);
    add(screen);
    from.insert(from.end(), {clientTop, frame.left(), frame.top(), frame.right(), frame.bottom()});
    addAll(bars);
    addAll(clear);
    addAll(previews);
    addAll(taken);
    for (const PlPaletteDialog* palette : placed)
        from.insert(from.end(), {palette->m_placeOrder, palette->m_firstSize.width(), palette->m_firstSize.height()});
    if (from == m_arrangedFrom && m_arrangedPlace.isValid()) {
        putAt(m_arrangedPlace, frame);
        return;
    }

    for (PlPaletteDialog* palette : placed) {
        const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
        const QSize size = palette->m_firstSize + frameSize;
        const int32_t folded = palette->foldedHeight() > 0 ? palette->foldedHeight() + frameSize.height() : 0;
        const QRect place = plPlaceBeside(window, clientTop, size, screen, palette->m_shortestHeight, taken,
                                          palette->m_firstPlace, bars, clear, previews, folded);
        taken.push_back(place);
        palette->putAt(place, frame);
        palette->m_arrangedFrom = from;
        palette->m_arrangedPlace = place;
    }
}

void PlPaletteDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        closeByUser();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A palette is never ended by Enter.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void PlPaletteDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
    closeByUser();
}

void PlPaletteDialog::reject()
{
    closeByUser();
}

// --- DlgHistogram ------------------------------------------------------------------------

DlgHistogram::DlgHistogram(QWidget* parent, UiProfile* profile, Flag* flag)
    : PlPaletteDialog(parent, u"DialogHistogram", profile, flag), m_view(new BfViewHistogram())
{
    setWindowTitle(uiText(u"Palettes/Histogram"));
    setFixedSize(kHistogramWidth, kHistogramHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_sets = new QComboBox(this);
    uiSetId(m_sets, kIdChannelSets);
    m_sets->setGeometry(kSetsRect);
    static const char* const kLetters[4] = {"R", "G", "B", "Y"};
    for (int32_t c = 0; c < 4; ++c) {
        m_buttons[c] = new QPushButton(QString::fromLatin1(kLetters[c]), this);
        uiSetId(m_buttons[c], kFrontButtons[c]);
        m_buttons[c]->setGeometry(kSetsRect.right() + 8 + c * 28, kSetsRect.top(), 26, kSetsRect.height());
        m_buttons[c]->setFocusPolicy(Qt::NoFocus);
        m_buttons[c]->setAutoDefault(false);
        QObject::connect(m_buttons[c], &QPushButton::clicked, this, [this, c] { onFrontButton(c); });
    }
    // The drawing takes the place laid out for it.
    m_drawing = kDrawingRect;
    // Drawn in the screen's device pixels, so that its curves are as sharp
    // at twice the scale.
    const qreal ratio = devicePixelRatioF();
    m_view->createHistogramPixmap(int32_t(std::ceil(m_drawing.width() * ratio)),
                                  int32_t(std::ceil(m_drawing.height() * ratio)));
    uiFillChannelSets(*m_sets);
    QObject::connect(m_sets, &QComboBox::activated, this, [this](int) { onChannelSet(); });
    updateButtons();

    const QRect screen = screenArea();
    const QPoint corner(screen.right() + 1 - width(), screen.top());
    const QPoint placed = placement(corner);
    move(placed);
    // Without a kept place: the screen's corner unless that covers the main
    // window's menus or another palette.
    if (const std::optional<QPoint> stored = storedPosition(); !stored || placed != *stored)
        placeBesideParentAtFirstShow(0, corner);
    // After the information palette, before the development settings.
    setPlaceOrder(1);
}

DlgHistogram::~DlgHistogram()
{
    storePlace(false);
    m_view->detach();
}

void DlgHistogram::setSourcePixmap(const QImage& picture)
{
    if (picture.isNull())
        return;
    XpHistogram counts[4];
    uiHistogramsOf(picture, counts);
    m_view->showHistograms(counts);
    update();
}

void DlgHistogram::clearHistogram()
{
    XpHistogram counts[4];
    for (XpHistogram& histogram : counts)
        histogram.Clear();
    m_view->showHistograms(counts);
    update();
}

void DlgHistogram::onChannelSet()
{
    if (m_sets->currentIndex() < 0)
        return;
    const int32_t mask = uiChosenChannels(*m_sets);
    for (int32_t c = 0; c < 4; ++c)
        m_view->setChannelVisible(c, (mask & (1 << c)) != 0);
    m_view->redraw();
    updateButtons();
    update();
}

void DlgHistogram::onFrontButton(int32_t channel)
{
    m_view->bringChannelToFront(channel);
    m_view->redraw();
    update();
}

void DlgHistogram::updateButtons()
{
    const int32_t mask = uiChosenChannels(*m_sets);
    for (int32_t c = 0; c < 4; ++c)
        m_buttons[c]->setEnabled((mask & (1 << c)) != 0);
}

void DlgHistogram::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    UiDc dc(painter);
    if (m_view->hasPixmap()) {
        const XpSharedPtr<BfPixmapCache> pixmap = m_view->histogramPixmap();
        const QImage image = uiImageOfPixmap(pixmap.get());
        if (!image.isNull()) {
            const int32_t previous = dc.setStretchMode(XP_STRETCH_HALFTONE);
            dc.stretchImage(m_drawing, image, image.rect());
            dc.setStretchMode(previous);
            dc.excludeClipRect(m_drawing);
        }
    }
    dc.fillRect(rect(), palette().color(QPalette::Button));
}

// --- DlgInformation ----------------------------------------------------------------------

DlgInformation::DlgInformation(QWidget* parent, UiProfile* profile, Flag* flag)
    : PlPaletteDialog(parent, u"DialogInformation", profile, flag),
      m_list(new UiReportList(this, u"Strings/Information/Column1", u"Strings/Information/Column2"))
{
    setWindowTitle(uiText(u"Palettes/Information"));
    setSizeGripEnabled(false);
    uiSetId(m_list, kIdList);
    m_list->setColumnWidth(0, kLabelColumnWidth);
    m_list->setColumnWidth(1, kValueColumnWidth);

    QRect place(0, 0, kFirstWidth, kFirstHeight);
    const QRect screen = screenArea();
    place.moveTopLeft(screen.topLeft());
    bool kept = false;
    if (m_profile && m_profile->isValid() && m_profile->hasValue(section(), u"NormalPosition_Left")) {
        const int32_t left = m_profile->getInt(section(), u"NormalPosition_Left", 0);
        const int32_t top = m_profile->getInt(section(), u"NormalPosition_Top", 0);
        const int32_t right = m_profile->getInt(section(), u"NormalPosition_Right", 0);
        const int32_t bottom = m_profile->getInt(section(), u"NormalPosition_Bottom", 0);
        const QRect stored(left, top, std::max(right - left, kShortestLength), std::max(bottom - top, kShortestLength));
        const XpRect area(stored.left(), stored.top(), stored.left() + stored.width(), stored.top() + stored.height());
        if (intersectsAny(uiMonitors(), area)) {
            place = stored;
            kept = true;
        }
    }
    // Without a kept place the screen's corner would cover the main window's
    // menus: the palette opens beside the window instead.
    if (!kept)
        placeBesideParentAtFirstShow(kShortestLength);
    m_rememberedWidth = place.width();
    m_rememberedHeight = place.height();
    resize(place.size());
    move(place.topLeft());
    // The main window decides when it shows.
    hide();
}

DlgInformation::~DlgInformation()
{
    storePlace(true);
}

void DlgInformation::setRows(const std::vector<BfInformationRow>& rows)
{
    m_list->setRows(rows);
    // The labels are never cut (in this font "Exposure Compensation" is
    // wider than the usual 150 pixels); the value column takes the rest.
    const int32_t label = m_list->fitLabelColumn(kLabelColumnWidth);
    m_list->setColumnWidth(1, std::max(0, width() - label - 8));
}

void DlgInformation::clearRows()
{
    m_list->clearRows();
}

QSize DlgInformation::sizeForLength(int32_t length, uint32_t mode)
{
    if (length > kShortestLength) {
        if (mode & kLengthY)
            m_rememberedHeight = length;
        else
            m_rememberedWidth = length;
    }
    return QSize(m_rememberedWidth, m_rememberedHeight);
}

void DlgInformation::resizeEvent(QResizeEvent* event)
{
    PlPaletteDialog::resizeEvent(event);
    m_rememberedWidth = width();
    m_rememberedHeight = height();
    // Only the value column follows the width.
    m_list->setGeometry(2, 2, width() - 2, height() - 2);
    m_list->setColumnWidth(1, std::max(0, width() - m_list->columnWidth(0) - 8));
}

// --- DlgParametersView ---------------------------------------------------------------

DlgParametersView::DlgParametersView(QWidget* parent, UiProfile* profile, Flag* flag)
    : PlPaletteDialog(parent, u"DialogParameter", profile, flag)
{
    setWindowTitle(uiText(u"Strings/ParametersView/Title"));
    auto* nameLabel = new QLabel(uiText(u"Strings/ParametersView/Name"), this);
    m_name = new QLineEdit(this);
    uiSetId(m_name, kIdName);
    m_name->setReadOnly(true);
    nameLabel->setBuddy(m_name);
    m_list = new UiReportList(this, u"Strings/ParametersView/Column1", u"Strings/ParametersView/Column2");
    uiSetId(m_list, kIdList);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    // The list is as high as its fifteen rows; each column takes half its
    // width, enough for the widest setting's name (a cut value shows whole
    // as its tip).
    const QFontMetrics metrics(m_list->font());
    int32_t widest = 0;
    for (const BfInformationRow& row : uiParameterRows(m_parameters, true))
        widest = std::max(widest, metrics.horizontalAdvance(uiToQString(row.label)));
    for (int column = 0; column < 2; ++column)
        widest = std::max(widest, metrics.horizontalAdvance(m_list->headerItem()->text(column)));
    const int32_t column = std::max(widest + 16, kSketchSize);
    const int32_t frame = 2 * m_list->frameWidth();
    m_list->setColumnWidth(0, column);
    m_list->setColumnWidth(1, column);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setRows(uiParameterRows(m_parameters, true));
    const int32_t listHeight = m_list->header()->sizeHint().height() + m_list->sizeHintForRow(0) * kRowCount + frame;

    constexpr int32_t margin = 8;
    const int32_t nameHeight = m_name->sizeHint().height();
    const int32_t labelWidth = nameLabel->sizeHint().width();
    const int32_t listWidth = 2 * column + frame;
    nameLabel->setGeometry(margin, margin, labelWidth, nameHeight);
    // The fold button ends the name row.
    m_fold = new QToolButton(this);
    m_fold->setAutoRaise(true);
    m_fold->setGeometry(2 * margin + listWidth + kSketchSize - nameHeight, margin, nameHeight, nameHeight);
    QObject::connect(m_fold, &QToolButton::clicked, this, [this] {
        setFolded(!m_folded);
        keepOnScreenAfterUserResize();
    });
    m_name->setGeometry(2 * margin + labelWidth, margin, listWidth + kSketchSize - labelWidth - nameHeight - margin / 2,
                        nameHeight);
    m_foldedHeight = 2 * margin + nameHeight;
    const int32_t top = 2 * margin + nameHeight;
    m_list->setGeometry(margin, top, listWidth, listHeight);
    // The sketch stands right of the list.
    m_sketch = QRect(2 * margin + listWidth, top, kSketchSize, kSketchSize);
    m_unfoldedSize = QSize(3 * margin + listWidth + kSketchSize, top + std::max(listHeight, kSketchSize) + margin);
    setFolded(false);
    if (m_surface.create(m_sketch.width(), m_sketch.height()) == XP_OK)
        m_surface.clear();

    const QRect screen = screenArea();
    const QPoint middle(screen.left() + (screen.width() - width()) / 2, screen.top() + (screen.height() - height()) / 2);
    const QPoint placed = placement(middle);
    move(placed);
    // Without a kept place: the screen's middle unless that covers the
    // owner's menus or another palette.
    if (const std::optional<QPoint> stored = storedPosition(); !stored || placed != *stored)
        placeBesideParentAtFirstShow(0, middle);
    // The largest of the palettes, and the one that can fold, is placed
    // last: in what room the others leave.
    setPlaceOrder(2);
    refresh();
}

int32_t DlgParametersView::foldedHeight() const
{
    return m_foldedHeight;
}

void DlgParametersView::setFolded(bool folded)
{
    m_folded = folded;
    m_list->setVisible(!folded);
    m_fold->setArrowType(folded ? Qt::DownArrow : Qt::UpArrow);
    const QString tip = uiText(folded ? u"Strings/ParametersView/Unfold" : u"Strings/ParametersView/Fold");
    m_fold->setToolTip(tip);
    m_fold->setAccessibleName(tip);
    setFixedSize(folded ? QSize(m_unfoldedSize.width(), m_foldedHeight) : m_unfoldedSize);
    update();
}

DlgParametersView::~DlgParametersView()
{
    storePlace(false);
}

void DlgParametersView::setParameters(const XpDevelopmentParameters& parameters)
{
    m_parameters = parameters;
    postRefresh();
}

void DlgParametersView::clearParameters()
{
    m_parameters = BfDevelopmentParameters();
    postRefresh();
}

void DlgParametersView::setName(const XpString& name)
{
    m_parameters.SetName(name);
    m_name->setText(uiToQString(name));
    m_name->setCursorPosition(0);
}

void DlgParametersView::postRefresh()
{
    // Changes made in one turn of the event loop are shown once.
    if (m_refreshPosted)
        return;
    m_refreshPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshPosted = false;
        refresh();
    });
}

void DlgParametersView::refresh()
{
    m_surface.clear();
    m_name->setText(uiToQString(m_parameters.GetName()));
    m_name->setCursorPosition(0);
    m_list->setRows(uiParameterRows(m_parameters, true));
    ++m_refreshes;
    update();
}

void DlgParametersView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(QRegion(m_sketch)));
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.restore();
    if (m_folded)
        return;
    const XpSharedPtr<BfPixmapCache> surface = m_surface.pixmap();
    const QImage image = uiImageOfPixmap(surface.get());
    if (!image.isNull())
        painter.drawImage(m_sketch.topLeft(), image, QRect(QPoint(0, 0), m_sketch.size()));
    else
        painter.fillRect(m_sketch, Qt::white);
    uiDrawToneCurves(painter, m_sketch, m_parameters);
}

} // namespace pellora
