/*
 * Drives the document controller's saving, exporting, mark-saved and converted-file calls against
 * real files in a temporary folder, and judges them by result codes, by the files left behind and
 * by the notifications posted. A save call only starts a writer, which the document then holds;
 * finishWrite waits for that writer and then settles the window, so that codes, news and errors
 * look only at what arrived since the settle before. Tests therefore act first, settle or finish
 * the write next, and read the posted notifications last. Writers without a thread and documents
 * that were never loaded stand for the cases in which nothing may start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BfTestAppWindow.h"
#include "BfTestFiles.h"
#include "BfTestRawFile.h"
#include "base/XpFile.h"
#include "base/XpFileOperation.h"
#include "base/XpRegistry.h"
#include "base/XpSystem.h"
#include "base/XpThread.h"
#include "fixtures/JpegMaker.h"
#include "framework/BfApplication.h"
#include "framework/BfCommand.h"
#include "framework/BfDocument.h"
#include "framework/BfDocumentController.h"
#include "framework/BfDocumentManager.h"
#include "framework/BfDocumentSaving.h"
#include "framework/BfDocumentWriterJPEG.h"
#include "framework/BfDocumentWriterQMT.h"
#include "framework/BfDocumentWriterTIFF.h"
#include "framework/BfExportParameters.h"
#include "framework/BfImage.h"
#include "framework/BfNotification.h"
#include "framework/BfPixmap.h"
#include "framework/BfTransaction.h"
#include "imaging/XpColorSpace.h"
#include "imaging/XpImageIoJpeg.h"
#include "imaging/XpImageIoTiff.h"
#include "imaging/XpPixmap.h"
#include "imaging/XpTiffTagManager.h"
#include "platform/XpCms.h"

namespace bf_document_controller_saving_test {

namespace {

namespace fs = std::filesystem;

// The colour test divides this width: its patch covers columns 320 to 959 and is read at column
// 640, row 12.
constexpr int kWidth = 1280;
constexpr int kHeight = 24;

// A writer whose thread can never be made.
class ThreadlessImpl final : public BfDocumentWriterImpl {
public:
    ThreadlessImpl() : BfDocumentWriterImpl(false, 1, 3) {}
    int32_t pixmapType() const override { return BfPixmap::kTypeRgb8; }
    // Would succeed if it ever ran, so a failure seen with this writer comes from the missing
    // thread and not from the writing.
    XpResult write(const BfPixmap&, const XpSharedPtr<XpTiffTagManager>&, XpFile&, const XpRect&, bool) override
    {
        return XP_OK;
    }
    XpSharedPtr<XpTiffTagManager> readTagManager(const XpString&) override { return {}; }

protected:
    // Null is the whole point of the class: the start has no thread to run and answers
    // XP_E_SYNC_SYSTEM.
    XpThread* createThread() override { return nullptr; }
};

class ThreadlessWriter final : public BfDocumentWriter {
public:
    ThreadlessWriter() : BfDocumentWriter(new ThreadlessImpl) {}
};

// An undoable step that changes nothing, used only to give a history some depth. It holds its
// document, so a document whose history holds this command is kept alive by it until that history
// is cleared.
class TouchCommand final : public BfCommand {
public:
    explicit TouchCommand(XpSharedPtr<BfDocument> document) : BfCommand(std::move(document)) {}
    int32_t getId() const override { return 10011; }
    XpResult execute() override { return XP_OK; }
    XpResult undo() override { return XP_OK; }
    XpResult redo() override { return XP_OK; }
    // Refuses to join another command; the marking test counts two of these as two separate steps.
    XpResult merge(XpSharedPtr<BfCommand>) override { return XP_E_FAIL; }
};

class BfDocumentControllerSavingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application = window.startApplication(registryFolder.path());
        // A fatal failure here skips the test body, but GoogleTest still runs TearDown.
        ASSERT_TRUE(application);
        controller = application->getDocumentController();
    }
    void TearDown() override
    {
        // The application goes first and the store folder is changed after it, so whatever the
        // application does with the registry while closing still meets the test's own folder.
        bfDestroyApplication();
        XpRegistry::SetStoreFolder(XpString());
    }

    // An opened JPEG of kWidth x kHeight, everything its opening posted
    // already delivered.
    XpSharedPtr<BfDocument> openJpeg(const std::string& name,
                                     std::function<void(int, int, uint8_t[3])> pixel = xpfixtures::Flat(250, 20, 10))
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = kWidth;
        recipe.height = kHeight;
        recipe.pixel = std::move(pixel);
        const std::vector<uint8_t> bytes = xpfixtures::MakeJpeg(recipe);
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before openDocument reads it.
        std::ofstream(folder.file(name).ToUtf8(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Starts as a failure, so the check below passes only if openDocument really stores its
        // result.
        XpResult result = XP_E_FAIL;
        XpSharedPtr<BfDocument> document = controller->openDocument(folder.file(name), &result, nullptr);
        EXPECT_EQ(result, XP_OK);
        // Afterwards posted holds the notifications of the opening. The next settle replaces them,
        // so a test must settle once more before it judges its own action.
        settle();
        return document;
    }

    // Delivers everything posted so far and keeps what arrived since the
    // last call.
    void settle()
    {
        window.flushPrompts();
        // Twice: what the observers post while handling the last ones
        // arrives before the second marker.
        window.flush();
        window.flush();
        // The window's list only grows, so the part after the first m_delivered entries is new.
        // With 5 delivered before and 8 seen now, posted takes entries 5 to 7 and the mark moves
        // to 8. Both iterators need this one local copy.
        const auto seen = window.seen();
        posted.assign(seen.begin() + ptrdiff_t(m_delivered), seen.end());
        m_delivered = seen.size();
    }
    // Waits for the document's writer and for what it posted.
    XpResult finishWrite(const XpSharedPtr<BfDocument>& document)
    {
        const XpSharedPtr<BfDocumentWriter> writer = document->writer();
        EXPECT_TRUE(writer);
        // A missing writer becomes a failed result instead of a null access, so the calling test
        // goes on and reports it.
        const XpResult result = writer ? writer->wait() : XP_E_FAIL;
        // Must follow the wait: what the writer posts at its end is only then sure to be on its
        // way to the window.
        settle();
        return result;
    }

    // The internal codes of the document's notifications, markers left out.
    std::vector<int32_t> codes(const BfDocument* document) const
    {
        // Keeps the order of arrival, which lets a test check that one notification came after
        // another. It covers only what the last settle collected.
        std::vector<int32_t> out;
        for (const auto& n : posted)
            if (n->getType() == bfNotificationTypeInternal && n->getDocument().get() == document)
                out.push_back(n->getCode());
        return out;
    }
    // Everything but the markers of settle.
    std::vector<XpSharedPtr<BfNotification>> news() const
    {
        // The markers are known by the code bfNotificationGeneric alone, so any other notification
        // with that code is left out as well. Unlike codes, this looks at every type and every
        // document.
        std::vector<XpSharedPtr<BfNotification>> out;
        for (const auto& n : posted)
            if (n->getCode() != bfNotificationGeneric)
                out.push_back(n);
        return out;
    }
    std::vector<XpString> errors() const
    {
        std::vector<XpString> out;
        for (const auto& n : posted)
            if (n->getType() == bfNotificationTypeError) {
                // Every error collected must come from a document write. An error of another
                // operation fails the test here, even where the caller only compares the messages.
                EXPECT_EQ(n->getCode(), bfOperationDocumentWrite);
                // The unchecked cast relies on error notifications being ones with a prompt.
                out.push_back(static_cast<const BfNotificationWithPrompt&>(*n).getMessage());
            }
        return out;
    }
    // The names in the test folder.
    std::vector<std::string> entries() const { return folder.names(); }

    static int32_t jpegQuality(const XpSharedPtr<BfDocumentWriter>& writer)
    {
        // Gives -1 both for no writer and for a writer of another kind. No quality expected in
        // these tests is -1, so either case fails the comparison.
        const auto* impl = writer ? dynamic_cast<const BfDocumentWriterImplJPEG*>(writer->implementation()) : nullptr;
        return impl ? impl->imageWriter().GetQuality() : -1;
    }
    static void expectJpegOfTheDocument(const XpString& path)
    {
        // The ASSERT macros leave only this helper, not the test that called it; they need a
        // function returning void.
        XpFile file(path);
        ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
        const auto pixels = XpImageIoJpeg().ReadRgbImageReduced(file, 0, nullptr, 1);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->GetWidth(), kWidth);
        EXPECT_EQ(pixels->GetHeight(), kHeight);
    }

    // Members are destroyed in reverse order, so both folders are still there when the window
    // goes.
    BfTestFolder registryFolder;
    BfTestFolder folder;
    BfTestAppWindow window; // outlives the application
    BfApplication* application = nullptr;
    BfDocumentController* controller = nullptr;
    // What arrived between the last two calls of settle, in order of arrival.
    std::vector<XpSharedPtr<BfNotification>> posted;

private:
    // How many entries of the window's list earlier calls of settle have already handed out.
    size_t m_delivered = 0;
};

} // namespace

// One document is saved again and again: as a refreshing JPEG, as a JPEG at each quality step,
// then as a TIFF. The JPEGs share one target, so all but the first replace an existing file.
TEST_F(BfDocumentControllerSavingTest, SavesWithdrawTheConversionsAndRunTheWriterOfTheirKind)
{
    const XpSharedPtr<BfDocument> document = openJpeg("shot.jpg");
    ASSERT_TRUE(document);
    // Holding the old tag manager keeps its address in use. The pointer comparison after the save
    // could otherwise be fooled by a new object placed at the same address.
    const XpSharedPtr<XpTiffTagManager> openedTags = document->imageInformation().tagManager();

    // A display conversion running when the save starts is withdrawn and
    // over by the time the save answers.
    BfConvertRequest display;
    display.visibleRect = XpRect(0, 0, kWidth, kHeight);
    const XpSharedPtr<BfTransaction> shown = controller->requestConversion(document, &display, false);
    ASSERT_TRUE(shown);
    const XpString jpeg = folder.file("shot-saved.jpg");
    ASSERT_EQ(controller->saveJpeg(true, document, jpeg, 1, 3, 5), XP_OK);
    // Checked before anything waits for the writer, so it is saveJpeg itself that must have ended
    // the conversion.
    EXPECT_TRUE(shown->isFinished());
    EXPECT_EQ(jpegQuality(document->writer()), 90); // step 5 reads the high step's text
    EXPECT_EQ(finishWrite(document), XP_OK);
    expectJpegOfTheDocument(jpeg);
    // The first argument of saveJpeg asked for a refresh, and that replaces the tag manager with
    // another object. The export test shows the opposite, where the pointer stays the same.
    EXPECT_NE(document->imageInformation().tagManager().get(), openedTags.get()); // refreshed
    const std::vector<int32_t> written = codes(document.get());
    EXPECT_EQ(std::count(written.begin(), written.end(), bfNotificationDocumentWritten), 1);
    const auto writtenAt = std::find(written.begin(), written.end(), bfNotificationDocumentWritten);
    // The search starts at the written notification, so an earlier bfNotificationImagesInvalid
    // does not count. Had nothing been written, it would start at the end, find nothing and fail
    // too.
    EXPECT_NE(std::find(writtenAt, written.end(), bfNotificationImagesInvalid), written.end());
    EXPECT_TRUE(errors().empty());

    // Each quality step reads its own key of the program's strings.
    const std::pair<int32_t, int32_t> steps[] = {{0, 50}, {1, 75}, {2, 90}, {3, 100}, {-1, 90}};
    // Step -1 gives 90 just as step 5 did above, so numbers on both sides of 0 to 3 read the high
    // step.
    for (const auto& [step, quality] : steps) {
        ASSERT_EQ(controller->saveJpeg(false, document, jpeg, 1, 3, step), XP_OK);
        EXPECT_EQ(jpegQuality(document->writer()), quality) << step;
        EXPECT_EQ(finishWrite(document), XP_OK);
    }

    // TIFF at the asked depth, developed at that depth.
    const XpString tiff = folder.file("shot.tif");
    ASSERT_EQ(controller->saveTiff(false, document, tiff, 2, 3, 16), XP_OK);
    // The pointer belongs to the writer that the document holds. It is used only before the next
    // save would put another writer there.
    const auto* tiffImpl = dynamic_cast<const BfDocumentWriterImplTIFF*>(document->writer()->implementation());
    ASSERT_NE(tiffImpl, nullptr);
    EXPECT_EQ(tiffImpl->bitsPerSample(), 16);
    // 16 bits per sample ask for the 16-bit pixmap; the export test below gets the 8-bit type for
    // a bit count of 8.
    EXPECT_EQ(tiffImpl->pixmapType(), BfPixmap::kTypeRgb16);
    EXPECT_EQ(tiffImpl->colorSpace(), 2);
    EXPECT_FALSE(tiffImpl->refreshes());
    EXPECT_EQ(finishWrite(document), XP_OK);
    XpFile file(tiff);
    ASSERT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
    const auto pixels = XpImageIoTiff().ReadImageRgb16(file, nullptr);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->GetWidth(), kWidth);
    // The full-size 16-bit pixmap was made for the writer only and is gone from the document once
    // the write has ended.
    EXPECT_FALSE(document->image(0).hasPixmap(BfPixmap::kTypeRgb16, BfImage::kLevelFull));

    // Only the written files are left: no temporary file anywhere.
    EXPECT_EQ(entries(), (std::vector<std::string>{"shot-saved.jpg", "shot.jpg", "shot.tif"}));
}

// Begins with types that are refused, while the document still has no writer, and only then
// exports a JPEG and a TIFF from the same parameter record.
TEST_F(BfDocumentControllerSavingTest, ExportByRecordWritesItsTypeWithoutRefreshAndRefusesOthers)
{
    const XpSharedPtr<BfDocument> document = openJpeg("shot.jpg");
    ASSERT_TRUE(document);
    // Held for the comparison of addresses after the export, as in the test above.
    const XpSharedPtr<XpTiffTagManager> openedTags = document->imageInformation().tagManager();
    BfExportParameters p;

    // No type of ours: nothing started, nothing written, nothing posted.
    for (int32_t type : {0, 4}) {
        p.setType(type);
        EXPECT_EQ(controller->exportWithParameters(document, folder.file("x.jpg"), p), XP_E_FAIL) << type;
        // Filled beforehand so that a refused export that touched its output argument would show.
        XpString path(u"kept");
        EXPECT_EQ(controller->exportForApplication(document, p, path), XP_E_FAIL) << type;
        EXPECT_EQ(path, u"kept");
    }
    // Replaces the notifications of the opening in posted, so that the empty list expected below
    // speaks of the refused exports alone.
    settle();
    EXPECT_FALSE(document->writer());
    EXPECT_TRUE(codes(document.get()).empty());
    EXPECT_EQ(entries(), std::vector<std::string>{"shot.jpg"});

    p.setType(BfExportParameters::kTypeJpeg);
    p.setQuality(BfExportParameters::kQualityLow);
    p.setColorSpace(BfExportParameters::kColorSpaceAdobeRGB);
    const XpString jpeg = folder.file("export.jpg");
    ASSERT_EQ(controller->exportWithParameters(document, jpeg, p), XP_OK);
    // The low quality of the record gives 50, the same as step 0 of saveJpeg.
    EXPECT_EQ(jpegQuality(document->writer()), 50);
    EXPECT_EQ(document->writer()->implementation()->colorSpace(), 2);
    EXPECT_FALSE(document->writer()->implementation()->refreshes());
    EXPECT_EQ(finishWrite(document), XP_OK);
    expectJpegOfTheDocument(jpeg);
    // An export leaves the opened document as it was: the tag manager is still the very same
    // object.
    EXPECT_EQ(document->imageInformation().tagManager().get(), openedTags.get());

    p.setType(BfExportParameters::kTypeTiff);
    p.setBitCount(8);
    ASSERT_EQ(controller->exportWithParameters(document, folder.file("export.tif"), p), XP_OK);
    EXPECT_EQ(document->writer()->implementation()->pixmapType(), BfPixmap::kTypeRgb8);
    EXPECT_EQ(finishWrite(document), XP_OK);
    EXPECT_EQ(entries(), (std::vector<std::string>{"export.jpg", "export.tif", "shot.jpg"}));
}

// What an export in each colour space says about its colours, read back as
// other programs read it: the embedded profile (none for sRGB), the EXIF
// ColorSpace and the written primaries; and the sRGB export's colour taken
// through the embedded profile is the colour the export holds.
TEST_F(BfDocumentControllerSavingTest, ExportsCarryTheProfileOfTheirColourSpace)
{
    // A pure red patch (inside every space here) on mid grey.
    const XpSharedPtr<BfDocument> document = openJpeg("patch.jpg", [](int x, int, uint8_t rgb[3]) {
        // The middle half of the width. The sampled column 640 lies 320 pixels from either edge,
        // far beyond the reach of the blocks in which JPEG mixes neighbouring colours.
        const bool patch = x >= kWidth / 4 && x < 3 * kWidth / 4;
        rgb[0] = patch ? 255 : 128;
        rgb[1] = patch ? 0 : 128;
        rgb[2] = patch ? 0 : 128;
    });
    ASSERT_TRUE(document);

    // What one export left in its file, taken out so that it outlasts the file.
    struct Written {
        std::vector<uint8_t> profile;
        XpSharedPtr<XpTiffTagManager> tags;
        uint16_t patch[3] = {};  // the patch's centre, 0 to 65535
    };
    // Exports, waits and reads the file back. Exports of one type share one file name, so
    // everything needed later has to be in Written before the next call overwrites it.
    auto exportAs = [&](int32_t type, int32_t space) {
        Written w;
        BfExportParameters p;
        p.setType(type);
        p.setColorSpace(space);
        // Quality matters for the JPEG and the bit count for the TIFF; setting both lets one
        // record serve either type.
        p.setQuality(BfExportParameters::kQualityHigh);
        p.setBitCount(16);
        const XpString path = folder.file(type == BfExportParameters::kTypeJpeg ? "out.jpg" : "out.tif");
        EXPECT_EQ(controller->exportWithParameters(document, path, p), XP_OK);
        EXPECT_EQ(finishWrite(document), XP_OK);
        XpFile file(path);
        EXPECT_EQ(file.Open(XP_FILE_READ, XP_SHARE_READ), XP_OK);
        const int x = kWidth / 2;
        const int y = kHeight / 2;
        if (type == BfExportParameters::kTypeJpeg) {
            XpImageIoJpeg jpeg;
            w.profile = jpeg.ReadIccProfileBytes(file, 0);
            w.tags = jpeg.ReadTagManagerFromStream(file, 0);
            if (const auto pixels = jpeg.ReadRgbImageReduced(file, 0, nullptr, 1)) {
                // Multiplying by 257 spreads 8 bits over the 16-bit range exactly: 0 stays 0, 128
                // becomes 32896 and 255 becomes 65535. Both file types can then be compared on one
                // scale.
                const auto& px = pixels->GetPixelRow(y)[x];
                w.patch[0] = uint16_t(px.red * 257);
                w.patch[1] = uint16_t(px.green * 257);
                w.patch[2] = uint16_t(px.blue * 257);
            }
        } else {
            XpImageIoTiff tiff;
            w.profile = tiff.ReadIccProfileBytes(file, 0);
            w.tags = tiff.ReadTagManagerFromStream(file, 0);
            // If no pixels can be read, the patch stays black and the colour checks of the caller
            // fail.
            if (const auto pixels = tiff.ReadImageRgb16At(file, 0, nullptr, {}, {})) {
                const auto& px = pixels->GetPixelRow(y)[x];
                w.patch[0] = px.red;
                w.patch[1] = px.green;
                w.patch[2] = px.blue;
            }
        }
        return w;
    };

    const std::unique_ptr<XpCmsProfile> srgbProfile = XpCmsProfile::CreateSrgb();
    ASSERT_TRUE(srgbProfile);
    // The developed colour, as precisely as it is written.
    const Written developed = exportAs(BfExportParameters::kTypeTiff, BfExportParameters::kColorSpaceSRGB);
    for (int32_t type : {BfExportParameters::kTypeJpeg, BfExportParameters::kTypeTiff}) {
        const Written srgb = exportAs(type, BfExportParameters::kColorSpaceSRGB);
        EXPECT_TRUE(srgb.profile.empty()) << type;
        ASSERT_TRUE(srgb.tags && srgb.tags->ExifIfd()) << type;
        // Tag 40961 is the EXIF ColorSpace, where 1 means sRGB. The other two spaces have no value
        // of their own and carry 0xFFFF, uncalibrated.
        EXPECT_EQ(srgb.tags->ExifIfd()->FindShort(40961), 1) << type;
        // Red has to reach 64250 of 65535 and green may not pass 2056, that is 250 and 8 in 8-bit
        // steps. The margin leaves room for development and JPEG loss.
        EXPECT_GE(srgb.patch[0], 250 * 257) << type;
        EXPECT_LE(srgb.patch[1], 8 * 257) << type;

        struct Space {
            int32_t space;
            double redX, whiteX;
            const char* index;  // the interoperability index, or none
        };
        for (const Space& s : {Space{BfExportParameters::kColorSpaceAdobeRGB, 0.64, 0.313, "R03"},
                               Space{BfExportParameters::kColorSpaceWideGamutRGB, 0.7347, 0.3457, nullptr}}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " space " << s.space);
            const Written w = exportAs(type, s.space);
            // Has to stop the test when empty, because the profile's bytes are opened as a profile
            // further down.
            ASSERT_FALSE(w.profile.empty());
            EXPECT_EQ(xpColorSpaceOfProfile(w.profile), s.space);
            ASSERT_TRUE(w.tags && w.tags->ExifIfd());
            EXPECT_EQ(w.tags->ExifIfd()->FindShort(40961), 0xFFFF);
            const XpTiffTagIFD* interop = w.tags->ExifIfd()->GetSubIfd(40965);
            if (s.index) {
                ASSERT_NE(interop, nullptr);
                EXPECT_EQ(interop->FindAscii(1), s.index);
            } else {
                // The Wide Gamut export may lack the interoperability directory or just the index
                // in it. The null test comes first so that HasTag is not called on a missing
                // directory.
                EXPECT_TRUE(!interop || !interop->HasTag(1));
            }
            // What this system reads the file as: the profile's space.
            EXPECT_EQ(xpFileColorSpace(xpColorSpaceOfProfile(w.profile), w.tags.get()), s.space);
            // The first value of tag 319 is the x of the red primary and the first of tag 318 the
            // x of the white point, both written in the main directory rather than in the EXIF
            // one.
            EXPECT_NEAR(w.tags->IfdAt(0)->FindRational(319, false, 0), s.redX, 1e-4);
            EXPECT_NEAR(w.tags->IfdAt(0)->FindRational(318, false, 0), s.whiteX, 1e-4);

            const std::unique_ptr<XpCmsProfile> embedded = XpCmsProfile::OpenMemory(w.profile.data(), w.profile.size());
            ASSERT_TRUE(embedded);
            // The two spaces may differ in their white: 0.3457 for Wide Gamut is not the white of
            // sRGB. The relative intent maps white to white, so only the colours are converted.
            const auto toEmbedded =
                XpCmsTransform::CreateRgb16(*srgbProfile, *embedded, XpCmsIntent::RelativeColorimetric);
            ASSERT_TRUE(toEmbedded);
            // A copy, because the conversion below works in place and the developed colour is
            // needed again for the next space and type.
            uint16_t expected[3] = {developed.patch[0], developed.patch[1], developed.patch[2]};
            toEmbedded->ConvertRow(expected, expected, 1);
            // The division by 257 brings the values to 8-bit steps, so each channel may differ by
            // 2 of 255, or 514 on the 16-bit scale.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(w.patch[k] / 257.0, expected[k] / 257.0, 2.0) << k;
        }
    }
}

// Uses a made-up RAW document whose path names no file on disk, so the writer starts normally and
// fails only while it works.
TEST_F(BfDocumentControllerSavingTest, RawSaveRunsTheWriteBackAndReportsItsFailure)
{
    BfDocumentManager* manager = application->getDocumentManager();
    const XpSharedPtr<BfDocument> raw = manager->createDocument(BfDocument::kKindRaw, true, folder.file("gone.qm2"));
    ASSERT_TRUE(raw);
    auto* file = new BfTestRawFile;
    file->addVersion(0);
    ASSERT_TRUE(raw->setRawFile(file));
    raw->versions().loadFromRawFile();
    // Set by hand, since nothing was read: the controller refuses to save a document that is not
    // loaded.
    raw->setLoaded(true);

    // XP_OK says only that the writer has started; the failure comes out of the wait below.
    ASSERT_EQ(controller->saveRaw(true, raw, folder.file("gone.vzk"), 1, 0), XP_OK);
    const auto* impl = dynamic_cast<const BfDocumentWriterImplQMT*>(raw->writer()->implementation());
    ASSERT_NE(impl, nullptr);
    EXPECT_TRUE(impl->refreshes());
    // The RAW file it was read from has gone: the write fails, is reported
    // naming the file it was to write and saying that its source is missing,
    // and nothing is made.
    const XpResult result = finishWrite(raw);
    EXPECT_NE(result, XP_OK);
    EXPECT_EQ(errors(), std::vector<XpString>{bfFormatString(u"Errors/Named/Write", XpString(u"gone.vzk"),
                                                             bfGetString(u"Errors/File/SourceNotFound"))});
    // Neither the target nor a temporary file may remain of the failed write.
    EXPECT_TRUE(entries().empty());
    manager->removeDocument(raw);
}

// Plants files that occupy some numbers, then checks the names chosen, the rights of the folder
// and that the planted files kept their content.
TEST_F(BfDocumentControllerSavingTest, ExportForAnApplicationTakesTheNextFreeNumberInAFolderOfItsOwn)
{
    const XpSharedPtr<BfDocument> document = openJpeg("shot.jpg");
    ASSERT_TRUE(document);
    const XpString exports = bfPrivateExportFolder();
    ASSERT_FALSE(exports.IsEmpty());
    const std::string dir = exports.ToUtf8();
    // Numbers 1 and 2 are taken for JPG but only 1 for TIF, so the next free ones are 3 and 2.
    for (const char* name : {"EXP00001.JPG", "EXP00002.JPG", "EXP00001.TIF"})
        std::ofstream(dir + "/" + name) << "someone's";

    BfExportParameters p;
    p.setType(BfExportParameters::kTypeJpeg);
    XpString path;
    // The chosen path comes back as soon as the writer has started; the file is complete only
    // after finishWrite.
    ASSERT_EQ(controller->exportForApplication(document, p, path), XP_OK);
    EXPECT_EQ(path, XpFileOperation::JoinPath(exports, XpString(u"EXP00003.JPG")));
    EXPECT_EQ(finishWrite(document), XP_OK);
    expectJpegOfTheDocument(path);

    // The folder lies in the temporary folder, and only its owner may enter.
    EXPECT_EQ(XpFileOperation::GetFolder(exports), xpGetSpecialFolderPath(XP_FOLDER_TEMP, false));
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
    // Another extension counts apart, and nobody's file was touched.
    p.setType(BfExportParameters::kTypeTiff);
    ASSERT_EQ(controller->exportForApplication(document, p, path), XP_OK);
    EXPECT_EQ(path, XpFileOperation::JoinPath(exports, XpString(u"EXP00002.TIF")));
    EXPECT_EQ(finishWrite(document), XP_OK);
    for (const char* name : {"EXP00001.JPG", "EXP00002.JPG", "EXP00001.TIF"}) {
        std::ifstream in(dir + "/" + name);
        // Reads the whole file. A missing one yields an empty text and fails the comparison too.
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "someone's");
    }
    EXPECT_EQ(bfFolderNames(dir), (std::vector<std::string>{"EXP00001.JPG", "EXP00001.TIF", "EXP00002.JPG", "EXP00002.TIF",
                                               "EXP00003.JPG"}));
    // The folder is outside the test's own folders, so nothing else removes it here. Left behind,
    // EXP00003.JPG would push the next run on to number 4.
    fs::remove_all(dir);
}

// A writer without a thread and then no writer at all: both fail at the start, give the caller the
// error and post one message naming the target.
TEST_F(BfDocumentControllerSavingTest, AWriterThatCannotStartIsReportedOnceAndKept)
{
    const XpSharedPtr<BfDocument> document = openJpeg("shot.jpg");
    ASSERT_TRUE(document);
    const XpString target = folder.write("out.jpg", "old picture");

    const XpSharedPtr<BfDocumentWriter> writer(new ThreadlessWriter);
    EXPECT_EQ(controller->writeDocument(document, writer, target), XP_E_SYNC_SYSTEM);
    // The document keeps the writer even though it never ran.
    EXPECT_EQ(document->writer().get(), writer.get());
    EXPECT_FALSE(writer->isRunning());
    settle();
    EXPECT_EQ(errors(), std::vector<XpString>{bfGetFileErrorString(XP_E_SYNC_SYSTEM, XpString(u"out.jpg"), true)});
    // No internal notification may appear, in particular none that announces a written document.
    EXPECT_TRUE(codes(document.get()).empty());

    // No writer at all: nothing to start, reported the same way.
    EXPECT_EQ(controller->writeDocument(document, XpSharedPtr<BfDocumentWriter>(), target), XP_E_FILE_OPEN_FAILED);
    settle();
    EXPECT_EQ(errors(), std::vector<XpString>{bfGetFileErrorString(XP_E_FILE_OPEN_FAILED, XpString(u"out.jpg"), true)});
    // The target was there before, so two names mean that no temporary file was added.
    EXPECT_EQ(entries(), (std::vector<std::string>{"out.jpg", "shot.jpg"}));
}

// Sends one unloaded document and then a null one through every saving call; both have to be
// refused without a trace.
TEST_F(BfDocumentControllerSavingTest, ADocumentNotLoadedIsNeitherWrittenNorMarked)
{
    const XpSharedPtr<BfDocument> idle(new BfDocument(BfDocument::kKindJpeg));
    idle->setPath(folder.file("idle.jpg"));
    // Makes the history count as modified, so that the check at the end can tell whether markSaved
    // left it alone.
    idle->commandHistory().push(XpSharedPtr<BfCommand>(new TouchCommand(idle)));
    const XpString target = folder.file("out.jpg");
    BfExportParameters p;
    p.setType(BfExportParameters::kTypeJpeg);
    XpString path(u"kept");
    for (const XpSharedPtr<BfDocument>& document : {idle, XpSharedPtr<BfDocument>()}) {
        // A start attempted with this writer would answer XP_E_SYNC_SYSTEM. XP_E_FAIL therefore
        // shows that the refusal comes before any start.
        EXPECT_EQ(controller->writeDocument(document, XpSharedPtr<BfDocumentWriter>(new ThreadlessWriter), target),
                  XP_E_FAIL);
        EXPECT_EQ(controller->saveRaw(false, document, target, 1, 0), XP_E_FAIL);
        EXPECT_EQ(controller->saveJpeg(false, document, target, 1, 0, 2), XP_E_FAIL);
        EXPECT_EQ(controller->saveTiff(false, document, target, 1, 0, 8), XP_E_FAIL);
        EXPECT_EQ(controller->exportWithParameters(document, target, p), XP_E_FAIL);
        EXPECT_EQ(controller->exportForApplication(document, p, path), XP_E_FAIL);
        // Unlike the saving calls this one answers XP_OK, yet it does nothing: the history stays
        // modified and no news is posted.
        EXPECT_EQ(controller->markSaved(document), XP_OK);
    }
    settle();
    EXPECT_TRUE(news().empty());
    EXPECT_FALSE(idle->writer());
    EXPECT_EQ(path, u"kept");
    EXPECT_TRUE(idle->commandHistory().isModified());
    EXPECT_TRUE(entries().empty());
    idle->commandHistory().clear(); // its command holds the document
}

TEST_F(BfDocumentControllerSavingTest, MarkingSavedTakesTheUndoDepthAndTellsTheWindows)
{
    const XpSharedPtr<BfDocument> document = openJpeg("shot.jpg");
    ASSERT_TRUE(document);
    BfCommandHistory& history = document->commandHistory();
    history.push(XpSharedPtr<BfCommand>(new TouchCommand(document)));
    history.push(XpSharedPtr<BfCommand>(new TouchCommand(document)));
    // Two steps pushed and one moved to the redo side leave an undo depth of 1, the saved position
    // expected below.
    history.moveUndoToRedo();
    ASSERT_TRUE(history.isModified());
    EXPECT_EQ(controller->markSaved(document), XP_OK);
    EXPECT_FALSE(history.isModified());
    EXPECT_EQ(history.getSavedPosition(), 1);
    settle();
    const auto seen = news();
    // One notification in all, counting every type and document, so marking saved says nothing
    // beyond the change of history.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]->getCode(), bfNotificationHistoryChanged);
    EXPECT_EQ(seen[0]->getDocument().get(), document.get());
    EXPECT_FALSE(seen[0]->getData());
}

TEST_F(BfDocumentControllerSavingTest, OnlyAConvertedFileOfAnotherNameIsDeleted)
{
    const XpSharedPtr<BfDocument> own(new BfDocument(BfDocument::kKindRaw));
    own->setPath(folder.write("IMG0001.vzk", "raw"));
    // Differs from the path in case only. That counts as the same name, so the file is the
    // document's own and must not be deleted.
    own->setReadPath(folder.file("img0001.VZK"));
    EXPECT_EQ(controller->deleteConvertedFile(own), XP_E_FILE_STATE);

    const XpSharedPtr<BfDocument> converted(new BfDocument(BfDocument::kKindRaw));
    converted->setPath(folder.file("IMG0001.vzk"));
    converted->setReadPath(folder.write("IMG000100000000.QM2", "qm2"));
    EXPECT_EQ(controller->deleteConvertedFile(converted), XP_OK);
    // The converted file is gone, while the .vzk written in the first half is still there, which
    // also proves that the refused call deleted nothing.
    EXPECT_EQ(entries(), std::vector<std::string>{"IMG0001.vzk"});
}

} // namespace bf_document_controller_saving_test
