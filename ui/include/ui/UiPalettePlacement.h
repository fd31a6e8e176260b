#pragma once
// Where a modeless palette goes when it opens: back at the top-left corner
// stored for it when the palette there still meets a screen's work area,
// else at the top right corner of the primary screen (of the first screen
// when none is primary). Screens come and go between runs: a corner stored
// on a screen that is gone does not put the palette out of reach.

#include <optional>
#include <vector>

#include <QPoint>
#include <QSize>

#include "ui/UiMonitors.h"

QPoint uiPalettePlacement(const std::vector<UiMonitor>& monitors, const std::optional<QPoint>& stored,
                          const QSize& size);
