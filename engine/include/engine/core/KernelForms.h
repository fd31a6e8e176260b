#pragma once
// KernelForms: which form of its kernels a stage runs.
//
// Every kernel has a scalar form, which is the reference. Some also have
// the vector form that the render settings' vector flag ("UseSIMD") asks
// for; in a few stages that form rounds differently from the scalar one
// (the demosaic kernels, the colour stage's balance step with the hue-turn
// flag). Besides these, several kernels have an exact vector form: the
// same computation eight lanes at a time, with the scalar form's bytes for
// every input. Where one exists it replaces the scalar form, so that a
// render without the vector flag is fast and still gives the reference
// bytes.
//
// exactVectorForms() tells whether the exact vector forms run (on by
// default where the build carries them); tests and benchmarks turn them off
// to hold them against the scalar forms, with ExactVectorFormsOverride
// while no render runs. Reading the switch is safe from any thread.
//
// The exact vector forms come in two instruction sets: SSE2, which every
// processor the build runs on has, and AVX2 (sixteen 16-bit lanes), which
// is chosen at run time: vectorIsa() is the widest set the processor has,
// found once at first use; setVectorIsa() and VectorIsaOverride pick one
// for tests and benchmarks (AVX2 on a processor without it keeps SSE2).
// Both sets give the scalar bytes (and the vector flag's kernels that
// share them give the same bytes in either set). The program itself is
// built for the baseline processor: the AVX2 kernels alone carry
// XP_AVX2_TARGET and run only after the check.

#include "engine/core/RenderSettings.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define XP_AVX2_FORMS 1
#define XP_AVX2_TARGET __attribute__((target("avx2")))
#endif

namespace vize_moriva {

enum class KernelForm {
    Scalar,      // the reference
    ExactVector, // the scalar form's bytes, eight lanes at a time
    Vector,      // the vector flag's form, which may round differently
};

// True when this build carries the exact vector forms (SSE2).
bool exactVectorFormsBuilt();
// Whether the exact vector forms replace the scalar ones; false in a build
// without them.
bool exactVectorForms();
void setExactVectorForms(bool on);

// The form a render's settings ask for: Vector with the vector flag, else
// ExactVector or Scalar by exactVectorForms().
KernelForm kernelForm(const RenderSettings& settings);
// The exact form when it runs, else the scalar one.
KernelForm scalarResultForm();

enum class VectorIsa {
    Sse2, // eight 16-bit lanes
    Avx2, // sixteen 16-bit lanes
};

// Whether this build carries the set's kernels and the processor runs them.
bool vectorIsaSupported(VectorIsa isa);
// The set the exact vector forms run in.
VectorIsa vectorIsa();
// Picks the set; one the processor lacks picks SSE2.
void setVectorIsa(VectorIsa isa);
// "SSE2" or "AVX2".
const char* vectorIsaName(VectorIsa isa);

// Picks the set for its lifetime and restores the previous one afterwards.
class VectorIsaOverride {
public:
    explicit VectorIsaOverride(VectorIsa isa) : m_previous(vectorIsa()) { setVectorIsa(isa); }
    ~VectorIsaOverride() { setVectorIsa(m_previous); }
    VectorIsaOverride(const VectorIsaOverride&) = delete;
    VectorIsaOverride& operator=(const VectorIsaOverride&) = delete;

private:
    VectorIsa m_previous;
};

// Sets the switch for its lifetime and restores it afterwards.
class ExactVectorFormsOverride {
public:
    explicit ExactVectorFormsOverride(bool on) : m_previous(exactVectorForms()) { setExactVectorForms(on); }
    ~ExactVectorFormsOverride() { setExactVectorForms(m_previous); }
    ExactVectorFormsOverride(const ExactVectorFormsOverride&) = delete;
    ExactVectorFormsOverride& operator=(const ExactVectorFormsOverride&) = delete;

private:
    bool m_previous;
};

} // namespace vize_moriva
