/*
 * Funnels the record operations into one private method that appends a short operation name and
 * the record's address to a list. A mutex guards that list, so worker threads can add to it while
 * the test thread reads. The remaining arguments, such as dates and pixmaps, are dropped.
 */
#pragma once
// Stands in for the file-system accessor: records which operation ran for
// which record, in order, and answers 0.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tessaro_browser/BbContents.h"
#include "tessaro_browser/IBbRecordOperations.h"

namespace bbtest {

class BbFakeRecordOperations : public tessaro_browser::IBbRecordOperations {
public:
    using Call = std::pair<std::string, const tessaro_browser::BbContents*>;
    using Record = XpSharedPtr<tessaro_browser::BbContents>;

    XpResult enumFiles(const Record& c, int32_t) override { return record("enum", c); }
    XpResult readFileInfo(const Record& c) override { return record("info", c); }
    XpResult readThumbnail(const Record& c) override { return record("thumbnail", c); }
    XpResult readTiffTag(const Record& c) override { return record("tags", c); }
    XpResult readLargeImage(const Record& c) override { return record("large", c); }
    XpResult createHistogram(const Record& c, const XpSharedPtr<XpPixmapBase>&) override
    {
        return record("histogram", c);
    }
    XpResult readHistogramFromDiskCache(const Record& c) override { return record("cachedHistogram", c); }
    XpResult saveThumbnailToDiskCache(const Record& c, const XpSharedPtr<XpPixmapBase>&, const XpDateTime&,
                                      const XpDateTime&) override
    {
        return record("save", c);
    }

    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // recording.
    std::vector<Call> calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }

private:
    XpResult record(const char* what, const Record& c)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        // The raw address identifies a record without keeping it alive; compare it only with
        // records the test still holds.
        m_calls.emplace_back(what, c.get());
        return XP_OK;
    }

    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

} // namespace bbtest
