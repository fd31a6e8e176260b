#pragma once
// The engine's result codes and its boundary.
//
// Engine operations answer small int codes. Code deep inside the engine
// raises them as exceptions of type `error` (a plain int) and lets the
// boundary (a tile of a render, a document operation, an open) turn them
// back into a result with guardEngineCall; any other exception caught there,
// std::bad_alloc included, becomes 3. No exception leaves the engine.

#include <cstdint>
#include <utility>

namespace vize_moriva {

// Thrown inside the engine: one of the codes below.
using error = int;

inline constexpr int kEngineOk = 0;
inline constexpr int kEngineAborted = -1;           // cancelled through the abort marker
inline constexpr int kEngineNotAvailable = 2;       // bad index, or an operation the format lacks
inline constexpr int kEngineOutOfMemory = 3;        // also any unexpected exception at the boundary
inline constexpr int kEngineBadFormat = 4;          // unsupported or unreadable format data
inline constexpr int kEngineModelNotSupported = 5;  // camera model not supported
inline constexpr int kEngineCannotOpen = 6;         // file cannot be opened; in the stages: camera data missing
inline constexpr int kEngineWriteFailed = 7;
inline constexpr int kEngineUnknownVersion = 8;     // a format version the engine does not know
inline constexpr int kEngineRefusedModel = 9;

// Runs body (which answers an engine code) and turns whatever it throws
// into a code: a raised `error` is answered as it is, anything else as 3.
template <class Body>
int guardEngineCall(Body&& body) noexcept
{
    try {
        return std::forward<Body>(body)();
    } catch (error code) {
        return code;
    } catch (...) {
        return kEngineOutOfMemory;
    }
}

} // namespace vize_moriva
