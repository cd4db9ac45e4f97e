#include "core/grid/koosurf.h"

#include "core/grid/column_building.h"
#include "core/model/arrays.h"
#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/counted_text.h"
#include "core/model/input_file.h"
#include "core/model/scanner.h"
#include "core/model/value_ranges.h"
#include "core/model/grid_point_lines.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr long MaxRecords = 10000000;
constexpr int MarkerNoPlacement = 999997;  // mode 7: point lines carry one more value
constexpr int MarkerOwnLevel = 999998;     // mode 8: each point keeps its own water level
constexpr int MarkerCommonLevel = 999999;  // mode 9: every point gets the marker's level
constexpr double DegreesToRadians = 0.01745329251994278;

// A grid point file read value by value, keeping the line on which the
// current record began for the messages.
struct PointFile : CountedText {};

// koosurf and koosurf.nes are the user's files: a folder of the name is
// refused, a byte-order mark passed over, CR line ends read as line ends.
bool openPointFile(PointFile& p, const char* name) {
    // Every error of the nested block's file has the code the windows show and go on from.
    InputFile file = openCaseFile(name, std::string(name) == "koosurf.nes" ? -9999999 : -4);
    p.close();
    p.name = name;
    p.line = p.recordLine = 1;
    p.file = file.release();
    return p.file != nullptr;
}

void closePointFile(PointFile& p) { p.close(); }

bool readInt(PointFile& p, int& v) { return p.readInt(v); }
bool readReal(PointFile& p, double& v) { return p.readReal(v); }

bool startRecord(PointFile& p, int& first) {
    p.startRecord();
    return p.readInt(first);
}

struct GridPoint {
    int i, j;
    double x, y, bed, water, extra;
    long start;  // file position of its line
};

// The values after i; false when the record cannot be read whole.
bool readPointRest(PointFile& p, GridPoint& g, bool extraValue) {
    return readInt(p, g.j) && readReal(p, g.x) && readReal(p, g.y) && readReal(p, g.bed) && readReal(p, g.water) &&
           (!extraValue || readReal(p, g.extra));
}

// A damaged grid point, said as one and then with what is wrong, on the
// record's line (the log's last line).
[[noreturn]] void damagedPoint(const PointFile& p, const std::string& why) {
    const FileLine line = fileLineAt(p.file, p.recordStart);
    fatalLog(-1, "Error in %s, line %ld: incomplete grid point\nError in %s, line %ld: %s: %s\n", p.name, p.recordLine,
             p.name, p.recordLine, line.text.c_str(), why.c_str());
}

// One value of a grid point line by the strict rule of the case files: a
// finite number as typed on the point's line, or the point is damaged (a
// value missing: the line ends, or the file is cut; "nan", "NA", "1,5").
template <class T>
void pointValue(PointFile& p, T& v, int read) {
    int c;
    while ((c = std::getc(p.file)) == ' ' || c == '\t' || c == '\r') {}
    if (c == EOF || c == '\n') {
        if (c != EOF) std::ungetc(c, p.file);
        damagedPoint(p, formatText("a value is missing: the line holds %d of its 6 values%s", read,
                                   c == EOF ? " (the file ends there: a line cut short?)" : ""));
    }
    std::ungetc(c, p.file);
    constexpr bool real = std::is_same<T, double>::value;
    const CaseValue value = scanStrictValue(p.file, real);
    if (value.form != NumberForm::Number) damagedPoint(p, notANumberText(value));
    if constexpr (real)
        caseValueReal(value, v);
    else
        caseValueInt(value, v);
}

// A value of a grid point outside its range (a bed level of 1e300 gave a cell
// of zero volume, neither file nor line named).
void pointInRange(const PointFile& p, double v, const ValueRange& range, const char* what) {
    if (range.holds(v)) return;
    const FileLine line = fileLineAt(p.file, p.recordStart);
    fatalLog(-1, "Error in %s, line %ld: %s: %s\n", p.name, p.recordLine, line.text.c_str(),
             outOfRangeText(what, v, range).c_str());
}

