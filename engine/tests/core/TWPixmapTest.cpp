/*
 * Checks TWPixmap in its two ways of holding planes: planes of its own, kept in a share-counted
 * PlaneBufferSet, and views of buffers that belong to someone else. bufferSet() tells them apart,
 * being non-null after Allocate or Clone and null for attached planes or an empty pixmap. Sharing,
 * cloning, releasing and failed allocation are each followed from one state to the next, and the
 * last test drives the share count of PlaneBufferSet directly.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/PlaneBufferSet.h"
#include "engine/core/TWPixmap.h"

namespace tw_pixmap_test {

using vize_moriva::PlaneBuffer;
using vize_moriva::PlaneBufferSet;
using vize_moriva::TWPixmap;

namespace {

// Three buffers with a margin, sample (x, y) of plane p = 1000 p + 10 y + x.
struct Planes {
    PlaneBuffer red{"red"}, green{"green"}, blue{"blue"};

    // Each sample inside w x h is overwritten after the fill, so a -7 seen later cannot have come
    // from the image area. The sample values are unique while w is at most 10 and h at most 100.
    Planes(int32_t w, int32_t h, int32_t margin)
    {
        PlaneBuffer* all[3] = {&red, &green, &blue};
        for (int32_t p = 0; p < 3; ++p) {
            // EXPECT and not ASSERT, because a fatal assertion returns from the function and
            // cannot be used in a constructor.
            EXPECT_EQ(all[p]->allocate(w, h, margin), 0);
            all[p]->fill(-7);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    *all[p]->pixel(x, y) = static_cast<int16_t>(1000 * p + 10 * y + x);
        }
    }
};

} // namespace

TEST(TWPixmap, AnswersAsAPixmapOfThreeSixteenBitPlanes)
{
    TWPixmap pixmap;
    EXPECT_EQ(pixmap.GetWidth(), 0);
    EXPECT_EQ(pixmap.GetData(), nullptr);
    ASSERT_EQ(pixmap.Allocate(5, 3), XP_OK);
    EXPECT_EQ(pixmap.GetWidth(), 5);
    EXPECT_EQ(pixmap.GetHeight(), 3);
    // The size is that of one plane, 30 bytes here, not of all three.
    EXPECT_EQ(pixmap.GetSize(), 5u * 3u * 2u);
    EXPECT_EQ(pixmap.GetData(), reinterpret_cast<uint8_t*>(pixmap.red().data()));
    EXPECT_NE(pixmap.bufferSet(), nullptr);
    EXPECT_EQ(pixmap.GetPlaneCount(), 3);
    EXPECT_EQ(pixmap.GetPlane(3), nullptr);
    EXPECT_EQ(pixmap.GetPlane(-1), nullptr);
    EXPECT_EQ(pixmap.GetBitmapHandle(), nullptr);
    EXPECT_EQ(pixmap.GetBitmapInfo(), nullptr);

    // One bit for each plane, in the order red, green, blue.
    const uint32_t channels[3] = {1, 2, 4};
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pixmap.GetBitsPerPixel(i), 16);
        EXPECT_EQ(pixmap.GetBitsPerSample(i), 16);
        EXPECT_EQ(pixmap.GetSamplesPerPixel(i), 1);
        EXPECT_EQ(pixmap.GetChannelMask(i), channels[i]);
    }
    EXPECT_EQ(pixmap.GetChannelMask(3), 0u);

    // Generic pixel code addresses the planes through the plane interface
    // (stride in bytes) and reaches the samples the views' rows show.
    XpPlaneBase* green = pixmap.GetPlane(1);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            *pixmap.green().pixel(x, y) = static_cast<int16_t>(x * y);
    // The plane interface counts the stride in bytes, the view in 16-bit samples, hence the factor
    // 2.
    EXPECT_EQ(green->GetStride(), 2 * pixmap.green().stride());
    EXPECT_EQ(green->GetWidth(), 5);
    // Sample x 4 of row 2 was written as 4 * 2 = 8 through the view, so both ways reach the same
    // memory.
    EXPECT_EQ(reinterpret_cast<int16_t*>(green->GetRow(2))[4], 8);
    EXPECT_EQ(pixmap.green().row(2), pixmap.green().data() + 2 * pixmap.green().stride());
}

TEST(TWPixmap, AllocateFailureLeavesItEmpty)
{
    TWPixmap pixmap;
    ASSERT_EQ(pixmap.Allocate(4, 4), XP_OK);
    // Ten thousand million samples a plane, more than 32 bits can count. The failure must also
    // drop the 4 x 4 planes allocated before, which the checks below confirm.
    EXPECT_EQ(pixmap.Allocate(100000, 100000), XP_E_OUT_OF_MEMORY);
    EXPECT_EQ(pixmap.GetWidth(), 0);
    EXPECT_EQ(pixmap.GetData(), nullptr);
    EXPECT_EQ(pixmap.bufferSet(), nullptr);
    EXPECT_EQ(pixmap.red().buffer(), nullptr);
    // A zero or negative side is an argument error and is told apart from running out of memory.
    EXPECT_EQ(pixmap.Allocate(0, 4), XP_E_INVALID_ARG);
    EXPECT_EQ(pixmap.Allocate(4, -1), XP_E_INVALID_ARG);
    EXPECT_EQ(pixmap.GetHeight(), 0);
}

TEST(TWPixmap, ViewsPlanesOwnedElsewhere)
{
    Planes planes(6, 4, 8);
    TWPixmap pixmap;
    // One missing plane is enough to attach none: red stays without a buffer although a valid one
    // was passed.
    pixmap.attachPlanes(&planes.red, nullptr, &planes.blue);
    EXPECT_EQ(pixmap.GetWidth(), 0);
    EXPECT_EQ(pixmap.GetHeight(), 0);
    EXPECT_EQ(pixmap.red().buffer(), nullptr);

    pixmap.attachPlanes(&planes.red, &planes.green, &planes.blue);
    EXPECT_EQ(pixmap.GetWidth(), 6);
    EXPECT_EQ(pixmap.GetHeight(), 4);
    // 6 * 4 * 2 bytes; the margin of 8 is not counted, although the stride checked below is that
    // of the whole buffer.
    EXPECT_EQ(pixmap.GetSize(), 48u);
    EXPECT_EQ(pixmap.bufferSet(), nullptr);
    EXPECT_EQ(pixmap.red().stride(), planes.red.stride());
    // Plane 2, row 3, column 5: 2000 + 30 + 5.
    EXPECT_EQ(pixmap.blue().row(3)[5], 2035);
    // Compares addresses, not values, to show that attaching copies nothing.
    EXPECT_EQ(pixmap.green().pixel(1, 2), planes.green.pixel(1, 2));

    // Releasing a view frees nothing.
    pixmap.Release();
    EXPECT_EQ(pixmap.GetWidth(), 0);
    EXPECT_EQ(pixmap.green().data(), nullptr);
    EXPECT_EQ(pixmap.green().stride(), 0);
    EXPECT_TRUE(planes.green.isValid());
    EXPECT_EQ(*planes.green.pixel(5, 3), 1035);
}

TEST(TWPixmap, SharedPlanesLiveUntilTheLastHolderReleases)
{
    auto first = std::make_unique<TWPixmap>();
    ASSERT_EQ(first->Allocate(3, 2), XP_OK);
    *first->blue().pixel(2, 1) = 77;
    // A bare pointer that holds no share. It may be used only as long as one of the pixmaps still
    // holds the set.
    PlaneBufferSet* set = first->bufferSet();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->shareCount(), 1);

    TWPixmap second;
    second.shareFrom(*first);
    EXPECT_EQ(second.bufferSet(), set);
    EXPECT_EQ(set->shareCount(), 2);
    EXPECT_EQ(second.GetData(), first->GetData());

    // The first holder goes; the second still reads the samples (the
    // sanitizer would report a use after free).
    first.reset();
    EXPECT_EQ(set->shareCount(), 1);
    EXPECT_EQ(*second.blue().pixel(2, 1), 77);
    EXPECT_EQ(second.GetWidth(), 3);
    second.Release(); // the last share: the set is freed (the leak check sees it)
    // Asks the pixmap, since set itself points to freed memory from here on.
    EXPECT_EQ(second.bufferSet(), nullptr);

    // Sharing a view shares the buffers without a set.
    Planes planes(2, 2, 0);
    TWPixmap view, alsoView;
    view.attachPlanes(&planes.red, &planes.green, &planes.blue);
    alsoView.shareFrom(view);
    EXPECT_EQ(alsoView.bufferSet(), nullptr);
    EXPECT_EQ(alsoView.red().row(1)[1], 11);
}

TEST(TWPixmap, CloneCopiesTheSamplesIntoPlanesOfItsOwn)
{
    Planes planes(7, 3, 8);
    TWPixmap view;
    view.attachPlanes(&planes.red, &planes.green, &planes.blue);
    // Clone hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<TWPixmap> copy(view.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 7);
    EXPECT_EQ(copy->GetHeight(), 3);
    EXPECT_EQ(copy->GetSize(), view.GetSize());
    EXPECT_NE(copy->bufferSet(), nullptr);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            // Compared through row(), because the copy and the source with its margin may differ
            // in stride.
            EXPECT_EQ(copy->red().row(y)[x], view.red().row(y)[x]);
            EXPECT_EQ(copy->green().row(y)[x], view.green().row(y)[x]);
            EXPECT_EQ(copy->blue().row(y)[x], view.blue().row(y)[x]);
        }
    }
    *planes.red.pixel(0, 0) = -5;
    // The sample was 0 when cloned; the -5 written to the source afterwards must not show up in
    // the copy.
    EXPECT_EQ(copy->red().row(0)[0], 0);

    // Cloning an empty pixmap gives an empty pixmap, not null.
    std::unique_ptr<TWPixmap> emptyCopy(TWPixmap().Clone());
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_EQ(emptyCopy->GetWidth(), 0);
    EXPECT_EQ(emptyCopy->GetData(), nullptr);
}

TEST(PlaneBufferSet, AllocatesThreePlanesOrNone)
{
    // Made with new and held by a bare pointer because the last releaseShare deletes the set. A
    // smart pointer or a local object would destroy it a second time.
    auto* set = new PlaneBufferSet;
    EXPECT_EQ(set->red(), nullptr);
    EXPECT_EQ(set->allocate(9, 4), set);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(set->buffer(i), nullptr);
        EXPECT_TRUE(set->buffer(i)->isValid());
        EXPECT_EQ(set->buffer(i)->width(), 9);
        EXPECT_EQ(set->buffer(i)->margin(), 0);
    }
    EXPECT_EQ(set->buffer(3), nullptr);
    // A failed allocate returns null and also drops the planes of the earlier success, so no old
    // plane is left behind.
    EXPECT_EQ(set->allocate(0, 4), nullptr);
    EXPECT_EQ(set->green(), nullptr);
    EXPECT_EQ(set->allocate(60000, 60000), nullptr);
    EXPECT_EQ(set->blue(), nullptr);

    // The set starts with one share, that of its maker, so the first addShare gives 2.
    EXPECT_EQ(set->addShare(), 2);
    EXPECT_EQ(set->releaseShare(), 1);
    EXPECT_EQ(set->releaseShare(), 0); // deleted
}

} // namespace tw_pixmap_test
