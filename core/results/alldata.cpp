#include "core/results/alldata.h"

#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/ranges.h"
#include "core/grid/unstructure.h"
#include "core/input/roughness_files.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_services.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/state_dump.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/upward_calls.h"
#include "core/results/koosurf_file.h"
#include "core/results/output_files.h"
#include "core/results/output_support.h"
#include "core/results/unstruc_file.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <string>

namespace {

std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};

constexpr int LevelFields = 4;        // Surfaces 0..3 per grid column
constexpr int HistoryField = 5;       // Surfaces 5: the bed-change history of type 4
constexpr double HistoryScale = 1000; // the history is written in millimetres

bool twoLayerForm() { return Fint(134) == 2; }

// The highest bed-cell number the bed-cell arrays hold.
int lastBedCell() { return static_cast<int>(std::min<long long>((ni + 3LL) * (nj + 3LL) - 1, INT_MAX)); }

// The bed cell of grid column (i, j) as written: 0 for none or a number no
// bed-cell array holds.
int bedCellOf(int i, int j) {
    const int nb = pointbed[i][j];
    return nb >= 0 && nb <= lastBedCell() ? nb : 0;
}

int lowestCell(int i, int j) { return static_cast<int>(zval[i][j][0]); }

double historyAt(int i, int j) { return NoSurfaceLayers > HistoryField ? Surfaces[HistoryField][i][j] : 0.0; }

void writeCellValues(std::FILE* f, int c) {
    std::fprintf(f, "%lf %lf %lf %lf %lf %lf ", Cxvel[c], Cyvel[c], Czvel[c], Cpres[c], Ckinen[c], Cepsilon[c]);
    for (int m = 0; m <= nfractions; ++m) std::fprintf(f, "%lg ", Cconc[m][c]);
    std::fputc('\n', f);
}

void writeColumn(std::FILE* f, int i, int j) {
    const int nb = bedCellOf(i, j);
    if (twoLayerForm()) {
        std::fprintf(f, "%d %lf %lf %lf %lf ", lowestCell(i, j), zval[i][j][1], zval[i][j][nk], Xgrid[i][j],
                     Ygrid[i][j]);
        for (int m = 0; m < LevelFields; ++m) std::fprintf(f, "%lf ", Surfaces[m][i][j]);
        std::fprintf(f, "%d \n", nb);
        for (int l = Fint(134) - 1; l >= 0; --l)
            for (int k = 0; k <= nfractions; ++k) std::fprintf(f, " %lf", BSedDistrib[l][k][nb]);
        std::fputc('\n', f);
        return;
    }
    std::fprintf(f, "%d %d %lf %lf %lf %lf ", nb, lowestCell(i, j), zval[i][j][1], zval[i][j][nk], Xgrid[i][j],
                 Ygrid[i][j]);
    for (int m = 0; m < LevelFields; ++m) std::fprintf(f, "%lf ", Surfaces[m][i][j]);
    // A column without a bed cell ends here; the next column follows on the same line.
    if (nb == 0) return;
    const int top = std::clamp(BlayerTop[nb], 0, std::max(Fint(134) - 1, 0));
    std::fprintf(f, "%d\n", top);
    for (int l = top; l >= 0; --l) {
        for (int k = 0; k <= nfractions; ++k) std::fprintf(f, "%lf ", BSedDistrib[l][k][nb]);
        std::fputc('\n', f);
    }
}

template <class Column>
void forColumns(int blocks, Column column) {
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!blockColumnsFit(r)) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) column(b, i, j);
    }
}

// --- reading ---

[[noreturn]] void arraysTooSmall() {
    StatusText.set(" Error reading alldata file - arrays ");
    {
        LogScope log;
        log.printf("Error reading the alldata file: the allocated arrays are smaller than the \n");
        log.printf("data in the file. Increase the values on the F 65 data set in the control\n");
        log.printf("file and try again\n\n");
    }
    fatalExit(-5);
}

