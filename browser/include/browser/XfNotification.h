#pragma once
// Notifications of the browser's bus.
//
// They are the framework's notifications (BfNotification and its prompts),
// delivered by the framework's bus, with two more fields: the subject, the
// object the notification is about (for the browser library the browser
// whose view changed; empty for news that concern every view), and the
// source, the object that posted it. Observers receive the framework's
// XpSharedPtr<BfNotification> and reach the two fields through
// XfNotification::of.
//
// Internal notifications of the browser library are posted asynchronous and
// propagating, so that they pass the application (the first observer, which
// marks everything handled) and reach every view. Prompts are synchronous:
// the poster may wait for the answer with waitForResult; a prompt that no
// window takes is answered with Cancel by the application.

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "browser/XfObject.h"
#include "framework/BfNotification.h"

namespace browser {

// The browser-side part of every notification posted on the Xf bus.
class XfNotification {
public:
    virtual ~XfNotification() = default;
    XfNotification(const XfNotification&) = delete;
    XfNotification& operator=(const XfNotification&) = delete;

    XpSharedPtr<XfObject> getSubject() const { return m_subject; }
    XpSharedPtr<XfPointer> getSource() const { return m_source; }

    // The browser-side part of a notification of the bus; null for one that
    // was not made here.
    static const XfNotification* of(const BfNotification* notification)
    {
        return dynamic_cast<const XfNotification*>(notification);
    }
    static const XfNotification* of(const XpSharedPtr<BfNotification>& notification)
    {
        return of(notification.get());
    }

protected:
    XfNotification(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source)
        : m_subject(std::move(subject)), m_source(std::move(source))
    {
    }

private:
    const XpSharedPtr<XfObject> m_subject;
    const XpSharedPtr<XfPointer> m_source;
};

// The subject of a notification of the bus; empty when it has none.
XpSharedPtr<XfObject> xfSubjectOf(const XpSharedPtr<BfNotification>& notification);

// A notification without a prompt (kind 0). With wait the poster may wait
// for an observer's setResult.
class XfNotificationInternal final : public BfNotification, public XfNotification {
public:
    XfNotificationInternal(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source, int32_t code,
                           XpSharedPtr<XfObject> data, bool wait, bool propagate);
    int32_t getType() const override { return bfNotificationTypeInternal; }
};

// A prompt: synchronous, not propagating; caption "Strings/ApplicationName"
// of the browser's strings, buttons OK.
class XfNotificationWithPrompt : public BfNotificationWithPrompt, public XfNotification {
public:
    // The whole style word: buttons in bits 0-11, kind in bits 12-15.
    uint32_t getStyleFlags() const { return getStyle(); }
    // Takes every bit but the kind bits 0xF000 from the argument, so that
    // choosing buttons never turns a warning or an error into a plain prompt.
    void setStyleFlags(uint32_t flags) { setButtons(flags & ~bfPromptKindMask); }
    void setText(const XpString& text) { setMessage(text); }

    // True when the user asked not to see this prompt again: the bool value
    // named by the suppress key under "CheckFlags" of the browser's registry
    // key. False for an empty key or when that key cannot be read.
    bool isSuppressed() const;
    // Stores the choice; nothing without a suppress key or a writable key.
    void setSuppressed(bool suppressed);

protected:
    XfNotificationWithPrompt(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source, int32_t code,
                             XpSharedPtr<XfObject> data, uint32_t kind);
};

// Kind 3: style 0x2000 | buttons.
class XfNotificationWarning final : public XfNotificationWithPrompt {
public:
    XfNotificationWarning(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source, int32_t code,
                          XpSharedPtr<XfObject> data);
    int32_t getType() const override { return bfNotificationTypeWarning; }
};

// Kind 4: style 0x3000 | buttons.
class XfNotificationError final : public XfNotificationWithPrompt {
public:
    XfNotificationError(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source, int32_t code,
                        XpSharedPtr<XfObject> data);
    int32_t getType() const override { return bfNotificationTypeError; }
};

} // namespace browser
