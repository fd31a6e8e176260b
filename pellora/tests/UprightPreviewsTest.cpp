// Pictures stored in each of the eight EXIF orientations, as cameras and
// editors store them, imported into pellora's main window: each thumbnail
// and each picture in the preview pane shows upright, and Image > Rotate
// Left shows it turned, not mirrored. Headless.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAction>
#include <QImage>
#include <QWidget>

#include "MainFrameFixture.h"
#include "XpTestRender.h"
#include "browser/BbUIObject.h"
#include "pellora/browser/BrowserViewManager.h"
#include "pellora/app/MainFrame.h"
#include "pellora/preview/Preview.h"
#include "pellora/preview/PreviewPane.h"
#include "pellora/preview/PreviewViewManager.h"
#include "fixtures/raw/MarkedRawPicture.h"
// Last: the JPEG library's header defines FAR.
#include "fixtures/MarkedPicture.h"

namespace upright_previews_test {

using namespace pellora;

namespace {

// Finds the fixture's mark in a grabbed picture and hands back what was seen. An empty `part`
// leaves `within` empty, which is how the pane checks ask about the whole grab; the thumbnail
// checks pass a tile's bounds instead.
xpfixtures::MarkSeen MarkIn(const QImage& image, const XpRect& part = XpRect())
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<int> within;
    // FindMark gets left, top, width and height, not the right and bottom edges that XpRect holds:
    // a tile at (10, 20, 110, 100) becomes {10, 20, 100, 80}.
    if (!part.IsEmpty())
        within = {part.left, part.top, part.Width(), part.Height()};
    return xpfixtures::FindMark(
        rgb.width(), rgb.height(),
        [&rgb](int x, int y, uint8_t out[3]) {
            // Tile bounds may reach past the edge of the grab, where QImage::pixel() has no valid
            // result, so such places read as black.
            const QRgb c = rgb.valid(x, y) ? rgb.pixel(x, y) : qRgb(0, 0, 0);
            out[0] = uint8_t(qRed(c));
            out[1] = uint8_t(qGreen(c));
            out[2] = uint8_t(qBlue(c));
        },
        within);
}

std::string Describe(const xpfixtures::MarkSeen& seen)
{
    return std::string("mark at the ") + xpfixtures::MarkCornerName(seen.corner) + " of a picture " +
           std::to_string(seen.width) + " x " + std::to_string(seen.height);
}

class UprightPreviewsTest : public pellora_test::MainFrameFixture {
protected:
    // Set in the constructor, so the answer is in place before SetUp runs and before a message box
    // can ask for it.
    UprightPreviewsTest() { boxes.answer = 1; }

    // Each file's thumbnail, as the browser draws them, shows upright.
    static void ExpectThumbnailsUpright(pellora::MainFrame& frame, const std::vector<XpString>& paths,
                                        const char* render = nullptr)
    {
        // One grab serves all the paths, so the browser has to settle first; a tile still loading
        // or moving would be judged by the wrong pixels.
        settle(frame);
        const QImage browser = canvas(frame).window()->grab().toImage();
        if (render)
            xpSaveTestRender(browser, QString::fromUtf8(render));
        for (const XpString& path : paths) {
            SCOPED_TRACE(path.ToUtf8());
            const XpSharedPtr<browser::BbUIObjectContents> tile = tileOf(frame, path);
            // A failed ASSERT leaves this helper only. The calling test goes on, so the later
            // checks still run.
            ASSERT_TRUE(tile);
            // The bounds are used as pixel positions in the grab without conversion, so the tiles
            // and the grabbed window must share one origin and one scale.
            const xpfixtures::MarkSeen thumbnail = MarkIn(browser, tile->getPreviousBounds());
            EXPECT_TRUE(thumbnail.upright()) << "the thumbnail: " << Describe(thumbnail);
        }
    }
};

} // namespace

