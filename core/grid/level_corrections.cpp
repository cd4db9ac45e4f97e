#include "core/grid/level_corrections.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {
// Forward sweep: j outer, i inner, both ascending. Backward: both descending.
template <class Fn>
inline void sweepForward(int i0, int i1, int j0, int j1, Fn fn) {
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) fn(i, j);
}

template <class Fn>
inline void sweepBackward(int i0, int i1, int j0, int j1, Fn fn) {
    for (int j = j1; j >= j0; --j)
        for (int i = i1; i >= i0; --i) fn(i, j);
}

// Everything the rules of one call share: the block, the arrays and the limits.
struct Block {
    int istart, iend, jstart, jend;
    int top;            // nk: the water-surface level of zval
    double d1, d2;      // dry and shallow limits (F 94)
    int** n;            // nolevelsij
    int** a;            // activeij

    double depth(int i, int j) const { return zval[i][j][top] - zval[i][j][1]; }
    bool wet(int i, int j) const { return n[i][j] > 1; }

    // Depths of the corners of column (i, j).
    void cornerDepths(int i, int j, double d[4]) const {
        d[0] = depth(i - 1, j - 1);
        d[1] = depth(i, j - 1);
        d[2] = depth(i, j);
        d[3] = depth(i - 1, j);
    }
    double depthSum(int i, int j) const {
        return depth(i - 1, j - 1) + depth(i, j - 1) + depth(i, j) + depth(i - 1, j);
    }
    double meanDepth(int i, int j) const { return 0.25 * depthSum(i, j); }
    double positiveDepthSum(int i, int j) const {
        double d[4];
        cornerDepths(i, j, d);
        double s = 0;
        for (double v : d) s += std::max(v, 0.0);
        return s;
    }
    int largestCorner(int i, int j) const {
        return std::max(std::max(n[i - 1][j - 1], n[i][j - 1]), std::max(n[i][j], n[i - 1][j]));
    }
    int smallestCorner(int i, int j) const {
        return std::min(std::min(n[i - 1][j - 1], n[i][j - 1]), std::min(n[i][j], n[i - 1][j]));
    }

    // One thin layer at the point.
    void open(int i, int j) const {
        n[i][j] = 2;
        double* z = zval[i][j];
        z[1] = std::min(z[1], z[top] - d1 - 1e-6);
    }
    // Depth at least h at the point.
    void giveDepth(int i, int j, double h) const {
        double* z = zval[i][j];
        z[1] = std::min(z[1], z[top] - h);
    }

    // Sweeps over all points and all columns of the block.
    template <class Fn> void pointsForward(Fn fn) const { sweepForward(istart - 1, iend, jstart - 1, jend, fn); }
    template <class Fn> void pointsBackward(Fn fn) const { sweepBackward(istart - 1, iend, jstart - 1, jend, fn); }
    template <class Fn> void columnsForward(Fn fn) const { sweepForward(istart, iend, jstart, jend, fn); }
    template <class Fn> void columnsBackward(Fn fn) const { sweepBackward(istart, iend, jstart, jend, fn); }
};

Block makeBlock(int istart, int iend, int jstart, int jend) {
    return Block{istart, iend, jstart, jend, nk, Freal(94, 1), Freal(94, 2), nolevelsij, activeij};
}

inline void atMost(int& v, int limit) { v = std::min(v, limit); }

// ---------------------------------------------------------------- level counts

// F 383 1: a column dry on one diagonal keeps one layer at the other two corners.
void keepDiagonalLayers(const Block& b) {
    int** n = b.n;
    b.columnsForward([&](int i, int j) {
        if (b.largestCorner(i, j) <= 1) return;
        if (b.depth(i, j) < b.d1 && b.depth(i - 1, j - 1) < b.d1) {
            atMost(n[i][j - 1], 2);
            atMost(n[i - 1][j], 2);
        }
        if (b.depth(i - 1, j) < b.d1 && b.depth(i, j - 1) < b.d1) {
            atMost(n[i][j], 2);
            atMost(n[i - 1][j - 1], 2);
        }
    });
}

