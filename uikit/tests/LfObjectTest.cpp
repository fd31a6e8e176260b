// Self-owning objects: who owns an object when, and what weak references
// lock to afterwards.

#include <gtest/gtest.h>

#include "uikit/LfObject.h"

namespace lf_object_test {

namespace {

struct Tracked : LfObject {
    explicit Tracked(bool* deleted)
        : deleted(deleted)
    {
    }
    ~Tracked() override { *deleted = true; }
    bool* deleted;
};

// LfObject not at the start of the object: conversions adjust the address.
struct Padding {
    virtual ~Padding() = default;
    int32_t pad[3] = {1, 2, 3};
};
struct SecondBase : Padding, LfObject {
    int32_t value = 7;
};

} // namespace

TEST(LfObject, SelfOwnedLivesUntilTakenThenDiesWithItsLastOwner)
{
    bool deleted = false;
    auto* object = new Tracked(&deleted);
    XpWeakPtr<LfObject> early = object->weakThis();
    EXPECT_EQ(object->sharedThis().useCount(), 2);  // self and the temporary
    EXPECT_FALSE(deleted);

    XpSharedPtr<LfObject> owner = object->takeSelfReference();
    EXPECT_EQ(owner.useCount(), 1);
    EXPECT_TRUE(owner.sharesCounterWith(object->sharedThis()));

    // A second take answers empty and leaves the count alone.
    XpSharedPtr<LfObject> again = object->takeSelfReference();
    EXPECT_FALSE(again);
    EXPECT_EQ(owner.useCount(), 1);

    owner.reset();
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(early.lock());
}

TEST(LfObject, NeverTakenIsNeverDeleted)
{
    bool deleted = false;
    auto* object = new Tracked(&deleted);
    {
        XpSharedPtr<Tracked> passing = object->sharedThis<Tracked>();
        EXPECT_EQ(passing.useCount(), 2);
    }
    EXPECT_FALSE(deleted);
    // Ends the test's own object the regular way.
    object->takeSelfReference().reset();
    EXPECT_TRUE(deleted);
}

TEST(LfObject, TypedReferencesAdjustTheAddress)
{
    XpSharedPtr<SecondBase> owner = lfCreate<SecondBase>();
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner.useCount(), 1);
    XpSharedPtr<SecondBase> again = owner->sharedThis<SecondBase>();
    EXPECT_EQ(again.get(), owner.get());
    EXPECT_EQ(again->value, 7);
    EXPECT_EQ(again->pad[2], 3);
    EXPECT_EQ(owner.useCount(), 2);
}

} // namespace lf_object_test
