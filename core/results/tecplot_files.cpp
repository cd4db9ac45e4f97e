/*
 * Writes two Tecplot text files: a plan view of one block as a lattice of points, and the grid as
 * finite-element bricks with values at the nodes. Both first turn the requested export variables
 * into records that fix how each is evaluated, then print one line per point with the values in
 * the order of the header's names. That preparation also stores into the shared Display
 * selections, so it runs once per call and in variable order, before any point is evaluated. The
 * finite-element writer averages cell values around each node, but takes surface variables from
 * the nearest structured grid points through a bucket index.
 */
#include "core/results/tecplot_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/title.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/export_variables.h"
#include "core/results/output_support.h"
#include "core/results/plan_lattice.h"
#include "core/results/vtk_3d.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ASCII code of the double quote, printed with %c so that the format strings need no escapes.
constexpr int Quote = 34;

// Exclusive upper bound of a cell index; it is 0 when no cells are allocated, which makes
// validCell refuse all of them.
int cellCapacity() { return MaxCeller > 0 ? MaxCeller + UnstructuredSlack : 0; }
bool validCell(int c) { return c > 0 && c < cellCapacity(); }
int blockCount() { return std::max(0, std::min(NoBlocks, MaxBlocks)); }

// strchr also finds the terminating zero of its string, so an empty letter has to be ruled out
// first.
bool isSurfaceLetter(char letter) { return letter != '\0' && std::strchr("yzvst", letter); }

// Averages the grid value at the four combinations of the two indices that each lattice position
// carries.
double cornerMean(char letter, const LatticeIndex& x, const LatticeIndex& y) {
    return (exportGridValue(letter, x.a, y.a) + exportGridValue(letter, x.b, y.a) + exportGridValue(letter, x.b, y.b) +
            exportGridValue(letter, x.a, y.b)) /
           4;
}

// ---------------------------------------------------------------- plan file

std::string planFileName(int n) {
    // Partition 0 means an undivided run. Without numbering n does not affect the name; with it a
    // block number comes before the partition, so n = 3 gives a series starting with "tec2_n3_".
    const int partition = partitionNumber();
    if (!numberedOutput()) {
        if (partition != 0) return "tecplot2.mpi" + std::to_string(partition) + ".dat";
        return "tecplot2.dat";
    }
    if (n >= 1) return firstFreeSeriesName("tec2_n" + std::to_string(n) + "_", 5, ".dat");
    if (partition != 0) return firstFreeSeriesNameMpi("tec2.", partition, 5, ".dat");
    return firstFreeSeriesName("tec2_", 5, ".dat");
}

// A per-block file holds its own block; the whole-grid file the block of
// F 268 when that block has cells, else block 1.
int planZoneBlock(int n) {
    const int blocks = blockCount();
    // A number above the block count is treated like the whole-grid call.
    if (n >= 1 && n <= blocks) return n;
    const int k = Fint(268);
    if (k >= 2 && k <= blocks && BlockTable[k].cellend > 1) return k;
    return 1;
}

// How a record of the plan file is evaluated.
enum class PlanValue { Corners, LowestCell, CellAtLevel, Zero };

// Holds what the point loop needs to evaluate one variable, so that the loop does not depend on
// Display selections that later records have overwritten.
struct PlanRecord {
    PlanValue how;
    char letter;
    int subcode;
    int level;  // cells counted up the column
    ExportSelection sel;
};

