#pragma once
// A stand-in database accessor over a plain map, whose reads answer what a
// test asks for. A read can be held at an event, so that a test keeps the
// worker inside a command without sleeping.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fixtures/XpTestLog.h"
#include "base/XpWaitable.h"
#include "browser/BbDatabaseAccessor.h"

namespace browsertest {

class StandInAccessor : public browser::BbDatabaseAccessor {
public:
    using BbDatabaseAccessor::BbDatabaseAccessor;

    // Records a record under its key; a container gets these children.
    void put(const XpSharedPtr<browser::BbContents>& contents)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_records[contents->getLocation()] = contents;
    }

    bool isValidKey(const browser::BbContentsKey& key) const override { return key.getPathCount() == 1; }
    XpString getKeyPath(const browser::BbContentsKey& key) const override { return key.getLastPath(); }
    bool contains(const browser::BbContentsKey& key) const override { return findContents(key) != nullptr; }
    XpSharedPtr<browser::BbContents> findContents(const browser::BbContentsKey& key) const override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_records.find(key);
        return found != m_records.end() ? found->second : XpSharedPtr<browser::BbContents>();
    }
    XpSharedPtr<browser::BbContentsVector> getAllContents() const override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        XpSharedPtr<browser::BbContentsVector> all(new browser::BbContentsVector());
        for (const auto& entry : m_records)
            all->push_back(entry.second);
        return all;
    }
    XpResult addContents(const XpString&) override { return browser::BB_E_NOT_SUPPORTED_HERE; }
    XpResult removeContents(const XpSharedPtr<browser::BbContentsVector>&) override
    {
        return browser::BB_E_NOT_SUPPORTED_HERE;
    }

    XpResult readContents(const XpSharedPtr<browser::BbContents>& contents, int32_t) override
    {
        const XpResult answer = contentsAnswer.load();
        hold(contents, "contents");
        return answer;
    }
    XpResult readThumbnail(const XpSharedPtr<browser::BbContents>& contents, bool) override
    {
        const XpResult answer = thumbnailAnswer.load();
        hold(contents, "thumbnail");
        return answer;
    }
    XpResult readVersionThumbnail(const XpSharedPtr<browser::BbContents>& contents, bool, int32_t version) override
    {
        const XpResult answer = thumbnailAnswer.load();
        hold(contents, "version" + std::to_string(version));
        return answer;
    }
    XpResult readLargeImage(const XpSharedPtr<browser::BbContents>& contents, XpPointTemplate<int32_t> size,
                            bool) override
    {
        const XpResult answer = largeAnswer.load();
        hold(contents, "large" + std::to_string(size.x));
        return answer;
    }

    // Reads take their answer, then log "<what>:<record name>"; a read of
    // a record whose name is the held one waits at the gate until released.
    xpfixtures::Log reads;
    std::atomic<XpResult> contentsAnswer{0};
    std::atomic<XpResult> thumbnailAnswer{0};
    std::atomic<XpResult> largeAnswer{0};
    XpString heldName;
    XpManualEvent holdGate{false};
    XpManualEvent holding{false};

protected:
    std::vector<int32_t> collectRoots() override { return {0x10000101, 0x10000201, 0x10010402, 0x20001100}; }

private:
    void hold(const XpSharedPtr<browser::BbContents>& contents, const std::string& what)
    {
        const XpString name = contents ? contents->getName() : XpString();
        if (!heldName.IsEmpty() && name == heldName) {
            holding.Set(true);
            holdGate.Lock();
        }
        reads.add(what + ":" + name.ToUtf8());
    }

    mutable std::mutex m_lock;
    std::map<browser::BbContentsKey, XpSharedPtr<browser::BbContents>> m_records;
};

} // namespace browsertest
