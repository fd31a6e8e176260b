#pragma once
// BackgroundPromptAnswerer: answers, in place of the user, the questions the
// framework raises while it opens a document that nobody looks at yet (a
// preview being read, the pictures of a print). The opens carry the
// answerer's mark in their options; every prompt of theirs is answered as
// a background read answers it, so that no dialog stops the work:
//   the first-open note of a JPEG or TIFF file      -> 0 (nothing to say)
//   a warning while reading                         -> No
//   a read error                                    -> 0 (the caller lists it)
// Prompts without the mark are left to the others.

#include <cstdint>

#include "base/XpSharedPtr.h"
#include "framework/BfDocumentController.h"
#include "framework/IBfNotificationObserver.h"

class BfNotification;
class BfNotificationManager;
class BfObject;

namespace pellora {

// The answer a background open gives the prompt of the type and code; -1
// when it is not one to answer.
int32_t backgroundPromptAnswer(int32_t type, int32_t code);

// Answers the prompt as a background open does (and marks it handled);
// false when it is not one to answer.
bool answerInTheBackground(BfNotification& notification);

// A mark of its own for the opens of one answerer: their prompts carry it.
XpSharedPtr<BfObject> newPromptMark();

class BackgroundPromptAnswerer final : public IBfNotificationObserver {
public:
    // Observes the bus (the program's when null) from now on.
    explicit BackgroundPromptAnswerer(BfNotificationManager* bus = nullptr);
    // Leaves the bus, waiting for a call of its own in progress.
    ~BackgroundPromptAnswerer() override;
    BackgroundPromptAnswerer(const BackgroundPromptAnswerer&) = delete;
    BackgroundPromptAnswerer& operator=(const BackgroundPromptAnswerer&) = delete;

    const XpSharedPtr<BfObject>& mark() const { return m_mark; }
    // Open options whose prompts this answers.
    BfDocumentOpenOptions options() const;

    bool notify(XpSharedPtr<BfNotification> notification) override;

private:
    BfNotificationManager* const m_bus;
    const XpSharedPtr<BfObject> m_mark;
};

} // namespace pellora
