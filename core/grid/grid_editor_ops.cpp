// The grid editor's layout and smoothing operations on one block's plan grid.
//
// Interpolation is linear by index between anchors. The smoothers test "is a
// fixed point" through FixpointMark, rebuilt over the block at each call, so
// a sweep costs O(1) per point whatever the length of the W 6 list. Kept as
// the editor has always computed: the elliptic cross term enters with a plus
// sign, its scale comes from the block's last indices and from x and y
// pooled, and the Laplace sweep averages the diagonal neighbours.
#include "core/grid/grid_editor_ops.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int EllipticSweeps = 21;
constexpr int LaplaceSweeps = 501;
constexpr int MarkFixed = 1;   // a W 6 fixed point
constexpr int MarkJoined = 2;  // a point of a block connection

// The grid points of the block being edited.
struct EditBlock {
    int i0, iend;  // west and east side
    int j0, jend;  // south and north side
};

// One interpolated quantity of a grid point: a plan array, or a level of zval.
struct Quantity {
    double** plan;
    int level;
    double& at(int i, int j) const { return plan ? plan[i][j] : zval[i][j][level]; }
};

// The quantities an operation interpolates.
struct Quantities {
    Quantity q[4];
    int count;
};
Quantities planAndLevels() { return {{{Xgrid, 0}, {Ygrid, 0}, {nullptr, 1}, {nullptr, nk}}, 4}; }
Quantities planAndBed() { return {{{Xgrid, 0}, {Ygrid, 0}, {nullptr, 1}, {nullptr, 1}}, 3}; }

// Sets point (i, j) to the value at fraction t of the way from (ia, ja) to (ib, jb).
void interpolate(const Quantities& qs, int i, int j, int ia, int ja, int ib, int jb, double t) {
    for (int n = 0; n < qs.count; ++n) {
        const Quantity& q = qs.q[n];
        const double a = q.at(ia, ja), b = q.at(ib, jb);
        q.at(i, j) = a + (b - a) * t;
    }
}

// The current block (BlockID 0 names block 1), or false with the status set
// when it is not a block whose grid points fit the plan arrays.
bool currentBlock(EditBlock& e) {
    if (BlockID == 0) BlockID = 1;
    const int id = BlockID;
    bool ok = Xgrid && Ygrid && zval && smoothdx && smoothdy && nk >= 1 && id >= 1 && id <= NoBlocks &&
              id < BlockTableSize;
    if (ok) {
        const BlockRecord& b = BlockTable[id];
        ok = b.istart >= 2 && b.jstart >= 2 && b.iend <= ni - 1 && b.jend <= nj - 1 && b.iend >= b.istart &&
             b.jend >= b.jstart;
        if (ok) e = {Fint(308) >= 2 ? b.istart : b.istart - 1, b.iend, b.jstart - 1, b.jend};
    }
    if (!ok) StatusText.format("Grid editor: block %d is not defined ", id);
    return ok;
}

bool inBlock(const EditBlock& e, int i, int j) { return i >= e.i0 && i <= e.iend && j >= e.j0 && j <= e.jend; }

// Marks the block's fixed points (and with `joined` the points of the block
// connections) in FixpointMark; false with the status set when the mark
// cannot be allocated. List entries outside the block are not its points.
bool markBlock(const EditBlock& e, bool joined) {
    if (!FixpointMark) FixpointMark = allocPlan<int>(ni + 2, nj + 2, nullptr);
    if (!FixpointMark) {
        StatusText.set("Grid editor: out of memory ");
        return false;
    }
    for (int i = e.i0; i <= e.iend; ++i) std::fill(FixpointMark[i] + e.j0, FixpointMark[i] + e.jend + 1, 0);
    const int fixed = std::clamp(W6Count, 0, MaxFixpoints);
    for (int n = 1; n <= fixed; ++n)
        if (inBlock(e, FixpointI[n], FixpointJ[n])) FixpointMark[FixpointI[n]][FixpointJ[n]] |= MarkFixed;
    if (joined) {
        const int links = std::clamp(NoBlockConnections, 0, MaxBlockConnections);
        for (int n = 0; n < links; ++n) {
            const BlockConnectionRecord& c = BlockConnections[n];
            if (inBlock(e, c.ia, c.ja)) FixpointMark[c.ia][c.ja] |= MarkJoined;
            if (inBlock(e, c.ib, c.jb)) FixpointMark[c.ib][c.jb] |= MarkJoined;
        }
    }
    return true;
}

