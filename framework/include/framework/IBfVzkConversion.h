#pragma once

#include "base/XpResult.h"
#include "base/XpString.h"

// One conversion of a ".VZK" file into a ".QM2" file by the maker's
// conversion program, on a thread of its own.
class IBfVzkConversion {
public:
    virtual ~IBfVzkConversion() = default;
    // Makes a new empty temporary ".QM2" file, names it in output and starts
    // the conversion into it; 0, or the failure (0x8100 when no temporary
    // name could be made; nothing is started then).
    virtual XpResult start(const XpString& source, XpString& output) = 0;
    // Waits for the conversion's end; its result (0 when converted).
    virtual XpResult wait() = 0;
};
