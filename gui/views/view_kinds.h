// The state shared by all windows of one view kind, and the one opener behind
// the main window's "&Views" items.
//
// Block choices, and the class timers of the three kinds that share one, are
// plain GUI-thread globals: only window handlers read and write them. The
// range modes are in contour_range.h.
#pragma once

#include "gui/views/view_frame.h"

extern int MapBlock;            // plan views: 1, 2, 3, or 0 for all blocks
extern int ContourMapBlock;     // contour maps
extern int ContourVectorBlock;  // contour-vector maps
extern int LongBlock;           // longitudinal profiles
extern int ProfileBlock;        // cross-sections

// Owned by the window that first gave an "Update every" command; its ticks
// reach that window alone. Null until then, and again after any window of
// the kind quits.
extern RefreshTimer* ContourVectorTimer;
extern RefreshTimer* LongTimer;
extern RefreshTimer* ProfileTimer;

// The kinds, each defined with its window class.
extern const ViewKindInfo MapKind;
extern const ViewKindInfo ContourMapKind;
extern const ViewKindInfo ContourVectorKind;
extern const ViewKindInfo LongKind;
extern const ViewKindInfo ProfileKind;
const ViewKindInfo& viewKindInfo(ViewKind kind);

// Redraws every open view of every kind: at the end of a run, so that a view
// opened while it went shows the state it ended in (its time, its fields),
// not the one of its last own redraw.
void redrawOpenViews();

// Opens a view of the kind: without a grid in memory only the status text
// "No grid loaded in memory yet " and viewOpenHook(); else, in the lowest
// free slot (none: nothing), a window with the kind's caption, stored in the
// slot, white, shown and drawn once. Returns the new window or null.
ViewFrame* openView(ViewKind kind);
