#pragma once
// Which document locks a thread holds, and the check that a wait serving
// windows is not entered while it holds one.
//
// BfDocument's access locks (lockRead / lockWrite and their scoped forms)
// count per thread what they hold.

#include <cstdint>

// The access locks of documents (shared or exclusive, any document) the
// calling thread holds now.
int32_t bfDocumentLocksHeld();

// Waits that serve window work (bfPumpApplicationMessages and the waits
// built on it) must not be entered while the thread holds a document lock:
// the window work may need the document, and the lock prefers writers, so a
// writer that queues meanwhile blocks every reader for good. Such a wait
// calls bfCheckNoDocumentLock, which reports a thread holding a lock to the
// installed handler (by default, a line on the standard error). Tests
// install one that fails the test. Answers the previous handler.
using BfLockedWaitHandler = void (*)(const char* where, int32_t locksHeld);
BfLockedWaitHandler bfSetLockedWaitHandler(BfLockedWaitHandler handler);
// True (and nothing reported) when the thread holds no document lock.
bool bfCheckNoDocumentLock(const char* where);