// Shares of a layer that do not sum to 1 are scaled to 1; a layer without
// thickness (or without any share to scale) gets equal shares.
void normaliseLayer(int l, int nb) {
    if (nfractions < 1) return;
    double sum = 0.0;
    for (int k = 1; k <= nfractions; ++k) sum += BSedDistrib[l][k][nb];
    if (std::fabs(sum - 1.0) <= 1e-10) return;
    if (BSedDistrib[l][0][nb] > 1e-20 && sum > 0.0 && std::isfinite(sum)) {
        for (int k = 1; k <= nfractions; ++k) BSedDistrib[l][k][nb] /= sum;
    } else {
        for (int k = 1; k <= nfractions; ++k) BSedDistrib[l][k][nb] = 1.0 / nfractions;
    }
}

// One layer: thickness and shares. A column without a bed cell has nowhere to
// keep them.
void readLayer(GridFileReader& r, int l, int nb) {
    for (int k = 0; k <= nfractions; ++k) {
        const double v = r.readReal();
        if (nb > 0) BSedDistrib[l][k][nb] = v;
    }
    if (nb > 0) normaliseLayer(l, nb);
}

void readColumn(GridFileReader& r, int i, int j, const GridFileCounts& n) {
    const bool two = twoLayerForm();
    int nb = 0, low = 0;
    double bed = 0, water = 0, x = 0, y = 0;
    if (two) {
        low = r.readIndex(INT_MIN, n.cells, "lowest cell");
        bed = r.readReal();
        water = r.readReal();
        x = r.readReal();
        y = r.readReal();
    } else {
        const bool six = r.tryInt(nb) && r.tryInt(low) && r.tryReal(bed) && r.tryReal(water) && r.tryReal(x) &&
                         r.tryReal(y);
        if (!six)
            fatalLog(-99, "Error reading 'alldata' file with more than two layers. The file must be made with "
                          "version 353 or later\n\n");
        if (nb < 0 || nb > lastBedCell()) r.failRange("bed cell", nb, 0, lastBedCell());
        if (low > n.cells) r.failRange("lowest cell", low, INT_MIN, n.cells);
    }
    double levels[LevelFields];
    for (double& v : levels) v = r.readReal();
    if (two) nb = r.readIndex(0, lastBedCell(), "bed cell");

    zval[i][j][0] = low;
    zval[i][j][1] = bed;
    zval[i][j][nk] = water;
    zval[i][j][nk + 1] = water;
    Xgrid[i][j] = x;
    Ygrid[i][j] = y;
    for (int m = 0; m < LevelFields; ++m) Surfaces[m][i][j] = levels[m];
    if (Fint(392) == 1) Surfaces[1][i][j] = 0.0;
    if (Fint(393) == 1) Surfaces[3][i][j] = Surfaces[0][i][j];

    if (low > 0) Cbedcell[low] = nb;
    pointbed[i][j] = nb;
    if (nb > 0 && Bkooi && Bkooj) {
        Bkooi[nb] = i;
        Bkooj[nb] = j;
    }
    if (two) {
        for (int l = Fint(134) - 1; l >= 0; --l) readLayer(r, l, nb);
    } else if (nb > 0) {
        const int top = r.readIndex(0, Fint(134) - 1, "top bed layer");
        BlayerTop[nb] = top;
        for (int l = top; l >= 0; --l) readLayer(r, l, nb);
        upper::removeEmptyLayers(nb);
    }
}

// The bed cells under each group's faces: the lowest cells among the faces'
// cells, in face order.
void rebuildSideBedCells() {
    for (int g = 1; g < NoDischargeGroups; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        if (d.surfno <= 0) continue;
        int count = 0;
        for (int k = 0; k < d.surfno; ++k) {
            const int f = d.surflist[k];
            if (f < 1) continue;
            const int c = Fcell1[f] != 0 ? Fcell1[f] : Fcell2[f];
            if (c < 1 || Ccellb[c] != 0) continue;
            if (count == MaxGroupBedCells - 1)
                fatalLog(-1, "Error reading the alldata file: discharge group %d has more than %d bed cells\n", g,
                         MaxGroupBedCells - 1);
            d.sidebedcell[++count] = Cbedcell[c];
        }
        d.sidebedcell[0] = count;
    }
}

bool arraysReady() {
    if (ensureUnstructuredArrays() < -0.01) return false;
    return gridArraysExist() && areaij && Cxvel && Cconc && Cbedcell && BSedDistrib && BlayerTop;
}

}  // namespace

