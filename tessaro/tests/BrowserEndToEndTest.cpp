// The converter's file browser on a real folder: the file-system accessor
// lists it, the worker reads information and thumbnails, the main view lays
// the tiles out and paints them; the folder watch carries a deletion and a
// rename on disk to the view.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <QApplication>
#include <QStyleFactory>

#include "TessaroTestApp.h"
#include "XpTestWait.h"
#include "fixtures/JpegMaker.h"
#include "fixtures/raw/RawFileWriter.h"
#include "imaging/XpPixmap.h"
#include "tessaro/browser/BrowserMainView.h"
#include "tessaro/browser/BrowserStatusBar.h"
#include "tessaro_browser/BbCore.h"
#include "tessaro_browser/BbCoreSettings.h"
#include "tessaro_browser/BbDatabaseAccessorFileSystem.h"
#include "tessaro_browser/BbUIObjectLayout.h"
#include "XpTestRender.h"

namespace browser_end_to_end_test {

using namespace tessaro_browser;

namespace {

XpRegistry* endToEndKey(bool writable)
{
    return XpRegistry::Open(u"Software/Test/BrowserEndToEnd", XP_REGISTRY_CURRENT_USER,
                            writable ? XP_REGISTRY_READ_WRITE : XP_REGISTRY_READ);
}

int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

class BrowserEndToEndTest : public TessaroTestApp {
protected:
    BrowserEndToEndTest()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(QApplication::style()->standardPalette());
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        QApplication::setFont(font);
        std::filesystem::create_directories(Native("cache"));
        std::filesystem::permissions(Native("cache"), std::filesystem::perms::owner_all);
    }

    // The folder's files: a JPEG of one colour, a .VZK and a .QM2 from the
    // fixture writer.
    void writeFolder()
    {
        xpfixtures::JpegRecipe recipe;
        recipe.width = 96;
        recipe.height = 64;
        recipe.pixel = [](int, int, uint8_t rgb[3]) {
            rgb[0] = 30;
            rgb[1] = 160;
            rgb[2] = 40;
        };
        WriteBytes("pics/photo.jpg", xpfixtures::MakeJpeg(recipe));
        for (const auto format : {xpfixtures::RawFormat::Vzk, xpfixtures::RawFormat::Qm2}) {
            xpfixtures::RawFileOptions options;
            options.format = format;
            options.width = 256;
            options.height = 192;
            options.modelCode = format == xpfixtures::RawFormat::Qm2 ? 1 : 258;
            const xpfixtures::RawFile file = xpfixtures::WriteRawFile(options);
            ASSERT_TRUE(file.error.empty()) << file.error;
            WriteBytes(format == xpfixtures::RawFormat::Qm2 ? "pics/image.QM2" : "pics/image.VZK", file.bytes);
        }
    }

    BbUIObjectPtr tile(const std::string& name) const
    {
        for (const BbUIObjectPtr& object : view->objects())
            if (object->contents() && object->contents()->name().ToUtf8() == name)
                return object;
        return BbUIObjectPtr();
    }
    // The reads of a tile in view end with its large picture, which it then
    // draws, and its thumbnail made again from it: a shot taken before may
    // show either.
    bool readWhole(const std::string& name) const
    {
        const BbUIObjectPtr object = tile(name);
        return object && object->contents()->thumbnail() && object->contents()->largeImage();
    }

