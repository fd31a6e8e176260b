// RAW files saved back, in each of the eight EXIF orientations and the
// three formats: the previews the save writes into the file (the large
// preview, the thumbnail, each version's preview) show the picture as the
// developed one shows it, once the file's orientation is applied, however
// the engine develops a mirror image. Headless.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QImage>

#include "MainFrameProgramFixture.h"
#include "engine/core/RawImageFile.h"
#include "engine/core/RawVersionPreviewList.h"
#include "framework/BfDocumentReaderQMT.h"
#include "imaging/XpImageIoRaw.h"
#include "imaging/XpTiffTagIFD.h"
#include "imaging/XpTiffTagManager.h"
#include "tessaro/document/ChildFrame.h"
#include "tessaro/document/QuintaraDoc.h"
#include "tessaro/document/QuintaraView.h"
#include "ui/UiCommandIds.h"
#include "fixtures/PlainTempDir.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/raw/MarkedRawPicture.h"

namespace raw_save_previews_test {

namespace {

namespace fs = std::filesystem;

// Where the mark lies in a picture, its edges as fractions of the
// picture's bounds (the green and red pixels, as FindMark takes them, so
// that a thumbnail's black bars and a window's background are left out).
struct MarkBox {
    bool found = false;
    bool portrait = false;
    double left = 0, top = 0, right = 0, bottom = 0;
};

MarkBox MarkBoxIn(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int minX = rgb.width(), minY = rgb.height(), maxX = -1, maxY = -1;
    int markMinX = rgb.width(), markMinY = rgb.height(), markMaxX = -1, markMaxY = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            const bool mark = qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
            const bool ground = qGreen(c) > 120 && qRed(c) < 110 && qBlue(c) < 130;
            if (!mark && !ground)
                continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            if (mark) {
                markMinX = std::min(markMinX, x);
                markMaxX = std::max(markMaxX, x);
                markMinY = std::min(markMinY, y);
                markMaxY = std::max(markMaxY, y);
            }
        }
    }
    MarkBox box;
    if (markMaxX < 0)
        return box;
    const double w = maxX - minX + 1;
    const double h = maxY - minY + 1;
    box.found = true;
    box.portrait = h > w;
    box.left = (markMinX - minX) / w;
    box.right = (markMaxX + 1 - minX) / w;
    box.top = (markMinY - minY) / h;
    box.bottom = (markMaxY + 1 - minY) / h;
    return box;
}

std::string Describe(const MarkBox& box)
{
    if (!box.found)
        return "no mark";
    char text[160];
    std::snprintf(text, sizeof text, "mark from (%.2f, %.2f) to (%.2f, %.2f) of a %s picture", box.left, box.top,
                  box.right, box.bottom, box.portrait ? "portrait" : "landscape");
    return text;
}

// The picture a pixmap holds.
QImage ImageOf(const XpPixmapBgra& pixmap)
{
    QImage image(pixmap.GetWidth(), pixmap.GetHeight(), QImage::Format_RGB32);
    for (int32_t y = 0; y < pixmap.GetHeight(); ++y)
        for (int32_t x = 0; x < pixmap.GetWidth(); ++x) {
            const auto& p = pixmap.GetPixelRow(y)[x];
            image.setPixel(x, y, qRgb(p.red, p.green, p.blue));
        }
    return image;
}

// Stored pixels shown as the orientation tells, by the fixtures' own
// reading of the EXIF table.
QImage UprightByTag(const QImage& stored, uint16_t orientation)
{
    const bool swapped = orientation >= 5 && orientation <= 8;
    QImage shown(swapped ? stored.height() : stored.width(), swapped ? stored.width() : stored.height(),
                 QImage::Format_RGB32);
    for (int y = 0; y < stored.height(); ++y)
        for (int x = 0; x < stored.width(); ++x) {
            const xpfixtures::ShownPoint p =
                xpfixtures::StoredToShown(orientation, x, y, stored.width(), stored.height());
            shown.setPixel(p.x, p.y, stored.pixel(x, y));
        }
    return shown;
}

