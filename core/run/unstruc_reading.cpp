// Restores a case's grid from the saved grid file "unstruc" and its grid
// point files, then completes the state the solvers expect (geometry,
// roughness, plan areas, bed cells, monitoring points).
//
// Layouts by the file's first number: 1..10 a type (2 adds the G 1 size it
// was written with, 4 has no points, cells or faces and is generated anew),
// above 10 the oldest layout, whose first number is the point count. Every
// value goes through the grid-file reader, which checks what indexes an
// array; counts are checked against the block table and the F 65 capacities
// before any section is read.
#include "core/run/unstruc_reading.h"

#include "core/flow/discharge_areas.h"
#include "core/flow/discharge_groups.h"
#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/ranges.h"
#include "core/grid/unstructure.h"
#include "core/input/grid_point_files.h"
#include "core/input/roughness_files.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/input_file.h"
#include "core/model/exit_status.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/cohesion.h"
#include "core/results/unstruc_file.h"
#include "core/surface/reference_level.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int OldestLayoutAbove = 10;  // a larger first number is a point count
constexpr int MinSmoothingPasses = 10; // with more than one block
constexpr double SmallDischarge = 1e-20;
constexpr int ZOutputAbove = 100000;   // cells: the P 4 letter becomes Z

bool arraysReady() {
    if (ensureUnstructuredArrays() < -0.01) return false;
    return gridArraysExist() && Cxvel && Ccellt && Ccellb && Czcenter && roughnessij && g13ij && areaij;
}

[[noreturn]] void arraysTooSmall(const char* name) {
    StatusText.set(" Error reading unstruc file - arrays ");
    {
        LogScope log;
        log.printf("Error reading the '%s' file: the allocated arrays are smaller than the \n", name);
        log.printf("data in the file. Increase the values on the F 65 data set in the control\n");
        log.printf("file and try again\n\n");
    }
    fatalExit(EndedEarlyExit);
}

// The header: type, counts, and for type 2 the G 1 size the file was written
// with. Sets the counts and UnstrucType.
GridFileCounts readHeader(GridFileReader& r) {
    const int first = r.readInt();
    if (first < 0) r.failRange("file type", first, 0, INT_MAX);
    GridFileCounts n{};
    int* const counts[6] = {&n.cells, &n.faces, &n.blocks, &n.blockConnections, &n.connections, &n.interfaces};
    for (int* v : counts) *v = r.readInt();

    const int groups = Gint(25);
    if ((Fint(236) == 0 && groups > n.blocks) || (Fint(236) > 0 && groups > n.blocks + 1))
        fatalLog(1, "Error on first integer on G 25 data set in control file\n");

    UnstrucType = first <= OldestLayoutAbove ? first : 0;
    n.points = UnstrucType > 0 ? r.readInt() : first;
    if (UnstrucType == 2) {
        const int fileNi = r.readInt(), fileNj = r.readInt();
        if (fileNi != ni || fileNj != nj) {
            // A grid of another size cannot be read: the run must not go on
            // as if it had succeeded.
            {
                LogScope log;
                log.printf("Error: The two first integers on the G 1 data set in the control file\n");
                log.printf("must be the same as when the unstruc file was created (G 1 %d %d ..).\n", fileNi, fileNj);
            }
            fatalExit(EndedEarlyExit);
        }
    }

    const char* const names[7] = {"number of cells",           "number of faces",
                                  "number of blocks",          "number of block connections",
                                  "number of connecting faces", "number of interface faces",
                                  "number of points"};
    const int values[7] = {n.cells, n.faces, n.blocks, n.blockConnections, n.connections, n.interfaces, n.points};
    for (int k = 0; k < 7; ++k)
        if (values[k] < 0) r.failRange(names[k], values[k], 0, INT_MAX);
    if (n.points > MaxPoints || n.cells > MaxCeller || n.faces > MaxFlater || n.connections > connectingCapacity() ||
        n.interfaces > interfaceCapacity())
        arraysTooSmall(r.name);
    if (n.blocks > MaxBlocks) r.failRange("number of blocks", n.blocks, 0, MaxBlocks);
    if (n.blockConnections > MaxBlockConnections)
        r.failRange("number of block connections", n.blockConnections, 0, MaxBlockConnections);

    NoPoints = n.points;
    NoCells = NoCellsGenerated = n.cells;
    NoSurfaces = NoSurfacesGenerated = n.faces;
    NoBlocks = NoBlocksGenerated = n.blocks;
    NoBlockConnections = NoBlockConnectionsGenerated = n.blockConnections;
    NoConnections = NoConnectionsGenerated = n.connections;
    NoInterfaceFaces = n.interfaces;
    return n;
}

