#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/KernelForms.h"

namespace kernel_forms_test {

using namespace vize_moriva;

// The set the processor lacks is never picked; an override restores the
// set it found, and renders on other threads read the switch while a test
// sets it.
TEST(KernelFormsTest, TheInstructionSetIsOneTheProcessorHasAndOverridesRestoreIt)
{
    EXPECT_TRUE(vectorIsaSupported(VectorIsa::Sse2));
    const VectorIsa found = vectorIsa();
    EXPECT_TRUE(vectorIsaSupported(found));
    {
        const VectorIsaOverride wide(VectorIsa::Avx2);
        EXPECT_EQ(vectorIsa(), vectorIsaSupported(VectorIsa::Avx2) ? VectorIsa::Avx2 : VectorIsa::Sse2);
        const VectorIsaOverride narrow(VectorIsa::Sse2);
        EXPECT_EQ(vectorIsa(), VectorIsa::Sse2);
    }
    EXPECT_EQ(vectorIsa(), found);

    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop.load())
                EXPECT_TRUE(vectorIsaSupported(vectorIsa()));
        });
    for (int i = 0; i < 200; ++i)
        setVectorIsa(i % 2 ? VectorIsa::Avx2 : VectorIsa::Sse2);
    stop = true;
    for (std::thread& t : readers)
        t.join();
    setVectorIsa(found);
    EXPECT_EQ(vectorIsa(), found);
}

} // namespace kernel_forms_test
