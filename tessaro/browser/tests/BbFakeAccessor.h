/*
 * Lets tests drive code that needs a database accessor without touching a disk. Record operations
 * are handed on to the public member fake, which logs them, while file operations return at once:
 * copying items and setting the orientation give m_answer, pasting gives m_pasteAnswer, and
 * moving, deleting and copying parameters give 0. The accessor also reports its own destruction
 * through pointers that the test supplies, so a test can see whether and when it was deleted.
 */
#pragma once
// An accessor whose record operations are recorded and whose file
// operations answer 0, for the tests of what drives an accessor.

#include <vector>

#include "BbFakeRecordOperations.h"
#include "tessaro_browser/BbCommandExecutor.h"
#include "tessaro_browser/BbDatabaseAccessor.h"

namespace bbtest {

using tessaro_browser::BbContents;

class BbFakeAccessor : public tessaro_browser::BbDatabaseAccessor {
public:
    using BbDatabaseAccessor::BbDatabaseAccessor;
    // The base class gets three null pointers. The counter is not owned and has to outlive the
    // accessor, because the destructor writes to it.
    explicit BbFakeAccessor(int* destroyed = nullptr, XpResult answer = 0) : BbDatabaseAccessor(nullptr, nullptr, nullptr), m_destroyed(destroyed), m_answer(answer) {}
    ~BbFakeAccessor() override
    {
        if (m_destroyed)
            ++*m_destroyed;
        // Both pointers have to be set, and the executor must still exist at this point, since it
        // is asked while the accessor is being destroyed.
        if (m_watchedExecutor && m_workerRanAtDeletion)
            *m_workerRanAtDeletion = m_watchedExecutor->isWorkerRunning() ? 1 : 0;
    }
    // When set: notes at deletion whether the executor's worker still ran
    // (1) or had ended (0).
    const tessaro_browser::BbCommandExecutor* m_watchedExecutor = nullptr;
    int* m_workerRanAtDeletion = nullptr;
    int* m_destroyed = nullptr;
    XpResult m_answer = 0;
    int exists_calls = 0;
    bool isAvailable() const override { return true; }
    XpString getScheme() const override { return u"file"; }
    XpString getSchemePrefix() const override { return u"file://"; }
    XpResult copyItems(const std::vector<XpString>&, const XpString&, tessaro_browser::BbFileFailures*) override { return m_answer; }
    XpResult moveItems(const std::vector<XpString>&, const XpString&, tessaro_browser::BbFileFailures*) override { return 0; }
    XpResult deleteItems(const std::vector<XpString>&, tessaro_browser::BbFileFailures*) override { return 0; }
    XpResult setOrientation(const XpString&, int32_t) override { return m_answer; }
    XpResult copyDevelopmentParameters(const XpString&) override { return 0; }
    // Has an answer of its own, so a paste can fail while copying and rotating succeed.
    XpResult pasteDevelopmentParameters(const XpString&) override { return m_pasteAnswer; }
    XpResult m_pasteAnswer = 0;
    bool exists(const XpString&) override
    {
        // A plain int without a lock: calls from several threads would need ordering from outside,
        // unlike the log in fake.
        ++exists_calls;
        return true;
    }
    XpResult enumFiles(const XpSharedPtr<BbContents>& c, int32_t t) override { return fake.enumFiles(c, t); }
    XpResult readFileInfo(const XpSharedPtr<BbContents>& c) override { return fake.readFileInfo(c); }
    XpResult readThumbnail(const XpSharedPtr<BbContents>& c) override { return fake.readThumbnail(c); }
    XpResult readTiffTag(const XpSharedPtr<BbContents>& c) override { return fake.readTiffTag(c); }
    XpResult readLargeImage(const XpSharedPtr<BbContents>& c) override { return fake.readLargeImage(c); }
    XpResult createHistogram(const XpSharedPtr<BbContents>& c, const XpSharedPtr<XpPixmapBase>& p) override
    {
        return fake.createHistogram(c, p);
    }
    XpResult readHistogramFromDiskCache(const XpSharedPtr<BbContents>& c) override
    {
        return fake.readHistogramFromDiskCache(c);
    }
    XpResult saveThumbnailToDiskCache(const XpSharedPtr<BbContents>& c, const XpSharedPtr<XpPixmapBase>& p,
                                      const XpDateTime& a, const XpDateTime& b) override
    {
        return fake.saveThumbnailToDiskCache(c, p, a, b);
    }
    bbtest::BbFakeRecordOperations fake;
};


} // namespace bbtest
