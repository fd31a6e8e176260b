// Files asked to open within a number of places: in the order asked, a
// refused file leaves its place to the next, and the user is told once when
// the places are taken by files that opened.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tessaro/document/DocumentPlaceQueue.h"

namespace document_place_queue_test {

namespace {

using Outcome = DocumentPlaceQueue::Outcome;

// Documents whose openings end when the test says so.
class Documents {
public:
    DocumentPlaceQueue::Hooks hooks()
    {
        DocumentPlaceQueue::Hooks h;
        h.openCount = [this] { return int32_t(open.size() + reading.size()); };
        h.isOpen = [this](const XpString& path) {
            const std::string p = path.ToUtf8();
            return open.count(p) != 0 || reading.count(p) != 0;
        };
        h.open = [this](const XpString& path, DocumentPlaceQueue::Ended ended) {
            const std::string p = path.ToUtf8();
            handed.push_back(p);
            if (open.count(p) || reading.count(p)) {
                ended(Outcome::Opened);
                return;
            }
            reading[p] = std::move(ended);
        };
        h.refuse = [this](const std::vector<XpString>& paths) {
            std::vector<std::string> told;
            for (const XpString& path : paths)
                told.push_back(path.ToUtf8());
            refusals.push_back(told);
        };
        return h;
    }
    // The reading of the file ends, opened or refused.
    void end(const std::string& path, bool opened)
    {
        DocumentPlaceQueue::Ended ended = std::move(reading.at(path));
        reading.erase(path);
        if (opened)
            open.insert({path, true});
        ended(opened ? Outcome::Opened : Outcome::Refused);
    }

    std::map<std::string, bool> open;
    std::map<std::string, DocumentPlaceQueue::Ended> reading;
    std::vector<std::string> handed;
    std::vector<std::vector<std::string>> refusals;
};

std::vector<XpString> Paths(const std::vector<std::string>& names)
{
    std::vector<XpString> paths;
    for (const std::string& name : names)
        paths.push_back(XpString::FromUtf8(name));
    return paths;
}

TEST(DocumentPlaceQueueTest, ARefusedFileLeavesItsPlaceToTheNextAndTheRestAreToldOnce)
{
    Documents documents;
    documents.open["x"] = true;
    DocumentPlaceQueue queue(3, documents.hooks());
    std::map<std::string, Outcome> outcomes;
    queue.ask(XpString(u"a"), [&outcomes](Outcome o) { outcomes["a"] = o; });
    queue.ask(Paths({"b", "c", "x", "d", "e"}));
    // Two places were free; the rest wait while a and b are read, the one
    // already open among them too, to keep the order asked.
    EXPECT_EQ(documents.handed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(queue.waitingCount(), 4u);
    EXPECT_TRUE(documents.refusals.empty());

    // a refused: c takes its place, x (open) comes forward, d waits.
    documents.end("a", false);
    EXPECT_EQ(outcomes["a"], Outcome::Refused);
    EXPECT_EQ(documents.handed, (std::vector<std::string>{"a", "b", "c", "x"}));
    EXPECT_EQ(queue.waitingCount(), 2u);
    // Asked again while it waits: it waits once, and both hear the answer.
    queue.ask(XpString(u"d"), [&outcomes](Outcome o) { outcomes["d"] = o; });
    EXPECT_EQ(queue.waitingCount(), 2u);

    documents.end("b", true);
    EXPECT_TRUE(documents.refusals.empty()) << "c may yet be refused";
    documents.end("c", true);
    // The places are taken by documents that opened: d and e are refused,
    // told once.
    EXPECT_EQ(documents.refusals, (std::vector<std::vector<std::string>>{{"d", "e"}}));
    EXPECT_EQ(outcomes["d"], Outcome::NoPlace);
    EXPECT_EQ(queue.waitingCount(), 0u);
    EXPECT_EQ(queue.readingCount(), 0);

    // A file already open always comes forward; a new one is refused at once.
    queue.ask(Paths({"b", "f"}));
    EXPECT_EQ(documents.handed.back(), "b");
    EXPECT_EQ(documents.refusals.back(), (std::vector<std::string>{"f"}));
}

// An opening that ends after the queue went still answers its caller.
TEST(DocumentPlaceQueueTest, AnOpeningEndingAfterTheQueueWentAnswersItsCaller)
{
    Documents documents;
    Outcome outcome = Outcome::NoPlace;
    {
        DocumentPlaceQueue queue(1, documents.hooks());
        queue.ask(XpString(u"a"), [&outcome](Outcome o) { outcome = o; });
    }
    documents.end("a", true);
    EXPECT_EQ(outcome, Outcome::Opened);
}

} // namespace

} // namespace document_place_queue_test
