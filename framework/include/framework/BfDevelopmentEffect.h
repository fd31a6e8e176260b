#pragma once
// What a change of development must have computed again, carried by
// notification 20010 as BfData<bfDevelopmentEffectFlags>. The commands choose
// the flags; a change that touches only the display sends 6.

#include <cstdint>

enum bfDevelopmentEffectFlags : int32_t {
    bfEffectNothing = 0,
    // Everything computed from the source data: every pixmap of the slot that
    // has a source.
    bfEffectSourceData = 1,
    // Only the display pixmaps (type 6); used when bit 0 is clear.
    bfEffectDisplay = 2,
    // Passed on to the views: the full-size display may first show a
    // magnified copy of the next lower level.
    bfEffectMagnifyLower = 4,
    bfEffectAll = 7,
};
