#pragma once
// The record moved below the image libraries; this name stays for the
// engine's and the framework's callers.
#include "records/UserAdjuster.h"