TEST_F(UprightPreviewsTest, EveryOrientationShowsUpright)
{
    // Built in the order of kEveryOrientation: paths[i] is the file with orientation
    // kEveryOrientation[i], and both loops below rely on the shared index.
    std::vector<XpString> paths;
    for (const uint16_t orientation : xpfixtures::kEveryOrientation)
        paths.push_back(
            WriteBytes("pics/o" + std::to_string(orientation) + ".jpg", xpfixtures::MarkedJpeg(orientation)));
    auto frame = frameWithImported(paths);
    ASSERT_EQ(fileCount(*frame), 8);

    ExpectThumbnailsUpright(*frame, paths, "upright-thumbnails.png");

    // The preview pane, one picture at a time.
    frame->window().commandAction(310)->trigger(); // the preview layout
    frame->window().commandAction(330)->trigger(); // one pane
    // Taken after the two layout commands, which decide the panes there are. The same pane then
    // shows one picture after another.
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    ASSERT_TRUE(pane);
    for (size_t i = 0; i < paths.size(); ++i) {
        const uint16_t orientation = xpfixtures::kEveryOrientation[i];
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        showInPlace(*frame, paths[i]);
        // The path is part of the condition because the pane may still hold the completed preview
        // of the previous picture, which would satisfy the other three tests at once.
        ASSERT_TRUE(waitFor([&] {
            return pane->getKey().getContentsKey().getLastPath() == paths[i] && pane->getPreview() &&
                   pane->getPreview()->isCompleted() && pane->getPreview()->hasDevelopedImage();
        }));
        // A completed preview only means that its data is there. The invalidation and the pumped
        // events let the pane paint it before the grab.
        pane->invalidate();
        pump(10);
        const QImage seen = pane->window()->grab().toImage();
        if (orientation == 2 || orientation == 5)
            xpSaveTestRender(seen, QStringLiteral("upright-pane-%1.png").arg(orientation));
        const xpfixtures::MarkSeen shown = MarkIn(seen);
        EXPECT_TRUE(shown.upright()) << "the preview pane: " << Describe(shown);

        // Image > Rotate Left turns the file: the pane shows the picture
        // turned, its mark at the bottom left of a portrait, not mirrored.
        frame->window().commandAction(521)->trigger();
        // The unturned preview has the same path and is complete too, so only the shape tells them
        // apart: the upright picture is a landscape, the turned one is taller than wide.
        ASSERT_TRUE(waitFor([&] {
            const XpSharedPtr<Preview> preview = pane->getPreview();
            return preview && pane->getKey().getContentsKey().getLastPath() == paths[i] && preview->isCompleted() &&
                   preview->hasDevelopedImage() && preview->getImageRect().Height() > preview->getImageRect().Width();
        }));
        pane->invalidate();
        pump(10);
        // A left turn carries the top left corner (0, 0) of a picture W wide to (0, W - 1), the
        // bottom left. A mirrored result would have the right shape but its mark in another
        // corner, so both are checked.
        const xpfixtures::MarkSeen turned = MarkIn(pane->window()->grab().toImage());
        EXPECT_EQ(turned.corner, xpfixtures::MarkCorner::BottomLeft) << "turned: " << Describe(turned);
        EXPECT_GT(turned.height, turned.width) << "turned: " << Describe(turned);
    }

    // The turned files read again: their new thumbnails show the same.
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE("orientation " + std::to_string(xpfixtures::kEveryOrientation[i]));
        // Declared outside the lambda so that the failure message can describe the last thumbnail
        // looked at before the wait ran out.
        xpfixtures::MarkSeen thumbnail;
        ASSERT_TRUE(waitFor([&] {
            // Looked up afresh on each poll, since reading a file again may replace its tile.
            // Bounds and grab are compared only at rest, when both belong to the same state.
            const XpSharedPtr<browser::BbUIObjectContents> tile = tileOf(*frame, paths[i]);
            if (!tile || !atRest(*frame))
                return false;
            thumbnail = MarkIn(canvas(*frame).window()->grab().toImage(), tile->getPreviousBounds());
            return thumbnail.height > thumbnail.width;
        })) << "the thumbnail was not read again: " << Describe(thumbnail);
        EXPECT_EQ(thumbnail.corner, xpfixtures::MarkCorner::BottomLeft) << "the thumbnail: " << Describe(thumbnail);
    }
}

// Mirrored RAW files, one of each kind: the thumbnail and the preview pane
// show them upright.
TEST_F(UprightPreviewsTest, MirroredRawPicturesShowUpright)
{
    // Paired with kMarkedRawKinds by index, the first kind with orientation 2, the second with 5,
    // the third with 7. The array has three entries, so another kind needs another orientation
    // here, and the file count below has to follow.
    const uint16_t mirrored[] = {2, 5, 7};
    std::vector<XpString> paths;
    for (size_t k = 0; k < std::size(xpfixtures::kMarkedRawKinds); ++k) {
        const xpfixtures::MarkedRawKind& kind = xpfixtures::kMarkedRawKinds[k];
        const xpfixtures::RawFile raw = xpfixtures::MarkedRaw(kind, mirrored[k]);
        // Stops with the builder's own message; importing unusable bytes would only surface later
        // as a wrong file count.
        ASSERT_TRUE(raw.error.empty()) << raw.error;
        paths.push_back(WriteBytes("pics/o" + std::to_string(mirrored[k]) + kind.extension, raw.bytes));
    }
    auto frame = frameWithImported(paths);
    ASSERT_EQ(fileCount(*frame), 3);
    ExpectThumbnailsUpright(*frame, paths);
    frame->window().commandAction(310)->trigger(); // the preview layout
    frame->window().commandAction(330)->trigger(); // one pane
    const XpSharedPtr<PreviewPane> pane = frame->previewViewManager().activePane();
    ASSERT_TRUE(pane);
    for (const XpString& path : paths) {
        SCOPED_TRACE(path.ToUtf8());
        showInPlace(*frame, path);
        ASSERT_TRUE(waitFor([&] {
            return pane->getKey().getContentsKey().getLastPath() == path && pane->getPreview() &&
                   pane->getPreview()->isCompleted() && pane->getPreview()->hasDevelopedImage();
        }));
        pane->invalidate();
        pump(10);
        const xpfixtures::MarkSeen shown = MarkIn(pane->window()->grab().toImage());
        EXPECT_TRUE(shown.upright()) << "the preview pane: " << Describe(shown);
    }
}

} // namespace upright_previews_test