// The grid line of points (i + p di, j + p dj), p = 0 .. last: each marked
// point is an anchor, and so are the first and the last; the points between
// two anchors are interpolated by index.
void interpolateBetweenAnchors(const Quantities& qs, int i, int j, int di, int dj, int last) {
    int a = 0;
    while (a < last) {
        int b = a + 1;
        while (b < last && FixpointMark[i + b * di][j + b * dj] == 0) ++b;
        for (int p = a + 1; p < b; ++p)
            interpolate(qs, i + p * di, j + p * dj, i + a * di, j + a * dj, i + b * di, j + b * dj,
                        double(p - a) / (b - a));
        a = b;
    }
}

// The range [H, G] of the block's x and y pooled, H at most 10000 and G at least 0.
struct Bounds {
    double H, G;
};

// Sets the control terms of the W 7 attraction points at every grid point of
// the block, scaled by C = iend jend / (G - H)^2 (0 when G = H); returns the bounds.
Bounds attractionTerms(const EditBlock& e, int iend, int jend) {
    double G = 0, H = 10000;
    for (int i = e.i0; i <= e.iend; ++i)
        for (int j = e.j0; j <= e.jend; ++j) {
            smoothdx[i][j] = smoothdy[i][j] = 0;
            G = std::max({G, Xgrid[i][j], Ygrid[i][j]});
            H = std::min({H, Xgrid[i][j], Ygrid[i][j]});
        }
    const double C = G > H ? double(iend) * jend / ((G - H) * (G - H)) : 0.0;
    auto sign = [](double v) { return v / (std::fabs(v) + 1e-20); };
    const int count = std::clamp(W7Count, 0, MaxAttractionPoints);
    for (int n = 1; n <= count; ++n) {
        const AttractionPoint& a = AttractionPoints[n];
        if (a.type < 0 || a.type > 3) continue;
        const double scale = a.strength * C * (a.type >= 2 ? 0.2 : 1.0);
        double** target = a.type == 0 || a.type == 2 ? smoothdx : smoothdy;
        for (int i = e.i0; i <= e.iend; ++i)
            for (int j = e.j0; j <= e.jend; ++j) {
                const double di = i - a.i, dj = j - a.j;
                const double along = a.type == 0 || a.type == 2 ? di : dj;
                const double distance = a.type <= 1 ? std::sqrt(di * di + dj * dj) : std::fabs(along);
                target[i][j] -= std::exp(-a.decay * distance) * sign(along) * scale;
            }
    }
    return {H, G};
}

double diagonalMean(double** v, int i, int j) {
    return 0.25 * (v[i - 1][j - 1] + v[i - 1][j + 1] + v[i + 1][j + 1] + v[i + 1][j - 1]);
}

}  // namespace

void gridSides() {
    EditBlock e;
    if (!currentBlock(e) || !markBlock(e, true)) return;
    const Quantities qs = planAndLevels();
    interpolateBetweenAnchors(qs, e.i0, e.j0, 1, 0, e.iend - e.i0);    // south
    interpolateBetweenAnchors(qs, e.i0, e.jend, 1, 0, e.iend - e.i0);  // north
    if (Fint(308) < 1) interpolateBetweenAnchors(qs, e.i0, e.j0, 0, 1, e.jend - e.j0);  // west
    interpolateBetweenAnchors(qs, e.iend, e.j0, 0, 1, e.jend - e.j0);  // east
}

void gridTransfiniteI() {
    EditBlock e;
    if (!currentBlock(e) || !markBlock(e, false)) return;
    const Quantities qs = planAndLevels();
    for (int i = e.i0 + 1; i <= e.iend - 1; ++i) interpolateBetweenAnchors(qs, i, e.j0, 0, 1, e.jend - e.j0);
}

void gridTransfiniteJ() {
    EditBlock e;
    if (!currentBlock(e)) return;
    const Quantities qs = planAndBed();
    for (int j = e.j0 + 1; j <= e.jend - 1; ++j)
        for (int i = e.i0 + 1; i <= e.iend - 1; ++i)
            interpolate(qs, i, j, e.i0, j, e.iend, j, double(i - e.i0) / (e.iend - e.i0));
}

void gridTransfiniteIJ() {
    EditBlock e;
    if (!currentBlock(e)) return;
    const Quantities qs = planAndBed();
    for (int j = e.j0 + 1; j <= e.jend - 1; ++j)
        for (int i = e.i0 + 1; i <= e.iend - 1; ++i) {
            const double ti = double(i - e.i0) / (e.iend - e.i0), tj = double(j - e.j0) / (e.jend - e.j0);
            for (int n = 0; n < qs.count; ++n) {
                const Quantity& q = qs.q[n];
                const double west = q.at(e.i0, j), east = q.at(e.iend, j);
                const double south = q.at(i, e.j0), north = q.at(i, e.jend);
                q.at(i, j) = 0.5 * (west + (east - west) * ti) + 0.5 * (south + (north - south) * tj);
            }
        }
}

