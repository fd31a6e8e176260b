#pragma once
// The source of the browser's contents for one identity scheme.
//
// The accessor manager keeps one accessor per scheme; the core and the
// commands call it, mostly on the command executor's worker. The base keeps
// the links to the scheduler, the notification sender and the contents tree
// (none owned), makes contents records, opens a folder (drops the queued
// reading work of the old one and queues the listing of the new one) and
// queues the making of reading commands. The record operations of
// IBbRecordOperations and the file operations belong to the concrete
// accessor.

#include <atomic>
#include <vector>

#include "base/XpSharedPtr.h"
#include "base/XpString.h"
#include "tessaro_browser/BbCommand.h"
#include "tessaro_browser/BbFileFailure.h"
#include "tessaro_browser/IBbRecordOperations.h"

namespace tessaro_browser {

class BbCommandScheduler;
class BbContents;
class BbContentsNotificationSender;
class BbContentsTree;

inline constexpr XpResult kBbUnsupported = 0x8000;

class BbDatabaseAccessor : public IBbRecordOperations {
public:
    BbDatabaseAccessor(BbCommandScheduler* scheduler, BbContentsNotificationSender* sender, BbContentsTree* tree);
    ~BbDatabaseAccessor() override;

    BbDatabaseAccessor(const BbDatabaseAccessor&) = delete;
    BbDatabaseAccessor& operator=(const BbDatabaseAccessor&) = delete;

    virtual bool isAvailable() const = 0;
    // Sets the initialised flag; 0.
    virtual XpResult initialize();
    virtual bool isInitialized() const { return m_initialized; }
    virtual XpString getScheme() const = 0;
    virtual XpString getSchemePrefix() const = 0;

    // The file operations: 0, or the operation's failure code when any file
    // failed; each file that failed is added to failures (may be null) with
    // its code and the system's reason.
    virtual XpResult copyItems(const std::vector<XpString>& identities, const XpString& destination,
                               BbFileFailures* failures = nullptr) = 0;
    virtual XpResult moveItems(const std::vector<XpString>& identities, const XpString& destination,
                               BbFileFailures* failures = nullptr) = 0;
    virtual XpResult deleteItems(const std::vector<XpString>& identities, BbFileFailures* failures = nullptr) = 0;
    virtual XpResult setOrientation(const XpString& identity, int32_t orientation) = 0;
    virtual XpResult copyDevelopmentParameters(const XpString& identity) = 0;
    virtual XpResult pasteDevelopmentParameters(const XpString& identity) = 0;
    virtual bool exists(const XpString& identity) = 0;

    // Drops the reading work queued for the folder shown so far (a listing
    // under way ends early) and that folder's pictures (its records stay in
    // the tree, so memory holds the pictures of one folder however many were
    // visited), then queues the listing of the folder (with its
    // tags when tagsFlag is 1): the scheduling's answer, or 0x8202 when the
    // tree has no record of the identity.
    virtual XpResult openFolder(const XpString& identity, int32_t tagsFlag);
    // Queues the command that makes the reading commands of the requests
    // for the listed records.
    virtual XpResult createCommands(const BbContentsListPtr& list, const BbCommandRequests& requests);

    // Operations no caller uses: 0x8000.
    virtual XpResult unsupportedOperation1(const XpString& identity);
    virtual XpResult unsupportedOperation2(const XpString& identity);
    virtual XpResult unsupportedOperation3(const XpString& identity, const XpString& second, const XpString& third);
    virtual XpResult unsupportedOperation4(const XpString& identity);

    // A new record for a child of parent, a folder when the name ends with
    // "/"; added to neither the parent nor the tree.
    static XpSharedPtr<BbContents> createContents(const XpString& name, const XpSharedPtr<BbContents>& parent);

    BbCommandScheduler* scheduler() const { return m_scheduler; }
    BbContentsNotificationSender* sender() const { return m_sender; }
    BbContentsTree* tree() const { return m_tree; }
    // True while a folder is being opened: a listing under way ends.
    bool isListingStopped() const { return m_stopListing.load(); }

protected:
    // Called by openFolder before the old work is dropped: the concrete
    // accessor stops its folder watch there (its listing starts it again).
    virtual void onOpeningFolder(const XpSharedPtr<BbContents>& folder);
private:
    // Drops the thumbnails and large images of the folder's files.
    static void dropPictures(const BbContents& folder);

    BbCommandScheduler* const m_scheduler;
    BbContentsNotificationSender* const m_sender;
    BbContentsTree* const m_tree;
    bool m_initialized = false;
    std::atomic<bool> m_stopListing{false};
    // The folder opened last (used on the opening thread only).
    XpWeakPtr<BbContents> m_shownFolder;
};

} // namespace tessaro_browser
