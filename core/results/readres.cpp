#include "core/results/result_files.h"

#include "core/grid/bed_cells.h"
#include "core/grid/metric.h"
#include "core/grid/unstructure.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/counted_text.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/upward_calls.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* AdviceLines[] = {
    "\nAdvice for fixing the problem: \n",
    "If you are not using an F 112 data set in the control file, then the error \n",
    "comes from you are reading a result file prodeuced from a different grid.\n",
    "If you are using an F 112 data set in the control file, you can try to \n",
    "Add an F 209 data set in the control file, with the same value as.\n",
    "the floating point number on the second line on the bedres file\n",
    "If you are reading a bedres file, check that the result and bedres files \n",
    "are written at the same time\n",
    "If you are reading the 'result' file together with the \n",
    "'bedres' file, remember the 'bedres' file will only be \n",
    "read if the F 37 data set is larger than zero\n",
    "If you are reading an unstruc file that is written at the same time as the result file,\n",
    "then the F 112 data set should be removed from the control file\n",
    "Otherwise, the F 112 1 data set should be in the control file\n",
    "Another cause of this error can be if you are using an F 99 data set\n",
    "with an integer above 1\n",
    "If none of these methods work, you can write the whole grid in the unstruc file by using\n",
    "an H at the end of the F 2 data set. Then read this file before reading the result file\n",
};

constexpr const char* ResultReadError = " Error reading result file        ";

// The line after "was written on another grid": what a user changes. The
// file is the start of this run's flow, so it must come from a run on this
// grid; a run may also start without it.
std::string otherGridAdvice(const char* name) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "Letter R starts this run's flow from '%s': copy to it a result written on this run's grid (by a "
                  "run of this control on this koosurf, or by the run before it in the chain), or leave letter R out "
                  "of F 2 to start the flow without it\n",
                  name);
    return line;
}

std::string withPartition(const char* base, int p) { return p > 0 ? std::string(base) + ".mpi" + std::to_string(p) : base; }

[[noreturn]] void incompleteLine(const char* name, long line) {
    fatalLog(-1, "Error reading '%s' file, line %ld: incomplete line\n", name, line);
}

// --- bed-result file ------------------------------------------------------

// The sizes of a bed-result file against G 1's. A flow run (F 37 0) carries
// no sediment: it takes the bed levels and bed roughness of a file written
// with other sediment sizes (the flow again on the bed a sediment run left,
// under the flow's own control) and leaves the file's layers; true then.
bool fileSizesOnlyForSediment(const char* name, int fi, int fj, int fk, int ff) {
    const bool grid = fi == ni && fj == nj && fk == nk;
    if (grid && ff == nfractions) return false;
    if (grid && Fint(37) == 0 && ff >= 1) {
        logPrintf("The bed-result file '%s' holds %d sediment sizes and G 1 %d: this flow run takes its bed levels and "
                  "bed roughness, not its sediment layers\n",
                  name, ff, nfractions);
        return true;
    }
    {
        std::string message = "Error in reading bedres file: array size is not correct\n";
        if (fi != ni)
            message += formatText("Number of bedres grid lines in i direction is %d, and in control file %d.\n", fi, ni);
        if (fj != nj)
            message += formatText("Number of bedres grid lines in j direction is %d, and in control file %d.\n", fj, nj);
        if (fk != nk)
            message += formatText("Number of bedres grid lines in k direction is %d, and in control file %d.\n", fk, nk);
        if (ff != nfractions)
            message += formatText("Number of bedres sediment sizes is %d, and in control file %d.\n", ff, nfractions);
        LogScope log;
        log.printf("%s", message.c_str());
        // On the terminal too: the run's end puts the log's last line there,
        // the line that says what to change, after the lines other programs read.
        std::fputs(message.c_str(), stderr);
        if (!grid)
            log.printf("Copy to '%s' the bed result of a run on this case's grid (G 1 %d %d %d), or remove '%s' from "
                       "the case folder to start on the bed of koosurf\n",
                       name, ni, nj, nk, name);
        else
            log.printf("Give G 1's fifth value %d, as in the control of the sediment run that wrote '%s' (with its "
                       "sediment sizes), or remove '%s' from the case folder to start on the bed of koosurf\n",
                       ff, name, name);
    }
    fatalExit(-3);
}