// The JPEG of an IFD (tags 513 and 514) as stored in the file's bytes.
QByteArray JpegOf(const std::string& bytes, const XpTiffTagIFD* ifd)
{
    const uint32_t offset = ifd ? ifd->FindLong(513) : 0;
    const uint32_t length = ifd ? ifd->FindLong(514) : 0;
    if (offset == 0 || length == 0 || offset > bytes.size() || length > bytes.size() - offset)
        return QByteArray();
    return QByteArray(bytes.data() + offset, qsizetype(length));
}

class RawSavePreviewsTest : public MainFrameProgramFixture {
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
};

} // namespace

// A RAW file saved back gets previews rendered by the engine, which develops
// a mirror image flipped: they are stored as the samples are, as the
// camera stores its own, so that every reader's turn and flip by the
// orientation tag makes them upright once. For each format and each of the
// eight orientations, turned a quarter and saved (a .QM2 or .QMT into a
// .VZK, a .VZK in place), every preview the saved file holds shows the mark
// where the developed picture shows it, and where the turned picture has
// it.
TEST_F(RawSavePreviewsTest, AMirroredRawKeepsUprightPreviews)
{
    Start();
    // Yes where a save asks (a .QM2 or .QMT is saved into a .VZK).
    frame->setPromptHandler([](BfNotificationWithPrompt& prompt) {
        return int32_t(prompt.getStyle() & bfPromptYes ? bfPromptYes : bfPromptOk);
    });
    // The mark of the upright picture is the left third of its width and
    // the top three eighths of its height; turned a quarter clockwise, it
    // lies here.
    const MarkBox turned{true, false, 1 - 3.0 / 8, 0.0, 1.0, 1.0 / 3};
    // The previews are as small as 107 x 160 pixels (the thumbnail): the
    // demosaic, the scaling and JPEG soften the block's edges by a few
    // pixels, and the usable sensor area may trim a column or two. A
    // mirrored or misturned mark lies more than half the picture away.
    constexpr double kTolerance = 0.08;
    const auto closeTo = [](const MarkBox& seen, const MarkBox& expected) {
        return seen.found && seen.portrait == expected.portrait && std::abs(seen.left - expected.left) <= kTolerance &&
               std::abs(seen.top - expected.top) <= kTolerance && std::abs(seen.right - expected.right) <= kTolerance &&
               std::abs(seen.bottom - expected.bottom) <= kTolerance;
    };

    // Opens the saved file and holds every picture of it against the
    // expected mark: the developed picture in the window, the large
    // preview and the thumbnail and each version's preview as stored, made
    // upright by the file's tag; and as the program's readers show them.
    const auto checkSaved = [&](const std::string& path, const MarkBox& expected) -> QuintaraDoc* {
        QuintaraDoc* doc = OpenLoaded(path);
        EXPECT_NE(doc, nullptr);
        if (!doc)
            return nullptr;
        CChildFrame* window = WindowOf(*doc);
        EXPECT_NE(window, nullptr);
        EXPECT_TRUE(Shown(*doc));
        if (window) {
            const MarkBox developed = MarkBoxIn(window->rightView()->viewport()->grab().toImage());
            EXPECT_TRUE(closeTo(developed, expected)) << "the developed picture: " << Describe(developed);
        }

        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const XpString file = XpString::FromUtf8(path);
        XpImageIoQMT_RAW io;
        const XpSharedPtr<XpTiffTagManager> tags = io.ReadTagManager(file);
        EXPECT_TRUE(tags && tags->IfdAt(0) && tags->IfdAt(1));
        if (!tags || !tags->IfdAt(0) || !tags->IfdAt(1))
            return doc;
        const uint16_t orientation = tags->IfdAt(0)->FindShort(274);
        const uint16_t thumbnailOrientation =
            tags->IfdAt(1)->HasTag(274) ? tags->IfdAt(1)->FindShort(274) : orientation;
        std::vector<std::pair<std::string, QImage>> pictures;
        const QByteArray large = JpegOf(bytes, tags->IfdAt(0));
        pictures.emplace_back("the large preview", UprightByTag(QImage::fromData(large, "JPG"), orientation));
        const QByteArray thumbnail = JpegOf(bytes, tags->IfdAt(1));
        pictures.emplace_back("the thumbnail", UprightByTag(QImage::fromData(thumbnail, "JPG"), thumbnailOrientation));
        const int32_t versions = vize_moriva::RawVersionPreviewList(file, false, 0).count();
        EXPECT_GE(versions, 2) << "the as-shot version and the working copy";
        for (int32_t i = 0; i < versions; ++i) {
            vize_moriva::RawVersionPreviewList stored(file, true, i);
            const std::unique_ptr<XpPixmapBgra> preview = stored.previewAt(i);
            EXPECT_NE(preview, nullptr) << "version " << i;
            if (preview)
                pictures.emplace_back("version " + std::to_string(i) + "'s preview",
                                      UprightByTag(ImageOf(*preview), orientation));
        }
        // What the program's readers make of them.
        const vize_moriva::RawVersionPreviewList browsed(file, false, 0);
        for (int32_t i = 0; i < browsed.count(); ++i)
            if (const XpPixmapBgra* preview = browsed.at(i)->preview())
                pictures.emplace_back("the browser's version " + std::to_string(i), ImageOf(*preview));
        if (const vize_moriva::RawImageFile* raw = doc->document()->rawFile()) {
            if (const std::unique_ptr<XpPixmapBgra> preview = BfDocumentReaderQMT::decodeEmbeddedPreview(
                    reinterpret_cast<const uint8_t*>(large.constData()), size_t(large.size()), raw->rotation(),
                    raw->mirrored()))
                pictures.emplace_back("the image window's preview", ImageOf(*preview));
            else
                ADD_FAILURE() << "the large preview does not decode";
        }
        if (const std::unique_ptr<XpPixmapBgra> preview = io.ReadImageScaled(file, 4000, 4000, nullptr, true, true))
            pictures.emplace_back("the browsed preview", ImageOf(*preview));
        if (const std::unique_ptr<XpPixmapBgra> preview = io.ReadThumbnail(file))
            pictures.emplace_back("the browsed thumbnail", ImageOf(*preview));
        EXPECT_EQ(pictures.size(), size_t(2 + 2 * versions + 3));
        for (const auto& [what, picture] : pictures) {
            const MarkBox seen = MarkBoxIn(picture);
            EXPECT_TRUE(closeTo(seen, expected)) << what << ": " << Describe(seen);
        }
        return doc;
    };

    xpfixtures::PlainTempDir plain;
    fs::create_directories(plain.Native("raw"));
    for (const xpfixtures::MarkedRawKind& kind : xpfixtures::kMarkedRawKinds) {
        for (const uint16_t orientation : xpfixtures::kEveryOrientation) {
            const std::string stem = "o" + std::to_string(orientation) + "-" + (kind.extension + 1);
            SCOPED_TRACE(stem + kind.extension);
            // A camera's sensor: landscape, the picture held upright
            // portrait for 5 to 8.
            const xpfixtures::RawFile raw = xpfixtures::MarkedRawOnLandscapeSensor(kind, orientation);
            ASSERT_TRUE(raw.error.empty()) << raw.error;
            ASSERT_EQ(xpfixtures::SaveRawFile(raw.bytes, plain.Native("raw/" + stem + kind.extension)), "");
            QuintaraDoc* doc = OpenLoaded(plain.Native("raw/" + stem + kind.extension));
            ASSERT_NE(doc, nullptr);

            // Turned a quarter clockwise and saved: a landscape picture
            // becomes portrait, and a portrait one landscape.
            MarkBox expected = turned;
            expected.portrait = orientation < 5;
            ASSERT_TRUE(RunMenuItem(QuintaraDoc::kIdRotateRight));
            ASSERT_TRUE(RunMenuItem(uiIdFileSave));
            ASSERT_TRUE(WaitFor([doc] { return !doc->isModified(); }));
            Close(doc);
            doc = checkSaved(plain.Native("raw/" + stem + ".VZK"), expected);
            ASSERT_NE(doc, nullptr);
            Close(doc);
        }
    }
}

} // namespace raw_save_previews_test
