#pragma once
// What the workspace manager asks of the preview reader
// (pellora/preview/PreviewReader.h), which lives in the room above it: the
// cached pictures of a file written anew are dropped, and the reader ends
// with the program. The reader implements it.
//
// User-interface thread.

#include "browser/BbContentsKey.h"
#include "pellora/common/PreviewKey.h"

namespace pellora {

class PlPreviewCache {
public:
    virtual ~PlPreviewCache() = default;

    // Drops the key's cached record.
    virtual void forget(const PreviewKey& key) = 0;
    // Drops the cached records of every version of the item.
    virtual void forgetItem(const browser::BbContentsKey& item) = 0;
    // Ends the reader's work.
    virtual void stop() = 0;
};

} // namespace pellora
