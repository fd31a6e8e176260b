#pragma once
// RenderSettings: the switches of one render, handed to every pipeline
// operation and every stage.
//
// A plain record of 36 signed 32-bit values, passed by value. A render
// starts from all zero and sets only the entries named below; the others
// are reserved and stay 0. Read by any thread that develops a tile of the
// render; nobody writes it once the render has begun.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vize_moriva {

struct RenderSettings {
    static constexpr size_t kCount = 36;

    // Indices of the entries in use.
    static constexpr size_t kLevel = 6;             // 0 full size, 1 one fifth, 2 one fifteenth
    static constexpr size_t kFullSize = 7;          // 1 at level 0: sharpening runs only then
    static constexpr size_t kNewEngine = 8;         // 0 when the old development path was asked for
    static constexpr size_t kVectorKernels = 9;     // 1: the stages use their vector kernels ("UseSIMD")
    static constexpr size_t kDiagnosticOutput = 11; // selector of the diagnostic view; 0 in every render

    int32_t values[kCount] = {};

    int32_t& operator[](size_t index) { return values[index]; }
    int32_t operator[](size_t index) const { return values[index]; }

    bool useVectorKernels() const { return values[kVectorKernels] != 0; }
};

static_assert(sizeof(RenderSettings) == 36 * 4);
static_assert(std::is_trivially_copyable_v<RenderSettings> && std::is_standard_layout_v<RenderSettings>);

} // namespace vize_moriva
