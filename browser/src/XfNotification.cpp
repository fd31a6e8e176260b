/*
 * Builds notifications that carry a browser subject and source beside the framework's own data,
 * and remembers which prompts are suppressed. Subject and source go to the XfNotification base and
 * the rest to the framework base, with an empty document. Warnings and errors are prompts that
 * differ just in the kind they pass on. The suppression flags live in the registry below the
 * application's key, so they outlast the prompt object.
 */
#include "browser/XfNotification.h"

#include <memory>

#include "base/XpRegistry.h"
#include "browser/XfApplication.h"

namespace browser {

namespace {

constexpr const char16_t* kCheckFlagsKey = u"CheckFlags";

// unique_ptr skips its deleter for null, so a key that failed to open needs no special case.
struct RegistryCloser {
    void operator()(XpRegistry* key) const { XpRegistry::Close(key); }
};
using RegistryKey = std::unique_ptr<XpRegistry, RegistryCloser>;

} // namespace

// Empty both for a notification that is no XfNotification and for one without a subject;
// XfView::isAboutSubject lets both through.
XpSharedPtr<XfObject> xfSubjectOf(const XpSharedPtr<BfNotification>& notification)
{
    const XfNotification* part = XfNotification::of(notification);
    return part ? part->getSubject() : XpSharedPtr<XfObject>();
}

XfNotificationInternal::XfNotificationInternal(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source,
                                               int32_t code, XpSharedPtr<XfObject> data, bool wait, bool propagate)
    : BfNotification(XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(code), std::move(data), wait,
                     propagate),
      XfNotification(std::move(subject), std::move(source))
{
}

XfNotificationWithPrompt::XfNotificationWithPrompt(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source,
                                                   int32_t code, XpSharedPtr<XfObject> data, uint32_t kind)
    : BfNotificationWithPrompt(XpSharedPtr<BfDocument>(), static_cast<bfNotificationCode>(code), std::move(data),
                               kind),
      XfNotification(std::move(subject), std::move(source))
{
    // The browser's own name, not the development side's.
    setCaption(getBrowserString(u"Strings/ApplicationName"));
}

// A prompt with an empty suppress key cannot be silenced. A subkey that does not open or a missing
// flag also counts as not suppressed.
bool XfNotificationWithPrompt::isSuppressed() const
{
    const XpString key = getSuppressKey();
    if (key.IsEmpty())
        return false;
    const RegistryKey flags(openXfRegistryKeyReadOnly(kCheckFlagsKey));
    return flags && flags->GetBool(key, false);
}

// Without a suppress key or a writable subkey the choice is dropped and the caller is not told.
void XfNotificationWithPrompt::setSuppressed(bool suppressed)
{
    const XpString key = getSuppressKey();
    if (key.IsEmpty())
        return;
    const RegistryKey flags(openXfRegistryKeyWritable(kCheckFlagsKey));
    if (flags)
        flags->SetBool(key, suppressed);
}

XfNotificationWarning::XfNotificationWarning(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source,
                                             int32_t code, XpSharedPtr<XfObject> data)
    : XfNotificationWithPrompt(std::move(subject), std::move(source), code, std::move(data), bfPromptKindWarning)
{
}

XfNotificationError::XfNotificationError(XpSharedPtr<XfObject> subject, XpSharedPtr<XfPointer> source,
                                         int32_t code, XpSharedPtr<XfObject> data)
    : XfNotificationWithPrompt(std::move(subject), std::move(source), code, std::move(data), bfPromptKindError)
{
}

} // namespace browser