// Has side effects, so the order of calls matters: 'N' takes the DisplaySize that an earlier
// record left behind, while the corner letters, 'o' and 'm' return without touching the
// selections.
PlanRecord planRecord(const ExportVariable& r) {
    // The layer counts from 0 while the level counts from 1: level 3 gives layer 2, and levels 0
    // and 1 both give layer 0.
    PlanRecord p{PlanValue::CellAtLevel, r.letter, 0, r.level, {r.size, r.level < 2 ? 0 : r.level - 1}};
    switch (r.letter) {
    case 'y': case 'z': case 'v': case 's': case 't': p.how = PlanValue::Corners; return p;
    case 'o': case 'm': p.how = PlanValue::LowestCell; return p;
    case 'N':
        p.how = PlanValue::LowestCell;
        p.sel = {DisplaySize.load(std::memory_order_relaxed), r.level};
        DisplayLayer.store(r.level, std::memory_order_relaxed);
        return p;
    default: break;
    }
    // Stored before the special cases below, so for 'q' DisplaySize keeps the record's own size
    // although the selection evaluates with 0.
    DisplaySize.store(p.sel.size, std::memory_order_relaxed);
    DisplayLayer.store(p.sel.layer, std::memory_order_relaxed);
    if (r.letter == 'M') p.how = PlanValue::Zero;
    if (r.letter == 'q') p.sel.size = 0;  // the plan file shows constituent 0
    if (r.letter == 'Z') {
        p.subcode = DisplaySubLetter.load(std::memory_order_relaxed);
        if (p.subcode == 106) p.how = PlanValue::Zero;
    }
    return p;
}

// ------------------------------------------------------ finite-element file

std::string feFileName() {
    if (numberedOutput()) return firstFreeSeriesName("tec3_", 5, ".dat");
    const int partition = partitionNumber();
    if (partition != 0) return "tecplfe.mpi" + std::to_string(partition) + ".dat";
    return "tecplfe.dat";
}

// Both ranges include their ends, and the defaults 1 to 0 are empty. An offset below 0 is only a
// marker that writeTecplotFE replaces before use.
struct FeRange {
    int e = 1, f = 0;   // nodes
    int a = 1, b = 0;   // elements
    int offset = 0;     // subtracted from the element corners
};

// exchange returns the old value, so the message below is logged once per program run even if
// calls overlap.
std::atomic<bool> feRangeReported{false};

// Picks nodes and elements by F 268: 0 the whole grid, 1 everything up to the end of the last main
// block, 2 the nested blocks. The result is not yet checked against the arrays; writeTecplotFE
// clamps it.
FeRange feRange(int lastMain) {
    FeRange r;
    r.f = NoPoints;
    r.b = NoCells;
    const int choice = Fint(268);
    const int blocks = blockCount();
    if (choice == 0) return r;
    if (choice == 1 && lastMain >= 1) {
        r.f = BlockTable[lastMain].pointend;
        r.b = BlockTable[lastMain].cellend;
        return r;
    }
    if (choice == 2) {
        // The range starts at the first nested block that follows a main one and ends at the last
        // nested block. Blocks main, nested, nested give first 2 and last 3; a main block lying
        // between nested ones would be included.
        int first = 0, last = 0;
        for (int k = 2; k <= blocks; ++k)
            if (BlockTable[k].nested > 0 && BlockTable[k - 1].nested == 0 && first == 0) first = k;
        for (int k = 1; k <= blocks; ++k)
            if (BlockTable[k].nested > 0) last = k;
        if (first != 0) {
            r.e = BlockTable[first].pointstart;
            r.f = BlockTable[last].pointend;
            r.a = BlockTable[first].cellstart;
            r.b = BlockTable[last].cellend;
            r.offset = -1;  // set from the first element's corner once the range is checked
            return r;
        }
    }
    // Reached by other values of F 268 and by 1 or 2 when no matching block exists; r still covers
    // the whole grid here.
    if (!feRangeReported.exchange(true))
        logPrintf("Tecplot FE file: F 268 %d selects no part of this grid, the whole grid is written\n", choice);
    return r;
}

