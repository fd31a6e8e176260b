// A profile's own description, as written and read back through its bytes:
// the name a picture's colour space is shown by when it is none of the
// known ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/XpCms.h"

namespace xp_cms_description_test {

TEST(XpCmsDescription, ReadBackFromTheProfilesBytes)
{
    for (const std::string& description : {std::string("Generic RGB Profile"), std::string("Display P3"),
                                          std::string(300, 'g'), std::string()}) {
        SCOPED_TRACE(description);
        const std::unique_ptr<XpCmsProfile> made = XpCmsProfile::CreateRgb(
            {0.3127, 0.3290}, {0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}, 1.8, description);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->Description(), description);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(made->SaveToMemory(bytes));
        const std::unique_ptr<XpCmsProfile> read = XpCmsProfile::OpenMemory(bytes.data(), bytes.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Description(), description);
    }
    // A description replaced later is the one read.
    const std::unique_ptr<XpCmsProfile> srgb = XpCmsProfile::CreateSrgb();
    ASSERT_TRUE(srgb);
    ASSERT_TRUE(srgb->SetDescription("Camera RGB"));
    EXPECT_EQ(srgb->Description(), "Camera RGB");
}

} // namespace xp_cms_description_test
