// Pictures stored in each of the eight EXIF orientations, as cameras and
// editors store them, on the converter's main window: the image window shows
// each upright, the information tells its size as shown, and File > Save As
// writes it upright, its pixels read back with its own orientation applied;
// turned a quarter by the user, window and export show it turned, not
// mirrored. RAW files of the three formats in every orientation show
// upright in the window, a JPEG export and a batch output; turned and saved,
// one opens again turned, not mirrored. Headless.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>

#include <QImage>
#include <QImageReader>
#include <QString>

#include "MainFrameProgramFixture.h"
#include "XpTestRender.h"
#include "framework/BfDocumentWriter.h"
#include "framework/BfExportParameters.h"
#include "framework/BfInformationRows.h"
#include "framework/BfViewBatch.h"
#include "framework/BfViewImage.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "ui/UiCommandIds.h"
#include "fixtures/PlainTempDir.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/raw/MarkedRawPicture.h"

namespace upright_pictures_test {

namespace {

namespace fs = std::filesystem;

xpfixtures::MarkSeen MarkIn(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    return xpfixtures::FindMark(rgb.width(), rgb.height(), [&rgb](int x, int y, uint8_t out[3]) {
        const QRgb c = rgb.pixel(x, y);
        out[0] = uint8_t(qRed(c));
        out[1] = uint8_t(qGreen(c));
        out[2] = uint8_t(qBlue(c));
    });
}

// A written file decoded by an independent decoder, turned by its own
// EXIF orientation.
QImage ReadBackUpright(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    return reader.read();
}

std::string Describe(const xpfixtures::MarkSeen& seen)
{
    return std::string("mark at the ") + xpfixtures::MarkCornerName(seen.corner) + " of a picture " +
           std::to_string(seen.width) + " x " + std::to_string(seen.height);
}

class UprightPicturesTest : public MainFrameProgramFixture {
protected:
    static CChildFrame* WindowOf(QuintaraDoc& doc)
    {
        for (UiFrame* window : doc.frames())
            if (auto* child = dynamic_cast<CChildFrame*>(window))
                return child;
        return nullptr;
    }

    // Serves the window until the full-size display is developed whole and
    // the pane has painted it.
    static bool Shown(QuintaraDoc& doc)
    {
        const XpSharedPtr<BfDocument> document = doc.document();
        const bool developed = WaitFor([&] {
            const XpSharedPtr<BfTransaction> conversion = document->image(0).conversionTransaction();
            const XpSharedPtr<BfPixmap> display = document->image(0).pixmap(BfPixmap::kTypeDisplay, 3);
            return display && display->tiles().allDone() && (!conversion || conversion->isFinished());
        });
        Settle();
        return developed;
    }