// The structured grid points in buckets, for the nearest grid point of a
// node by |dx| + |dy|. Returns what a scan of i = 1 .. ni (outer),
// j = 1 .. nj (inner) keeping the first strictly smaller distance returns:
// of the points at the smallest distance, the first in that order.
class GridPointIndex {
public:
    void build() {
        // Cleared first, so that after an early return nearest() finds nothing instead of reading
        // empty buckets.
        points_ = 0;
        if (!Xgrid || !Ygrid || ni < 1 || nj < 1) return;
        double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        bool any = false;
        for (int i = 1; i <= ni; ++i)
            for (int j = 1; j <= nj; ++j) {
                const double x = Xgrid[i][j], y = Ygrid[i][j];
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                if (!any) { x0 = x1 = x; y0 = y1 = y; any = true; }
                x0 = std::min(x0, x); x1 = std::max(x1, x);
                y0 = std::min(y0, y); y1 = std::max(y1, y);
                ++points_;
            }
        if (!any) return;
        const double wx = x1 - x0, wy = y1 - y0;
        // Aims at about one point per bucket: 5000 points on 100 by 50 give a width of 1. The
        // 1e-300 keeps the root above zero when the points lie on one line.
        h_ = std::sqrt(std::max(wx * wy, 1e-300) / points_);
        // The lower limits keep either direction to about 2048 buckets and the width above zero
        // when all points coincide.
        h_ = std::max({h_, wx / 2048, wy / 2048, 1e-9});
        x0_ = x0;
        y0_ = y0;
        nx_ = std::min(2048, static_cast<int>(wx / h_) + 1);
        ny_ = std::min(2048, static_cast<int>(wy / h_) + 1);
        // One entry more than there are buckets, so that the end of the last bucket can be read as
        // the start of the next.
        std::vector<int> count(static_cast<std::size_t>(nx_) * ny_ + 1, 0);
        // A counting sort: the first pass counts the points of each bucket, the second puts them
        // in place. Both must skip the same non-finite points, or the items would not fit the
        // counted slots.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 1; i <= ni; ++i)
                for (int j = 1; j <= nj; ++j) {
                    const double x = Xgrid[i][j], y = Ygrid[i][j];
                    if (!std::isfinite(x) || !std::isfinite(y)) continue;
                    const std::size_t k = bucket(x, y);
                    if (pass == 0)
                        ++count[k + 1];
                    else
                        items_[count[k]++] = {i, j};
                }
            if (pass == 0) {
                // Running sums turn the counts into start positions: buckets with 2, 0 and 3
                // points give 0, 2, 2, 5. The copy in start_ is taken now because the second pass
                // moves count forward as it fills.
                for (std::size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
                start_ = count;
                items_.resize(static_cast<std::size_t>(count.back()));
            }
        }
    }

    // Nearest point with a distance below `limit`, other than (ei, ej).
    bool nearest(double x, double y, int ei, int ej, int& bi, int& bj, double& bd, double limit) const {
        bool found = false;
        if (points_ == 0 || !std::isfinite(x) || !std::isfinite(y)) return false;
        // A position outside the grid's extent starts from the nearest border bucket.
        const int cx = clampIndex((x - x0_) / h_, nx_), cy = clampIndex((y - y0_) / h_, ny_);
        // Enough rings to reach the far side from any starting bucket.
        const int rings = std::max(nx_, ny_);
        for (int r = 0; r <= rings; ++r) {
            for (int gx = cx - r; gx <= cx + r; ++gx) {
                if (gx < 0 || gx >= nx_) continue;
                const bool edge = gx == cx - r || gx == cx + r;
                // Visits only the rim of the square, as the inside was covered by smaller rings:
                // the two edge columns in full, the others at their two ends. For r = 2 that is
                // five buckets at cx - 2 and cx + 2, and two in each column between.
                for (int gy = cy - r; gy <= cy + r; gy += edge ? 1 : 2 * r) {
                    if (gy >= 0 && gy < ny_) visit(static_cast<std::size_t>(gx) * ny_ + gy, x, y, ei, ej, bi, bj, bd, limit, found);
                    if (r == 0) break;
                }
            }
            // Every point of the next ring lies at least r bucket widths away.
            const double reach = r * h_ * (1 - 1e-12) - 1e-12;
            // A match at 1.4 widths is not final after ring 1, whose reach is about 1, but is
            // after ring 2. The comparison is strict and the reach slightly reduced, so a point at
            // an equal distance that comes earlier in the scan order is not missed.
            if ((found && bd < reach) || reach >= limit) break;
        }
        return found;
    }

private:
    struct Item {
        int i, j;
    };
    static int clampIndex(double v, int n) {
        // Written as a negated test so that NaN also ends up at 0; large values are limited before
        // the cast, which could otherwise overflow.
        if (!(v >= 0)) return 0;
        return v >= n - 1 ? n - 1 : static_cast<int>(v);
    }
    // Must number the buckets as nearest() does, x index times ny_ plus y index.
    std::size_t bucket(double x, double y) const {
        return static_cast<std::size_t>(clampIndex((x - x0_) / h_, nx_)) * ny_ + clampIndex((y - y0_) / h_, ny_);
    }
    void visit(std::size_t k, double x, double y, int ei, int ej, int& bi, int& bj, double& bd, double limit,
               bool& found) const {
        // The result and found carry over from bucket to bucket, so each call improves on what
        // earlier buckets gave.
        for (int n = start_[k]; n < start_[k + 1]; ++n) {
            const Item& it = items_[n];
            if (it.i == ei && it.j == ej) continue;
            const double d = std::fabs(Xgrid[it.i][it.j] - x) + std::fabs(Ygrid[it.i][it.j] - y);
            // The negation also drops a distance that is NaN.
            if (!(d < limit)) continue;
            // Buckets are met ring by ring, not in scan order, so equal distances are settled by
            // the smaller i and then the smaller j.
            if (!found || d < bd || (d == bd && (it.i < bi || (it.i == bi && it.j < bj)))) {
                found = true;
                bi = it.i;
                bj = it.j;
                bd = d;
            }
        }
    }
    int points_ = 0, nx_ = 1, ny_ = 1;
    double x0_ = 0, y0_ = 0, h_ = 1;
    // Bucket k owns items_ from start_[k] up to but not including start_[k + 1]; equal values mean
    // an empty bucket.
    std::vector<int> start_;
    std::vector<Item> items_;
};

