/*
 * Checks that guardEngineCall hands back a callable's returned code unchanged and turns a thrown
 * exception into a returned code.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "engine/core/EngineResult.h"

namespace engine_result_test {

using namespace vize_moriva;

TEST(EngineResult, BoundaryTurnsEveryExceptionIntoACode)
{
    EXPECT_EQ(guardEngineCall([] { return kEngineOk; }), 0);
    EXPECT_EQ(guardEngineCall([] { return kEngineAborted; }), -1);
    // A thrown error comes back as the code it was built with.
    EXPECT_EQ(guardEngineCall([]() -> int { throw error(kEngineBadFormat); }), 4);
    EXPECT_EQ(guardEngineCall([]() -> int { throw error(kEngineCannotOpen); }), 6);
    // Standard exceptions carry no engine code, so both kinds here share 3.
    EXPECT_EQ(guardEngineCall([]() -> int { throw std::bad_alloc(); }), 3);
    EXPECT_EQ(guardEngineCall([]() -> int { throw std::runtime_error("unexpected"); }), 3);
}

} // namespace engine_result_test
