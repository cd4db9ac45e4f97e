// Bed interpolation from the geodata points, per grid point of each block
// marked for it: the nearest point of every plan quadrant, then the diagonal
// weighting (F 129 1) or inverse distance, or the pair or plain mean that the
// found points allow. Grid lines i are shared out among the F 206 threads;
// every grid point is computed alone, so the levels do not depend on the
// thread count. With F 129 2 the gaps are filled in every interpolated block,
// and a point no fill reaches keeps its earlier level instead of a marker.
// Points that are not numbers take no part; the counts of points read, usable
// and used go to "ravavu", with a warning when all lie off the grid.
#include "core/grid/bed_interpolation.h"

#include "core/grid/geo_search.h"
#include "core/grid/geodata.h"
#include "core/grid/plan_extent.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// "ravavu.bed" shared by the threads of a block: one line per call, whole.
class BedLogWriter {
public:
    explicit BedLogWriter(std::FILE* f) : file_(f) {}
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char line[1024];
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(line, sizeof line, fmt, args);
        va_end(args);
        std::lock_guard<std::mutex> guard(lock_);
        if (n >= 0 && static_cast<std::size_t>(n) < sizeof line) {
            std::fputs(line, file_);
            return;
        }
        std::string longer(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
        va_start(args, fmt);
        std::vsnprintf(&longer[0], longer.size(), fmt, args);
        va_end(args);
        std::fputs(longer.c_str(), file_);
    }

private:
    std::FILE* file_;
    std::mutex lock_;
};

// Options of one call, read once.
struct BedInterpolationOptions {
    bool detail;           // F 1 D: exact values and detail lines
    bool diagonal;         // F 129 1
    bool distanceTest;     // F 129 2, with geodata points present
    SearchRadius radius;   // F 47 second value
    int lowestBedDepth;    // F 535
};