// Grid-column lines: each line names its own column, which must lie among
// the grid points of the block the writer wrote it for.
void readColumnLevels(CountedText& f, const char* name) {
    for (int n = 1; n <= NoBlocks && n <= MaxBlocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (b.derived != 0 || b.kind != 0 || checkBlockBounds(b) != 0) continue;
        const long count = (b.iend - b.istart + 2L) * (b.jend - b.jstart + 2L);
        for (long m = 0; m < count; ++m) {
            f.startRecord();
            int i, j;
            double lowest, bed, surface, fixedBed, change;
            if (!(f.readInt(i) && f.readInt(j) && f.readReal(lowest) && f.readReal(bed) && f.readReal(surface) &&
                  f.readReal(fixedBed) && f.readReal(change)))
                incompleteLine(name, f.recordLine);
            if (i < b.istart - 1 || i > b.iend || j < b.jstart - 1 || j > b.jend)
                fatalLog(-1, "Error reading '%s' file, line %ld: grid point %d %d outside block %d\n", name,
                         f.recordLine, i, j, n);
            zval[i][j][0] = lowest;
            zval[i][j][1] = bed;
            zval[i][j][nk] = surface;
            Surfaces[3][i][j] = fixedBed;
            Surfaces[1][i][j] = change;
        }
    }
}

void readLayer(CountedText& f, const char* name, int layer, int b) {
    for (int m = 0; m <= nfractions; ++m)
        if (!f.readReal(BSedDistrib[layer][m][b])) incompleteLine(name, f.recordLine);
}

// A layer of a file with other sediment sizes than this run's, read past.
void skipLayer(CountedText& f, const char* name, int fileSizes) {
    double value;
    for (int m = 0; m <= fileSizes; ++m)
        if (!f.readReal(value)) incompleteLine(name, f.recordLine);
}

// fileSizes: the file's sediment sizes when they are not G 1's (a flow run,
// whose layers are left as they are); 0 when they are.
void readBedCells(CountedText& f, const char* name, bool withLayer0, int fileSizes) {
    const bool fromTop = BlayerTop && Fint(134) > 2 && Fint(37) == 3;
    for (int b = 1; b <= NoBedCells; ++b) {
        f.startRecord();
        int number, c;
        double bedRoughness, cellRoughness, formHeight;
        if (!(f.readInt(number) && f.readInt(c) && f.readReal(bedRoughness) && f.readReal(cellRoughness) &&
              f.readReal(formHeight)))
            incompleteLine(name, f.recordLine);
        if (c < 0 || c > NoCells)
            fatalLog(-1, "Error reading '%s' file, line %ld: cell number %d outside 0 to %d\n", name, f.recordLine, c,
                     NoCells);
        Bcellb[b] = c;
        Broughness[b] = bedRoughness;
        if (Croughness) Croughness[c] = cellRoughness;
        Bformheight[b] = formHeight;
        if (fileSizes > 0) {
            skipLayer(f, name, fileSizes);
            if (withLayer0) skipLayer(f, name, fileSizes);
        } else if (fromTop) {
            for (int layer = Fint(134) - 1; layer >= 0; --layer) readLayer(f, name, layer, b);
        } else {
            readLayer(f, name, 1, b);
            if (withLayer0) readLayer(f, name, 0, b);
        }
    }
}

// Returns without effect (after the log line) when there is no bed-result file.
void readBedResult(const std::string& name) {
    if (name.empty()) return;
    CountedText f;
    if (!f.open(name.c_str())) {
        logPrintf("Have not used '%s' file\n", name.c_str());
        return;
    }
    for (int ch = f.get(); ch != EOF && ch != '\n'; ch = f.get()) {
    }
    f.startRecord();
    const int letter = f.get();
    int fi = 0, fj = 0, fk = 0, ff = 0, bedCells = 0, cells = 0;
    double depth = 0;
    if (!(letter != EOF && f.readInt(fi) && f.readInt(fj) && f.readInt(fk) && f.readInt(ff) && f.readInt(bedCells) &&
          f.readReal(depth)))
        incompleteLine(name.c_str(), f.recordLine);
    f.readInt(cells);  // not compared
    const bool layersLeft = fileSizesOnlyForSediment(name.c_str(), fi, fj, fk, ff);
    MaxDepth = depth;
    readColumnLevels(f, name.c_str());
    BedResultRead = 1;
    generateGrid();
    metric();
    BedMake();
    if (Bcellb && Broughness && Bformheight && BSedDistrib) readBedCells(f, name.c_str(), letter != 'H', layersLeft ? ff : 0);
    f.close();
}

