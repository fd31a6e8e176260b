/*
 * Passes Qt's drag and drop events on one widget to a UiDropHandler. An event filter on the widget
 * wraps the event's mime data in a UiDataObject, packs buttons and modifiers into a bit mask, asks
 * the handler for an effect and writes the answer back to the event as a Qt drop action.
 * registerTarget must come first; revoke, which the destructor also calls, undoes it.
 */
#include "ui/UiDropTarget.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "platform/XpClipboard.h"
#include "ui/UiClipboard.h"
#include "ui/UiString.h"

namespace {

// One bit per button or modifier, so combinations add up: the left button with Ctrl gives 0x01 |
// 0x08 = 0x09.
uint32_t keyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    uint32_t state = 0;
    state |= buttons & Qt::LeftButton ? 0x01u : 0u;
    state |= buttons & Qt::RightButton ? 0x02u : 0u;
    state |= modifiers & Qt::ShiftModifier ? 0x04u : 0u;
    state |= modifiers & Qt::ControlModifier ? 0x08u : 0u;
    state |= buttons & Qt::MiddleButton ? 0x10u : 0u;
    state |= modifiers & Qt::AltModifier ? 0x20u : 0u;
    return state;
}

// The drop effects are Qt's drop actions by number.
void answer(QDropEvent* event, uint32_t effect)
{
    // Other bits are masked off; an effect with none of the three left becomes 0, which is
    // Qt::IgnoreAction.
    const auto action = static_cast<Qt::DropAction>(effect & (uiDropEffectCopy | uiDropEffectMove | uiDropEffectLink));
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

} // namespace

bool UiDataObject::hasFormat(std::string_view format) const
{
    const QString mime = uiMimeTypeOfFormat(format);
    return m_data && !mime.isEmpty() && m_data->hasFormat(mime);
}

bool UiDataObject::hasFormat(int32_t format) const
{
    // A format number that yields no name counts as not present.
    const std::string name = xpClipboardFormatName(format);
    return !name.empty() && hasFormat(std::string_view(name));
}

std::vector<uint8_t> UiDataObject::data(std::string_view format) const
{
    // An empty result means either that the format is missing or that it holds no bytes; hasFormat
    // tells the two apart. It also guards the use of m_data below.
    if (!hasFormat(format))
        return {};
    const QByteArray bytes = m_data->data(uiMimeTypeOfFormat(format));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<XpString> UiDataObject::files() const
{
    std::vector<XpString> paths;
    if (!m_data || !m_data->hasUrls())
        return paths;
    for (const QUrl& url : m_data->urls()) {
        // Links that are not local files are dropped, so the list can be shorter than the URLs, or
        // empty.
        if (url.isLocalFile())
            paths.push_back(uiFromQString(url.toLocalFile()));
    }
    return paths;
}

UiDropTarget::~UiDropTarget()
{
    revoke();
}

bool UiDropTarget::registerTarget(QWidget* window, UiDropHandler* handler)
{
    // A target serves one window at a time: a second registration fails until revoke has cleared
    // the first.
    if (!window || !handler || m_window)
        return false;
    m_window = window;
    m_handler = handler;
    window->setAcceptDrops(true);
    window->installEventFilter(this);
    return true;
}

void UiDropTarget::revoke()
{
    if (m_window) {
        m_window->removeEventFilter(this);
        m_window->setAcceptDrops(false);
    }
    m_window = nullptr;
    m_handler = nullptr;
}

bool UiDropTarget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || !m_handler)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        const UiDataObject data(enter->mimeData());
        const QPoint point = enter->position().toPoint();
        const uint32_t keys = keyStateOf(enter->buttons(), enter->modifiers());
        // A handler that answers none on entering is asked again as for a move over the same
        // point, so the first feedback can already show an effect.
        uint32_t effect = m_handler->onDragEnter(data, keys, point);
        if (effect == uiDropEffectNone)
            effect = m_handler->onDragOver(data, keys, point);
        // The window stays interested in the drag whatever the first answer
        // (the moves that follow may allow the drop).
        answer(enter, effect);
        // answer ignores the event when the effect is none, and Qt sends no moves to a widget that
        // ignored the enter. Accepting again keeps them coming, while the ignored action still
        // shows that a drop here does nothing.
        enter->accept();
        if (effect == uiDropEffectNone)
            enter->setDropAction(Qt::IgnoreAction);
        return true;
    }
    case QEvent::DragMove: {
        auto* move = static_cast<QDragMoveEvent*>(event);
        answer(move, m_handler->onDragOver(UiDataObject(move->mimeData()),
                                           keyStateOf(move->buttons(), move->modifiers()),
                                           move->position().toPoint()));
        return true;
    }
    case QEvent::DragLeave:
        m_handler->onDragLeave();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const UiDataObject data(drop->mimeData());
        const QPoint point = drop->position().toPoint();
        const auto proposed = static_cast<uint32_t>(drop->proposedAction());
        // onDropEx is asked first and names the effect itself. Only when it returns
        // uiDropNotHandled does onDrop run, whose plain yes is reported as the proposed action.
        const int32_t done =
            m_handler->onDropEx(data, proposed, static_cast<uint32_t>(drop->possibleActions()), point);
        if (done != uiDropNotHandled)
            answer(drop, static_cast<uint32_t>(done));
        else
            answer(drop, m_handler->onDrop(data, proposed, point) ? proposed : uiDropEffectNone);
        return true;
    }
    default:
        return false;
    }
}
