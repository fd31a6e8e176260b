#pragma once
// pellora's progress dialog: the shared DlgProgress (batch runs and the
// preparation of documents for printing) on pellora's own dialog template.

#include "ui/DlgProgress.h"

namespace pellora {

// The controls of pellora's template: the bar, the line naming the file,
// the percentage, the message tree, Cancel and Close.
inline constexpr DlgProgressIds kDlgProgressIds{1114, 1038, 1110, 1133, 1037, 1039};

} // namespace pellora
