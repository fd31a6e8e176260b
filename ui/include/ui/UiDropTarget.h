#pragma once
// Dropping onto a window: what a drag offers (UiDataObject), the window's
// answers (UiDropHandler), and the registration that joins them
// (UiDropTarget).
//
// A window that accepts drops registers a drop target with its handler. The
// handler hears of a drag entering the window, of every move over it (its
// answer, the drop effect, decides whether the drop is allowed there and
// which cursor shows), of the drag leaving, and of the drop: onDropEx first,
// and onDrop when onDropEx answers uiDropNotHandled. Effects are 0 (none),
// 1 copy, 2 move, 4 link; the key state has the bits 1 left button,
// 2 right button, 4 Shift, 8 Ctrl, 16 middle button, 32 Alt. Points are in
// the window's coordinates.
//
// Formats are named as on the clipboard (UiClipboard.h): a registered name
// or a MIME type; the dropped files of the desktop are "text/uri-list".
//
// Used on the user-interface thread.

#include <cstdint>
#include <string_view>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QPointer>

#include "base/XpString.h"

class QMimeData;
class QWidget;

inline constexpr uint32_t uiDropEffectNone = 0;
inline constexpr uint32_t uiDropEffectCopy = 1;
inline constexpr uint32_t uiDropEffectMove = 2;
inline constexpr uint32_t uiDropEffectLink = 4;
inline constexpr int32_t uiDropNotHandled = -1;

// What a drag offers, for the time of one drag event.
class UiDataObject {
public:
    explicit UiDataObject(const QMimeData* data) : m_data(data) {}

    bool hasFormat(std::string_view format) const;
    // A registered format number (xpRegisterClipboardFormat).
    bool hasFormat(int32_t format) const;
    std::vector<uint8_t> data(std::string_view format) const;
    // The local files of the drag, in the order offered (other addresses
    // are left out).
    std::vector<XpString> files() const;

    const QMimeData* mimeData() const { return m_data; }

private:
    const QMimeData* m_data;
};

class UiDropHandler {
public:
    virtual ~UiDropHandler() = default;

    virtual uint32_t onDragEnter(const UiDataObject& /*data*/, uint32_t /*keyState*/, const QPoint& /*point*/)
    {
        return uiDropEffectNone;
    }
    virtual uint32_t onDragOver(const UiDataObject& /*data*/, uint32_t /*keyState*/, const QPoint& /*point*/)
    {
        return uiDropEffectNone;
    }
    virtual void onDragLeave() {}
    virtual bool onDrop(const UiDataObject& /*data*/, uint32_t /*effect*/, const QPoint& /*point*/) { return false; }
    // The effect of the drop, or uiDropNotHandled to let onDrop decide.
    virtual int32_t onDropEx(const UiDataObject& /*data*/, uint32_t /*defaultEffect*/, uint32_t /*allowedEffects*/,
                             const QPoint& /*point*/)
    {
        return uiDropNotHandled;
    }
};

class UiDropTarget : public QObject {
public:
    UiDropTarget() = default;
    ~UiDropTarget() override;

    // The window accepts drops and tells the handler (not owned, kept alive
    // while registered); false when the target is registered already.
    bool registerTarget(QWidget* window, UiDropHandler* handler);
    void revoke();
    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    UiDropHandler* m_handler = nullptr;
};