// Blocks one by one: a block that does not fit G 1 ends the reading at once
// (-54 for j, -55 for i), else 0.
int readBlocks(GridFileReader& r, const GridFileCounts& n) {
    for (int b = 1; b <= n.blocks; ++b) {
        BlockRecord& k = BlockTable[b];
        readBlockRecord(r, k, n);
        if (k.iend > 2) k.active = 1;
        if (k.jend >= nj) return -54;
        if (k.iend >= ni) return -55;
    }
    return 0;
}

// A last level below the surface leaves the top cells out of a group's faces.
void checkGroupLevels() {
    for (int g = 1; g < NoDischargeGroups; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        if (d.lastlevel < nk && Fint(276) == 1) {
            d.lastlevel = nk;
        } else if (d.lastlevel <= nk && d.discharge > SmallDischarge) {
            LogScope log;
            log.printf("Warning, low value on TO integer in dialog box for discharge group %d\n", g);
            if (UnstrucType == 0) {
                log.printf("Advice: if you are not sure what you are doing: increase number to at least %d,\n", nk + 2);
                log.printf("Regenerate the discharge groups and make a new unstruc file\n\n");
            } else {
                log.printf("Advice: if you are not sure what you are doing: increase number to at least %d \n", nk + 2);
            }
        }
    }
}

void applyGroupOverrides() {
    for (int g = 1; g <= MaxF237Groups && g < NoDischargeGroups; ++g) {
        if (F237Discharge[g] > 0) overrideSavedDischarge(g, "unstruc");
        if (F263ZeroGradient[g] >= 0) DischargeGroups[g].zerogradient = F263ZeroGradient[g];
    }
    const int inflow = Fint(340);
    if (inflow >= 1 && inflow < NoDischargeGroups) DischargeGroups[inflow].inflow = 1;
}

// Marks the G 13 regions and returns the number of marks (a column in two
// regions counts twice).
int markOutblocked() {
    int marks = 0;
    for (int n = 1; n <= G13Count && n <= MaxG13; ++n) {
        const G13Record& g = G13List[n];
        const int i0 = std::max(g.ifirst, 0), i1 = std::min(g.ilast, ni + 1);
        const int j0 = std::max(g.jfirst, 0), j1 = std::min(g.jlast, nj + 1);
        for (int i = i0; i <= i1; ++i)
            for (int j = j0; j <= j1; ++j) {
                g13ij[i][j] = 1;
                ++marks;
            }
    }
    return marks;
}

bool columnHasCells(int i, int j) { return zval[i][j][0] > 0; }

// Grid points that no cell covers take the mean position of their four
// neighbours, pass after pass, in place.
void smoothUncovered(int passes) {
    for (int pass = 0; pass < passes; ++pass)
        for (int b = 1; b <= NoBlocks; ++b) {
            const BlockRecord& k = BlockTable[b];
            for (int i = k.istart + 1; i <= k.iend - 1; ++i)
                for (int j = k.jstart + 1; j <= k.jend - 1; ++j) {
                    if (columnHasCells(i, j) || columnHasCells(i + 1, j) || columnHasCells(i, j + 1) ||
                        columnHasCells(i + 1, j + 1))
                        continue;
                    Xgrid[i][j] = 0.25 * (Xgrid[i - 1][j] + Xgrid[i + 1][j] + Xgrid[i][j - 1] + Xgrid[i][j + 1]);
                    Ygrid[i][j] = 0.25 * (Ygrid[i - 1][j] + Ygrid[i + 1][j] + Ygrid[i][j - 1] + Ygrid[i][j + 1]);
                }
        }
}