// Code below this subsystem (grid generation, the surface update) leaves the state behind
// through these writers before it stops a run; installed whenever this file
// is linked, that is whenever anything can write or read the state.
static void writeUnstrucFile() { writeUnstruc(); }
const bool stateWritersInstalled =
    (installStateWriters({writeAlldata, writeOutputFiles, writeUnstrucFile, writeKoosurf}), true);

int alldataWriteCalls() { return calls.load(); }

void setAlldataWriteObserver(void (*observer)()) { observerFn.store(observer); }

namespace {
// name: the file to write; empty: the first free name of the series.
void writeState(const std::string& fixedName) {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
    if (!gridArraysExist() || !Cxvel || !Cconc || !BSedDistrib || !BlayerTop) {
        logPrintf("Error: can not write the alldata file, there is no grid\n");
        return;
    }
    FileWriteScope writing;
    CNumericScope numbers;
    const int type = Fint(404, 1) == 1 ? 4 : 3;
    const std::string name = fixedName.empty() ? firstFreeSeriesName("alldata.", 0) : fixedName;
    // The state a later run starts from (letter B), named or of the series
    // (copied to 'alldata'): written whole or not at all, so that a run
    // killed inside the write leaves no cut file under its name.
    OutputFile out(name, "w", OutputFile::Replace::WhenComplete);
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());

    // The header carries the counts the sections run over, so that every file
    // reads back also after the grid changed since it was made.
    const GridFileCounts n = currentGridCounts();
    std::fprintf(f, "%d %d %d %d %d %d %d %d\n", type, n.cells, n.faces, n.blocks, n.blockConnections, n.connections,
                 n.interfaces, n.points);
    std::fprintf(f, "%d %d %lf\n", nfractions, Fint(134), stimet);
    writePointSection(f, n.points);
    for (int c = 1; c <= n.cells; ++c) {
        writeCellTopology(f, c);
        writeCellValues(f, c);
    }
    writeFaceSection(f, n.faces);
    writeBlockSection(f, n.blocks);
    writeBlockConnectionSection(f, n.blockConnections);
    writeConnectingFaceSection(f, n.connections);
    writeDischargeGroupSection(f);
    writeLoadRecordSection(f);
    forColumns(n.blocks, [&](int, int i, int j) { writeColumn(f, i, j); });
    writeInterfaceSection(f, n.interfaces);
    if (type == 4)
        forColumns(n.blocks, [&](int, int i, int j) {
            std::fprintf(f, "%d %d %lf\n", i, j, HistoryScale * historyAt(i, j));
        });
    out.close();
}
}  // namespace

void writeAlldata() { writeState(""); }

void writeAlldataFile(const char* name) { writeState(name); }

