// The main window's status panel: case title, the core's activity and status
// lines, iteration and time, and the residuals of the six flow equations.
#pragma once

class Canvas;

// Size of the snapshots of the core's status texts (231 characters shown at most).
constexpr int PanelTextSize = 232;

// Draws the whole panel from the current state of the core: a white 600 x 400
// rectangle with the default pen, then ten text lines at x = 50. The texts are
// copied through their guarded snapshots and the numbers read once.
void drawStatusPanel(Canvas& canvas);