namespace {

constexpr double MissingLevel = -1e10;   // left out by the distance test
constexpr double Unfilled = -1e9;        // below: missing; the filling's "none"
constexpr double UnfilledTest = -1e8;
constexpr double DistanceTestCap = 1e6;

void setLevel(int i, int j, double level, const BedInterpolationOptions& o) {
    zval[i][j][1] = level;
    if (o.lowestBedDepth > 0 && Surfaces) Surfaces[3][i][j] = level - o.lowestBedDepth;
}

// Level of the grid point from the found points; the weights shown in the
// detail line go to w. False when no diagonal pair was complete (plain mean).
bool weightedLevel(const QuadrantNearest& h, const double z[4], bool diagonal, double& level, double w[4]) {
    const bool ne = h.index[QuadNE] >= 0, nw = h.index[QuadNW] >= 0, sw = h.index[QuadSW] >= 0,
               se = h.index[QuadSE] >= 0;
    const double dNE = h.dist[QuadNE], dNW = h.dist[QuadNW], dSW = h.dist[QuadSW], dSE = h.dist[QuadSE];
    const bool pairA = ne && sw, pairB = nw && se;
    for (int q = 0; q < 4; ++q) w[q] = 0;
    const double wA = pairA ? dSW / (dSW + dNE) : 0, wB = pairB ? dSE / (dSE + dNW) : 0;
    const double zA = wA * z[QuadNE] + (1 - wA) * z[QuadSW];
    const double zB = wB * z[QuadNW] + (1 - wB) * z[QuadSE];
    if (pairA && pairB) {
        if (diagonal) {
            const double share = (dSW + dNE) / (dNE + dNW + dSW + dSE);
            level = share * zB + (1 - share) * zA;
            w[QuadNE] = (1 - share) * wA;
            w[QuadSW] = (1 - share) * (1 - wA);
            w[QuadNW] = share * wB;
            w[QuadSE] = share * (1 - wB);
        } else {
            double sum = 0;
            for (int q = 0; q < 4; ++q) sum += w[q] = 1 / (h.dist[q] + 1e-20);
            level = 0;
            for (int q = 0; q < 4; ++q) level += (w[q] /= sum) * z[q];
        }
        return true;
    }
    if (pairA) {
        level = zA;
        w[QuadNE] = wA;
        w[QuadSW] = 1 - wA;
        return true;
    }
    if (pairB) {
        level = zB;
        w[QuadNW] = wB;
        w[QuadSE] = 1 - wB;
        return true;
    }
    int found = 0;
    double sum = 0;
    for (int q = 0; q < 4; ++q)
        if (h.index[q] >= 0) {
            ++found;
            sum += z[q];
        }
    level = sum / found;
    for (int q = 0; q < 4; ++q)
        if (h.index[q] >= 0) w[q] = 1.0 / found;
    return false;
}

// Several threads may mark the same point; each only ever stores 1.
void markUsed(const BedBlockTask& t, int k) {
    if (t.usedMarks && k >= 0) __atomic_store_n(&t.usedMarks[k], static_cast<unsigned char>(1), __ATOMIC_RELAXED);
}

void interpolatePoint(int i, int j, const BedBlockTask& t) {
    const BedInterpolationOptions& o = *t.options;
    const double X = Xgrid[i][j], Y = Ygrid[i][j];
    QuadrantNearest h;
    if (t.index) t.index->search(X, Y, o.radius, h);
    else scanQuadrants(*t.points, X, Y, o.radius, h);
    double z[4];
    for (int q = 0; q < 4; ++q) z[q] = h.index[q] >= 0 ? t.levels[h.index[q]] : 0.0;

    bool exact = false;
    if (o.detail) {
        for (int q : {QuadSE, QuadSW, QuadNW, QuadNE}) {
            if (h.index[q] < 0 || !(h.dist[q] < t.exactDistance)) continue;
            setLevel(i, j, z[q], o);
            markUsed(t, h.index[q]);
            t.log->printf("Using exact value for %d %d: %lf\n", i, j, z[q]);
            exact = true;
            break;
        }
        if (!exact) {
            auto shown = [&](int q) { return h.index[q] < 0 ? 0 : t.fileIndex ? t.fileIndex[h.index[q]] : h.index[q]; };
            t.log->printf("Interpolation point (%6d,%6d) from %6d %6d %6d %6d\n", i, j, shown(QuadNE), shown(QuadNW),
                          shown(QuadSW), shown(QuadSE));
        }
    }
    if (o.distanceTest) {
        double dmin = DistanceTestCap;
        for (int q = 0; q < 4; ++q)
            if (h.index[q] >= 0) dmin = std::min(dmin, h.dist[q]);
        const double side = std::sqrt(areaij[std::max(i, 2)][std::max(j, 2)]);
        if (dmin > 2 * side) {
            zval[i][j][1] = MissingLevel;
            return;
        }
    }
    if (exact) return;
    if (h.index[QuadNE] < 0 && h.index[QuadNW] < 0 && h.index[QuadSW] < 0 && h.index[QuadSE] < 0) return;

    double level, w[4];
    const bool paired = weightedLevel(h, z, o.diagonal, level, w);
    if (!paired) t.log->printf("\nWarning, using approximate value for i,j=%d %d\n", i, j);
    setLevel(i, j, level, o);
    for (int q = 0; q < 4; ++q)
        if (w[q] != 0) markUsed(t, h.index[q]);
    if (o.detail)
        t.log->printf("Details point (%d,%d) z-value: %lf d: %lf %lf %lf %lf, w: %lf %lf %lf %lf, zg: %lf %lf %lf %lf\n",
                      i, j, level, h.dist[QuadNE], h.dist[QuadNW], h.dist[QuadSW], h.dist[QuadSE], w[QuadNE],
                      w[QuadNW], w[QuadSW], w[QuadSE], z[QuadNE], z[QuadNW], z[QuadSW], z[QuadSE]);
    if (!paired) t.log->printf("Warning, scewed value for i,j=%d %d\n", i, j);
}

bool interpolated(const BlockRecord& b) { return b.interpolate == 1 && b.kind != 1 && b.derived == 0; }

// The grid points of a block, clipped to the grid arrays.
struct PointRange {
    int i0, i1, j0, j1;
    bool empty() const { return i1 < i0 || j1 < j0; }
    long size() const { return empty() ? 0 : static_cast<long>(i1 - i0 + 1) * (j1 - j0 + 1); }
};

PointRange pointsOf(const BlockRecord& b) {
    return {std::max(b.istart - 1, 0), std::min(b.iend, ni + 1), std::max(b.jstart - 1, 0), std::min(b.jend, nj + 1)};
}

// Written by the thread that interpolates (the computation thread or the
// editor's), read by the run letter after it.
std::mutex LastUseLock;
GeodataUse LastUse;

// The usable points: numbers throughout. A level that is not a number would
// otherwise become the bed of every grid point it is nearest to.
struct UsablePoints {
    std::vector<double> x, y, z;
    std::vector<int> fileIndex;  // empty: every point is usable, the arrays are used as they are
    int count = 0;
};

UsablePoints usablePoints(const double* x, const double* y, const double* z, int count) {
    UsablePoints u;
    auto usable = [&](int k) { return std::isfinite(x[k]) && std::isfinite(y[k]) && std::isfinite(z[k]); };
    int n = 0;
    for (int k = 0; k < count; ++k) n += usable(k) ? 1 : 0;
    u.count = n;
    if (n == count) return u;
    for (int k = 0; k < count; ++k) {
        if (!usable(k)) continue;
        u.x.push_back(x[k]);
        u.y.push_back(y[k]);
        u.z.push_back(z[k]);
        u.fileIndex.push_back(k);
    }
    return u;
}

// The counts go to the main log, where a user looks first.
void reportUse(const GeodataUse& u, bool gridKnown) {
    LogScope log;
    log.printf("Bed interpolation: %d geodata points read, %d usable, %d used for grid levels\n", u.read, u.usable,
               u.used);
    if (u.read > u.usable)
        log.printf("Warning: %d geodata points are not numbers in x, y or z and are not used\n", u.read - u.usable);
    if (gridKnown && u.usable > 0 && u.outside == u.usable)
        log.printf("Warning: all %d usable geodata points lie outside the grid (more than one grid cell beyond "
                   "it); the bed levels come from points outside the grid\n",
                   u.outside);
}

}  // namespace

