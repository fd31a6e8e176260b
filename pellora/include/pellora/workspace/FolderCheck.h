#pragma once
// FolderCheck: the walk before an import. It counts the image files of the
// given files and folders, stops counting at 1,000 and asks whether to go
// on, and asks once whether sub-folders are to be included. The workspace
// manager then imports with that choice, or not at all when the user
// cancelled.
//
// It walks as the import does: a link to a folder is not followed and no
// folder is entered twice, so that both see the same files (and a link back
// to a parent ends rather than recursing for ever); hidden files, which the
// import leaves out, are not counted.
//
// Runs on the user-interface thread; the questions are message boxes shown
// through showPlMessageBox.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "base/XpResult.h"
#include "base/XpString.h"

namespace pellora {

// The question at the 1,000th image (warning, buttons 4 and 8) and the one
// about sub-folders (information, buttons 4 and 8).
inline constexpr int32_t kPlBoxTypeImportLimit = 0x200C;
inline constexpr int32_t kPlBoxTypeSubFolders = 0x100C;
inline constexpr int32_t kPlImportLimit = 1000;

class FolderCheck {
public:
    FolderCheck() = default;
    virtual ~FolderCheck() = default;

    // Each path in order: a folder is walked, a file counted; a path that is
    // neither ends the check with 0x8105. 0, or the first failure.
    XpResult checkPaths(const std::vector<XpString>& paths);
    XpResult scanFolder(const XpString& folder);
    // Counts the file when it is an image and asks at the limit; 0.
    XpResult countFile(const XpString& path);

    // Whether the name ends in one of the counted extensions, in any case.
    static bool isCountedName(const XpString& path);

    bool isLimitReached() const { return m_limitReached; }
    // The user answered the limit question with "no": abandon the import.
    bool isCancelled() const { return m_cancelled; }
    bool wasSubFolderQuestionAsked() const { return m_subFolderAsked; }
    bool includeSubFolders() const { return m_includeSubFolders; }
    int32_t getCount() const { return m_count; }

private:
    using FolderIdentity = std::pair<uint64_t, uint64_t>;

    bool m_limitReached = false;
    bool m_cancelled = false;
    bool m_subFolderAsked = false;
    bool m_includeSubFolders = false;
    int32_t m_count = 0;
    std::set<FolderIdentity> m_visited;
};

} // namespace pellora
