#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "framework/BfPixmapCache.h"
#include "framework/convert/BfConvertTaskComposite.h"

namespace {

// Answers a fixed code and counts its calls.
class FixedConverter final : public BfConverter {
public:
    explicit FixedConverter(XpResult answer) : m_answer(answer) {}
    XpResult convert(XpSharedPtr<BfDocument>, XpSharedPtr<BfTile>, XpSharedPtr<BfTile>) override
    {
        ++calls;
        return m_answer;
    }
    XpResult cancel() override
    {
        ++cancels;
        return cancelAnswer;
    }

    std::atomic<int32_t> calls{0};
    std::atomic<int32_t> cancels{0};
    XpResult cancelAnswer = XP_OK;

private:
    const XpResult m_answer;
};

struct Chain {
    XpSharedPtr<BfPixmap> pixmap;
    std::vector<XpSharedPtr<FixedConverter>> converters;
    XpSharedPtr<BfConvertTaskComposite> composite;

    explicit Chain(const std::vector<XpResult>& answers)
        : pixmap(new BfPixmapCache(6)),
          composite(new BfConvertTaskComposite(XpSharedPtr<BfDocument>(new BfDocument(BfDocument::kKindRaw))))
    {
        for (XpResult answer : answers) {
            converters.emplace_back(new FixedConverter(answer));
            XpSharedPtr<BfTile> tile(new BfTile(pixmap, XpRect(0, 0, 16, 16)));
            composite->addSubTask(XpSharedPtr<BfConvertTask>(
                new BfConvertTask(composite->document(), converters.back(), tile, tile)));
        }
    }

    int32_t doneTiles() const
    {
        int32_t done = 0;
        for (int32_t i = 0; i < composite->subTaskCount(); ++i)
            done += composite->subTaskAt(i)->destinationTile()->isDone() ? 1 : 0;
        return done;
    }
};

TEST(BfConvertTaskCompositeTest, RunStopsAtTheFirstStepThatDoesNotConvert)
{
    struct Case {
        std::vector<XpResult> answers;
        XpResult expected;
        std::vector<int32_t> calls;
        int32_t done;
    };
    const Case cases[] = {
        {{XP_OK, XP_OK, XP_OK}, XP_OK, {1, 1, 1}, 3},
        {{XP_OK, BF_CONVERT_PLACEHOLDER, XP_OK}, XP_OK, {1, 1, 0}, 0},
        {{XP_E_MISSING_OBJECT, XP_OK, XP_OK}, XP_E_MISSING_OBJECT, {1, 0, 0}, 0},
        {{XP_OK, XP_E_FAIL}, XP_E_FAIL, {1, 1}, 0},
        {{}, XP_OK, {}, 0},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        Chain chain(cases[c].answers);
        EXPECT_EQ(chain.composite->run(), cases[c].expected) << c;
        for (size_t i = 0; i < cases[c].calls.size(); ++i)
            EXPECT_EQ(chain.converters[i]->calls.load(), cases[c].calls[i]) << c << " step " << i;
        EXPECT_EQ(chain.doneTiles(), cases[c].done) << c;
        // A failure is the composite's result too, so its transaction reports it.
        EXPECT_EQ(chain.composite->getResult(), cases[c].expected) << c;
    }
}

TEST(BfConvertTaskCompositeTest, CancelledCompositeConvertsNothingAndMarksNothing)
{
    Chain chain({XP_OK, XP_OK});
    EXPECT_EQ(chain.composite->cancel(), XP_OK);
    EXPECT_TRUE(chain.composite->isCancelled());
    EXPECT_TRUE(chain.composite->subTaskAt(0)->isCancelled());
    EXPECT_EQ(chain.composite->run(), XP_OK);
    EXPECT_EQ(chain.converters[0]->calls.load(), 0);
    EXPECT_EQ(chain.doneTiles(), 0);
    EXPECT_FALSE(chain.composite->subTaskAt(2));
    EXPECT_FALSE(chain.composite->subTaskAt(-1));
}

TEST(BfConvertTaskCompositeTest, QueueRunsHigherPrioritiesFirstAndEqualOnesInTurn)
{
    auto task = [](int32_t priority) {
        XpSharedPtr<BfTransactionObject> object(new BfTransactionObject);
        object->setPriority(priority);
        return object;
    };
    const XpSharedPtr<BfTransactionObject> a5 = task(5), b7 = task(7), c5 = task(5), d6 = task(6);
    BfTaskQueue queue;
    for (const auto& t : {a5, b7, c5, d6})
        insertByPriority(queue, t);
    const BfTaskQueue expected = {b7, d6, a5, c5};
    ASSERT_EQ(queue.size(), expected.size());
    for (size_t i = 0; i < queue.size(); ++i)
        EXPECT_EQ(queue[i].get(), expected[i].get()) << i;

    // a5 and c5 raised to the same priority keep their order; b7 falls last.
    b7->setPriority(1);
    a5->setPriority(9);
    c5->setPriority(9);
    resortByPriority(queue);
    const BfTaskQueue resorted = {a5, c5, d6, b7};
    for (size_t i = 0; i < queue.size(); ++i)
        EXPECT_EQ(queue[i].get(), resorted[i].get()) << i;
}

} // namespace