// F 383 2: an inner point gets about the mean of its count and the smallest
// corner count of the four columns around it. blockpointij is the work array
// and is left zero.
void limitByColumnMinimum(const Block& b) {
    int** n = b.n;
    int** w = blockpointij;
    b.columnsForward([&](int i, int j) { w[i][j] = b.smallestCorner(i, j); });
    sweepForward(b.istart, b.iend - 1, b.jstart, b.jend - 1, [&](int i, int j) {
        // The four columns that share point (i, j); all lie in the block.
        const int m = std::min(std::min(w[i][j], w[i + 1][j]), std::min(w[i][j + 1], w[i + 1][j + 1]));
        int c = n[i][j] + m;
        c = c < 6 ? 2 : c / 2;
        atMost(n[i][j], c);
    });
    b.columnsForward([&](int i, int j) { w[i][j] = 0; });
}

// F 508 1-3: a point next to a dry point gets no more levels than its
// neighbour on the far side.
void limitNextToDry(const Block& b, int i, int j) {
    int** n = b.n;
    int& c = n[i][j];
    if (n[i - 1][j] < 2 && n[i + 1][j] > 0) atMost(c, n[i + 1][j]);
    if (n[i + 1][j] < 2 && n[i - 1][j] > 0) atMost(c, n[i - 1][j]);
    if (n[i][j - 1] < 2 && n[i][j + 1] > 0) atMost(c, n[i][j + 1]);
    if (n[i][j + 1] < 2 && n[i][j - 1] > 0) atMost(c, n[i][j - 1]);
}

// F 508 4: a point between a dry point and a deep one keeps at least one layer.
void raiseNextToDry(const Block& b, int i, int j) {
    int** n = b.n;
    int& c = n[i][j];
    if (n[i - 1][j] < 2 && n[i + 1][j] > 2) c = std::max(c, 2);
    if (n[i + 1][j] < 2 && n[i - 1][j] > 2) c = std::max(c, 2);
    if (n[i][j - 1] < 2 && n[i][j + 1] > 2) c = std::max(c, 2);
    if (n[i][j + 1] < 2 && n[i][j - 1] > 2) c = std::max(c, 2);
}

// The pair sweeps of the F 159 2nd rules: pairs (i, j)-(i+1, j), then pairs
// (i, j)-(i, j+1). Both points of a pair are points of the block, so that a
// block never writes into a neighbouring block's points.
template <class AcrossI, class AcrossJ>
void pairSweeps(const Block& b, AcrossI acrossI, AcrossJ acrossJ) {
    sweepForward(b.istart + 1, b.iend - 1, b.jstart + 1, b.jend - 1, acrossI);
    sweepForward(b.istart + 1, b.iend - 1, b.jstart + 1, b.jend - 1, acrossJ);
}

// F 159 2nd 2, 3, 11: a dry pair between wet banks is opened.
void openDryPairs(const Block& b) {
    const Block& p = b;
    pairSweeps(
        b,
        [&](int i, int j) {
            if (p.n[i][j] == 1 && p.n[i + 1][j] == 1 && p.wet(i, j - 1) && p.wet(i, j + 1) && p.wet(i + 1, j - 1) &&
                p.wet(i + 1, j + 1)) {
                p.open(i, j);
                p.open(i + 1, j);
            }
        },
        [&](int i, int j) {
            if (p.n[i][j] == 1 && p.n[i][j + 1] == 1 && p.wet(i - 1, j) && p.wet(i + 1, j) && p.wet(i - 1, j + 1) &&
                p.wet(i + 1, j + 1)) {
                p.open(i, j);
                p.open(i, j + 1);
            }
        });
}