// A line of text where grid points stand: before the first point (a header
// line, "i j x y zb zw"), or with points after it, it is refused with its
// line; after the last point it ends the grid, as it always did (a remark:
// "end of the grid"), said in the log once.
void textLine(const PointFile& p, bool firstRecord, bool sayEnd) {
    const FileLine line = fileLineAt(p.file, p.recordStart);
    if (firstRecord)
        fatalLog(-1, "Error in %s, line %ld: %s: a line of text before the first grid point (a header line?): %s holds "
                     "grid points only, one a line: i j x y bed-level water-level\n",
                 p.name, p.recordLine, line.text.c_str(), p.name);
    if (recordLinesFollow(p.file, p.recordStart, ""))
        fatalLog(-1, "Error in %s, line %ld: %s: a line of text between the grid points: the points after it would "
                     "not be read; %s holds grid points only, one a line: i j x y bed-level water-level\n",
                 p.name, p.recordLine, line.text.c_str(), p.name);
    if (sayEnd)
        logPrintf("Note: %s, line %ld: %s: a line of text after the last grid point ends the grid points\n", p.name,
                  p.recordLine, line.text.c_str());
}

// A koosurf record: the end of the file, or a line of text after the last
// point, ends the reading (false). A line that starts with a number, or with
// a value typed for one ("NA", "nan", "-"), is a grid point: its six values
// must be finite numbers as typed on its line, its coordinates and levels
// within their ranges, and no number may follow them ("1 000" for 1000).
bool readKoosurfPoint(PointFile& p, GridPoint& g, bool firstRecord = false, bool sayEnd = false) {
    p.startRecord();
    p.recordStart = std::ftell(p.file);
    g.start = p.recordStart;
    const int c = std::getc(p.file);
    if (c == EOF) return false;
    std::ungetc(c, p.file);
    const CaseValue first = scanStrictValue(p.file, false);
    if (first.form != NumberForm::Number) {
        if (first.kind == NotANumber::Word) {
            textLine(p, firstRecord, sayEnd);
            std::fseek(p.file, p.recordStart, SEEK_SET);
            return false;
        }
        damagedPoint(p, notANumberText(first));
    }
    caseValueInt(first, g.i);
    pointValue(p, g.j, 1);
    pointValue(p, g.x, 2);
    pointValue(p, g.y, 3);
    pointValue(p, g.bed, 4);
    pointValue(p, g.water, 5);
    pointInRange(p, g.x, ranges::PlanCoordinate, "the x coordinate");
    pointInRange(p, g.y, ranges::PlanCoordinate, "the y coordinate");
    pointInRange(p, g.bed, ranges::Level, "the bed level");
    pointInRange(p, g.water, ranges::Level, "the water level");
    // The rest of the line: blanks, or a remark.
    int e;
    while ((e = std::getc(p.file)) == ' ' || e == '\t' || e == '\r') {}
    if (e != EOF && e != '\n') {
        std::ungetc(e, p.file);
        const long at = std::ftell(p.file);
        const CaseValue after = scanCaseValue(p.file, true);
        if (startsLikeANumber(after))
            damagedPoint(p, formatText("a number after the last value of the line, \"%s\" (6 values are read; a "
                                       "blank inside a number, as in 1 000?)",
                                       after.text.substr(0, 60).c_str()));
        std::fseek(p.file, at, SEEK_SET);
        while ((e = std::getc(p.file)) != EOF && e != '\n') {}
    }
    if (e == '\n') ++p.line;
    return true;
}

struct Extent {
    int maxI, maxJ;
};

// An index below 1 would be stored outside the block, one beyond the first
// pass's largest outside the size that was checked (the file changed).
void checkIndex(const PointFile& p, const GridPoint& g, const Extent* limit) {
    const bool below = g.i < 1 || g.j < 1;
    const bool beyond = limit && (g.i > limit->maxI || g.j > limit->maxJ);
    if (below || beyond)
        fatalLog(-1, "Error in %s, line %ld: grid point index (%d,%d) outside the grid\n", p.name, p.recordLine, g.i,
                 g.j);
}

void widen(Extent& e, const GridPoint& g) {
    e.maxI = std::max(e.maxI, g.i);
    e.maxJ = std::max(e.maxJ, g.j);
}

