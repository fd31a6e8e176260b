#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BfTestDevelopedDocument.h"
#include "BfTestRawFile.h"
#include "BfTestWait.h"
#include "framework/BfCommandDevelopment.h"
#include "framework/BfCommandUnfinished.h"
#include "framework/BfDocumentLockCheck.h"
#include "framework/BfTransaction.h"

namespace bf_document_controller_development_test {

namespace {

using Codes = std::vector<int32_t>;

class BfDocumentControllerDevelopmentTest : public BfTestDevelopedDocument {};

// Counts the waits serving windows entered under a document lock while it
// lives.
class LockedWaitCounter {
public:
    LockedWaitCounter() { m_previous = bfSetLockedWaitHandler([](const char*, int32_t) { ++s_count; }); }
    ~LockedWaitCounter() { bfSetLockedWaitHandler(m_previous); }
    LockedWaitCounter(const LockedWaitCounter&) = delete;
    LockedWaitCounter& operator=(const LockedWaitCounter&) = delete;
    static int32_t count() { return s_count.load(); }

private:
    static inline std::atomic<int32_t> s_count{0};
    BfLockedWaitHandler m_previous;
};

TEST_F(BfDocumentControllerDevelopmentTest, AppliedParametersMarkWhatTheFlagsSay)
{
    const BfTestLevelChain full = addLevel(0, 3, 64, 48);
    const BfTestLevelChain preview = addLevel(0, 1, 32, 24);
    addVersions({0, 1}, 0, 1);
    posted();

    struct Case {
        int32_t flags;
        bool engineDone;
        bool displayDone;
    };
    for (const Case c : {Case{2, true, false}, Case{1, false, false}, Case{4, true, true}, Case{3, false, false}}) {
        SCOPED_TRACE(c.flags);
        for (const auto& chain : {full, preview}) {
            markDone(chain.engine);
            markDone(chain.display);
        }
        document->setFullSizeRendered(1);
        EXPECT_EQ(controller->applyDevelopmentParameters(document, 0, named(u"new"), c.flags, false), XP_OK);
        EXPECT_EQ(document->fullSizeRendered(), 0);
        EXPECT_EQ(slotName(0), u"new");
        for (const auto& chain : {full, preview}) {
            EXPECT_TRUE(isDone(chain.data));
            EXPECT_EQ(isDone(chain.engine), c.engineDone);
            EXPECT_EQ(isDone(chain.display), c.displayDone);
        }
        EXPECT_EQ(posted(), Codes{20010});
        EXPECT_EQ(effectOf(), c.flags);
    }
    // Only when asked does the version being edited keep them.
    EXPECT_EQ(versionName(1), u"v1");
    const XpDateTime before(2001, 2, 3, 4, 5, 6);
    document->versions().findVersion(1)->setModifiedTime(before);
    EXPECT_EQ(controller->applyDevelopmentParameters(document, 0, named(u"kept"), 2, true), XP_OK);
    EXPECT_EQ(versionName(1), u"kept");
    EXPECT_EQ(versionName(0), u"v0");
    EXPECT_FALSE(document->versions().findVersion(1)->modifiedTime() == before);

    // The comparison slot takes parameters of its own; an empty document
    // is left alone.
    EXPECT_EQ(controller->applyDevelopmentParameters(document, 1, named(u"other"), 1, false), XP_OK);
    EXPECT_EQ(slotName(1), u"other");
    EXPECT_EQ(slotName(0), u"kept");
    posted();
    EXPECT_EQ(controller->applyDevelopmentParameters(XpSharedPtr<BfDocument>(), 0, named(u"x"), 7, true), XP_OK);
    EXPECT_EQ(posted(), Codes{});
}

TEST_F(BfDocumentControllerDevelopmentTest, AColourModeOfAnotherSpaceRecomputesFromTheSourceData)
{
    const BfTestLevelChain full = addLevel(0, 3, 64, 48);
    addVersions({0}, 0, 0);
    BfDevelopmentParameters& parameters = document->image(0).developmentParameters();
    parameters.SetExtraValue(1, 1);
    parameters.SetExtraValue(3, 1);
    parameters.SetExtraValue(2, 2);
    parameters.SetColorMode(1);
    document->imageInformation().setFileColorSpace(1);
    posted();

    // The mode already set: nothing at all.
    EXPECT_EQ(controller->setColorMode(document, 0, 1, 2), XP_OK);
    EXPECT_EQ(posted(), Codes{});

    // Same colour space: the caller's flags.
    EXPECT_EQ(controller->setColorMode(document, 0, 3, 2), XP_OK);
    EXPECT_EQ(posted(), Codes{20010});
    EXPECT_EQ(effectOf(), 2);
    EXPECT_EQ(parameters.GetColorMode(), 3);
    EXPECT_EQ(document->versions().findVersion(0)->parameters().GetColorMode(), 3);
    EXPECT_TRUE(isDone(full.engine));
    EXPECT_FALSE(isDone(full.display));

    // Another colour space: everything from the source data, and the RAW
    // data and the file take the space.
    markDone(full.display);
    EXPECT_EQ(controller->setColorMode(document, 0, 2, 2), XP_OK);
    EXPECT_EQ(posted(), Codes{20010});
    EXPECT_EQ(effectOf(), 3);
    EXPECT_FALSE(isDone(full.engine));
    EXPECT_EQ(full.data->colorSpace(), 2);
    EXPECT_EQ(document->imageInformation().fileColorSpace(), 2);
    EXPECT_EQ(document->versions().findVersion(0)->parameters().GetColorMode(), 2);

    // A mode that records no colour space keeps the one there is: no space
    // 0 for the file or the RAW data.
    EXPECT_EQ(controller->setColorMode(document, 0, 5, 2), XP_OK);
    EXPECT_EQ(posted(), Codes{20010});
    EXPECT_EQ(effectOf(), 2);
    EXPECT_EQ(full.data->colorSpace(), 2);
    EXPECT_EQ(document->imageInformation().fileColorSpace(), 2);
    EXPECT_EQ(parameters.GetColorMode(), 5);
}

TEST_F(BfDocumentControllerDevelopmentTest, TurningTurnsTheSelectionAndTheShownPixmaps)
{
    const BfTestLevelChain full = addLevel(0, 3, 4000, 3000);
    const BfTestLevelChain preview = addLevel(0, 1, 40, 30);
    document->selection().set(0, XpRect(100, 50, 300, 150));
    posted();

    EXPECT_EQ(controller->setOrientation(document, 1), XP_OK);
    EXPECT_EQ(document->imageInformation().orientation(), 1);
    // One quarter turn counter-clockwise within 4000 x 3000.
    EXPECT_EQ(document->selection().rect(), XpRect(50, 3700, 150, 3900));
    EXPECT_TRUE(document->selection().isActiveOn(0));
    for (const auto& chain : {full, preview}) {
        EXPECT_EQ(chain.display->orientation(), 1);
        EXPECT_FALSE(isDone(chain.display));
        EXPECT_TRUE(isDone(chain.engine));
    }
    EXPECT_EQ(full.display->width(), 3000);
    EXPECT_EQ(full.display->height(), 4000);
    // The controller answers 20003 with 20002, which it posts while the
    // first flush goes by.
    Codes codes = posted();
    const Codes more = posted();
    codes.insert(codes.end(), more.begin(), more.end());
    EXPECT_EQ(codes, (Codes{20003, 20002}));

    // The same orientation again: nothing.
    EXPECT_EQ(controller->setOrientation(document, 1), XP_OK);
    EXPECT_EQ(posted(), Codes{});

    // A turn to the right is clockwise, lowering the count, as the commands
    // turn; to the left raises it. (A small display takes the large one's
    // place: turning that again shows nothing new.)
    addLevel(0, 3, 40, 30).display->rotateTo(1);
    EXPECT_EQ(controller->rotateRight(document), XP_OK);
    EXPECT_EQ(document->imageInformation().orientation(), 0);
    EXPECT_EQ(preview.display->orientation(), 0);
    EXPECT_EQ(controller->rotateRight(document), XP_OK);
    EXPECT_EQ(document->imageInformation().orientation(), 3);
    EXPECT_EQ(controller->rotateLeft(document), XP_OK);
    EXPECT_EQ(document->imageInformation().orientation(), 0);
    EXPECT_EQ(preview.display->orientation(), 0);
}

TEST_F(BfDocumentControllerDevelopmentTest, TurningWaitsForASelectedAreaHistogramReadingTheDisplay)
{
    const BfTestLevelChain preview = addLevel(0, 1, 40, 30);
    addLevel(0, 3, 200, 150);
    // A histogram whose worker lets go only after it saw the cancel.
    const XpSharedPtr<BfTransaction> histogram =
        application->getTransactionManager()->createTransaction(document);
    const XpSharedPtr<BfTransactionObject> work(new BfTransactionObject);
    histogram->addObject(work);
    document->image(0).setSelectionHistogram(histogram);
    std::atomic<int32_t> orientationSeenByWorker{-1};
    std::thread worker([&] {
        EXPECT_TRUE(bfEventually([&] { return work->isCancelled(); }));
        orientationSeenByWorker = preview.display->orientation();
        work->finish(0);
    });

    EXPECT_EQ(controller->setOrientation(document, 1), XP_OK);
    EXPECT_TRUE(work->isFinished());
    worker.join();
    EXPECT_EQ(orientationSeenByWorker.load(), 0);
    EXPECT_EQ(preview.display->orientation(), 1);
    EXPECT_FALSE(document->image(0).selectionHistogramTransaction());
}

TEST_F(BfDocumentControllerDevelopmentTest, DisplayOperationsChangeOnlyWhatDiffers)
{
    const BfTestLevelChain full = addLevel(0, 3, 400, 300);
    const BfTestLevelChain preview = addLevel(0, 1, 80, 60);
    posted();

    // Trimming: the current rectangle does nothing; a new one reaches the
    // lower level through the display pixmaps and leaves the pixmaps done.
    EXPECT_EQ(controller->setTrimming(document, XpRect(0, 0, 400, 300)), XP_OK);
    EXPECT_EQ(posted(), Codes{});
    EXPECT_EQ(controller->setTrimming(document, XpRect(100, 50, 300, 250)), XP_OK);
    EXPECT_EQ(posted(), Codes{20014});
    EXPECT_EQ(document->image(0).levelImageRect(3), XpRect(100, 50, 300, 250));
    EXPECT_EQ(document->image(0).levelImageRect(1), XpRect(20, 10, 60, 50));
    EXPECT_TRUE(isDone(full.display));

    // Display flags: set | (old & ~clear).
    document->viewSettings().setDisplayFlags(4);
    EXPECT_EQ(controller->setDisplayFlags(document, 4, 0), XP_OK);
    EXPECT_EQ(posted(), Codes{});
    EXPECT_EQ(controller->setDisplayFlags(document, 2, 4), XP_OK);
    EXPECT_EQ(document->viewSettings().displayFlags(), 2);
    EXPECT_EQ(posted(), Codes{20010});
    EXPECT_EQ(effectOf(), 6);
    EXPECT_FALSE(isDone(full.display));
    EXPECT_FALSE(isDone(preview.display));
    EXPECT_TRUE(isDone(full.engine));

    // Working colour space and aspect mask: only a change is announced; a
    // space the display cannot convert into is refused.
    markDone(full.display);
    EXPECT_EQ(controller->setWorkingColorSpace(document, 1), XP_OK);
    EXPECT_EQ(controller->setWorkingColorSpace(document, 0), XP_E_FILE_ARG);
    EXPECT_EQ(controller->setWorkingColorSpace(document, 4), XP_E_FILE_ARG);
    EXPECT_EQ(posted(), Codes{});
    EXPECT_EQ(controller->setWorkingColorSpace(document, 3), XP_OK);
    EXPECT_EQ(document->imageInformation().colorSpace(), 3);
    EXPECT_EQ(posted(), Codes{20010});
    EXPECT_EQ(effectOf(), 6);
    EXPECT_FALSE(isDone(full.display));

    EXPECT_EQ(controller->setAspectMaskMode(document, 0), XP_OK);
    EXPECT_EQ(posted(), Codes{});
    EXPECT_EQ(controller->setAspectMaskMode(document, BfImageInformation::kAspectFrame16_9), XP_OK);
    EXPECT_EQ(document->imageInformation().aspectMaskMode(), BfImageInformation::kAspectFrame16_9);
    EXPECT_EQ(posted(), Codes{20010});

    // Redisplay: only for a loaded document.
    markDone(full.display);
    EXPECT_EQ(controller->refreshDisplay(document), XP_OK);
    EXPECT_EQ(posted(), Codes{20010});
    EXPECT_EQ(effectOf(), 6);
    EXPECT_FALSE(isDone(full.display));
    document->setLoaded(false);
    EXPECT_EQ(controller->refreshDisplay(document), XP_OK);
    EXPECT_EQ(posted(), Codes{});
}

TEST_F(BfDocumentControllerDevelopmentTest, TheComparisonSlotGetsPixmapsOfItsOwn)
{
    // No operation of the comparison waits for windows under a lock.
    LockedWaitCounter lockedWaits;
    const int32_t lockedBefore = LockedWaitCounter::count();
    const BfTestLevelChain full = addLevel(0, 3, 64, 48);
    addVersions({0}, 0, 0);
    setSlotName(0, u"current");
    posted();

    EXPECT_EQ(controller->leaveCompareMode(document), XP_E_FAIL);
    EXPECT_EQ(controller->synchronizeComparison(document, true), XP_E_FAIL);
    EXPECT_EQ(posted(), Codes{});

    EXPECT_EQ(controller->enterCompareMode(document), XP_OK);
    EXPECT_TRUE(document->viewSettings().isCompareMode());
    EXPECT_EQ(posted(), Codes{20016});
    EXPECT_TRUE(dataOf<bool>(20016));
    BfImage& comparison = document->image(1);
    EXPECT_EQ(comparison.pixmap(4, 3), full.data); // the source data is shared
    ASSERT_TRUE(comparison.pixmap(6, 3));
    EXPECT_NE(comparison.pixmap(6, 3), full.display);
    EXPECT_NE(comparison.pixmap(5, 3), full.engine);
    EXPECT_EQ(slotName(1), u"current");

    // Already comparing.
    EXPECT_EQ(controller->enterCompareMode(document), XP_E_FAIL);
    EXPECT_EQ(posted(), Codes{});

    // While comparing, display changes reach slot 1 too.
    EXPECT_EQ(controller->refreshDisplay(document), XP_OK);
    EXPECT_FALSE(isDone(comparison.pixmap(6, 3)));
    posted();

    // Taking over the comparison image's parameters is one undo step.
    setSlotName(1, u"compared");
    EXPECT_EQ(controller->synchronizeComparison(document, true), XP_OK);
    EXPECT_EQ(slotName(0), u"compared");
    EXPECT_FALSE(isDone(full.engine));
    EXPECT_EQ(versionName(0), u"compared"); // saved with the version being edited
    EXPECT_EQ(posted(), (Codes{20010, 20008, 20021}));
    EXPECT_EQ(effectOf(), 0);
    const XpSharedPtr<BfCommand> top = document->commandHistory().topUndo();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->getId(), 10020);
    EXPECT_EQ(controller->undo(document), XP_OK);
    EXPECT_EQ(slotName(0), u"current");
    EXPECT_EQ(versionName(0), u"current");
    posted();