// F 159 2nd 3: a pair across the shore line whose depths nearly cancel falls dry.
void closeShorePairs(const Block& b) {
    const double limit = 0.1 * b.d1;
    int** n = b.n;
    pairSweeps(
        b,
        [&](int i, int j) {
            const double da = b.depth(i, j), db = b.depth(i + 1, j);
            if (da * db < 0 && da + db < limit) n[i][j] = n[i + 1][j] = 1;
        },
        [&](int i, int j) {
            const double da = b.depth(i, j), db = b.depth(i, j + 1);
            if (da * db < 0 && da + db < limit) n[i][j] = n[i][j + 1] = 1;
        });
}

// F 159 2nd 11, 12 (endsDry) and 14: a dry pair with wet points on both
// sides is opened; with endsDry only when the points beyond its ends are dry.
void openDryPassages(const Block& b, bool endsDry) {
    int** n = b.n;
    pairSweeps(
        b,
        [&](int i, int j) {
            if (n[i][j] != 1 || n[i + 1][j] != 1) return;
            if (endsDry && (n[i - 1][j] >= 2 || n[i + 2][j] >= 2)) return;
            if ((b.wet(i, j + 1) || b.wet(i + 1, j + 1)) && (b.wet(i, j - 1) || b.wet(i + 1, j - 1))) {
                b.open(i, j);
                b.open(i + 1, j);
            }
        },
        [&](int i, int j) {
            if (n[i][j] != 1 || n[i][j + 1] != 1) return;
            if (endsDry && (n[i][j - 1] >= 2 || n[i][j + 2] >= 2)) return;
            if ((b.wet(i - 1, j) || b.wet(i - 1, j + 1)) && (b.wet(i + 1, j) || b.wet(i + 1, j + 1))) {
                b.open(i, j);
                b.open(i, j + 1);
            }
        });
}

// F 183 not 2: a wet point whose four neighbours are dry falls dry.
void dropIsolatedPoints(const Block& b) {
    int** n = b.n;
    b.pointsForward([&](int i, int j) {
        const int around = std::max(std::max(n[i - 1][j], n[i + 1][j]), std::max(n[i][j - 1], n[i][j + 1]));
        if (around < 2 && n[i][j] > 1) n[i][j] = 1;
    });
}

// F 528 1: a single dry point under water between two wet points gets a layer.
void bridgeDryPoints(const Block& b) {
    int** n = b.n;
    int** regular = unstruct2A;
    auto bridge = [&](int i, int j) {
        if (n[i][j] == 1 && n[i - 1][j] > 1 && n[i + 1][j] > 1 && b.depth(i, j) > 0) {
            n[i][j] = 2;
            regular[i][j] = 2;
        }
        if (n[i][j] == 1 && n[i][j - 1] > 1 && n[i][j + 1] > 1 && b.depth(i, j) > 0) {
            n[i][j] = 2;
            regular[i][j] = 2;
        }
    };
    sweepForward(b.istart, b.iend - 1, b.jstart, b.jend - 1, bridge);
    sweepBackward(b.istart, b.iend - 1, b.jstart, b.jend - 1, bridge);
}

// F 159 4th 2: the border points follow the first inner line.
void raiseBorderPoints(const Block& b) {
    int** n = b.n;
    b.columnsForward([&](int i, int j) {
        if (i == b.istart) n[i - 1][j] = std::max(n[i - 1][j], n[i][j]);
        if (i == b.iend) n[i][j] = std::max(n[i][j], n[i - 1][j]);
        if (j == b.jstart) n[i][j - 1] = std::max(n[i][j - 1], n[i][j]);
        if (j == b.jend) n[i][j] = std::max(n[i][j], n[i][j - 1]);
    });
}

// F 64 114: a column mostly above the water keeps one layer at its corners.
void thinDryColumns(const Block& b) {
    int** n = b.n;
    b.columnsForward([&](int i, int j) {
        if (b.a[i][j] <= 0 || !(b.depthSum(i, j) < 0)) return;
        atMost(n[i - 1][j - 1], 2);
        atMost(n[i][j - 1], 2);
        atMost(n[i][j], 2);
        atMost(n[i - 1][j], 2);
    });
}

