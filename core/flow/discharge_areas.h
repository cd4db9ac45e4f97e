// Face lists of the discharge groups on the current grid.
//
// A group is placed as a chain of side points along the outer sides of the
// grid blocks. Each side point picks the outer-side mid-point nearest to it
// (sum of the absolute coordinate differences; ties go to the first examined:
// lower block, then the west, east, south and north side, each in increasing
// k or i) and, when it lies within the tolerance of the last examined block
// (a tenth of the square root of twice the area of that block's corner cell
// (iend, jend)) and its column is wet, adds the faces on that side of the
// column's cells with levels firstlevel .. lastlevel (level 1 = the bed cell;
// lastlevel 2 = the bed cell's face alone). Two points in one column list the
// column twice and count its area twice.
//
// Every listed face gets Fflagflow 1 and its cell the mark +g (inflow group)
// or -g in Cgroup. A group stops at the record's capacity of faces and side
// points with one log line per rebuild.
#pragma once

// Rebuilds surfno, surflist and area of group g (1..9) from its side points,
// sets Fflagflow of the listed faces to 1 and marks their cells in Cgroup;
// refills the group's surflevel when the first F 174 integer is not 0 or an
// inflow file was read. A group without faces gets the zero-area warning in
// the log.
void dischargeArea(int g);

// Rebuilds the face list of every group with a discharge and side points on
// the current grid and marks the group's boundary cells in Cgroup; called
// after every renumbering of cells and faces. Cgroup is cleared first; groups
// without discharge or side points keep their old list. With F 206 and the
// first F 269 value not 1 the groups are shared out over the OpenMP threads;
// the lists, marks and log are the same as on the serial path. surflevel is
// refilled when the first F 174 integer is not 0 or an inflow file was read.
void setDischargeAreas();

// The same, leaving out the groups whose bit (1 << g) is set in `skipped`
// (their lists and marks are another set-up's).
void setDischargeAreasExcept(unsigned skipped);

// On a grid read as it was saved (letter U, an alldata file), whose groups'
// face lists were saved with it: every group with a discharge keeps its list,
// its faces at the grid's edge become flow faces (Fflagflow 1, the cells
// marked in Cgroup) and its area is summed again, as a built group's.
void markDischargeFaces();

// The first inflow group with a discharge now (GroupDischarge) and side
// points whose water has no way in on the current grid: it lists no face, or
// only faces without area, or (levels) the surface of every grid point of the
// column sides its side points fall on lies at or below the bed. Those grid
// points with their surface and bed levels, for the message that names it.
// group 0: every such group has a way in.
struct DryInflow {
    int group = 0;
    double discharge = 0;  // m3/s
    int sides = 0;         // side points on a column side of the grid
    int iMin = 0, iMax = 0, jMin = 0, jMax = 0;  // the grid points of those sides
    double levelMin = 0, levelMax = 0, bedMin = 0, bedMax = 0;
};
DryInflow dryInflowGroup(bool levels);

// The bed cell of block 2 whose Bslideflag equals BVal[n] and whose column
// top (the top face of the top cell) is strictly nearest to z; the lower bed
// cell number on ties; 0 when no bed cell carries the marker.
int nearestLevelBedCell(int n, double z);

// Number of setDischargeAreas calls so far, and an optional observer called
// on every call (tests of the grid rebuilds that call it).
int setDischargeAreasCalls();
void setSetDischargeAreasObserver(void (*observer)());