// --- result file ------------------------------------------------------------

// The raw values say nothing of their grid: the file's size, and the trailer
// that names the grid it was written on, must fit this grid, or the values
// would land in other cells (a larger file of another case was read without
// a word). A file without a trailer (of an earlier version) whose size fits
// is read as before.
void checkRawSize(std::FILE* f, const char* name, std::size_t cells, std::size_t faces) {
    const long long values = static_cast<long long>(sizeof(double)) * (6LL * cells + faces);
    if (std::fseek(f, 0, SEEK_END) != 0) return;  // not a file that can tell its size: read as it comes
    const long long size = std::ftell(f);
    std::rewind(f);
    if (size == values) return;
    const int gridCells = static_cast<int>(cells) - 1, gridFaces = static_cast<int>(faces) - 1;
    long long trailer[3] = {0, 0, 0};
    char magic[8] = {};
    bool marked = false;
    if (size >= RawResultTrailer && std::fseek(f, size - RawResultTrailer, SEEK_SET) == 0)
        marked = std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, "KOBRUGRD", 8) == 0 &&
                 std::fread(trailer, sizeof(long long), 3, f) == 3;
    std::rewind(f);
    const unsigned long long grid = gridFingerprint(gridCells, gridFaces, NoBlocks);
    if (marked && size == values + RawResultTrailer && trailer[0] == gridCells && trailer[1] == gridFaces &&
        static_cast<unsigned long long>(trailer[2]) == grid)
        return;
    logPrintf("Error reading '%s' file\n", name);
    if (marked && trailer[0] == gridCells && trailer[1] == gridFaces)
        fatalLog(-4,
                 "The result file '%s' was written on another grid than this run's: the same %d cells and %d faces, "
                 "but other block sizes or other cell layers in the columns (grid %llu in the file, %llu here)\n"
                 "%s",
                 name, gridCells, gridFaces, static_cast<unsigned long long>(trailer[2]), grid,
                 otherGridAdvice(name).c_str());
    if (marked)
        fatalLog(-4,
                 "The result file '%s' was written on another grid than this run's: a grid of %lld cells and %lld "
                 "faces, where this one has %d cells and %d faces\n"
                 "%s",
                 name, trailer[0], trailer[1], gridCells, gridFaces, otherGridAdvice(name).c_str());
    fatalLog(-4,
             "The result file '%s' does not fit this grid: it holds %lld bytes, where the %d cells and %d faces of "
             "this grid take %lld (a file %s)\n%s",
             name, size, gridCells, gridFaces, values,
             size < values ? "of a smaller grid, or cut short" : "of a larger grid", otherGridAdvice(name).c_str());
}

void readRaw(const char* name) {
    const InputFile file = openInputFile(name, "rb");
    std::FILE* f = file.get();
    if (!f) {
        StatusText.format("cannot open file '%s' ", name);
        fatalLog(-3, " cannot open file '%s' for reading \n", name);
    }
    const std::size_t cells = static_cast<std::size_t>(std::max(0, std::min(NoCells, cellArrayLimit()))) + 1;
    const std::size_t faces = static_cast<std::size_t>(std::max(0, std::min(NoSurfaces, faceArrayLimit()))) + 1;
    checkRawSize(f, name, cells, faces);
    for (double* a : {Cxvel, Cyvel, Czvel, Ckinen, Cepsilon, Cpres})
        if (std::fread(a, sizeof(double), cells, f) != cells) fatalLog(-4, "Error reading '%s' file\n", name);
    if (std::fread(Fflux, sizeof(double), faces, f) != faces) fatalLog(-4, "Error reading '%s' file\n", name);
}

