/*
 * Chooses the kernel form for a render from its settings and a process-wide switch for the exact
 * vector forms; a second switch holds the instruction set. Both switches are atomics accessed
 * relaxed, because no other data is published through them.
 */
#include "engine/core/KernelForms.h"

#include <atomic>

namespace vize_moriva {

namespace {

#if defined(__SSE2__)
constexpr bool kBuilt = true;
#else
constexpr bool kBuilt = false;
#endif

std::atomic<bool> g_exact{kBuilt};

bool processorHasAvx2()
{
#if XP_AVX2_FORMS
    // Also false where the system does not keep the wide registers.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// The set in use: found once, at the first call, from any thread.
std::atomic<VectorIsa>& isaSwitch()
{
    static std::atomic<VectorIsa> isa{processorHasAvx2() ? VectorIsa::Avx2 : VectorIsa::Sse2};
    return isa;
}

} // namespace

bool exactVectorFormsBuilt()
{
    return kBuilt;
}

bool exactVectorForms()
{
    // Without SSE2 in the build this stays false, even after setExactVectorForms(true).
    return kBuilt && g_exact.load(std::memory_order_relaxed);
}

void setExactVectorForms(bool on)
{
    g_exact.store(on, std::memory_order_relaxed);
}

bool vectorIsaSupported(VectorIsa isa)
{
    if (isa == VectorIsa::Sse2)
        return kBuilt;
    static const bool avx2 = processorHasAvx2();
    return avx2;
}

VectorIsa vectorIsa()
{
    return isaSwitch().load(std::memory_order_relaxed);
}

void setVectorIsa(VectorIsa isa)
{
    // Asking for AVX2 on a processor without it stores SSE2, so vectorIsa never reports a set that
    // cannot run there.
    isaSwitch().store(vectorIsaSupported(isa) ? isa : VectorIsa::Sse2, std::memory_order_relaxed);
}

const char* vectorIsaName(VectorIsa isa)
{
    return isa == VectorIsa::Avx2 ? "AVX2" : "SSE2";
}

KernelForm scalarResultForm()
{
    return exactVectorForms() ? KernelForm::ExactVector : KernelForm::Scalar;
}

KernelForm kernelForm(const RenderSettings& settings)
{
    // The settings come first: the exact switch matters only when they leave vector kernels off.
    return settings.useVectorKernels() ? KernelForm::Vector : scalarResultForm();
}

} // namespace vize_moriva