// First pass of a koosurf file: the largest indexes.
Extent scanPoints(PointFile& p) {
    Extent e{0, 0};
    GridPoint g;
    for (long n = 0; n < MaxRecords && readKoosurfPoint(p, g, n == 0, true); ++n) {
        checkIndex(p, g, nullptr);
        widen(e, g);
    }
    return e;
}

void storePoint(const GridPoint& g, int s, double water) {
    Xgrid[g.i][g.j + s] = g.x;
    Ygrid[g.i][g.j + s] = g.y;
    zval[g.i][g.j + s][1] = g.bed;
    zval[g.i][g.j + s][nk] = water;
}

// Grid points of a block (1, 1) .. (maxI, maxJ) that its file gave, and the
// line of each: a point given twice with other values refuses the file,
// naming both lines.
class GivenPoints {
public:
    explicit GivenPoints(const Extent& e) : lines_(e.maxI, e.maxJ) {}
    void mark(const PointFile& p, const GridPoint& g, bool sameAsBefore) {
        lines_.note(p.file, p.name, g.start, g.i, g.j, sameAsBefore, -1, "grid point");
    }
    bool given(int i, int j) const { return lines_.given(i, j); }

private:
    GridPointLines lines_;
};

bool samePoint(const GridPoint& a, const GridPoint& b) {
    return a.x == b.x && a.y == b.y && a.bed == b.bed && a.water == b.water;
}

// The point as the grid arrays hold it at (i, j + s).
GridPoint storedPoint(const GridPoint& g, int s) {
    GridPoint q = g;
    q.x = Xgrid[g.i][g.j + s];
    q.y = Ygrid[g.i][g.j + s];
    q.bed = zval[g.i][g.j + s][1];
    q.water = zval[g.i][g.j + s][nk];
    return q;
}

// Second pass of a koosurf file: every point at (i, j + s).
void readPoints(PointFile& p, const Extent& e, int s, GivenPoints& given) {
    GridPoint g;
    for (long n = 0; n < MaxRecords && readKoosurfPoint(p, g); ++n) {
        checkIndex(p, g, &e);
        given.mark(p, g, given.given(g.i, g.j) && samePoint(g, storedPoint(g, s)));
        storePoint(g, s, g.water);
    }
}

// A column (i, j) of the block (cells i = 2..maxI, j = 2..maxJ) whose cells
// the generator will make: it lies in no G 13 outblocked area.
bool columnUsed(const Extent& e, int s, int i, int j) {
    if (i < 2 || i > e.maxI || j < 2 || j > e.maxJ) return false;
    return !(g13ij && g13ij[i][j + s] == 1);
}

// A point the file never gave keeps the default grid (x = i, y = j), and the
// cells around it would be computed on distorted geometry.
void checkAllPointsGiven(const PointFile& p, const Extent& e, int s, const GivenPoints& given) {
    for (int i = 1; i <= e.maxI; ++i)
        for (int j = 1; j <= e.maxJ; ++j) {
            if (given.given(i, j)) continue;
            if (columnUsed(e, s, i, j) || columnUsed(e, s, i + 1, j) || columnUsed(e, s, i, j + 1) ||
                columnUsed(e, s, i + 1, j + 1))
                fatalLog(-1, "Error in %s: grid point (%d,%d) is missing\n", p.name, i, j);
        }
}

bool gridArraysExist() {
    if (Xgrid && Ygrid && zval) return true;
    logPrintf("Error: the grid arrays do not exist, the control file has not been read\n");
    return false;
}

bool blockTableFull() {
    if (NoBlocks < MaxBlocks) return false;
    logPrintf("Error: the block table is full (99 blocks)\n");
    return true;
}

// A placed block starts one grid line after the last block.
int lastBlockEnd() { return NoBlocks > 0 ? std::max(BlockTable[std::min(NoBlocks, MaxBlocks)].jend, 0) : 0; }