void readAlldata() {
    // A damaged file ends the reading with a fatal error, which in the
    // windows stops only the command: the file must not stay open then.
    InputFile file = openInputFile("alldata");
    std::FILE* f = file.get();
    if (!f) {
        logPrintf("Error, have not been able to open alldata file\n");
        return;
    }
    if (!arraysReady()) {
        file.reset();
        {
            LogScope log;
            log.printf("Error in allocation of arrays. The array size is probably\n");
            log.printf("larger than what is available of memory on your computer\n\n");
        }
        StatusText.set(" Error in array allocation       ");
        return;
    }
    CNumericScope numbers;
    GridFileReader r(f, "alldata");

    // Header: type and counts.
    const int type = r.readInt();
    GridFileCounts n;
    int* const counts[7] = {&n.cells, &n.faces, &n.blocks, &n.blockConnections, &n.connections, &n.interfaces,
                            &n.points};
    for (int* v : counts) *v = r.readInt();
    if (type == 4 && Fint(404, 1) == 0) fatalLog(-55, "Error, it is necessary to use F 404 with this alldata file\n\n");
    if (type != 3 && type != 4) r.failRange("file type", type, 3, 4);
    const char* const countNames[7] = {"number of cells",           "number of faces",
                                       "number of blocks",          "number of block connections",
                                       "number of connecting faces", "number of interface faces",
                                       "number of points"};
    for (int k = 0; k < 7; ++k)
        if (*counts[k] < 0) r.failRange(countNames[k], *counts[k], 0, INT_MAX);
    if (n.points > MaxPoints || n.cells > MaxCeller || n.faces > MaxFlater || n.connections > connectingCapacity() ||
        n.interfaces > interfaceCapacity())
        arraysTooSmall();
    if (n.blocks > MaxBlocks) r.failRange("number of blocks", n.blocks, 0, MaxBlocks);
    if (n.blockConnections > MaxBlockConnections)
        r.failRange("number of block connections", n.blockConnections, 0, MaxBlockConnections);

    // Sizes and layers must be the control file's.
    const int fileFractions = r.readInt();
    const int fileLayers = r.readInt();
    const double time = r.readReal();
    if (fileFractions != nfractions || fileLayers != Fint(134)) {
        {
            LogScope log;
            log.printf("Error in reading alldata file\n");
            log.printf("The number of sediment sizes in allfile is %d. The number in the control file is %d.\n",
                       fileFractions, nfractions);
            log.printf("The number of bed layers in allfile is %d. The number in the control file is %d.\n",
                       fileLayers, Fint(134));
        }
        fatalExit(-5);
    }
    stimet = time;
    NoCells = NoCellsGenerated = n.cells;
    NoSurfaces = NoSurfacesGenerated = n.faces;
    NoBlocks = NoBlocksGenerated = n.blocks;
    NoBlockConnections = NoBlockConnectionsGenerated = n.blockConnections;
    NoConnections = NoConnectionsGenerated = n.connections;
    NoInterfaceFaces = n.interfaces;
    NoPoints = n.points;

    readPointSection(r, n.points);
    for (int c = 1; c <= n.cells; ++c) {
        readCellTopology(r, c, n);
        double* const fields[6] = {Cxvel, Cyvel, Czvel, Cpres, Ckinen, Cepsilon};
        for (double* a : fields) a[c] = r.readReal();
        for (int m = 0; m <= nfractions; ++m) Cconc[m][c] = r.readReal();
    }
    checkCellColumns(r, n.cells);
    readFaceSection(r, n);
    readBlockSection(r, n);
    const BlockRecord& first = BlockTable[1];
    if (first.jend <= 1 || first.iend <= 1)
        logPrintf("Error reading alldata file. Block 1 not properly defined: %d %d %d %d\n\n", first.istart,
                  first.iend, first.jstart, first.jend);
    readBlockConnectionSection(r, n.blockConnections);
    readConnectingFaceSection(r, n);
    readDischargeGroupSection(r, n);
    readLoadRecordSection(r, n);
    forColumns(n.blocks, [&](int, int i, int j) { readColumn(r, i, j, n); });
    readInterfaceSection(r, n);
    if (type == 4) {
        forColumns(n.blocks, [&](int b, int, int) {
            const BlockRecord& k = BlockTable[b];
            const int i = r.readIndex(k.istart - 1, k.iend, "history grid line i");
            const int j = r.readIndex(k.jstart - 1, k.jend, "history grid line j");
            const double v = r.readReal();
            if (NoSurfaceLayers > HistoryField) Surfaces[HistoryField][i][j] = v / HistoryScale;
        });
    }
    file.reset();

    rebuildSideBedCells();
    for (int g = 1; g <= MaxF237Groups && g < NoDischargeGroups; ++g) {
        if (F237Discharge[g] > 0) overrideSavedDischarge(g, "alldata");
        if (F263ZeroGradient[g] >= 0) DischargeGroups[g].zerogradient = F263ZeroGradient[g];
    }

    // The rest of the grid state follows from what was read.
    if (Fint(112) == 2) {
        generateGrid();
    } else {
        GridRegenerated = 0;
        GridRenumber = 0;
    }
    MetricComputed = 0;
    metric();
    computePlanAreas();
    readBedrough();
    if (Fint(274) > 0) upper::readBedangle();
    // Bed cells numbered afresh from the block table read, as after a start.
    NoBedCells = 0;
    BedMake();
    if (NoBlocks >= 1) {
        const int firstFace = std::max(BlockTable[1].surfstart, 1);
        const int lastFace = std::min(BlockTable[1].surfend, NoSurfaces);
        if (firstFace <= lastFace) computeFaceFluxes(firstFace, lastFace);
    }
    FlowInitialized = 1;
    GridInMemory = 1;
    AlldataRead = 1;
}
