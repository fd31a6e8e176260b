#pragma once
// The fixed-point colour conversions moved below the image libraries; this
// name stays for the engine's and the framework's callers.
#include "records/ColorConversion.h"