void appendBlock(const Extent& e, int s, int nested, int flags) {
    BlockRecord& b = BlockTable[++NoBlocks];
    b = BlockRecord();
    b.istart = 2;
    b.iend = e.maxI;
    b.jstart = s + 2;
    b.jend = s + e.maxJ;
    b.nested = nested;
    b.interpolate = 1;
    b.levels = nk;
    b.shown = 1;
    b.flagA = flags;
    b.flagB = 0;
    b.flagC = flags;
    b.height = 0;
    b.waterlevel = 0;
    BlockID = NoBlocks;
}

// --- overlap of an added block with the blocks already in the table ---------

struct Quad {
    double x[4], y[4];
    double cx() const { return 0.25 * (x[0] + x[1] + x[2] + x[3]); }
    double cy() const { return 0.25 * (y[0] + y[1] + y[2] + y[3]); }
    // Crossing-number test; a point on an edge may count either way, which
    // does not matter for cell centres of blocks that only share a side.
    bool contains(double px, double py) const {
        bool in = false;
        for (int a = 0, b = 3; a < 4; b = a++)
            if ((y[a] > py) != (y[b] > py) && px < x[b] + (x[a] - x[b]) * (py - y[b]) / (y[a] - y[b])) in = !in;
        return in;
    }
};

// Plan cells in a uniform bucket grid over their extent, so that the cell
// holding a point is found without a scan of every cell.
class QuadBuckets {
public:
    explicit QuadBuckets(std::vector<Quad> quads) : quads_(std::move(quads)) {
        if (quads_.empty()) return;
        x0_ = y0_ = 1e300;
        double x1 = -1e300, y1 = -1e300;
        for (const Quad& q : quads_)
            for (int c = 0; c < 4; ++c) {
                x0_ = std::min(x0_, q.x[c]);
                y0_ = std::min(y0_, q.y[c]);
                x1 = std::max(x1, q.x[c]);
                y1 = std::max(y1, q.y[c]);
            }
        n_ = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(quads_.size()))));
        w_ = std::max((x1 - x0_) / n_, 1e-12);
        h_ = std::max((y1 - y0_) / n_, 1e-12);
        buckets_.resize(static_cast<std::size_t>(n_) * n_);
        for (std::size_t k = 0; k < quads_.size(); ++k) {
            const Quad& q = quads_[k];
            const double qx0 = std::min({q.x[0], q.x[1], q.x[2], q.x[3]}), qx1 = std::max({q.x[0], q.x[1], q.x[2], q.x[3]});
            const double qy0 = std::min({q.y[0], q.y[1], q.y[2], q.y[3]}), qy1 = std::max({q.y[0], q.y[1], q.y[2], q.y[3]});
            for (int a = column(qx0); a <= column(qx1); ++a)
                for (int b = row(qy0); b <= row(qy1); ++b) buckets_[static_cast<std::size_t>(a) * n_ + b].push_back(k);
        }
    }
    bool anyContains(double px, double py) const {
        if (quads_.empty() || !std::isfinite(px) || !std::isfinite(py)) return false;
        const int a = column(px), b = row(py);
        if (px < x0_ || py < y0_ || px > x0_ + w_ * n_ || py > y0_ + h_ * n_) return false;
        for (std::size_t k : buckets_[static_cast<std::size_t>(a) * n_ + b])
            if (quads_[k].contains(px, py)) return true;
        return false;
    }
    const std::vector<Quad>& quads() const { return quads_; }

private:
    int column(double x) const { return std::clamp(static_cast<int>((x - x0_) / w_), 0, n_ - 1); }
    int row(double y) const { return std::clamp(static_cast<int>((y - y0_) / h_), 0, n_ - 1); }
    std::vector<Quad> quads_;
    std::vector<std::vector<std::size_t>> buckets_;
    double x0_ = 0, y0_ = 0, w_ = 1, h_ = 1;
    int n_ = 0;
};

