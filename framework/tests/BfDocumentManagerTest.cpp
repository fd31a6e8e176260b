#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "BfTestApplication.h"
#include "BfTestBusRecorder.h"
#include "BfTestFiles.h"
#include "base/XpFileOperation.h"
#include "fixtures/RawFixtures.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfDocumentReaderJPEG.h"
#include "framework/BfDocumentReaderQMT.h"
#include "framework/BfDocumentReaderTIFF.h"
#include "framework/BfNotification.h"

namespace bf_document_manager_test {

namespace {

TEST(BfDocumentManagerTest, KindsAndOutputNamesFollowTheExtension)
{
    struct Case {
        const char16_t* path;
        int32_t kind;
    };
    // Only the extension of the last path component counts, in upper or lower case: "/a.jpg/x" has
    // a dotted folder but a bare file name, so it is kind 0, like "/p/noext" and the unlisted
    // "d.png".
    const Case cases[] = {{u"/p/a.vzk", 1},   {u"B.JPE", 2},     {u"/x/c.TIFF", 3},  {u"d.png", 0},
                          {u"/p/noext", 0},   {u"e.Qm2", 1},     {u"f.qmt", 1},      {u"g.jpeg", 2},
                          {u"h.tif", 3},      {u"/a.jpg/x", 0},  {u"i.jpg", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(BfDocumentManager::documentKindOf(c.path), c.kind) << XpString(c.path).ToUtf8();

    // The old extension is replaced, not appended to, and the new one is in capitals. Kind 0 has
    // no extension to offer, so only the bare name remains.
    EXPECT_EQ(BfDocumentManager::outputPath(u"/p/img.qm2", 2), XpString(u"/p/img.JPG"));
    EXPECT_EQ(BfDocumentManager::outputPath(u"/p/img.qm2", 1), XpString(u"/p/img.VZK"));
    EXPECT_EQ(BfDocumentManager::outputPath(u"/p/img.qm2", 3), XpString(u"/p/img.TIF"));
    EXPECT_EQ(BfDocumentManager::outputPath(u"/p/img.qm2", 0), XpString(u"/p/img"));

    EXPECT_TRUE(dynamic_cast<BfDocumentReaderQMT*>(BfDocumentManager::createReader(1).get()));
    EXPECT_TRUE(dynamic_cast<BfDocumentReaderJPEG*>(BfDocumentManager::createReader(2).get()));
    EXPECT_TRUE(dynamic_cast<BfDocumentReaderTIFF*>(BfDocumentManager::createReader(3).get()));
    // A kind without a reader gives an empty pointer, so callers have to check the result.
    EXPECT_FALSE(BfDocumentManager::createReader(4));
}

TEST(BfDocumentManagerTest, ListsDocumentsWithTheCurrentOneInFront)
{
    BfDocumentManager manager;
    EXPECT_FALSE(manager.currentDocument());
    // A refused kind must leave no entry in the list, which the count of 0 below confirms.
    EXPECT_FALSE(manager.createDocument(4, true));
    EXPECT_FALSE(manager.createDocument(0, false));
    EXPECT_EQ(manager.documentCount(), 0);

    // The second argument puts the new document in front; without it the document goes to the end.
    // The three calls give [a], then [b, a], then [b, a, c].
    const XpSharedPtr<BfDocument> a = manager.createDocument(2, true);
    a->setPath(u"/X/A.JPG");
    const XpSharedPtr<BfDocument> b = manager.createDocument(1, true);
    const XpSharedPtr<BfDocument> c = manager.createDocument(3, false);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(a->reader());
    EXPECT_EQ(manager.currentDocument(), b);
    EXPECT_EQ(manager.documentAt(2), c);
    EXPECT_FALSE(manager.documentAt(3));

    // Moving a to the front keeps the order of the rest: [b, a, c] becomes [a, b, c].
    manager.makeCurrent(a);
    EXPECT_EQ(manager.currentDocument(), a);
    EXPECT_EQ(manager.documentAt(1), b);
    EXPECT_EQ(manager.documentCount(), 3);
    // A document the manager does not hold is not taken in by making it current, so the count
    // stays 3.
    manager.makeCurrent(XpSharedPtr<BfDocument>(new BfDocument(1)));
    EXPECT_EQ(manager.documentCount(), 3);

    // Paths name documents exactly, as Linux file names are case-sensitive.
    EXPECT_EQ(manager.findDocument(u"/X/A.JPG"), a);
    // The path is normalised before comparing, so a "." component does not hide an open document.
    EXPECT_EQ(manager.findDocument(u"/X/./A.JPG"), a);
    EXPECT_FALSE(manager.findDocument(u"/x/a.jpg"));
    EXPECT_FALSE(manager.findDocument(u"/x/b.jpg"));

    // Removal also detaches the reader from the document, even though the test still holds a
    // pointer to it. A second removal finds nothing and returns false, and b moves up to be the
    // current one.
    EXPECT_TRUE(manager.removeDocument(a));
    EXPECT_FALSE(a->reader());
    EXPECT_FALSE(manager.removeDocument(a));
    EXPECT_EQ(manager.currentDocument(), b);
    EXPECT_EQ(manager.documentCount(), 2);
}

TEST(BfDocumentManagerTest, EstimatesMemoryFromTheRawImageAreas)
{
    BfDocumentManager manager;
    for (int i = 0; i < 2; ++i)
        manager.createDocument(1, false)->imageInformation().setImageArea(XpRect(0, 0, 3000, 2000));
    // With the cache, 28 bytes are counted per pixel: 3000 * 2000 * 28 >> 10 is 164062 per
    // document. Each document is rounded down before adding, which makes 328124; rounding the sum
    // instead would give 328125.
    EXPECT_EQ(manager.estimatedMemoryUse(true), 328124u);
    EXPECT_EQ(manager.estimatedMemoryUse(false), 2u * (3000u * 2000u * 20u >> 10));
    // Without an application the memory cache counts as on.
    EXPECT_EQ(manager.estimatedMemoryUse(), 328124u);
    // A JPEG document adds a flat 48000 although no image area was set for it.
    manager.createDocument(2, false);
    EXPECT_EQ(manager.estimatedMemoryUse(true), 328124u + 48000u);

    // A huge image does not wrap the estimate round to a small one.
    BfDocumentManager huge;
    // The product is 280,000,000,000 bytes, more than 32 bits hold, while the shifted result of
    // 273,437,500 would fit. The multiplication itself therefore has to be done in 64 bits.
    huge.createDocument(1, false)->imageInformation().setImageArea(XpRect(0, 0, 100000, 100000));
    EXPECT_EQ(huge.estimatedMemoryUse(true), 100000ull * 100000ull * 28ull >> 10);
}

TEST(BfDocumentManagerTest, RefreshHandsEveryRawDocumentToTheController)
{
    BfDocumentManager manager;
    manager.refreshRawDocuments(); // no handler: nothing happens
    const XpSharedPtr<BfDocument> raw1 = manager.createDocument(1, false);
    manager.createDocument(2, false);
    const XpSharedPtr<BfDocument> raw2 = manager.createDocument(1, false);
    std::vector<BfDocument*> developed;
    // Documents come in list order, and the JPEG between the two RAW ones is passed over.
    manager.setRedevelopHandler([&](const XpSharedPtr<BfDocument>& document) {
        // The handler may use the manager: its lock is not held.
        EXPECT_EQ(manager.documentCount(), 3);
        developed.push_back(document.get());
    });
    manager.refreshRawDocuments();
    EXPECT_EQ(developed, (std::vector<BfDocument*>{raw1.get(), raw2.get()}));
}

TEST(BfDocumentManagerTest, TwoThreadsOpenAndCloseDocumentsTogether)
{
    BfDocumentManager manager;
    // Each round opens, reorders, searches, estimates and removes. A thread removes just the
    // document it opened itself, so every removal has to succeed however the other thread has
    // shifted the list meanwhile.
    const auto churn = [&manager](const char16_t* path) {
        for (int i = 0; i < 200; ++i) {
            // Alternating the second argument makes documents enter at the front and at the end in
            // turn.
            const XpSharedPtr<BfDocument> document = manager.openDocument(path, i % 2 == 0, nullptr, nullptr, false);
            manager.makeCurrent(document);
            manager.findDocument(path);
            manager.estimatedMemoryUse(true);
            EXPECT_TRUE(manager.removeDocument(document));
        }
    };
    std::thread batch(churn, u"/batch/a.JPG");
    churn(u"/ui/b.TIF");
    // Joining comes before the count, and before the manager that the lambda refers to is
    // destroyed.
    batch.join();
    EXPECT_EQ(manager.documentCount(), 0);
}

// A conversion whose outcome the test chooses; it writes its temporary file
// where the real one would.
class StandInConversion final : public IBfVzkConversion {
public:
    StandInConversion(XpString temporary, XpResult startResult, XpResult waitResult, std::vector<std::string>& log)
        : m_temporary(std::move(temporary)), m_start(startResult), m_wait(waitResult), m_log(log)
    {
    }
    XpResult start(const XpString& source, XpString& output) override
    {
        m_log.push_back("start " + XpFileOperation::GetLastComponent(source).ToUtf8());
        // A failed start returns before the file is written and before the output name is set, so
        // the caller has no temporary file to read or delete.
        if (m_start != XP_OK)
            return m_start;
        // The stream is a temporary object, closed at the end of this statement, so the file
        // exists by the time the caller gets its name.
        std::ofstream(m_temporary.ToUtf8()).put('x');
        output = m_temporary;
        return XP_OK;
    }
    XpResult wait() override
    {
        m_log.push_back("wait");
        return m_wait;
    }

private:
    const XpString m_temporary;
    const XpResult m_start;
    const XpResult m_wait;
    std::vector<std::string>& m_log;
};

class BfDocumentManagerVzkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        xpfixtures::RawTagLayout layout;
        layout.format = xpfixtures::RawFormat::Vzk;
        layout.software = "VAVO-R420 v1.02";
        const std::vector<uint8_t> bytes = xpfixtures::BuildRawFile(layout);
        std::ofstream(folder.file("IMG0001.VZK").ToUtf8(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        source = folder.file("IMG0001.VZK");
        temporary = folder.file("IMG000100000000.QM2");
    }

    void install(XpResult startResult, XpResult waitResult)
    {
        // The factory makes a new conversion for each call, with the results copied into it.
        // Installing again replaces the factory, which lets one test run several outcomes on the
        // same manager.
        manager.setVzkConversionFactory([this, startResult, waitResult] {
            return std::make_unique<StandInConversion>(temporary, startResult, waitResult, log);
        });
    }

    BfTestApplication application;
    BfTestBusRecorder posted{application};
    BfTestFolder folder;
    XpString source;
    XpString temporary;
    std::vector<std::string> log;
    // Declared last and so destroyed first, while the log and paths that its factory reaches
    // through the fixture still exist.
    BfDocumentManager manager;
};

TEST_F(BfDocumentManagerVzkTest, AConvertedFileIsReadFromItsTemporaryQm2)
{
    install(XP_OK, XP_OK);
    // Starts as a failure, so that XP_OK below proves the manager wrote it.
    XpResult result = XP_E_FAIL;
    const XpSharedPtr<BfDocument> document =
        manager.openDocument(source, true, [this] { log.push_back("callback"); }, &result, false);
    ASSERT_TRUE(document);
    EXPECT_EQ(result, XP_OK);
    // The callback runs once the conversion has started and before it is waited for.
    EXPECT_EQ(log, (std::vector<std::string>{"start IMG0001.VZK", "callback", "wait"}));
    EXPECT_EQ(document->filePath(), source);
    EXPECT_EQ(document->fileName(), XpString(u"IMG0001.VZK"));
    // The document keeps the user's file as its own path and name; only reading is redirected, so
    // the temporary file must still exist after opening.
    EXPECT_EQ(document->readPath(), temporary);
    EXPECT_EQ(manager.currentDocument(), document);
    EXPECT_TRUE(XpFileOperation::FileExists(temporary));
    EXPECT_TRUE(posted.flush().empty());
}

TEST_F(BfDocumentManagerVzkTest, AFailedConversionIsReportedAndLeavesNothingBehind)
{
    struct Case {
        XpResult start;
        XpResult wait;
        XpResult reported;
        bool callback;
    };
    const Case cases[] = {
        {XP_OK, XP_E_NOT_THIS_FORMAT, XP_E_NOT_THIS_FORMAT, true}, // the program failed
        {XP_OK, XP_E_FILE_NOT_FOUND, XP_E_FAIL, true},             // told as a plain failure
        {XP_E_FILE_FAIL, XP_OK, XP_E_FILE_FAIL, false},            // no temporary name
    };
    for (const Case& c : cases) {
        // The manager is shared by the rows, so a document left over from one would show up in the
        // count of the next.
        install(c.start, c.wait);
        log.clear();
        bool called = false;
        XpResult result = XP_OK;
        EXPECT_FALSE(manager.openDocument(source, true, [&called] { called = true; }, &result, false));
        EXPECT_EQ(result, c.reported);
        EXPECT_EQ(called, c.callback);
        EXPECT_EQ(manager.documentCount(), 0);
        // In the first two rows start has written the file, so the manager must have deleted it;
        // in the third it never existed.
        EXPECT_FALSE(XpFileOperation::FileExists(temporary));
        const std::vector<XpSharedPtr<BfNotification>> seen = posted.flush();
        ASSERT_EQ(seen.size(), 0u); // prompts are synchronous: the recorder skips them
    }
}

TEST_F(BfDocumentManagerVzkTest, TheErrorPromptNamesTheOperationAndTheDocument)
{
    // Without the maker's program the file cannot be opened.
    XpSharedPtr<BfNotification> prompt;
    class Answerer final : public IBfNotificationObserver {
    public:
        explicit Answerer(XpSharedPtr<BfNotification>& seen) : m_seen(seen) {}
        bool notify(XpSharedPtr<BfNotification> notification) override
        {
            // Notifications nobody waits for are declined and left to others.
            if (!notification->isSynchronous())
                return false;
            m_seen = notification;
            // The answer is set before returning true, as the opening thread is waiting for it.
            notification->setResult(bfPromptOk);
            return true;
        }

    private:
        XpSharedPtr<BfNotification>& m_seen;
    } answerer(prompt);
    application.bus().addObserver(&answerer);
    XpResult result = XP_OK;
    // Waiting on the error returns only once the prompt was answered.
    EXPECT_FALSE(manager.openDocument(source, false, nullptr, &result, true));
    // The bus was given the address of a local object, so it has to be taken off before the
    // function ends.
    application.bus().removeObserver(&answerer);
    EXPECT_EQ(result, XP_E_FAIL);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->getType(), bfNotificationTypeError);
    EXPECT_EQ(prompt->getCode(), bfOperationDocumentRead);
    ASSERT_TRUE(prompt->getDocument());
    EXPECT_EQ(prompt->getDocument()->filePath(), source);
    EXPECT_EQ(manager.documentCount(), 0);
    EXPECT_TRUE(log.empty());
}

} // namespace

} // namespace bf_document_manager_test
