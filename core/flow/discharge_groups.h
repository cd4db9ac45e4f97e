// The automatic discharge groups of the F 314 data set.
//
// Group 1 (inflow) lies on the west edge of block 1 (grid line istart - 1),
// group 2 (outflow) on its east edge (grid line iend). The side points are
// the mid-points of the edge segments between the grid points j - 1 and j,
// j = jstart..jend: all of them, or only those where the water depths at the
// two end points add up to more than F 94 (first value). F 314 first integer:
// 1 levels 1-999 all points; 2 levels 1-999 wet points; 3 levels 19-20, 5
// levels 17-19, 6 levels 1-36, 7 levels 1-70, all with wet points; 4 as 2 in
// the first iteration (Iter <= 0), later the side points stay and only the
// faces are reassigned; above 10 that level alone, all points. F 314 second
// integer: 1 levels 1-999 all points; 2 levels 1-999 wet points; 3 the bed
// cell only, all points. Other values make no group.
#pragma once

// Sets up groups 1 and 2 by F 314 and assigns their faces. A group gets the
// F 237 discharge (x 1000) when it has none yet and the F 263 zero-gradient
// flag (0 when F 263 gives none); surfno and auxvalue start at 0. An edge of
// more than 5000 segments ends the process with -1. A group that the user
// edited in this session (dischargeGroupEdits, core/model/records.h) is not
// set up again: its faces follow the grid from its own side points, and the
// log says so once per edit. Side points the set-up finds in place of its
// own (a grid file's) are replaced with one log line per group and session.
void defaultDischargeGroups();

// The faces of every group on a grid whose geometry was just computed. On a
// grid made anew the groups F 314 sets up are set up again and every other
// group with a discharge gets its faces from its own side points
// (setDischargeAreasExcept); on a grid read as it was saved the groups keep
// the faces saved with it (markDischargeFaces).
void renewDischargeGroups(bool gridMadeAnew);

// Number of calls so far, and an optional observer called at the start of
// every call (tests of the grid rebuilds that call it).
int defaultDischargeGroupsCalls();
void setDefaultDischargeGroupsObserver(void (*observer)());