// The cells of block n that the generator makes (outblocked columns left out).
std::vector<Quad> blockCells(int n) {
    std::vector<Quad> cells;
    const BlockRecord& b = BlockTable[n];
    if (!generatedBlock(b)) return cells;
    const int i0 = std::max(b.istart, 2), i1 = std::min(b.iend, ni), j0 = std::max(b.jstart, 2), j1 = std::min(b.jend, nj);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            if (g13ij && g13ij[i][j] == 1) continue;
            cells.push_back(Quad{{Xgrid[i - 1][j - 1], Xgrid[i][j - 1], Xgrid[i][j], Xgrid[i - 1][j]},
                                 {Ygrid[i - 1][j - 1], Ygrid[i][j - 1], Ygrid[i][j], Ygrid[i - 1][j]}});
        }
    return cells;
}

// The cells of the block a koosurf file would add, from its points as read.
std::vector<Quad> fileCells(const Extent& e, const std::vector<GridPoint>& points, int s) {
    std::vector<double> x(static_cast<std::size_t>(e.maxI) * e.maxJ, 0.0), y(x.size(), 0.0);
    auto at = [&](int i, int j) { return static_cast<std::size_t>(i - 1) * e.maxJ + (j - 1); };
    for (const GridPoint& g : points) {
        x[at(g.i, g.j)] = g.x;
        y[at(g.i, g.j)] = g.y;
    }
    std::vector<Quad> cells;
    for (int i = 2; i <= e.maxI; ++i)
        for (int j = 2; j <= e.maxJ; ++j)
            if (columnUsed(e, s, i, j))
                cells.push_back(Quad{{x[at(i - 1, j - 1)], x[at(i, j - 1)], x[at(i, j)], x[at(i - 1, j)]},
                                     {y[at(i - 1, j - 1)], y[at(i, j - 1)], y[at(i, j)], y[at(i - 1, j)]}});
    return cells;
}

// The first block whose cells and the new cells cover the same ground (a
// cell centre of either inside a cell of the other), 0 when none does.
int overlappedBlock(const std::vector<Quad>& added) {
    const QuadBuckets addedCells(added);
    for (int n = 1; n <= std::min(NoBlocks, MaxBlocks); ++n) {
        const QuadBuckets existing(blockCells(n));
        for (const Quad& q : added)
            if (existing.anyContains(q.cx(), q.cy())) return n;
        for (const Quad& q : existing.quads())
            if (addedCells.anyContains(q.cx(), q.cy())) return n;
    }
    return 0;
}

// Every repetition of the run letters must make the same grid, so the file's
// block replaces whatever the table held instead of joining it.
void startBlockTableAfresh() {
    for (BlockRecord& b : BlockTable) {
        b = BlockRecord();
        b.shown = 1;
    }
    NoBlocks = 0;
    NoBlockConnections = 0;
}

// Ends the run (-4) when a block of extent e placed s grid lines up in j does
// not fit G 1. Indexes from the file may lie near the largest int: sizes in
// 64 bits.
void requireRoomInG1(const Extent& e, int s) {
    const long long lastI = e.maxI, lastJ = static_cast<long long>(s) + e.maxJ;
    if (!(lastI < ni - 1LL && lastJ < nj - 1LL))
        fatalLog(-4,
                 "Error, increase the G 1 values in control file and try again\n"
                 "The two first integers on G 1 data set should be at least %lld %lld\n",
                 lastI + 2, lastJ + 2);
}

// addBlockFromKoosurf: the points are read and checked whole before the
// table changes, and a block covering ground an existing block already
// covers is refused with a status text (two layers of cells on one reach
// would each carry the flow).
bool addKoosurfBlock() {
    PointFile p;
    if (!openPointFile(p, "koosurf")) return false;
    const Extent e = scanPoints(p);
    closePointFile(p);

    const int s = lastBlockEnd();
    requireRoomInG1(e, s);
    if (!openPointFile(p, "koosurf")) return false;
    std::vector<GridPoint> points;
    GivenPoints given(e);
    // The first line of each point, for a point given twice.
    std::vector<std::size_t> firstOf(static_cast<std::size_t>(e.maxI + 1) * (e.maxJ + 1), 0);
    GridPoint g;
    for (long n = 0; n < MaxRecords && readKoosurfPoint(p, g); ++n) {
        checkIndex(p, g, &e);
        const std::size_t k = static_cast<std::size_t>(g.i) * (e.maxJ + 1) + g.j;
        const bool twice = given.given(g.i, g.j);
        given.mark(p, g, twice && samePoint(g, points[firstOf[k]]));
        if (!twice) firstOf[k] = points.size();
        points.push_back(g);
    }
    closePointFile(p);
    checkAllPointsGiven(p, e, s, given);

    if (const int n = overlappedBlock(fileCells(e, points, s))) {
        StatusText.format("Block from koosurf: the new block overlaps block %d, nothing added ", n);
        logPrintf("Block from koosurf: the new block overlaps block %d, nothing added\n", n);
        return true;
    }
    appendBlock(e, s, 0, 1);
    for (const GridPoint& q : points) storePoint(q, s, q.water);
    logPrintf("Have read koosurf file: max i: %d, max j: %d\n\n", e.maxI, e.maxJ);
    return true;
}