// Gives 0 for a missing table, an invalid cell or an invalid neighbour, so calls can be nested and
// a gap anywhere on the route yields 0.
int neighbour(const int* a, int c) {
    if (!a || !validCell(c)) return 0;
    return validCell(a[c]) ? a[c] : 0;
}

}  // namespace

void writeTecplotPlan(int n) {
    FileWriteScope writing;
    CNumericScope numbers;
    const std::string name = planFileName(n);
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());

    const std::string reason = WriteReason.get();
    std::fprintf(f, "TITLE = %cPLAN-%d_%s %s%c\n", Quote, Pint(3, 2), caseTitle().c_str(), reason.c_str(), Quote);
    std::fprintf(f, "VARIABLES=%cX1%c,%cX2%c,%cX3%c,%cUx%c,%cUy%c", Quote, Quote, Quote, Quote, Quote, Quote, Quote,
                 Quote, Quote, Quote);
    const int count = exportVariableCount();
    for (int v = 0; v < count; ++v)
        std::fprintf(f, ",%c%s%c", Quote, exportVariableName(ExportFamily::TecplotPlan, ExportVariables[v], 0).c_str(),
                     Quote);
    std::fprintf(f, "\n");

    const int zone = planZoneBlock(n);
    const BlockRecord& b = BlockTable[zone];
    const bool fits = latticeFits(b);
    if (!fits) logPrintf("Tecplot plan file '%s': block %d lies outside the grid, no points written\n", name.c_str(), zone);
    // The lattice runs from one before the start to one past the end: istart 2 and iend 11 give
    // positions 1 to 12, which is 11 - 2 + 3 = 12. The loops below must print exactly nx times ny
    // lines, with the i position running fastest.
    const int nx = fits ? b.iend - b.istart + 3 : 0, ny = fits ? b.jend - b.jstart + 3 : 0;
    std::fprintf(f, "ZONE I=%d,J=%d,F=POINT\n", nx, ny);
    std::fprintf(f, "SOLUTIONTIME=%lf\n", stimet);

    // Each record's evaluation, and the display selections it leaves, once per call.
    std::vector<PlanRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) records.push_back(planRecord(ExportVariables[v]));

    const int level = DisplayLevel;
    // Level nk + 1 stands for the water surface, where the height is the mean of the grid corners
    // instead of a cell centre.
    const bool water = level == nk + 1;
    auto levelMean = [](const LatticeIndex& x, const LatticeIndex& y, int k) {
        return (zval[x.a][y.a][k] + zval[x.b][y.a][k] + zval[x.b][y.b][k] + zval[x.a][y.b][k]) / 4;
    };
    auto mean4 = [](double** a, const LatticeIndex& x, const LatticeIndex& y) {
        return (a[x.a][y.a] + a[x.b][y.a] + a[x.b][y.b] + a[x.a][y.b]) / 4;
    };
    // Level 0 of zval is not a height, so the surface level never goes below 1.
    const int surfaceLevel = std::max(nk, 1);
    if (fits)
        for (int jj = b.jstart - 1; jj <= b.jend + 1; ++jj) {
            const LatticeIndex y = latticeIndex(jj, b.jstart, b.jend);
            for (int ii = b.istart - 1; ii <= b.iend + 1; ++ii) {
                const LatticeIndex x = latticeIndex(ii, b.istart, b.iend);
                const int lowest = columnLowestCell(x.column, y.column);
                const int cell = columnCellAtLevel(x.column, y.column, level);
                double x3;
                if (water)
                    x3 = levelMean(x, y, surfaceLevel);
                else if (level == 1 || lowest == 0)
                    x3 = levelMean(x, y, 1);
                else
                    x3 = Czcenter ? Czcenter[cell] : 0.0;
                // A dry column shows the velocities stored at element 0.
                std::fprintf(f, "%lf %lf %lf %lf %lf", mean4(Xgrid, x, y), mean4(Ygrid, x, y), x3,
                             Cxvel ? Cxvel[cell] : 0.0, Cyvel ? Cyvel[cell] : 0.0);
                // Each record brings its own level, so a value on this line can belong to another
                // layer than the velocities, which follow DisplayLevel.
                for (const PlanRecord& r : records) {
                    double value = 0;
                    switch (r.how) {
                    case PlanValue::Corners: value = cornerMean(r.letter, x, y); break;
                    case PlanValue::LowestCell: value = exportCellValueWith(r.sel, r.letter, 0, lowest); break;
                    case PlanValue::CellAtLevel:
                        value = exportCellValueWith(r.sel, r.letter, r.subcode,
                                                    columnCellAtLevel(x.column, y.column, r.level));
                        break;
                    case PlanValue::Zero: break;
                    }
                    std::fprintf(f, " %le", value);
                }
                std::fprintf(f, "\n");
            }
        }
    out.close();
}