// The lines of a result file's head that say what its grid was made with
// (older files have none) and its U line.
struct ResultHead {
    double maxDepth = -1;  // the layer depth scale of its grid; negative: not given
    int driver = -1;       // its F 68; negative: not given
    char outcome[64] = {};  // how its flow ended ("" when not given)
    bool fingerprinted = false;      // its line 'Grid :' (files of earlier versions have none)
    unsigned long long grid = 0;
    bool counts = false;
    int file[6] = {};
};

ResultHead Head;

ResultHead readHead(const char* name) {
    ResultHead h;
    const InputFile in = openInputFile(name, "r");
    std::FILE* f = in.get();
    if (!f) return h;
    char line[256];
    for (int n = 0; n < 12 && std::fgets(line, sizeof line, f); ++n) {
        double depth;
        int driver;
        if (std::sscanf(line, "MaxDepth : %lf", &depth) == 1 && depth > 0) h.maxDepth = depth;
        if (std::sscanf(line, "Driver 68 : %d", &driver) == 1) h.driver = driver;
        char outcome[sizeof h.outcome];
        if (std::sscanf(line, "Outcome : %63[^\n]", outcome) == 1) std::snprintf(h.outcome, sizeof h.outcome, "%s", outcome);
        unsigned long long grid;
        if (std::sscanf(line, "Grid : %llu", &grid) == 1) {
            h.grid = grid;
            h.fingerprinted = true;
        }
        int* v = h.file;
        if (std::sscanf(line, "U %d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6) {
            h.counts = true;
            break;
        }
    }
    return h;
}

// Whether the result's counts fit the grid: as they are, or as the grid was
// made before the depth-averaged layer was appended (`withoutLayer`).
bool layerAfterGeneratedGrid();
bool countsFit(const int file[6], bool& withoutLayer) {
    withoutLayer = false;
    const int grid[6] = {NoPoints, NoCells, NoSurfaces, NoBlocks, NoBlockConnections, NoConnections};
    if (std::equal(file, file + 6, grid)) return true;
    if (!layerAfterGeneratedGrid()) return false;
    // The points as the grid was made (results of this program since the
    // drivers share their results) or with the layer's (earlier ones).
    const int generated[6] = {BlockTable[NoBlocks].pointstart, NoCellsGenerated, NoSurfacesGenerated,
                              NoBlocksGenerated, NoBlockConnectionsGenerated, NoConnectionsGenerated};
    withoutLayer = (file[0] == NoPoints || file[0] == generated[0]) && std::equal(file + 1, file + 6, generated + 1);
    return withoutLayer;
}

void reportSizeMismatch(const char* name, const int file[6], const int grid[6]) {
    static constexpr const char* Lines[6] = {
        "No. points in grid: %d, no. points in result file: %d\n",
        "No. cells in grid: %d, no. cells in result file: %d\n",
        "No. surfaces in grid: %d, no. surfaces in result file: %d\n",
        "No. blocks in grid: %d, no. blocks in result file: %d\n",
        "No. connections in grid: %d, no. connections in result file: %d\n",
        "No. connecting surfaces in grid: %d, in result file: %d\n",
    };
    LogScope log;
    log.printf("Error reading result file, array size is not the same as in the grid\n");
    log.printf("Number of cells in grid is %d, and number of cells in result file is %d\n", grid[1], file[1]);
    for (int m = 0; m < 6; ++m)
        if (file[m] != grid[m]) log.printf(Lines[m], grid[m], file[m]);
    log.printf("MaxDepth = %lf\n", MaxDepth);
    for (const char* advice : AdviceLines) log.printf("%s", advice);
    // Then what applies to this case: the layer depth scale and the driver.
    if (Head.maxDepth > 0 && Head.maxDepth != MaxDepth)
        log.printf("The result file's grid was made with MaxDepth = %lf m (its line 'MaxDepth :'), this run's with "
                   "%lf m: %s\n",
                   Head.maxDepth, MaxDepth,
                   Freal(209) > 0 ? "F 209 fixes this run's; remove it or give it the result's value"
                                  : "add F 209 with the result's value to the control file");
    else if (Head.maxDepth < 0 && Freal(209) <= 0)
        log.printf("The layers of the grid are counted from MaxDepth, the largest water depth the run's grids "
                   "have had: a result of a run started on a deeper surface than this run's koosurf was computed "
                   "on more layers. Add F 209 with the largest water depth of the surface that run started on, or "
                   "run it again (its result file then gives its MaxDepth)\n");
    const int f68 = Fint(68);
    if (Head.driver >= 0 && Head.driver != f68)
        log.printf("The result file was written under F 68 %d and this run uses F 68 %d: continue it under F 68 %d, "
                   "or compute the flow of this run's driver first\n",
                   Head.driver, f68, Head.driver);
    else if (Head.driver < 0)
        log.printf("If the result file was written under another F 68 than this run's (F 68 %d), continue it under "
                   "that F 68, or compute the flow of this run's driver first\n",
                   f68);
    // Last, the line a script sees: the file and what differs.
    static constexpr const char* Counted[6] = {"points", "cells", "faces", "blocks", "block connections",
                                               "connecting faces"};
    std::string differs;
    for (int m = 0; m < 6; ++m)
        if (file[m] != grid[m])
            differs += (differs.empty() ? "" : ", ") + std::to_string(file[m]) + " " + Counted[m] + " where this grid has " +
                       std::to_string(grid[m]);
    const std::string message =
        formatText("The result file '%s' was written on another grid than this run's: %s\n", name, differs.c_str());
    log.printf("%s", message.c_str());
    // On the terminal too: the run's end puts the log's last line there, the
    // advice below.
    std::fputs(message.c_str(), stderr);
    log.printf("%s", otherGridAdvice(name).c_str());
}

// Same counts, another grid: the fingerprint of the file's line 'Grid :'.
void reportOtherGrid(const char* name, const int file[6], unsigned long long grid) {
    LogScope log;
    log.printf("Error reading result file, it was written on another grid\n");
    const std::string message =
        formatText("The result file '%s' was written on another grid than this run's: the same %d cells, %d faces and "
                   "%d blocks, but other block sizes or other cell layers in the columns (its line 'Grid : %llu', this "
                   "grid's %llu)\n",
                   name, file[1], file[2], file[3], Head.grid, grid);
    log.printf("%s", message.c_str());
    std::fputs(message.c_str(), stderr);
    log.printf("%s", otherGridAdvice(name).c_str());
}

double eddyViscosity(double k, double epsilon) {
    return std::min(Freal(88), 90.0 * k * k / (epsilon + 1e-20) + Freal(72) + Freal(34));
}

// Whether the grid carries the depth-averaged layer appended after the counts
// recorded when it was made: a result file written over this grid holds
// those counts and the cells before the layer.
bool layerAfterGeneratedGrid() {
    return NoBlocks >= 2 && NoBlocks == NoBlocksGenerated + 1 && BlockTable[NoBlocks].kind == 1 &&
           BlockTable[NoBlocks].cellstart == NoCellsGenerated + 1;
}

// Scans the text result to its end (or to the last face record). Returns the
// number of cell records, or -1 after a U line that does not fit the grid
// (reported). `expected` receives the cell count the file announces;
// `withoutLayer` whether the file leaves out the depth-averaged layer. The
// values of a record may run onto later lines; its messages name the line of
// its letter.
// The records of the depth-averaged layer read from a result file that
// leaves the layer out of its grid counts (L cells, S faces).
struct LayerRecords {
    int cells = 0, faces = 0;
};

int scanText(CountedText& f, const char* name, int& expected, bool& withoutLayer, LayerRecords& layer) {
    int cellRecords = 0;
    expected = NoCells;
    withoutLayer = false;
    layer = LayerRecords{};
    // Only the layer of F 68 1 and 3 stands over the 3D columns as the writer's did.
    const bool columnLayer = Fint(68) == 1 || Fint(68) >= 3;
    const BlockRecord* const grid2D = columnLayer && layerAfterGeneratedGrid() ? &BlockTable[NoBlocks] : nullptr;
    for (int ch = f.get(); ch != EOF; ch = f.get()) {
        const long line = f.line;
        if (ch == 'L' && grid2D) {
            int n;
            double v[6];
            if (!(f.readInt(n) && f.readReal(v[0]) && f.readReal(v[1]) && f.readReal(v[2]) && f.readReal(v[3]) &&
                  f.readReal(v[4]) && f.readReal(v[5])))
                continue;
            if (n < grid2D->cellstart || n > grid2D->cellend || n > NoCells)
                fatalLog(-1, "Error reading '%s' file, line %ld: layer record number %d outside %d to %d\n", name,
                         line, n, grid2D->cellstart, grid2D->cellend);
            Cxvel[n] = v[0];
            Cyvel[n] = v[1];
            Czvel[n] = v[2];
            Ckinen[n] = v[3];
            Cepsilon[n] = v[4];
            Cpres[n] = v[5];
            Cgamma[n] = Cgammaz[n] = eddyViscosity(v[3], v[4]);
            ++layer.cells;
        } else if (ch == 'S' && grid2D) {
            int n;
            double flux;
            if (!(f.readInt(n) && f.readReal(flux))) continue;
            if (n < grid2D->surfstart || n > grid2D->surfend || n > NoSurfaces)
                fatalLog(-1, "Error reading '%s' file, line %ld: layer face record number %d outside %d to %d\n",
                         name, line, n, grid2D->surfstart, grid2D->surfend);
            Fflux[n] = flux;
            ++layer.faces;
        } else if (ch == 'F') {
            int n;
            double flux;
            if (!(f.readInt(n) && f.readReal(flux))) continue;
            if (n < 1 || n > NoSurfaces)
                fatalLog(-1, "Error reading '%s' file, line %ld: record number %d outside 1 to %d\n", name, line, n,
                         NoSurfaces);
            Fflux[n] = flux;
            if (n == NoSurfaces) break;
        } else if (ch == 'C') {
            int n;
            double u, v, w, k, e, p;
            if (!(f.readInt(n) && f.readReal(u) && f.readReal(v) && f.readReal(w) && f.readReal(k) && f.readReal(e) &&
                  f.readReal(p)))
                continue;
            if (n < 1 || n > NoCells)
                fatalLog(-1, "Error reading '%s' file, line %ld: record number %d outside 1 to %d\n", name, line, n,
                         NoCells);
            Cxvel[n] = u;
            Cyvel[n] = v;
            Czvel[n] = w;
            Ckinen[n] = k;
            Cepsilon[n] = e;
            Cpres[n] = p;
            Cgamma[n] = Cgammaz[n] = eddyViscosity(k, e);
            ++cellRecords;
        } else if (ch == 'U') {
            int file[6];
            bool whole = true;
            for (int& v : file) whole = whole && f.readInt(v);
            if (!whole) continue;
            expected = file[1];
            // A file written for the main block while the slide block is appended.
            if (NoBlocks >= 2 && file[1] == BlockTable[1].cellend && BlockTable[2].slide == 1) continue;
            if (countsFit(file, withoutLayer)) {
                // The counts fit; the grid they were counted on must be this one.
                const unsigned long long grid = gridFingerprint(file[1], file[2], file[3]);
                if (!Head.fingerprinted || Head.grid == grid) continue;
                reportOtherGrid(name, file, grid);
                return -1;
            }
            const int grid[6] = {NoPoints, NoCells, NoSurfaces, NoBlocks, NoBlockConnections, NoConnections};
            reportSizeMismatch(name, file, grid);
            return -1;
        }
    }
    return cellRecords;
}

void copyOldValues() {
    const struct {
        double* to;
        const double* from;
    } pairs[] = {{Cxvel_old, Cxvel}, {Cyvel_old, Cyvel}, {Czvel_old, Czvel},
                 {Pres_old, Cpres},  {Ckinen_old, Ckinen}, {Cepsilon_old, Cepsilon}};
    for (const auto& p : pairs)
        if (p.to)
            for (int c = 1; c <= NoCells; ++c) p.to[c] = p.from[c];
}

void finishRead(int records, const char* name) {
    copyOldValues();
    logPrintf("Have read %d cell values from %s file\n", records, name);
    FlowInitialized = 1;
    // The file it read: 'resultb' under F 48 15, a partition's own file.
    StatusText.format(" Have finished reading '%s': %d cell values", name, records);
    ReadingFiles = 0;
}

}  // namespace