GeodataUse lastGeodataUse() {
    std::lock_guard<std::mutex> guard(LastUseLock);
    return LastUse;
}

void interpolateBedBlock(const BedBlockTask& t) {
    const IndexRange lines = balancedRange(std::max(t.istart - 1, 0), std::min(t.iend, ni + 1), omp_get_thread_num(),
                                           omp_get_num_threads());
    const int j0 = std::max(t.jstart - 1, 0), j1 = std::min(t.jend, nj + 1);
    for (int i = lines.first; i <= lines.last; ++i)
        for (int j = j0; j <= j1; ++j) interpolatePoint(i, j, t);
}

int fillBedGaps(int i0, int i1, int j0, int j1) {
    int left = 0;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            if (!(zval[i][j][1] < Unfilled)) continue;
            double zb = Unfilled;
            int h = i - 1;
            for (; h >= i0; --h)
                if (zval[h][j][1] > Unfilled) {
                    zb = zval[h][j][1];
                    break;
                }
            int k = i + 1;
            for (; k <= i1; ++k)
                if (zval[k][j][1] > Unfilled) break;
            double level;
            if (k <= i1) {
                const double zf = zval[k][j][1];
                if (zb < UnfilledTest) {
                    level = zf;
                } else if (zf < UnfilledTest) {
                    level = zb;
                } else {
                    const double ahead = 1.0 / (k - i), behind = 1.0 / (i - h);
                    const double wf = ahead / (behind + ahead);
                    level = (1 - wf) * zb + wf * zf;
                }
            } else {
                level = zb >= UnfilledTest ? zb : Unfilled;
            }
            zval[i][j][1] = level;
            if (!(level > Unfilled)) ++left;
        }
    return left;
}

int interpolateBed() {
    const int result = interpolateBedWith(GeoSearchKind::Indexed);
    takeStartingBed();
    return result;
}