// --------------------------------------------------------------- column counts

// Removes the columns with cells for which `drop` holds.
template <class Drop>
void removeColumns(const Block& b, Drop drop) {
    b.columnsForward([&](int i, int j) {
        if (b.a[i][j] > 0 && drop(i, j)) b.a[i][j] = 0;
    });
}

// F 380 2 and 3: roughness height of the column, or 3 grain diameters of the
// finest fraction when larger.
double roughnessHeight(int i, int j) {
    double k = 0;
    if (Broughness && pointbed) {
        const int bed = pointbed[i][j];
        if (bed > 0 && static_cast<long>(bed) < (ni + 3L) * (nj + 3L)) k = Broughness[bed];
    }
    if (nfractions >= 1 && nfractions <= MaxSedimentFractions + 1) k = std::max(k, 3.0 * Diameter[nfractions]);
    return k;
}

// F 380 5: the surface of a new wet column is levelled to within 2 % of its
// diagonal around the level of its deepest wet corner. A column without a
// corner under water has no reference and keeps its levels.
void levelNewColumnSurface(const Block& b, int i, int j) {
    const int ci[4] = {i, i - 1, i, i - 1};
    const int cj[4] = {j, j, j - 1, j - 1};
    int chosen = -1;
    double deepest = 0;
    for (int c = 0; c < 4; ++c) {
        const double d = b.depth(ci[c], cj[c]);
        if (d > 0 && (chosen < 0 || d > deepest)) {
            chosen = c;
            deepest = d;
        }
    }
    if (chosen < 0) return;
    const double s = zval[ci[chosen]][cj[chosen]][b.top];
    const double length = std::hypot(Xgrid[i][j] - Xgrid[i - 1][j - 1], Ygrid[i][j] - Ygrid[i - 1][j - 1]);
    const double lo = s - 0.02 * length, hi = s + 0.02 * length;
    for (int c = 0; c < 4; ++c) {
        double& level = zval[ci[c]][cj[c]][b.top];
        level = std::min(std::max(level, lo), hi);
    }
}

// F 380 6: a column with at least three corners shallower than the dry limit
// gets no corner deeper than it.
void limitShallowColumn(const Block& b, int i, int j) {
    const int ci[4] = {i - 1, i, i, i - 1};
    const int cj[4] = {j - 1, j - 1, j, j};
    int shallow = 0;
    for (int c = 0; c < 4; ++c)
        if (b.depth(ci[c], cj[c]) < b.d1) ++shallow;
    if (shallow < 3) return;
    for (int c = 0; c < 4; ++c) {
        if (b.depth(ci[c], cj[c]) < b.d1) continue;
        double* z = zval[ci[c]][cj[c]];
        z[1] = std::max(z[1], z[b.top] - b.d1);
    }
}

void applyF380(const Block& b, int option) {
    switch (option) {
    case 1:
        removeColumns(b, [&](int i, int j) {
            return (b.depth(i, j) < 0 && b.depth(i - 1, j - 1) < 0) || (b.depth(i - 1, j) < 0 && b.depth(i, j - 1) < 0);
        });
        break;
    case 2:
        // Multiplied form of sum / k < 0.4: no 0/0 when k is 0.
        if (Iter.load() > 1)
            removeColumns(b, [&](int i, int j) { return b.positiveDepthSum(i, j) < 0.4 * roughnessHeight(i, j); });
        break;
    case 3:
        removeColumns(b, [&](int i, int j) { return 0.25 * b.positiveDepthSum(i, j) < 0.1 * roughnessHeight(i, j); });
        break;
    case 4:
        removeColumns(b, [&](int i, int j) { return b.meanDepth(i, j) < b.d1; });
        break;
    case 5:
        b.columnsForward([&](int i, int j) {
            if (b.a[i][j] > 0 && markij && markij[i][j] == 0) levelNewColumnSurface(b, i, j);
        });
        break;
    case 6:
        b.columnsForward([&](int i, int j) { limitShallowColumn(b, i, j); });
        break;
    case 7:
        removeColumns(b, [&](int i, int j) { return b.meanDepth(i, j) < 0; });
        break;
    case 8:
        removeColumns(b, [&](int i, int j) { return 0.25 * b.positiveDepthSum(i, j) < b.d1; });
        break;
    default:
        break;
    }
}