int readres() {
    const int p = Fint(308);
    const bool raw = Fint(48) == 15;
    return readresFrom(raw ? std::string("resultb") : withPartition("result", p), withPartition("bedres", p), raw);
}

int readresFrom(const std::string& name, const std::string& bedres, bool raw) {
    CNumericScope numbers;
    { LogScope probe; }  // a log that cannot be opened ends the read here
    if (!Cxvel || !Fflux || !zval || !Surfaces) {
        logPrintf("Warning: the case arrays do not exist, no results read\n");
        return 1;
    }
    readBedResult(bedres);

    if (raw) {
        readRaw(name.c_str());
        finishRead(NoCells, name.c_str());
        return 0;
    }

    CountedText f;
    if (!f.open(name.c_str())) {
        const std::string why = whyNotRead(name);
        StatusText.format("cannot open file %s: %s ", name.c_str(), why.c_str());
        // Its own line, and on the terminal too: the flow starts from rest,
        // which a run continued from a result does not expect.
        logPrintf("Warning: have not been able to open the file '%s' for reading (%s)\nThe flow starts from rest\n",
                  name.c_str(), why.c_str());
        std::fprintf(stderr, "Warning: have not been able to open the file '%s' for reading (%s)\nThe flow starts from rest\n",
                     name.c_str(), why.c_str());
        ResultMissing = 1;
        return 1;
    }
    Head = readHead(name.c_str());
    ActivityText.set(" Readres-reading results ");
    logPrintf(" In readres \n\n");
    int expected = 0;
    bool withoutLayer = false;
    LayerRecords layer;
    const int records = scanText(f, name.c_str(), expected, withoutLayer, layer);
    f.close();
    if (records < 0) {
        StatusText.set(ResultReadError);
        return -1;
    }
    if (records < expected) {
        logPrintf("Warning: '%s' holds %d cell records, %d expected\n", name.c_str(), records, expected);
        StatusText.set(ResultReadError);
        return -1;
    }
    ResultsRead = 1;
    ResultMissing = 0;
    // The layer of F 68 stands over the 3D columns: it takes its own records
    // when the file holds the whole layer (written over a grid with it), else
    // the means of its columns; that of F 311 (over block 1's structured grid)
    // keeps its own fields.
    const int f68 = Fint(68);
    if (withoutLayer && (f68 == 1 || f68 >= 3)) {
        const BlockRecord& grid2D = BlockTable[NoBlocks];
        const bool whole = layer.cells == grid2D.cellend - grid2D.cellstart + 1 &&
                           layer.faces == grid2D.surfend - grid2D.surfstart + 1;
        if (!whole) upper::layerFromColumns();
    }
    finishRead(records, name.c_str());
    // The fields of a flow that diverged or broke off are no solution: a run
    // that goes on from them (a sediment run among them) would say nothing.
    const std::string outcome = Head.outcome;
    if (outcome == "diverged" || outcome == "stopped on an error")
        logPrintf("Warning: '%s' holds the flow of a run that %s (its line 'Outcome : %s'), not a solution: this run "
                  "starts from it. Compute the flow until it converges and start from that run's result\n",
                  name.c_str(), outcome == "diverged" ? "diverged" : "stopped on an error", outcome.c_str());
    return 0;
}

void takeResultDepthScale() {
    if (Freal(209) > 0 || Fint(48) == 15) return;
    bool readsResult = false;
    for (int k = 0; k < 10 && k < RunLettersSize; ++k) {
        if (RunLetters[k] == 'X') break;
        readsResult = readsResult || RunLetters[k] == 'R';
    }
    if (!readsResult) return;
    const ResultHead h = readHead(withPartition("result", Fint(308)).c_str());
    if (!(h.maxDepth > MaxDepth)) return;
    MaxDepth = h.maxDepth;
    logPrintf("The layers of the grid are counted from MaxDepth = %lf m, as in the grid of 'result'\n", MaxDepth);
}

void readresEntry() {
    readres();
    ReadingFiles = 0;
}