void logGroups() {
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (!(d.discharge > SmallDischarge)) continue;
        LogScope log;
        log.printf("In ReadUnstructure:\n");
        log.printf("Group %d, surfaces %d, xyno %d, discharge %lf l/s", g, d.surfno, d.nosides, d.discharge);
        if (d.zerogradient == 0) log.printf(" Dirichlet boundary condition");
        if (d.zerogradient == 1) log.printf(" zero gradient boundary condition");
        log.printf("\n");
    }
}

// Block 1's grid points scaled by F 363 and set to the W 1 level by F 478,
// before the grid is generated anew.
void adjustBlockOne() {
    if (NoBlocks < 1) return;
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) {
            if (F363Marker) {
                Xgrid[i][j] *= Freal(363, 1);
                Ygrid[i][j] *= Freal(363, 2);
            }
            if (Fint(478) == 1) zval[i][j][nk] = zval[i][j][nk + 1] = Wreal(1, 3);
        }
}

// Each monitored cell is moved to its column: i and j of the column, level
// the steps down to the column's lowest cell. Cells outside the grid are
// skipped and counted per period.
void placeMonitoringPoints() {
    if (!Cbedcell || !Bkooi || !Bkooj) return;
    const int periods = std::min(NoTimeoPeriods, MaxTimeoPeriods);
    for (int p = 0; p < periods; ++p) {
        TimeoRecord& r = TimeoRecords[p];
        const int entries = std::min(r.count, MaxTimeoEntries);
        int skipped = 0;
        for (int e = 0; e < entries; ++e) {
            // h and z name a grid point of their own; m a constituent.
            if (r.letter[e] == 'h' || r.letter[e] == 'z' || r.letter[e] == 'm') continue;
            int c = r.number[e];
            if (c < 1 || c > NoCells) {
                ++skipped;
                continue;
            }
            int steps = 0;
            while (Ccellb[c] > 0 && steps <= nk) {
                c = Ccellb[c];
                ++steps;
            }
            const int bed = Cbedcell[c];
            if (Ccellb[c] > 0 || bed < 1 || bed > NoBedCells) {
                ++skipped;
                continue;
            }
            r.i[e] = Bkooi[bed];
            r.j[e] = Bkooj[bed];
            r.level[e] = steps;
        }
        if (skipped > 0)
            logPrintf("Warning: monitoring period %d: %d points outside the grid were skipped\n", p + 1, skipped);
    }
}

// A group placed by side points alone, saved without faces, needs its faces on
// this grid before the first flow iteration (the grid's geometry keeps the
// saved faces of the others).
bool groupsNeedFaces() {
    if (Fint(314, 1) > 0 || Fint(314, 2) > 0) return false;
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        if (std::fabs(d.discharge) > SmallDischarge && d.nosides > 0 && d.surfno == 0) return true;
    }
    return false;
}