    QImage shot() const { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The painted tile shows its record's thumbnail: the middle of the
    // picture's box has the picture's middle colour.
    void expectPainted(const QImage& image, const std::string& name) const
    {
        SCOPED_TRACE(name);
        const BbUIObjectPtr object = tile(name);
        ASSERT_TRUE(object);
        const XpSharedPtr<XpPixmapBase> thumbnail = object->contents()->thumbnail();
        const auto* pixels = dynamic_cast<const XpPixmapBgra*>(thumbnail.get());
        ASSERT_NE(pixels, nullptr);
        const uint8_t* middle = pixels->GetData() + static_cast<ptrdiff_t>(pixels->GetHeight() / 2) * pixels->GetStride() +
                                4 * (pixels->GetWidth() / 2);
        const QRgb expected = qRgb(middle[2], middle[1], middle[0]);
        const XpRect box = object->thumbnailRect();
        const int x = (box.left + box.right) / 2 - view->scrollX();
        const int y = (box.top + box.bottom) / 2 - view->scrollY();
        ASSERT_TRUE(image.rect().contains(x, y));
        EXPECT_LE(distance(image.pixel(x, y), expected), 30)
            << std::hex << image.pixel(x, y) << " against " << expected;
        // Not the white of an empty tile.
        EXPECT_NE(image.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu)
            << "large picture " << bool(object->contents()->largeImage()) << ", deferred paints "
            << view->deferredPaints();
    }

    BbCoreSettings settings{&endToEndKey};
    std::unique_ptr<BbCore> core;
    std::unique_ptr<BrowserStatusBar> bar;
    std::unique_ptr<BrowserMainView> view;
};

} // namespace

TEST_F(BrowserEndToEndTest, AFolderOnDiskIsListedReadPaintedAndFollowed)
{
    writeFolder();
    bbUIObjectLayout().initialize(settings);
    core = std::make_unique<BbCore>(&settings);
    auto* accessor = new BbDatabaseAccessorFileSystem(&core->scheduler(), &core->sender(), &core->tree());
    accessor->setCacheFolder(Path("cache"));
    accessor->setWatchInterval(50);
    ASSERT_EQ(core->open(accessor), XP_OK);

    bar = std::make_unique<BrowserStatusBar>(nullptr, &settings);
    view = std::make_unique<BrowserMainView>(core.get(), nullptr, &settings);
    view->setFrameShape(QFrame::NoFrame);
    view->setStatusBar(bar.get());
    bar->setView(view.get());
    view->setViewMode(0);
    bar->setSliderPos(100);
    view->resize(640, 420);
    view->show();

    ASSERT_EQ(core->openFolder(Path("pics"), 0), XP_OK);
    ASSERT_TRUE(xptest::serveUntil([&] { return view->objects().size() == 3; }));
    ASSERT_TRUE(xptest::serveUntil([&] {
        return readWhole("photo.jpg") && readWhole("image.VZK") && readWhole("image.QM2");
    }));
    QCoreApplication::processEvents();
    const QImage listed = shot();
    xpSaveTestRender(listed, QStringLiteral("tbrowser-end-to-end.png"));
    for (const char* name : {"photo.jpg", "image.VZK", "image.QM2"})
        expectPainted(listed, name);
    // The JPEG's tile is its one green.
    {
        const XpRect box = tile("photo.jpg")->thumbnailRect();
        EXPECT_LE(distance(listed.pixel((box.left + box.right) / 2 - view->scrollX(),
                                        (box.top + box.bottom) / 2 - view->scrollY()),
                           qRgb(30, 160, 40)),
                  30);
    }

    // Deleted on disk: the watch takes its tile away.
    std::filesystem::remove(Native("pics/photo.jpg"));
    ASSERT_TRUE(xptest::serveUntil([&] { return !tile("photo.jpg"); }));
    EXPECT_EQ(view->objects().size(), 2u);

    // Renamed on disk: it comes back under its new name, read again.
    std::filesystem::rename(Native("pics/image.QM2"), Native("pics/renamed.QM2"));
    ASSERT_TRUE(xptest::serveUntil([&] { return tile("renamed.QM2") && !tile("image.QM2"); }));
    ASSERT_TRUE(xptest::serveUntil([&] { return readWhole("renamed.QM2") && readWhole("image.VZK"); }));
    QCoreApplication::processEvents();
    const QImage followed = shot();
    xpSaveTestRender(followed, QStringLiteral("tbrowser-end-to-end-followed.png"));
    expectPainted(followed, "renamed.QM2");
    expectPainted(followed, "image.VZK");

    view.reset();
    bar.reset();
    core.reset();   // stores the layout's columns
}

} // namespace browser_end_to_end_test
