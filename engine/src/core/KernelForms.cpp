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

} // namespace

bool exactVectorFormsBuilt()
{
    return kBuilt;
}

bool exactVectorForms()
{
    return kBuilt && g_exact.load(std::memory_order_relaxed);
}

void setExactVectorForms(bool on)
{
    g_exact.store(on, std::memory_order_relaxed);
}

KernelForm scalarResultForm()
{
    return exactVectorForms() ? KernelForm::ExactVector : KernelForm::Scalar;
}

KernelForm kernelForm(const RenderSettings& settings)
{
    return settings.useVectorKernels() ? KernelForm::Vector : scalarResultForm();
}

} // namespace vize_moriva