int interpolateBedWith(GeoSearchKind search) {
    if (NoGeoPoints.load(std::memory_order_acquire) == 0) readGeodata();
    // The count first: the arrays read after it hold at least that many points.
    int count = NoGeoPoints.load(std::memory_order_acquire);
    const GeoPointSet points{xg, yg, count};
    if (!points.x || !points.y || !zg) count = 0;
    const UsablePoints usable = count > 0 ? usablePoints(points.x, points.y, zg, count) : UsablePoints{};
    const bool filtered = !usable.fileIndex.empty() || (count > 0 && usable.count == 0);
    const GeoPointSet used = filtered ? GeoPointSet{usable.x.data(), usable.y.data(), usable.count}
                                      : GeoPointSet{points.x, points.y, count};
    const double* levels = filtered ? usable.z.data() : zg;
    std::vector<unsigned char> usedMarks(static_cast<std::size_t>(used.count), 0);

    BedInterpolationOptions options;
    options.detail = Fletter(1) == 'D';
    options.diagonal = Fint(129) == 1;
    // With no point at all there is nothing to be far from.
    options.distanceTest = Fint(129) == 2 && used.count > 0;
    options.radius = SearchRadius::fromValue(Freal(47, 2));
    options.lowestBedDepth = Fint(535);

    const bool grid = Xgrid && Ygrid && zval;
    const int lastBlock = std::min(NoBlocks, MaxBlocks);
    if (grid && options.lowestBedDepth > 0 && Surfaces && lastBlock >= 1) {
        const PointRange r = pointsOf(BlockTable[1]);
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j) Surfaces[3][i][j] = zval[i][j][1];
    }

    OutputFile bedOut("ravavu.bed", "a");
    std::FILE* bed = bedOut.get();
    if (!bed) fatalStatus(-3, "cannot open file 'ravavu.bed' ");
    BedLogWriter log(bed);

    GeoPointIndex index;
    const bool indexed = search == GeoSearchKind::Indexed && used.count > 0 && index.build(used);
    const int threads = std::max(Fint(206), 1);
    // Levels from before, of every block the distance test may leave gaps in.
    std::vector<std::pair<int, std::vector<double>>> earlier;
    for (int n = 1; grid && n <= lastBlock; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (!interpolated(b)) continue;
        StatusText.format(" Interpolating block %d ", n);
        const PointRange r = pointsOf(b);
        if (r.empty()) continue;
        if (options.distanceTest) {
            std::vector<double> before;
            before.reserve(static_cast<std::size_t>(r.size()));
            for (int i = r.i0; i <= r.i1; ++i)
                for (int j = r.j0; j <= r.j1; ++j) before.push_back(zval[i][j][1]);
            earlier.emplace_back(n, std::move(before));
        }
        const BedBlockTask task{b.istart, b.iend, b.jstart, b.jend, Freal(47, 1), &log, &options, &used,
                                levels, indexed ? &index : nullptr, filtered ? usable.fileIndex.data() : nullptr,
                                usedMarks.data()};
#pragma omp parallel num_threads(threads) if (threads > 1)
        interpolateBedBlock(task);
    }

    for (const auto& [n, before] : earlier) {
        const PointRange r = pointsOf(BlockTable[n]);
        if (fillBedGaps(r.i0, r.i1, r.j0, r.j1) == 0) continue;
        // No present level on the whole line j: the level from before stays.
        int kept = 0;
        std::size_t at = 0;
        for (int i = r.i0; i <= r.i1; ++i)
            for (int j = r.j0; j <= r.j1; ++j, ++at)
                if (!(zval[i][j][1] > Unfilled)) {
                    zval[i][j][1] = before[at];
                    ++kept;
                }
        log.printf("Warning: %d grid points of block %d got no bed level; earlier levels kept\n", kept, n);
    }
    StatusText.set("Finished bed interpolation");
    bedOut.close();

    GeodataUse use;
    use.read = count;
    use.usable = used.count;
    for (unsigned char m : usedMarks) use.used += m;
    const PlanBox box = grid ? gridPlanBox(interpolated) : PlanBox{};
    if (!box.empty())
        for (int k = 0; k < used.count; ++k) use.outside += box.holds(used.x[k], used.y[k]) ? 0 : 1;
    {
        std::lock_guard<std::mutex> guard(LastUseLock);
        LastUse = use;
    }
    reportUse(use, !box.empty());
    return 0;
}

void takeStartingBed() {
    if (!Surfaces || !Surfaces[0] || !zval) return;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) Surfaces[0][i][j] = zval[i][j][1];
}