    // File > Save As a JPEG at the path; waits until the writer has ended.
    bool ExportJpeg(QuintaraDoc& doc, const std::string& path)
    {
        AnswerSaveAs(BfExportParameters::kTypeJpeg, path);
        if (!RunMenuItem(uiIdFileSaveAs))
            return false;
        const bool ended = WaitFor([&] {
            const XpSharedPtr<BfDocumentWriter> writer = doc.document()->writer();
            return writer && writer->isFinished();
        });
        Settle();
        return ended && doc.document()->writer()->result() == XP_OK;
    }
};

} // namespace

TEST_F(UprightPicturesTest, EveryOrientationShowsUpright)
{
    Start();
    // Yes where a save asks (a .QM2 or .QMT is saved into a .VZK).
    frame->setPromptHandler([](BfNotificationWithPrompt& prompt) {
        return int32_t(prompt.getStyle() & bfPromptYes ? bfPromptYes : bfPromptOk);
    });
    fs::create_directories(Native("exports"));
    for (const uint16_t orientation : xpfixtures::kEveryOrientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::string name = "o" + std::to_string(orientation) + ".jpg";
        WriteBytes("pictures/" + name, xpfixtures::MarkedJpeg(orientation));
        QuintaraDoc* doc = OpenLoaded(Native("pictures/" + name));
        ASSERT_NE(doc, nullptr);
        CChildFrame* window = WindowOf(*doc);
        ASSERT_NE(window, nullptr);
        QuintaraView* view = window->rightView();
        ASSERT_TRUE(Shown(*doc));

        // What the user sees.
        const QImage seen = view->viewport()->grab().toImage();
        if (orientation == 2 || orientation == 5)
            xpSaveTestRender(seen, QStringLiteral("upright-window-%1.png").arg(orientation));
        const xpfixtures::MarkSeen onScreen = MarkIn(seen);
        EXPECT_TRUE(onScreen.upright()) << "the window: " << Describe(onScreen);

        // The information tells the size as shown.
        std::string width, height;
        for (const BfInformationRow& row : bfBuildInformationRows(*doc->document(), nullptr)) {
            if (row.key == XpString(u"InformationPanel/4"))
                width = row.value.ToUtf8();
            if (row.key == XpString(u"InformationPanel/5"))
                height = row.value.ToUtf8();
        }
        EXPECT_EQ(width + " x " + height, std::to_string(xpfixtures::kMarkedWidth) + " x " +
                                              std::to_string(xpfixtures::kMarkedHeight));

        // An export, read back with its own orientation.
        const std::string exported = Native("exports/" + name);
        ASSERT_TRUE(ExportJpeg(*doc, exported));
        const QImage back = ReadBackUpright(exported);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.size(), QSize(xpfixtures::kMarkedWidth, xpfixtures::kMarkedHeight));
        const xpfixtures::MarkSeen written = MarkIn(back);
        EXPECT_TRUE(written.upright()) << "the export: " << Describe(written);

        // Turned a quarter clockwise by the user: the window and a new
        // export show the upright picture turned, its mark at the top right
        // of a portrait.
        ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdRotateRight));
        ASSERT_TRUE(WaitFor([&] {
            BfDocumentReadLock read(*doc->document());
            const XpSharedPtr<BfPixmap> display = doc->document()->image(0).pixmap(BfPixmap::kTypeDisplay, 3);
            return display && display->height() > display->width();
        }));
        ASSERT_TRUE(Shown(*doc));
        const xpfixtures::MarkSeen turned = MarkIn(view->viewport()->grab().toImage());
        EXPECT_EQ(turned.corner, xpfixtures::MarkCorner::TopRight) << "the window: " << Describe(turned);
        EXPECT_GT(turned.height, turned.width) << "the window: " << Describe(turned);
        const std::string turnedExport = Native("exports/turned-" + name);
        ASSERT_TRUE(ExportJpeg(*doc, turnedExport));
        const QImage turnedBack = ReadBackUpright(turnedExport);
        EXPECT_EQ(turnedBack.size(), QSize(xpfixtures::kMarkedHeight, xpfixtures::kMarkedWidth));
        const xpfixtures::MarkSeen turnedWritten = MarkIn(turnedBack);
        EXPECT_EQ(turnedWritten.corner, xpfixtures::MarkCorner::TopRight) << "the export: " << Describe(turnedWritten);

        // Closed without keeping the turn.
        messageAnswer = bfPromptNo;
        Close(doc);
        messageAnswer = bfPromptOk;
    }

    // RAW files are developed as the sensor stored them: a mirror image is
    // flipped as it is developed, then turned. The window, a JPEG export
    // and a batch output each show every one upright.
    xpfixtures::PlainTempDir plain;
    fs::create_directories(plain.Native("raw"));
    fs::create_directories(plain.Native("developed"));
    for (const xpfixtures::MarkedRawKind& kind : xpfixtures::kMarkedRawKinds) {
        for (const uint16_t orientation : xpfixtures::kEveryOrientation) {
            // Stems of their own: a batch writes one output a stem.
            const std::string stem = "o" + std::to_string(orientation) + "-" + (kind.extension + 1);
            const std::string name = stem + kind.extension;
            SCOPED_TRACE(name);
            const xpfixtures::RawFile raw = xpfixtures::MarkedRaw(kind, orientation);
            ASSERT_TRUE(raw.error.empty()) << raw.error;
            ASSERT_EQ(xpfixtures::SaveRawFile(raw.bytes, plain.Native("raw/" + name)), "");

            QuintaraDoc* doc = OpenLoaded(plain.Native("raw/" + name));
            ASSERT_NE(doc, nullptr);
            CChildFrame* window = WindowOf(*doc);
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(Shown(*doc));
            const QImage seen = window->rightView()->viewport()->grab().toImage();
            if (orientation == 2 && kind.format == xpfixtures::RawFormat::Qmt)
                xpSaveTestRender(seen, QStringLiteral("upright-raw-window-2.png"));
            const xpfixtures::MarkSeen onScreen = MarkIn(seen);
            EXPECT_TRUE(onScreen.upright()) << "the window: " << Describe(onScreen);

            const std::string exported = Native("exports/" + name + ".jpg");
            ASSERT_TRUE(ExportJpeg(*doc, exported));
            const QImage back = ReadBackUpright(exported);
            ASSERT_FALSE(back.isNull());
            const xpfixtures::MarkSeen written = MarkIn(back);
            EXPECT_TRUE(written.upright()) << "the export: " << Describe(written);

            // Turned a quarter clockwise and saved (a .QM2 or .QMT into a
            // .VZK): the file keeps its samples as stored, so opened again
            // it shows the upright picture turned, not mirrored.
            ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdRotateRight));
            ASSERT_TRUE(RunMenuItem(uiIdFileSave));
            ASSERT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
            Close(doc);
            const std::string saved = "raw/" + stem + ".VZK";
            doc = OpenLoaded(plain.Native(saved));
            ASSERT_NE(doc, nullptr);
            window = WindowOf(*doc);
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(Shown(*doc));
            const xpfixtures::MarkSeen reopened = MarkIn(window->rightView()->viewport()->grab().toImage());
            EXPECT_EQ(reopened.corner, xpfixtures::MarkCorner::TopRight) << "reopened: " << Describe(reopened);
            EXPECT_GT(reopened.height, reopened.width) << "reopened: " << Describe(reopened);
            Close(doc);
            // The batch below takes the picture as the camera stored it.
            if (kind.format == xpfixtures::RawFormat::Vzk)
                ASSERT_EQ(xpfixtures::SaveRawFile(raw.bytes, plain.Native("raw/" + name)), "");
            else
                fs::remove(plain.Native(saved));
        }
    }
    BfViewBatch* batch = bfCreateView<BfViewBatch>();
    BatchSettings settings;
    settings.sourceFolder = plain.Path("raw");
    settings.destinationFolder = plain.Path("developed");
    settings.exportParameters.setType(BfExportParameters::kTypeJpeg);
    ASSERT_EQ(batch->prepare(settings), XP_OK);
    ASSERT_EQ(settings.outputNames.size(), std::size(xpfixtures::kMarkedRawKinds) * std::size(xpfixtures::kEveryOrientation));
    ASSERT_EQ(batch->start(settings), XP_OK);
    ASSERT_TRUE(WaitFor([&] { return batch->hasFinished(); }));
    Settle();
    batch->detach();
    for (size_t i = 0; i < settings.files.size(); ++i) {
        SCOPED_TRACE(settings.files[i].ToUtf8());
        const QImage back = ReadBackUpright(plain.Native("developed/" + settings.outputNames[i].ToUtf8()));
        ASSERT_FALSE(back.isNull());
        const xpfixtures::MarkSeen written = MarkIn(back);
        EXPECT_TRUE(written.upright()) << "the batch output: " << Describe(written);
    }
}

} // namespace upright_pictures_test