// readKoosurf: the points of "koosurf" as the case's block 1. False when the
// file is missing.
bool importKoosurf() {
    PointFile p;
    if (!openPointFile(p, "koosurf")) return false;
    const Extent e = scanPoints(p);
    closePointFile(p);

    const int s = 0;
    requireRoomInG1(e, s);
    if (!openPointFile(p, "koosurf")) return false;
    startBlockTableAfresh();
    appendBlock(e, s, 0, 1);
    GivenPoints given(e);
    readPoints(p, e, s, given);
    closePointFile(p);
    checkAllPointsGiven(p, e, s, given);
    logPrintf("Have read koosurf file: max i: %d, max j: %d\n\n", e.maxI, e.maxJ);
    return true;
}

struct Marker {
    int i1, i2, j1, j2, iref, jref;
    double x0, y0, scale, angle, level;
};

bool isMarker(int v) { return v == MarkerNoPlacement || v == MarkerOwnLevel || v == MarkerCommonLevel; }

// The eleven values after a marker number.
void readMarker(PointFile& p, Marker& m) {
    Marker r{};
    const bool whole = readInt(p, r.i1) && readInt(p, r.i2) && readInt(p, r.j1) && readInt(p, r.j2) &&
                       readInt(p, r.iref) && readInt(p, r.jref) && readReal(p, r.x0) && readReal(p, r.y0) &&
                       readReal(p, r.scale) && readReal(p, r.angle) && readReal(p, r.level);
    if (!whole || r.i2 < r.i1 || r.j2 < r.j1 || !(r.scale >= 0))
        fatalLog(-9999999,
                 "Error in %s, line %ld: marker line not read whole, or with i2 < i1, j2 < j1 or a negative scale\n",
                 p.name, p.recordLine);
    m = r;
}

// The reference grid point (iref, jref + s) goes to (x0, y0); distances from
// it are multiplied by the scale and the block turns clockwise by the angle.
void placeNestedPoints(const Marker& m, const Extent& e, int s) {
    if (m.iref < 1 || m.iref > e.maxI || m.jref < 1 || m.jref > e.maxJ)
        fatalLog(-9999999, "Error in koosurf.nes: reference grid point (%d,%d) outside the nested block\n", m.iref,
                 m.jref);
    const double xr = Xgrid[m.iref][m.jref + s], yr = Ygrid[m.iref][m.jref + s];
    const double turn = m.angle * DegreesToRadians;
    const double twoPi = 2.0 * std::acos(-1.0);
    for (int i = 1; i <= e.maxI; ++i)
        for (int j = 1; j <= e.maxJ; ++j) {
            double& x = Xgrid[i][j + s];
            double& y = Ygrid[i][j + s];
            const double u = m.scale * (x - xr), v = m.scale * (y - yr);
            const double r = std::sqrt(u * u + v * v);
            // Direction seen from the reference, clockwise from +y.
            double a = std::acos(std::clamp(v / (r + 1e-30), -1.0, 1.0));
            if (u < 0) a = twoPi - a;
            a += turn;
            x = m.x0 + r * std::sin(a);
            y = m.y0 + r * std::cos(a);
        }
}

