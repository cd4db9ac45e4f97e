// Shared records: the block table and the discharge groups.
#pragma once

// One grid block (numbered from 1, at most 99) in the one global (i, j) index
// space. Fields in their declared order.
struct BlockRecord {
    int istart, iend;        // first and last cell column in i
    int jstart, jend;        // first and last cell column in j
    int bedstart, bedend;    // bed cells of the block; bedend = bedstart - 1 when none
    int nested;              // nesting level, 0 for the main grid
    int kind;                // 0 grid block, 1 depth-averaged layer, 2 multigrid level
    int interpolate;         // 1: levels from zval; else flat bed at waterlevel - height
    int levels;              // number of grid levels
    int derived;             // 0 ordinary block, else level number of a coarse-level block
    int active;              // 1 when the block takes part in the sediment computation
    int shown;               // 1 when the views draw the block
    int slide;               // > 0 for the sediment body block
    int flagA, flagB, flagC; // saved and restored; flagC marks blocks with outer edges
    int cellstart, cellend;
    int surfstart, surfend;
    int pointstart, pointend;
    double height;
    double waterlevel;
};

constexpr int MaxBlocks = 99;
constexpr int BlockTableSize = 100;
extern BlockRecord BlockTable[BlockTableSize];
extern int NoBlocks;
extern int BlockGroup[BlockTableSize];  // G 25: the group of each block

// One group of inflow or outflow faces. Fields in their declared order; side
// points and faces are stored from index 0.
constexpr int MaxGroupFaces = 1000000;
constexpr int MaxGroupSidePoints = 5000;
constexpr int MaxGroupBedCells = 10000;

struct DischargeGroup {
    int inflow;        // 1 inflow group, 0 outflow
    int zerogradient;  // 1 zero-gradient condition
    int auxflag;       // water-quality constituent number of the group's inflow
    int firstlevel;
    int lastlevel;
    int surfno;        // faces in surflist
    int nosides;       // side points
    double discharge;  // kg/s (m3/s x 1000)
    double auxvalue;   // inflow concentration of the constituent
    double kinflow;
    double epsinflow;
    double area;
    double sidex[MaxGroupSidePoints];
    double sidey[MaxGroupSidePoints];
    int surflist[MaxGroupFaces];
    int surflevel[MaxGroupFaces];
    int sidebedcell[MaxGroupBedCells];   // element 0 the count, then the bed cells
    int sidepointbed[MaxGroupBedCells];  // the discharge editor's bed cell per side point
};

constexpr int NoDischargeGroups = 10;  // records 0 to 9, groups 1 to 9 in use
// Allocated once on the heap (ensureDischargeGroups) and kept for the process.
extern DischargeGroup* DischargeGroups;
void ensureDischargeGroups();

// Discharge of each group at the simulated time in kg/s (element 0 is not a
// group); set by the discharge boundary conditions in every pass.
extern double GroupDischarge[NoDischargeGroups];

// The ten load records of the water-quality point sources: the amount of
// constituent `constituent` is released into the top faces of the listed
// cells. Saved and restored with the grid files.
constexpr int NoPointSourceRecords = 10;
constexpr int MaxPointSourceCells = 1000;

struct PointSourceRecord {
    int constituent;
    int count;  // cells in use in `cells`
    double amount;
    int cells[MaxPointSourceCells];
};
extern PointSourceRecord PointSourceRecords[NoPointSourceRecords];

// Empties the load records.
void resetPointSourceRecords();

// The starting condition of the block table and the discharge groups.
void resetBlockTable();
void resetDischargeGroups();

// Edits of a group by the user (the discharge editor's picks and "Remove all
// in group", the OK of its dialog) in this session, counted. The automatic
// groups of F 314 leave an edited group as the user made it at every grid
// rebuild (only its faces follow the new grid); the control-file reader
// clears the counts (resetDischargeGroups).
void markDischargeGroupEdited(int g);
int dischargeGroupEdits(int g);  // 0: never edited (or g outside 1..9)
// Calls of resetDischargeGroups so far: a new case for whoever keeps notes
// about the groups.
int dischargeGroupResets();

// A grid file's reader: the F 237 discharge of group g (given, above 0)
// replaces the one the file saved, as the control file rules; when the two
// differ the log says which value the run uses and why.
void overrideSavedDischarge(int g, const char* fileName);
