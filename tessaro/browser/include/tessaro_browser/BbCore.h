#pragma once
// The model side of one converter browser window: it owns the notification
// sender, the contents tree, the command scheduler and the accessor
// manager, and is the one object the browser's windows talk to.
//
// BbContentsController holds the operations on contents (whether an
// identity can be browsed, forgetting a folder's records, the file
// operations with a check per file and a warning for what cannot be done);
// BbTaskScheduleController those that queue background work. Every
// operation takes identities or plain Linux paths (normalised with
// bbPathToUrl; destinations as folders), compared case-sensitively, and is
// called on the user-interface thread.

#include <functional>
#include <vector>

#include "base/XpSharedPtr.h"
#include "tessaro_browser/BbCommandScheduler.h"
#include "tessaro_browser/BbContentsNotification.h"
#include "tessaro_browser/BbContentsTree.h"
#include "tessaro_browser/BbDatabaseAccessorManager.h"
#include "tessaro_browser/BbFileFailure.h"

class BfNotificationWarning;

namespace tessaro_browser {

class BbCoreSettings;

// Codes of the checked operations, also those of their warnings.
inline constexpr int32_t kBbOperationRotate = 30001;
inline constexpr int32_t kBbOperationPaste = 30003;

class BbContentsController {
public:
    virtual bool canHandle(const XpString& text) = 0;
    virtual XpResult forget(const XpString& text) = 0;
    virtual XpResult copyItems(const std::vector<XpString>& identities, const XpString& destination) = 0;
    virtual XpResult moveItems(const std::vector<XpString>& identities, const XpString& destination) = 0;
    virtual XpResult deleteItems(const std::vector<XpString>& identities) = 0;
    virtual XpResult copyDevelopmentParameters(const XpString& identity) = 0;
    virtual void rotateItems(const BbContentsList& list, int32_t orientation) = 0;
    virtual void pasteDevelopmentParameters(const BbContentsList& list) = 0;
    virtual ~BbContentsController() = default;
    virtual void cancelReads(const XpSharedPtr<BbContents>& contents, const std::vector<int32_t>& kinds) = 0;
};

class BbTaskScheduleController {
public:
    virtual ~BbTaskScheduleController() = default;
    virtual XpResult openFolder(const XpString& text, int32_t tagsFlag) = 0;
    virtual XpResult refreshFolder(const XpString& text, int32_t tagsFlag) = 0;
    virtual XpResult requestReads(const BbContentsListPtr& list, const BbCommandRequests& requests) = 0;
    virtual void hurryUpReads(const BbContentsListPtr& list) = 0;
    virtual void cancelReadsNow(const XpSharedPtr<BbContents>& contents, int32_t kind) = 0;
};

class BbCore : public BbContentsController, public BbTaskScheduleController {
public:
    // Where warnings go, with the key of their text (default: posted on the
    // application's bus).
    using WarningSink = std::function<void(const XpSharedPtr<BfNotificationWarning>& warning, const XpString& key)>;

    // The tile layout takes its details columns from `settings` (the
    // process's browser settings unless given).
    explicit BbCore(BbCoreSettings* settings = nullptr, BfPriorityThreadGroupManager* groups = nullptr);
    // Stores the details columns, stops the worker after the command under
    // way, takes the scheduler off the sender and stops the sender before
    // anything is destroyed.
    ~BbCore() override;

    BbCore(const BbCore&) = delete;
    BbCore& operator=(const BbCore&) = delete;

    // Registers the file-system accessor, or the one given: 0, or the
    // registration's code.
    XpResult open(BbDatabaseAccessor* accessor = nullptr);
    void addObserver(BbContentsObserver* observer);
    void removeObserver(BbContentsObserver* observer);
    void setWarningSink(WarningSink sink) { m_warnings = std::move(sink); }

    // The identity of a text: itself when it has a scheme, else the
    // identity of the path.
    static XpString normalize(const XpString& text, bool asFolder);

    bool canHandle(const XpString& text) override;
    XpResult forget(const XpString& text) override;
    // Copy, move and delete: a file that fails does not stop the others;
    // those that failed are told in one warning naming each with its reason
    // (its code the operation's failure code).
    XpResult copyItems(const std::vector<XpString>& identities, const XpString& destination) override;
    XpResult moveItems(const std::vector<XpString>& identities, const XpString& destination) override;
    XpResult deleteItems(const std::vector<XpString>& identities) override;
    XpResult copyDevelopmentParameters(const XpString& identity) override;
    // Orientation 3 turns right, 1 left. Refusals are warned about once per
    // kind, in the order met, each warning naming its files.
    void rotateItems(const BbContentsList& list, int32_t orientation) override;
    void pasteDevelopmentParameters(const BbContentsList& list) override;
    void cancelReads(const XpSharedPtr<BbContents>& contents, const std::vector<int32_t>& kinds) override;

    // 0x8306 for a path that is neither folder nor file (nothing queued).
    XpResult openFolder(const XpString& text, int32_t tagsFlag) override;
    // 0x8000 for a folder that was never opened (nothing opened).
    XpResult refreshFolder(const XpString& text, int32_t tagsFlag) override;
    XpResult requestReads(const BbContentsListPtr& list, const BbCommandRequests& requests) override;
    void hurryUpReads(const BbContentsListPtr& list) override;
    void cancelReadsNow(const XpSharedPtr<BbContents>& contents, int32_t kind) override;

    // The key of the warning refusing the operation on the record, or empty.
    static XpString checkKey(const XpSharedPtr<BbContents>& contents, int32_t operation);

    BbContentsTree& tree() { return m_tree; }
    BbCommandScheduler& scheduler() { return m_scheduler; }
    BbContentsNotificationSender& sender() { return m_sender; }
    BbDatabaseAccessorManager& accessors() { return m_accessors; }

private:
    // One kind of refusal of a rotation or paste, with the files it met.
    struct Refusal {
        int32_t operation;
        XpString key;
        BbFileFailures files;
    };
    XpResult runFileOperation(BbFileOperation operation, const std::vector<XpString>& identities,
                              const XpString& destination);
    // Why the file does not open for writing.
    static BbFileFailure writeRefusal(const XpString& path);
    // The check of each record, then, where it passes, the write; refusals
    // and failed writes are posted once per kind.
    void writeChecked(const BbContentsList& list, int32_t operation,
                      const std::function<XpResult(const BbContents&)>& write);
    void collect(std::vector<Refusal>& refusals, int32_t operation, const XpString& key, const BbFileFailure& failure);
    void post(const std::vector<Refusal>& refusals);

    BbContentsNotificationSender m_sender;
    BbContentsTree m_tree;
    BbCommandScheduler m_scheduler;
    BbDatabaseAccessorManager m_accessors;
    BbCoreSettings* m_settings;
    WarningSink m_warnings;
};

} // namespace tessaro_browser
