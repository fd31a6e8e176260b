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

#include "engine/core/RenderSettings.h"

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