void appendOutblocking(Marker m, int s) {
    // The region comes from the file: shifted, it must still name grid lines.
    if (m.i2 > ni + 1LL || m.j2 + static_cast<long long>(s) > nj + 1LL)
        fatalLog(-9999999, "Error in koosurf.nes: outblocked region %d %d %d %d outside the grid\n", m.i1, m.i2, m.j1,
                 m.j2);
    m.j1 += s;
    m.j2 += s;
    {
        FileWriteScope writing;
        OutputFile out("control.nes", "a");
        std::FILE* c = out.get();
        if (!c) {
            logPrintf("Error opening control.nes file\n\n");
            return;
        }
        std::fprintf(c, "Add new data set for outblocking to control file: G 13 1 %d %d %d %d 2 %d\n", m.i1, m.i2,
                     m.j1, m.j2, nk);
        out.close();
    }
    if (m.i1 > 0) {
        if (G13Count + 1 > MaxG13)
            fatalLog(1, "Input error for outblocked areas (G 13 in control)\nData sets must not exceed 499\n");
        G13List[++G13Count] = G13Record{1, m.i1, m.i2, m.j1, m.j2, 2, nk};
    }
    BlockID = 0;
}

}  // namespace

void readKoosurf() {
    if (!gridArraysExist()) return;
    if (!importKoosurf()) fatalLog(-4, "Error, can not open koosurf file\n");
}

void addBlockFromKoosurf() {
    if (!gridArraysExist() || blockTableFull()) return;
    if (!addKoosurfBlock()) logPrintf("Error opening koosurf file\n\n");
}

void addNestedFromKoosurf() {
    if (!gridArraysExist() || blockTableFull()) return;
    PointFile p;
    if (!openPointFile(p, "koosurf.nes")) {
        logPrintf("Error opening koosurf.nes file\n\n");
        return;
    }
    p.refusalCode = -9999999;  // as every error of this file: the windows show it and go on

    // First pass: the mode of the last marker and the largest indexes.
    int mode = 0;
    Marker m{};
    Extent e{0, 0};
    for (long n = 0; n < MaxRecords; ++n) {
        GridPoint g;
        if (!startRecord(p, g.i)) break;
        if (isMarker(g.i)) {
            readMarker(p, m);
            mode = g.i - 999990;
            continue;
        }
        if (!readPointRest(p, g, mode == 7)) break;
        checkIndex(p, g, nullptr);
        widen(e, g);
    }
    closePointFile(p);

    const int s = lastBlockEnd();
    const long long lastI = e.maxI, lastJ = static_cast<long long>(s) + e.maxJ;
    if (lastI > ni - 2LL || lastJ >= nj - 1LL)
        fatalLog(-5,
                 "Error, increase G 1 values in control file and try again\n"
                 "The two first integers on G 1 data set should be at least %lld %lld\n",
                 lastI + 2, lastJ + 2);
    if (!openPointFile(p, "koosurf.nes")) {
        logPrintf("Error opening koosurf.nes file\n\n");
        return;
    }
    p.refusalCode = -9999999;  // as every error of this file: the windows show it and go on
    appendBlock(e, s, 1, 0);

    if (mode == 0) {
        // As in the first pass, a point line that cannot be read whole ends it.
        GridPoint g;
        for (long n = 0; n < MaxRecords && startRecord(p, g.i) && readPointRest(p, g, false); ++n) {
            checkIndex(p, g, &e);
            storePoint(g, s, g.water);
        }
        closePointFile(p);
        return;
    }
    if (mode == 7) {
        closePointFile(p);
        return;
    }

    // Second pass, modes 8 and 9: points "i j x y bed level"; markers again.
    for (long n = 0; n < MaxRecords; ++n) {
        GridPoint g;
        if (!startRecord(p, g.i)) break;
        if (isMarker(g.i)) {
            readMarker(p, m);
            continue;
        }
        if (!(readInt(p, g.j) && readReal(p, g.x) && readReal(p, g.y) && readReal(p, g.bed) && readReal(p, g.water)))
            break;
        checkIndex(p, g, &e);
        storePoint(g, s, mode == 8 ? g.water : m.level);
    }
    closePointFile(p);

    placeNestedPoints(m, e, s);
    appendOutblocking(m, s);
}