    // The comparison image becomes a copy of the current one again.
    EXPECT_EQ(controller->synchronizeComparison(document, false), XP_OK);
    EXPECT_EQ(slotName(1), u"current");
    EXPECT_NE(comparison.pixmap(6, 3), full.display);
    EXPECT_EQ(posted(), Codes{20021});

    EXPECT_EQ(controller->closeCompareMode(document), XP_OK);
    EXPECT_FALSE(document->viewSettings().isCompareMode());
    EXPECT_FALSE(comparison.hasLevel(3));
    EXPECT_EQ(posted(), Codes{20016});
    EXPECT_FALSE(dataOf<bool>(20016, 0, true));
    EXPECT_EQ(controller->leaveCompareMode(document), XP_E_FAIL);
    EXPECT_EQ(controller->enterCompareMode(XpSharedPtr<BfDocument>()), XP_OK);
    EXPECT_EQ(posted(), Codes{});
    EXPECT_EQ(LockedWaitCounter::count(), lockedBefore);
}

// An engine result that cannot be copied, as when memory runs out.
class UnclonableEngine final : public BfPixmapMoriva {
public:
    XpSharedPtr<BfPixmap> clone() const override { return XpSharedPtr<BfPixmap>(); }
};

TEST_F(BfDocumentControllerDevelopmentTest, AComparisonWithoutMemoryForItsCopiesWarnsAndStaysOn)
{
    BfTestLevelChain full = addLevel(0, 3, 64, 48);
    full.engine = made(XpSharedPtr<BfPixmap>(new UnclonableEngine), 16, 12, full.data);
    full.display->setSource(full.engine);
    document->image(0).setPixmap(full.engine, 3);
    posted();

    EXPECT_EQ(controller->enterCompareMode(document), XP_E_OUT_OF_MEMORY);
    EXPECT_TRUE(document->viewSettings().isCompareMode());
    EXPECT_EQ(posted(), Codes{20016});
    EXPECT_TRUE(bfEventually([&] { return warnings() == Codes{20016}; }));

    EXPECT_EQ(controller->synchronizeComparison(document, false), XP_E_OUT_OF_MEMORY);
    EXPECT_EQ(posted(), Codes{20021});
    EXPECT_TRUE(bfEventually([&] { return warnings() == (Codes{20016, 10020}); }));
}

TEST_F(BfDocumentControllerDevelopmentTest, AnEngineSettingChangeDevelopsTheRawDocumentsAgain)
{
    const BfTestLevelChain full = addLevel(0, 3, 64, 48);
    EXPECT_TRUE(document->setRawFile(new BfTestRawFile));
    addVersions({0, 2}, 0, 2);
    setSlotName(0, u"shown");
    posted();

    // The document manager reaches the controller through the handler the
    // application installs.
    documents->refreshRawDocuments();
    EXPECT_EQ(slotName(0), u"v2");
    EXPECT_FALSE(isDone(full.engine));
    EXPECT_EQ(posted(), (Codes{20010, 20010}));
    EXPECT_EQ(effectOf(0), 7);
    EXPECT_EQ(effectOf(1), 6);
    EXPECT_EQ(versionName(2), u"v2");

    // Without a record of the applied version only the display is redone.
    document->versions().setAppliedVersionId(9);
    markDone(full.engine);
    EXPECT_EQ(controller->reloadRawDevelopment(document), XP_OK);
    EXPECT_TRUE(isDone(full.engine));
    EXPECT_FALSE(isDone(full.display));
    EXPECT_EQ(posted(), Codes{20010});

    // A JPEG document has no engine to develop again.
    const XpSharedPtr<BfDocument> jpeg = documents->createDocument(BfDocument::kKindJpeg, false);
    EXPECT_EQ(controller->reloadRawDevelopment(jpeg), XP_OK);
    EXPECT_EQ(posted(), Codes{});
}

} // namespace

} // namespace bf_document_controller_development_test