// F 159 4th 5: a column with at least three dry corners and a dry side facing
// an empty column is a dry tip and goes.
void removeDryTips(const Block& b) {
    int** a = b.a;
    removeColumns(b, [&](int i, int j) {
        const bool sw = b.wet(i - 1, j - 1), se = b.wet(i, j - 1), ne = b.wet(i, j), nw = b.wet(i - 1, j);
        if (sw + se + ne + nw > 1) return false;
        return (!se && !ne && a[i + 1][j] == 0) || (!sw && !nw && a[i - 1][j] == 0) ||
               (!nw && !ne && a[i][j + 1] == 0) || (!sw && !se && a[i][j - 1] == 0);
    });
}

// Wet connections of column (i, j): sides whose neighbour has cells and at
// least one wet side point.
int wetConnections(const Block& b, int i, int j) {
    int** a = b.a;
    const bool sw = b.wet(i - 1, j - 1), se = b.wet(i, j - 1), ne = b.wet(i, j), nw = b.wet(i - 1, j);
    return (a[i + 1][j] > 0 && (se || ne)) + (a[i - 1][j] > 0 && (sw || nw)) + (a[i][j + 1] > 0 && (nw || ne)) +
           (a[i][j - 1] > 0 && (sw || se));
}

// F 159 1st 1: 30 passes removing columns with fewer than two wet connections.
void removeDeadEnds(const Block& b) {
    for (int pass = 0; pass < 30; ++pass)
        b.columnsForward([&](int i, int j) {
            if (wetConnections(b, i, j) < 2) b.a[i][j] = 0;
        });
}

// F 159 4th 1 or above 4: columns joined to no neighbour through a wet side
// are removed, sweep after sweep, until the remaining cells stop changing.
void removeIsolatedColumns(const Block& b) {
    int** a = b.a;
    long previous = 0;
    for (int iteration = 0; iteration < 15; ++iteration) {
        long sum = 0;
        auto visit = [&](int i, int j) {
            if (a[i][j] > 0 && wetConnections(b, i, j) == 0) a[i][j] = 0;
            sum += a[i][j];
        };
        b.columnsForward(visit);
        b.columnsBackward(visit);
        if (sum == previous) break;
        previous = sum;
    }
}

// F 159 2nd 1, 4, 5, 6, 7, 8: narrow passages between two columns with cells
// are deepened at their side points. The side between columns (i1, j1) and
// (i2, j2) runs from point (pi, pj) to point (qi, qj); (bi1, bj1) and
// (bi2, bj2) are the columns beyond the two, away from the side.
struct Side {
    int i1, j1, i2, j2;  // the lower-index column, then the higher-index one
    int pi, pj, qi, qj;  // side points
    int bi1, bj1, bi2, bj2;
};

