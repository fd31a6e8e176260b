// The drag of items out of the main window: the file list at once, the first
// item's developed preview only when a target asks for an image, and a
// bounded wait for a preview that never completes.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include <QImage>
#include <QMimeData>
#include <QUrl>

#include "pellora/preview/PlImageDataSource.h"
#include "uikit/LfLink.h"

namespace pl_image_data_source_test {

namespace {

using namespace pellora;
using namespace std::chrono_literals;

// A preview record of the reader: completes (from a thread of its own, as
// the reader's worker does) when queued, unless told to hang.
class FakePreview final : public PlDragPreview {
public:
    enum class Ends { WithImage, WithoutImage, Never };
    explicit FakePreview(Ends ends) : m_ends(ends) {}
    ~FakePreview() override
    {
        if (m_worker.joinable())
            m_worker.join();
    }

    void addCompletionLink(const LfLink<void>& link) override { m_links.add(link); }
    void enqueue() override
    {
        ++enqueued;
        if (m_ends == Ends::Never)
            return;
        m_worker = std::thread([this] {
            if (m_ends == Ends::WithImage) {
                QImage image(6, 4, QImage::Format_ARGB32);
                image.fill(qRgb(200, 100, 50));
                m_image = image;
            }
            m_links.fire();
        });
    }
    QImage developedImage() override
    {
        if (m_worker.joinable())
            m_worker.join();
        return m_image;
    }
    void cancel() override { ++cancelled; }

    int enqueued = 0;
    int cancelled = 0;

private:
    Ends m_ends;
    LfLinkList<void> m_links;
    QImage m_image;
    std::thread m_worker;
};

TEST(PlImageDataSourceTest, TheFilesAreOfferedAtOnceAndTheImageOnlyWhenAskedFor)
{
    int requests = 0;
    XpSharedPtr<FakePreview> preview(new FakePreview(FakePreview::Ends::WithImage));
    const std::unique_ptr<QMimeData> data(makeImageDragData({u"/p/one.qm2", u"/p/two three.vzk", u"/p/4.jpg"}, [&] {
        ++requests;
        return XpSharedPtr<PlDragPreview>(preview);
    }));
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
              QByteArray("file:///p/one.qm2\r\nfile:///p/two%20three.vzk\r\nfile:///p/4.jpg\r\n"));
    ASSERT_EQ(data->urls().size(), 3);
    EXPECT_EQ(data->urls()[1].toLocalFile(), QStringLiteral("/p/two three.vzk"));
    EXPECT_TRUE(data->hasImage());
    // A target that takes only files never has a preview read.
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(preview->enqueued, 0);

    const QImage image = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(preview->enqueued, 1);
    EXPECT_EQ(preview->cancelled, 0);
    ASSERT_EQ(image.size(), QSize(6, 4));
    EXPECT_EQ(image.pixel(5, 3), qRgb(200, 100, 50));
    // Asked again (another format), the image is not read twice.
    EXPECT_FALSE(data->data(QStringLiteral("image/png")).isEmpty());
    EXPECT_EQ(requests, 1);

    // Nothing dragged: no image is offered.
    const std::unique_ptr<QMimeData> empty(makeImageDragData({}, [&] { return XpSharedPtr<PlDragPreview>(preview); }));
    EXPECT_FALSE(empty->hasImage());
}

TEST(PlImageDataSourceTest, AnItemWithoutPreviewGivesNoImageButItsFile)
{
    // The reader has no record for the item.
    const std::unique_ptr<QMimeData> noRecord(makeImageDragData({u"/p/a.qm2"}, [] { return XpSharedPtr<PlDragPreview>(); }));
    EXPECT_TRUE(qvariant_cast<QImage>(noRecord->imageData()).isNull());
    EXPECT_EQ(noRecord->data(QStringLiteral("text/uri-list")), QByteArray("file:///p/a.qm2\r\n"));

    // The record completes without a developed image.
    XpSharedPtr<FakePreview> failed(new FakePreview(FakePreview::Ends::WithoutImage));
    const std::unique_ptr<QMimeData> data(makeImageDragData({u"/p/a.qm2"}, [&] { return XpSharedPtr<PlDragPreview>(failed); }));
    EXPECT_TRUE(qvariant_cast<QImage>(data->imageData()).isNull());
    EXPECT_EQ(failed->enqueued, 1);
    EXPECT_EQ(failed->cancelled, 0);
    EXPECT_EQ(data->urls().size(), 1);
}

TEST(PlImageDataSourceTest, APreviewThatNeverCompletesEndsTheWaitAndIsCancelled)
{
    XpSharedPtr<FakePreview> hanging(new FakePreview(FakePreview::Ends::Never));
    const auto start = std::chrono::steady_clock::now();
    const QImage image = renderDragImage([&] { return XpSharedPtr<PlDragPreview>(hanging); }, 150ms);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(hanging->enqueued, 1);
    EXPECT_EQ(hanging->cancelled, 1);
    EXPECT_GE(took, 150ms);
    EXPECT_LT(took, 10s);
    EXPECT_EQ(kPlDragImageWait, 10s);
}

} // namespace

} // namespace pl_image_data_source_test