void gridElliptic() {
    EditBlock e;
    if (!currentBlock(e) || !markBlock(e, false)) return;
    const BlockRecord& b = BlockTable[BlockID];
    const Bounds range = attractionTerms(e, b.iend, b.jend);
    double** const X = Xgrid;
    double** const Y = Ygrid;
    for (int sweep = 0; sweep < EllipticSweeps; ++sweep)
        for (int i = e.i0 + 1; i <= e.iend - 1; ++i)
            for (int j = e.j0 + 1; j <= e.jend - 1; ++j) {
                if (FixpointMark[i][j] & MarkFixed) continue;
                const double xi = 0.5 * (X[i + 1][j] - X[i - 1][j]), yi = 0.5 * (Y[i + 1][j] - Y[i - 1][j]);
                const double xe = 0.5 * (X[i][j + 1] - X[i][j - 1]), ye = 0.5 * (Y[i][j + 1] - Y[i][j - 1]);
                const double J = xi * ye - xe * yi;
                if (J == 0) continue;  // parallel differences: no direction to smooth along
                const double J2 = J * J;
                const double a = (xe * xe + ye * ye) / J2, c = (xi * xi + yi * yi) / J2;
                const double b2 = 2 * (xi * xe + yi * ye) / J2;
                auto solve = [&](double** V, double dvi, double dve) {
                    const double cross = V[i + 1][j + 1] - V[i + 1][j - 1] - V[i - 1][j + 1] + V[i - 1][j - 1];
                    return 0.5 *
                           (a * (V[i + 1][j] + V[i - 1][j]) + c * (V[i][j - 1] + V[i][j + 1]) + 0.25 * b2 * cross +
                            dvi * smoothdx[i][j] + dve * smoothdy[i][j]) /
                           (a + c);
                };
                const double xs = solve(X, xi, xe), ys = solve(Y, yi, ye);
                if (!std::isfinite(xs) || !std::isfinite(ys)) continue;
                X[i][j] = 0.5 * std::clamp(xs, range.H, range.G) + 0.5 * X[i][j];
                Y[i][j] = 0.5 * std::clamp(ys, range.H, range.G) + 0.5 * Y[i][j];
            }
}

void gridLaplace() {
    EditBlock e;
    if (!currentBlock(e) || !markBlock(e, false)) return;
    for (int sweep = 0; sweep < LaplaceSweeps; ++sweep)
        for (int i = e.i0 + 1; i <= e.iend - 1; ++i)
            for (int j = e.j0 + 1; j <= e.jend - 1; ++j) {
                if (FixpointMark[i][j] & MarkFixed) continue;
                Xgrid[i][j] = diagonalMean(Xgrid, i, j);
                Ygrid[i][j] = diagonalMean(Ygrid, i, j);
            }
}

void addFixpointsOnLine() {
    const int n = std::min(W6Count, MaxFixpoints);
    if (n < 2) return;
    const int pi = FixpointI[n - 1], pj = FixpointJ[n - 1], qi = FixpointI[n], qj = FixpointJ[n];
    if (pi != qi && pj != qj) return;
    if (!Xgrid || !Ygrid || !zval) return;
    const int ends[2][2] = {{pi, pj}, {qi, qj}};
    for (const auto& end : ends) {
        const int i = end[0], j = end[1];
        if (i < 0 || i > ni + 1 || j < 0 || j > nj + 1) {
            StatusText.format("Grid editor: fixed point %d %d lies outside the grid ", i, j);
            return;
        }
    }
    // Along i when both lie on one line j (also when they coincide), else along j.
    const bool alongI = pj == qj;
    const int lo = alongI ? std::min(pi, qi) : std::min(pj, qj);
    const int hi = alongI ? std::max(pi, qi) : std::max(pj, qj);
    const Quantities qs = planAndBed();
    for (int p = lo + 1; p < hi; ++p) {
        if (W6Count >= MaxFixpoints) {
            StatusText.format("Fixed-point list is full (%d points) ", MaxFixpoints);
            return;
        }
        const int i = alongI ? p : pi, j = alongI ? pj : p;
        const double t = double(p - lo) / (hi - lo);
        if (alongI)
            interpolate(qs, i, j, lo, pj, hi, pj, t);
        else
            interpolate(qs, i, j, pi, lo, pi, hi, t);
        ++W6Count;
        FixpointI[W6Count] = i;
        FixpointJ[W6Count] = j;
    }
}