void deepenSide(const Block& b, const Side& s, int option) {
    int** a = b.a;
    if (a[s.i1][s.j1] <= 0 || a[s.i2][s.j2] <= 0) return;
    const double dp = b.depth(s.pi, s.pj), dq = b.depth(s.qi, s.qj);
    const double sum = dp + dq;
    auto giveBoth = [&](double h) {
        b.giveDepth(s.pi, s.pj, h);
        b.giveDepth(s.qi, s.qj, h);
    };
    switch (option) {
    case 1:
        if (sum < 1.6 * b.d1) giveBoth(0.8 * b.d1);
        return;
    case 4:
        if (sum < 4 * b.d1) giveBoth(2 * b.d1);
        return;
    case 7:
        if (sum < b.d2) giveBoth(b.d2);
        return;
    default:
        break;
    }
    // 5, 6, 8: the target depth grows to a quarter of the mean depth of a
    // column one cell deep at the end of a passage (6: of both columns always).
    const double base = option == 8 ? b.d2 : b.d1;
    const double q1 = 0.25 * b.meanDepth(s.i1, s.j1), q2 = 0.25 * b.meanDepth(s.i2, s.j2);
    const bool always = option == 6;
    const bool end1 = always || (a[s.i1][s.j1] == 1 && a[s.bi1][s.bj1] == 0);
    const bool end2 = always || (a[s.i2][s.j2] == 1 && a[s.bi2][s.bj2] == 0);
    const double t1 = end1 ? std::max(q1, base) : base;
    const double t = end2 ? std::max(q2, t1) : t1;
    if (!(0.5 * sum < t)) return;
    if (option == 8) {
        if (b.wet(s.pi, s.pj)) b.giveDepth(s.pi, s.pj, t);
        if (b.wet(s.qi, s.qj)) b.giveDepth(s.qi, s.qj, t);
    } else {
        giveBoth(t);
    }
}

void deepenNarrowPassages(const Block& b, int option) {
    sweepForward(b.istart, b.iend, b.jstart, b.jend - 1, [&](int i, int j) {
        deepenSide(b, Side{i, j, i, j + 1, i - 1, j, i, j, i, j - 1, i, j + 2}, option);
    });
    sweepForward(b.istart, b.iend - 1, b.jstart, b.jend, [&](int i, int j) {
        deepenSide(b, Side{i, j, i + 1, j, i, j - 1, i, j, i - 1, j, i + 2, j}, option);
    });
}

// F 159 5th 1: every wet corner of a column with cells gets the shallow depth.
void deepenWetCorners(const Block& b) {
    b.columnsForward([&](int i, int j) {
        if (b.a[i][j] <= 0) return;
        const int ci[4] = {i - 1, i, i, i - 1};
        const int cj[4] = {j - 1, j - 1, j, j};
        for (int c = 0; c < 4; ++c)
            if (b.wet(ci[c], cj[c])) b.giveDepth(ci[c], cj[c], b.d2);
    });
}

// F 391: a deep corner sticking out of the wet area (both adjacent sides face
// empty columns, the other corners one layer at most) is cut to one layer.
void cutWetTips(const Block& b) {
    int** n = b.n;
    int** a = b.a;
    b.columnsForward([&](int i, int j) {
        if (a[i][j] <= 0) return;
        struct Tip {
            int pi, pj;          // the corner
            int ai, aj, bi, bj;  // the columns across its two sides
        };
        const Tip tips[4] = {{i, j, i + 1, j, i, j + 1},
                             {i - 1, j - 1, i - 1, j, i, j - 1},
                             {i, j - 1, i + 1, j, i, j - 1},
                             {i - 1, j, i - 1, j, i, j + 1}};
        const int ci[4] = {i - 1, i, i, i - 1};
        const int cj[4] = {j - 1, j - 1, j, j};
        for (const Tip& t : tips) {
            if (a[t.ai][t.aj] != 0 || a[t.bi][t.bj] != 0 || n[t.pi][t.pj] <= 2) continue;
            bool othersThin = true;
            for (int c = 0; c < 4; ++c)
                if ((ci[c] != t.pi || cj[c] != t.pj) && n[ci[c]][cj[c]] > 2) othersThin = false;
            if (!othersThin) continue;
            n[t.pi][t.pj] = 2;
            a[i][j] = 1;
        }
    });
}

// F 430: no new column next to columns that had no cells before.
void removeUnsupportedColumns(const Block& b) {
    int** a = b.a;
    sweepForward(b.istart + 1, b.iend - 1, b.jstart + 1, b.jend - 1, [&](int i, int j) {
        if (a[i][j] > 0 && markij[i - 1][j] == 0 && markij[i + 1][j] == 0 && markij[i][j - 1] == 0 &&
            markij[i][j + 1] == 0)
            a[i][j] = 0;
    });
}
}  // namespace