void writeTecplotFE() {
    FileWriteScope writing;
    CNumericScope numbers;
    const std::string name = feFileName();
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());

    // If any of these arrays is missing, the ranges below become empty and the file holds only its
    // header with N=0 and E=0.
    const bool grid = Cpoint1 && Cpoint2 && Cpoint3 && Cpoint4 && Cpoint5 && Cpoint6 && Cpoint7 && Cpoint8 && Px && Py &&
                      Pz && zval && NoBlocks >= 1;
    PointCells pc;
    buildPointCells(pc, 0, true);  // positions and point map only: the passes below pick the cells
    const int lastPoint = std::min(NoPoints, static_cast<int>(pc.map.size()) - 1);
    const int lastCell = std::min(NoCells, cellCapacity() - 1);

    // Ends as the highest numbered block that is not nested, or 0 if there is none.
    int lastMain = 0;
    for (int k = 1; k <= blockCount(); ++k)
        if (BlockTable[k].nested == 0) lastMain = k;
    const int mainPointEnd = lastMain >= 1 ? BlockTable[lastMain].pointend : 0;

    FeRange range = feRange(lastMain);
    range.e = std::max(range.e, 1);
    range.f = grid ? std::min(range.f, lastPoint) : 0;
    range.a = std::max(range.a, 1);
    range.b = grid ? std::min(range.b, lastCell) : 0;
    // Comes after the clamping because range.a indexes Cpoint1 here. If the first element's corner
    // 1 is node 501, the offset is 500 and that node is written as 1.
    if (range.offset < 0) range.offset = range.a <= range.b ? Cpoint1[range.a] - 1 : 0;
    const int nodes = std::max(0, range.f - range.e + 1), elements = std::max(0, range.b - range.a + 1);

    std::fprintf(f, "TITLE = %cFE_%s %lf sec. %c\n", Quote, caseTitle().c_str(), stimet, Quote);
    std::fprintf(f, "VARIABLES=%cX1%c,%cX2%c,%cX3%c,%cUx%c,%cUy%c,%cNo%c", Quote, Quote, Quote, Quote, Quote, Quote,
                 Quote, Quote, Quote, Quote, Quote, Quote);
    const int count = exportVariableCount();
    for (int v = 0; v < count; ++v) std::fputs(tecplotVariableEntry(ExportFamily::TecplotFE, ExportVariables[v]).c_str(), f);
    std::fprintf(f, "\n");
    std::fprintf(f, "ZONE T=%cDischarge: %lf l/s, time: %lf sec%c N=%d,E=%d,F=FEPOINT, ET=BRICK\n", Quote,
                 GroupDischarge[1], stimet, Quote, nodes, elements);

    // Records: the selection each evaluates with (this file keeps DisplayLayer).
    struct FeRecord {
        char letter;
        int subcode;
        bool zero;     // no cell value: g, M, n, Z 106 and the surface letters (set from the grid below)
        bool surface;
        ExportSelection sel;
    };
    std::vector<FeRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    // Read once, so that the records share one layer.
    const int layer = DisplayLayer.load(std::memory_order_relaxed);
    bool anySurface = false;
    for (int v = 0; v < count; ++v) {
        const ExportVariable& r = ExportVariables[v];
        FeRecord rec{r.letter, 0, false, isSurfaceLetter(r.letter), {r.size, layer}};
        // The size goes to the shared selection before the sub-letter is read; after the loop
        // DisplaySize holds the last variable's size.
        DisplaySize.store(r.size, std::memory_order_relaxed);
        if (r.letter == 'q') rec.sel.size = 0;  // this file shows constituent 0
        if (r.letter == 'Z') rec.subcode = DisplaySubLetter.load(std::memory_order_relaxed);
        rec.zero = rec.surface || r.letter == 'g' || r.letter == 'M' || r.letter == 'n' ||
                   (r.letter == 'Z' && rec.subcode == 106);
        anySurface = anySurface || rec.surface;
        records.push_back(rec);
    }
    GridPointIndex nearestPoint;
    if (anySurface) nearestPoint.build();

    std::vector<double> sums(static_cast<std::size_t>(count));
    // Slot 0 is unused so that the index equals the corner number.
    int* const cp[9] = {nullptr, Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    const bool blocksJoined = NoBlocks > 1;
    for (int p = range.e; p <= range.f; ++p) {
        std::fill(sums.begin(), sums.end(), 0.0);
        double su = 0, sv = 0;
        int contributions = 0;
        if (pc.pi[p] != PointCells::NotReached) {
            const int q = pc.map[p], I = pc.pi[p], J = pc.pj[p];
            // The four columns around the grid point, the corners that stand on it,
            // and the cell a dry column is bridged with across a block edge.
            int start[4] = {columnLowestCell(I + 1, J + 1), columnLowestCell(I, J), columnLowestCell(I, J + 1),
                            columnLowestCell(I + 1, J)};
            // Next to a block edge a column can be missing from the structured table although a
            // cell exists there. It is then reached from the diagonally opposite column in two
            // neighbour steps. That column is looked up anew rather than taken from start[], which
            // may already hold a bridged cell.
            if (blocksJoined) {
                if (start[0] == 0) start[0] = neighbour(Ccelle, neighbour(Ccelln, columnLowestCell(I, J)));
                if (start[1] == 0) {
                    const int c = columnLowestCell(I + 1, J + 1);
                    start[1] = neighbour(Ccellw, neighbour(Ccells, c));
                    if (start[1] == 0) start[1] = neighbour(Ccells, neighbour(Ccellw, c));
                }
                if (start[2] == 0) {
                    const int c = columnLowestCell(I + 1, J);
                    start[2] = neighbour(Ccellw, neighbour(Ccelln, c));
                    if (start[2] == 0) start[2] = neighbour(Ccelln, neighbour(Ccellw, c));
                }
                if (start[3] == 0) {
                    const int c = columnLowestCell(I, J + 1);
                    start[3] = neighbour(Ccelle, neighbour(Ccells, c));
                    if (start[3] == 0) start[3] = neighbour(Ccells, neighbour(Ccelle, c));
                }
            }
            // The column at (I + 1, J + 1) touches the node with its corner 1 below or 5 above,
            // the one at (I, J) with 3 or 7, and so on; the upper corner number is the lower one
            // plus 4.
            static const int cornerA[4] = {1, 3, 2, 4}, cornerB[4] = {5, 7, 6, 8};
            for (int pass = 0; pass < 4; ++pass) {
                const int c0 = start[pass];
                if (c0 == 0) continue;
                const int* a = cp[cornerA[pass]];
                const int* bb = cp[cornerB[pass]];
                // Searches the cells numbered from the lowest one upwards: c0 = 120 and nk = 10
                // give 120 to 130, cut off at the last cell. The numbers may run past the column,
                // so the corner test below decides which cells count.
                const int last = std::min(c0 + std::max(nk, 0), lastCell);
                for (int c = c0; c <= last; ++c) {
                    if (a[c] != q && bb[c] != q) continue;
                    ++contributions;
                    su += Cxvel ? Cxvel[c] : 0.0;
                    sv += Cyvel ? Cyvel[c] : 0.0;
                    for (int v = 0; v < count; ++v) {
                        const FeRecord& r = records[v];
                        if (!r.zero) sums[v] += exportCellValueWith(r.sel, r.letter, r.subcode, c);
                    }
                }
            }
        }
        // A node that no cell touches keeps zeros for its velocities and cell values instead of
        // dividing by zero.
        if (contributions > 0) {
            su /= contributions;
            sv /= contributions;
            for (double& s : sums) s /= contributions;
        }
        if (anySurface) {
            // Surface values from the nearest grid point, or between the two nearest.
            int i1 = 0, j1 = 0, i2 = 0, j2 = 0;
            double d1 = 0, d2 = 0;
            const bool first = nearestPoint.nearest(Px[p], Py[p], -1, -1, i1, j1, d1, 1000.0);
            bool second = false;
            // A grid point closer than 0.001 is used alone. Otherwise the second search leaves out
            // the first point, or it would return the same one again.
            if (first && !(d1 < 0.001)) second = nearestPoint.nearest(Px[p], Py[p], i1, j1, i2, j2, d2, 1000.0);
            // The nearer point gets the larger share: distances 1 and 3 give w = 0.25, so 0.75 of
            // the first value plus 0.25 of the second. The sum cannot be 0, because a second point
            // is only sought when d1 is at least 0.001.
            const double w = second ? d1 / (d1 + d2) : 0.0;
            for (int v = 0; v < count; ++v) {
                const FeRecord& r = records[v];
                if (!r.surface) continue;
                if (!first)
                    sums[v] = 0;
                else if (!second)
                    sums[v] = exportGridValue(r.letter, i1, j1);
                else
                    sums[v] = (1 - w) * exportGridValue(r.letter, i1, j1) + w * exportGridValue(r.letter, i2, j2);
            }
        }
        // The last number is 1 for nodes numbered beyond the end of the last main block, and 0
        // otherwise.
        std::fprintf(f, "%lf %lf %lf %lf %lf %d", Px[p], Py[p], Pz[p], su, sv, p > mainPointEnd ? 1 : 0);
        for (double s : sums) std::fprintf(f, " %le", s);
        std::fprintf(f, "\n");
    }

    // Corner numbers have to count from the first node written, since Tecplot numbers the nodes of
    // a zone from 1.
    const int o = range.offset;
    for (int c = range.a; c <= range.b; ++c)
        std::fprintf(f, "%d %d %d %d %d %d %d %d\n", Cpoint1[c] - o, Cpoint2[c] - o, Cpoint3[c] - o, Cpoint4[c] - o,
                     Cpoint5[c] - o, Cpoint6[c] - o, Cpoint7[c] - o, Cpoint8[c] - o);
    out.close();
}