// Steps after the file: geometry, grid point files, roughness, bed cells.
int completeGrid(const PlanExtent& extent) {
    StatusText.set(" Have read unstruc file       ");
    if ((Fint(314, 1) > 0 || Fint(314, 2) > 0) && DischargeGroups[1].surfno == 0) defaultDischargeGroups();
    locateReferenceCell();
    logGroups();

    readKoordina();
    if (Fint(238) == 3 || Fint(238) == 5) nestedBlockLevels();
    appendPartitionFixpoints();
    const int lowest = readLowestBed(extent);
    if (lowest != 0) return lowest;

    if (Fint(349) == 1) {
        metric();
        readAlpha1();
    }
    readBedrough();
    computePlanAreas();
    // A grid generated anew has its groups placed by its geometry (metric);
    // one read as saved keeps the saved faces, but a group saved without
    // faces needs them before the first flow iteration.
    const bool generated = UnstrucType == 4 || Fint(112) == 1;
    if (generated) {
        adjustBlockOne();
        generateGrid();
        metric();
    }
    if (!generated && groupsNeedFaces()) setDischargeAreas();
    BedMake();
    placeMonitoringPoints();

    if (Fint(236) == 1 && NoBlocks >= 1) BlockTable[1].slide = 1;
    if (Fint(236) == 2 && Fint(159, 1) == 1 && NoBlocks >= 2) BlockTable[2].shown = 0;
    if (NoCells > ZOutputAbove) Pletter(4) = 'Z';
    if (Fint(271) > 0 && Csurfacework)
        for (int b = 1; b <= NoBedCells; ++b) Csurfacework[b] = 0.0;
    if (Fint(274) > 0) readBedangle();

    MaxNested = 0;
    for (int b = 1; b <= NoBlocks; ++b) MaxNested = std::max(MaxNested, BlockTable[b].nested);
    return 0;
}

}  // namespace

int ReadUnstructure() {
    if (!arraysReady()) {
        {
            LogScope log;
            log.printf("Error in allocation of arrays. The array size is probably\n");
            log.printf("larger than what is available of memory on your computer\n\n");
        }
        StatusText.set(" Error in array allocation       ");
        return -1;
    }
    const std::string name = partitionedCaseName("unstruc");
    // A damaged file ends the reading with a fatal error, which in the
    // windows stops only the command: the file must not stay open then.
    InputFile file = openInputFile(name.c_str());
    std::FILE* f = file.get();
    if (!f) {
        const std::string why = whyNotRead(name);
        StatusText.format("have not read '%s' file: %s", name.c_str(), why.c_str());
        logPrintf("Error: can not open '%s' file\n%s\n", name.c_str(), why.c_str());
        return 1;
    }

    PlanExtent extent;
    {
        CNumericScope numbers;
        GridFileReader r(f, name.c_str());
        r.exitCode = EndedEarlyExit;
        const GridFileCounts n = readHeader(r);
        if (UnstrucType != 4) {
            readPointSection(r, n.points);
            for (int c = 1; c <= n.cells; ++c) readCellTopology(r, c, n);
            checkCellColumns(r, n.cells);
            readFaceSection(r, n);
        }
        const int blocks = readBlocks(r, n);
        if (blocks != 0) return blocks;
        readBlockConnectionSection(r, n.blockConnections);
        readConnectingFaceSection(r, n);
        readDischargeGroupSection(r, n, UnstrucType != 0);
        checkGroupLevels();
        readLoadRecordSection(r, n);
        if (UnstrucType <= 2)
            extent = readColumnRows(r, n);
        else if (UnstrucType <= 4)
            extent = readColumnLines(r, n);
        readInterfaceSection(r, n);
    }
    file.reset();

    applyGroupOverrides();
    int passes = markOutblocked();
    if (NoBlocks > 1) passes = std::max(passes, MinSmoothingPasses);
    // A grid read as it stands: its bed cells are numbered afresh and no flow
    // is carried over from whatever grid was in memory before.
    if (UnstrucType != 4) {
        GridRegenerated = 0;
        GridRenumber = 0;
        NoBedCells = 0;
    }
    if (UnstrucType <= 2) smoothUncovered(passes);
    if (UnstrucType <= 3) {
        MetricComputed = 0;
        metric();
    }
    return completeGrid(extent);
}

const char* unstrucReadingError(int result) {
    switch (result) {
    case 0:
    case 1: return nullptr;
    case -58: return " Error in x or y values in koomin file       ";
    case -54: return " Error on 2nd integer, G 1 data set ";
    case -55: return " Error on 1st integer, G 1 data set ";
    default: return " Error reading unstruc file  ";
    }
}
