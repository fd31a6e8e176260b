#pragma once
// The machine the kernel runs on.

#include "base/XpString.h"

// The kernel's machine name ("x86_64", "aarch64", "i686", ...); empty when
// the kernel cannot tell.
XpStringA xpGetKernelMachine();