bool levelCorrectionBoundsHold(int istart, int iend, int jstart, int jend) {
    return istart >= 2 && jstart >= 2 && iend <= ni - 1 && jend <= nj - 1;
}

void adjustLevelCounts(int istart, int iend, int jstart, int jend) {
    assert(levelCorrectionBoundsHold(istart, iend, jstart, jend));
    if (!levelCorrectionBoundsHold(istart, iend, jstart, jend) || !nolevelsij || !zval) return;
    const Block b = makeBlock(istart, iend, jstart, jend);

    if (Fint(383) == 1) keepDiagonalLayers(b);
    if (Fint(383) == 2 && blockpointij) limitByColumnMinimum(b);

    auto limit = [&](int i, int j) { limitNextToDry(b, i, j); };
    switch (Fint(508)) {
    case 1:
        b.pointsForward(limit);
        break;
    case 2:
        sweepForward(istart, iend - 1, jstart, jend - 1, limit);
        break;
    case 3:
        b.pointsForward(limit);
        b.pointsBackward(limit);
        break;
    case 4: {
        auto raise = [&](int i, int j) { raiseNextToDry(b, i, j); };
        b.pointsForward(raise);
        b.pointsBackward(raise);
        break;
    }
    default:
        break;
    }

    const int pairs = Fint(159, 2);
    if (pairs == 2 || pairs == 3 || pairs == 11) openDryPairs(b);
    if (pairs == 3) closeShorePairs(b);
    if (pairs == 11 || pairs == 12) openDryPassages(b, true);
    if (pairs == 14) openDryPassages(b, false);

    if (Fint(183) != 2) dropIsolatedPoints(b);
    if (Fint(528) == 1 && unstruct2A) bridgeDryPoints(b);
    if (Fint(159, 4) == 2) raiseBorderPoints(b);
    if (Fint(64) == 114 && activeij) thinDryColumns(b);
    if (Fint(488) > 0 && unstruct2A)
        b.pointsForward([&](int i, int j) { unstruct2A[i][j] = std::min(unstruct2A[i][j], nolevelsij[i][j]); });
}

void correctColumnCells(int istart, int iend, int jstart, int jend) {
    assert(levelCorrectionBoundsHold(istart, iend, jstart, jend));
    if (!levelCorrectionBoundsHold(istart, iend, jstart, jend) || !nolevelsij || !activeij || !zval) return;
    const Block b = makeBlock(istart, iend, jstart, jend);

    const int f64 = Fint(64);
    if (f64 == 111 || f64 == 113) removeColumns(b, [&](int i, int j) { return b.depthSum(i, j) < 0; });
    if (f64 == 112) {
        const double minMean = Freal(162);
        removeColumns(b, [&](int i, int j) { return b.meanDepth(i, j) < minMean; });
    }
    applyF380(b, Fint(380));
    if (Fint(159, 4) == 5) removeDryTips(b);
    if (Fint(159, 1) == 1 && jstart < jend) removeDeadEnds(b);
    const int isolated = Fint(159, 4);
    if ((isolated == 1 || isolated > 4) && jstart < jend && istart < iend) removeIsolatedColumns(b);
    const int passages = Fint(159, 2);
    if (passages == 1 || (passages >= 4 && passages <= 8)) deepenNarrowPassages(b, passages);
    if (Fint(159, 5) == 1) deepenWetCorners(b);
    if (Fint(391) > 0) cutWetTips(b);
    if (Fint(430) > 0 && markij) removeUnsupportedColumns(b);
    if (Fint(529) == 1 && markij) {
        const double minMean = Freal(162);
        b.columnsForward([&](int i, int j) {
            if (markij[i][j] == 0 && b.meanDepth(i, j) < minMean) b.a[i][j] = 0;
        });
    }
    if (Fint(495, 1) == 1) {
        const double minMean = Freal(495, 2);
        removeColumns(b, [&](int i, int j) { return b.meanDepth(i, j) < minMean; });
    }
}
