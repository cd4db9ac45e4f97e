// Flux adjustments of triangle cells, block corners, columns and cross-sections.
//
// Orientation: a cell is Fcell1 of its east, north and top faces, so their
// flux counts positive when it leaves the cell; west, south and bottom faces
// count positive when it enters. Each rule is a table of faces with the sign
// under which they enter the balance, chosen once per call. A face or cell
// number of 0 is never read or written: Fflux[0] stays 0.
#include "core/flow/flux_adjustments.h"

#include "core/flow/section_cells.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

bool isCell(int c) { return c >= 1 && c <= NoCells; }
bool isFace(int f) { return f >= 1 && f <= NoSurfaces; }

// Horizontal sides in the order of the per-call tables.
enum Side { West, South, East, North };

struct SideArrays {
    const int* face[4];
    const int* cell[4];
};

SideArrays sideArrays() { return {{Csurfw, Csurfs, Csurfe, Csurfn}, {Ccellw, Ccells, Ccelle, Ccelln}}; }

// ---------------------------------------------------------------- triangle cells

// A face of the rule: the own cell's face on `side` (via < 0) or the face on
// `side` of the neighbour across `via`; `sign` is +1 when a share beta h is
// added, -1 when it is taken away.
struct TriangleFace {
    int via, side, sign;
};

// new X = (1 - beta) X + sign beta h, with h = k (sum of sign X over the first
// `inTarget` faces).
struct TriangleRule {
    int faces, inTarget;
    double k;
    TriangleFace f[4];
};

constexpr int Own = -1;
constexpr int MaxTriangleType = 22;

// Rules by Ctrekant type; types without faces are left alone.
constexpr TriangleRule TriangleRules[MaxTriangleType + 1] = {
    {},
    {2, 2, 0.5, {{Own, North, 1}, {Own, East, -1}}},                                         // 1
    {2, 2, 0.5, {{Own, North, 1}, {Own, West, 1}}},                                          // 2
    {2, 2, 0.5, {{Own, South, 1}, {Own, West, -1}}},                                         // 3
    {2, 2, 0.5, {{Own, South, 1}, {Own, East, 1}}},                                          // 4
    {3, 3, 0.3333, {{Own, North, 1}, {Own, East, -1}, {East, North, -1}}},                   // 5
    {},
    {3, 3, 0.3333, {{Own, West, 1}, {Own, North, 1}, {North, West, -1}}},                    // 7
    {},
    {3, 3, 0.3333, {{Own, South, 1}, {Own, West, -1}, {West, South, -1}}},                   // 9
    {},
    {3, 3, 0.3333, {{Own, East, 1}, {Own, South, 1}, {South, East, -1}}},                    // 11
    {},
    {4, 2, 0.5, {{North, East, 1}, {East, North, -1}, {Own, North, 1}, {Own, East, -1}}},    // 13
    {},
    {},
    {4, 2, 0.5, {{West, North, 1}, {North, West, 1}, {Own, North, -1}, {Own, West, -1}}},    // 16
    {},
    {},
    {4, 2, 0.5, {{South, West, 1}, {West, South, -1}, {Own, South, 1}, {Own, West, -1}}},    // 19
    {},
    {},
    {4, 2, 0.5, {{East, South, 1}, {South, East, 1}, {Own, East, -1}, {Own, South, -1}}},    // 22
};

// The faces of rule r at cell c; false when a neighbour or face is missing.
bool triangleFaces(const SideArrays& s, const TriangleRule& r, int c, int* face) {
    for (int k = 0; k < r.faces; ++k) {
        const TriangleFace& t = r.f[k];
        const int cell = t.via == Own ? c : s.cell[t.via][c];
        if (!isCell(cell)) return false;
        face[k] = s.face[t.side][cell];
        if (!isFace(face[k])) return false;
    }
    return true;
}

void trianglePass(int first, int last, int lowType, int highType, double beta) {
    const SideArrays s = sideArrays();
    for (int c = first; c <= last; ++c) {
        const int type = Ctrekant[c];
        if (type < lowType || type > highType) continue;
        const TriangleRule& r = TriangleRules[type];
        int face[4];
        if (r.faces == 0 || !triangleFaces(s, r, c, face)) continue;
        double sum = 0.0;
        for (int k = 0; k < r.inTarget; ++k) sum += r.f[k].sign * Fflux[face[k]];
        const double h = r.k * sum;
        for (int k = 0; k < r.faces; ++k) Fflux[face[k]] = (1 - beta) * Fflux[face[k]] + r.f[k].sign * beta * h;
    }
}

// ---------------------------------------------------------------- corner columns

// A corner: the two sides c0 lacks and the two open sides with their signs.
struct CornerRule {
    Side missing1, missing2;
    Side open1, open2;
    int sign1, sign2;
};

constexpr CornerRule CornerRules[4] = {
    {East, South, West, North, 1, 1},
    {West, South, East, North, -1, 1},
    {East, North, West, South, -1, 1},
    {West, North, East, South, 1, 1},
};

struct SideSums {
    double area = 0.0, flux = 0.0;
};

SideSums columnSide(const int* face, int c0) {
    SideSums s;
    int c = c0;
    for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) {
        const int f = face[c];
        if (!isFace(f)) continue;
        s.area += Fareas[f];
        s.flux += Fflux[f];
    }
    return s;
}

void spreadOverSide(const int* face, int c0, double keep, double add, double area) {
    int c = c0;
    for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) {
        const int f = face[c];
        if (isFace(f)) Fflux[f] = keep * Fflux[f] + add * Fareas[f] / area;
    }
}

void cornerColumn(const SideArrays& s, int c0) {
    for (const CornerRule& r : CornerRules) {
        if (s.cell[r.missing1][c0] > 0 || s.cell[r.missing2][c0] > 0) continue;
        const SideSums a = columnSide(s.face[r.open1], c0), b = columnSide(s.face[r.open2], c0);
        if (!(a.area > 0) || !(b.area > 0)) continue;
        const double m = 0.9 * (r.sign1 * a.flux + r.sign2 * b.flux) / 2;
        spreadOverSide(s.face[r.open1], c0, 0.1, r.sign1 * m, a.area);
        spreadOverSide(s.face[r.open2], c0, 0.1, r.sign2 * m, b.area);
    }
}

// ---------------------------------------------------------------- columns

double flux(int f) { return isFace(f) ? Fflux[f] : 0.0; }
double topArea(int c) { return isFace(Csurft[c]) ? Fareas[Csurft[c]] : 0.0; }

// Every cell of the column from c along `next` exists and has a top face with
// area, and the faces between its cells exist.
bool usableColumn(int c, const int* next) {
    for (int steps = 0; steps < NoCells; ++steps) {
        if (!isCell(c) || !(topArea(c) > 0)) return false;
        const int n = next[c];
        if (n <= 0) return true;
        if (next == Ccellb && !isFace(Csurfb[c])) return false;
        c = n;
    }
    return false;
}

// Czvel of every cell from the top down: the mean of its two vertical fluxes,
// relaxed against the old value when `keep` is not 0.
void verticalVelocity(int top, double factor, double keep) {
    for (int c = top; c > 0; c = Ccellb[c]) {
        const double w = factor * (flux(Csurft[c]) + flux(Csurfb[c])) / topArea(c);
        Czvel[c] = keep != 0.0 ? w + keep * Czvel[c] : w;
    }
}

// Option 4: the column's positive and negative defects scaled to the same size.
void balanceColumnSources(int top) {
    double p = 0.0, n = 0.0;
    for (int c = top; c > 0; c = Ccellb[c]) {
        if (Csource[c] > 0) p += Csource[c];
        else n -= Csource[c];
    }
    const double e = (p + n) / 2;
    const double up = e / (p + 1e-10), down = e / (n + 1e-10);
    for (int c = top; c > 0; c = Ccellb[c]) Csource[c] *= Csource[c] > 0 ? up : down;
}

// Options 1, 3, 4: from the top cell down, the bottom face of each cell with
// a cell below carries what the cells above it lack. The bed face stays a wall.
template <int Option>
void columnFromTop(int top) {
    if (Option == 4) balanceColumnSources(top);
    double sum = 0.0;
    for (int c = top; Ccellb[c] > 0; c = Ccellb[c]) {
        sum += Csource[c];
        const double s = -sum;
        double& fb = Fflux[Csurfb[c]];
        fb = Option == 3 ? s : 0.2 * s + 0.8 * fb;
    }
    if (Option == 1) verticalVelocity(top, 0.0001, 0.8);
    else verticalVelocity(top, 0.0005, 0.0);
}

// Options 2 and 5: from the bed cell up.
template <int Option>
void columnFromBed(int bed) {
    int top = bed;
    while (Ccellt[top] > 0) top = Ccellt[top];
    if (Option == 2) {
        for (int c = bed; c > 0; c = Ccellt[c]) Czvel[c] = -0.001 * Csource[c] / topArea(c);
        for (int c = bed; Ccellt[c] > 0; c = Ccellt[c])
            Fflux[Csurft[c]] = 500 * (Czvel[c] + Czvel[Ccellt[c]]) * topArea(c);
    } else {
        double s = 0.0;
        for (int c = bed; Ccellt[c] > 0; c = Ccellt[c]) {
            s += Csource[c];
            Fflux[Csurft[c]] = s;
        }
        verticalVelocity(top, 0.0005, 0.0);
    }
}

template <int Option>
void verticalColumns(int first, int last) {
    constexpr bool fromTop = Option == 1 || Option == 3 || Option == 4;
    for (int c = first; c <= last; ++c) {
        if (fromTop) {
            if (Ccellt[c] > 0 || Ccellb[c] <= 0 || !usableColumn(c, Ccellb)) continue;
            columnFromTop<Option>(c);
        } else {
            if (Ccellb[c] > 0 || Ccellt[c] <= 0 || !usableColumn(c, Ccellt)) continue;
            columnFromBed<Option>(c);
        }
    }
}

// ---------------------------------------------------------------- cross-sections

bool cellFaces(int c) {
    return isFace(Csurfe[c]) && isFace(Csurfw[c]) && isFace(Csurft[c]) && isFace(Csurfb[c]);
}

// Section sums below this carry no flow to scale by.
constexpr double NoFlow = 1e-20;

void toGroupDischarge(const Section& s, double f) {
    if (!DischargeGroups) return;
    const double sum = sectionSum(s, Csurfe);
    if (!(std::fabs(sum) >= NoFlow)) return;
    const double d = DischargeGroups[1].discharge / sum;
    if (d > f) scaleSectionSide(s, Csurfe, f);
    else if (d < 1 / f) scaleSectionSide(s, Csurfe, 1 / f);
}

void dampVertical(const Section& s, double f) {
    forSectionCells(s, [&](int c, int) {
        if (!cellFaces(c)) return;
        const double vertical = std::fabs(Fflux[Csurft[c]] + Fflux[Csurfb[c]]);
        const double horizontal = std::fabs(Fflux[Csurfe[c]] + Fflux[Csurfw[c]]);
        double g;
        if (horizontal == 0.0) {
            // q is infinite: the lower limit of the factor.
            if (vertical == 0.0) return;
            g = 0.01;
        } else {
            const double q = vertical / horizontal;
            if (!(q > f)) return;
            g = std::max(0.01, f / q);
        }
        Fflux[Csurfb[c]] *= g;
        Fflux[Csurft[c]] *= g;
    });
}

void matchSides(const Section& s, double f) {
    const double w = sectionSum(s, Csurfw), e = sectionSum(s, Csurfe);
    if (!(std::fabs(w) >= NoFlow) || !(std::fabs(e) >= NoFlow)) return;
    if (w / e > f) scaleSectionSide(s, Csurfe, w / e);
    if (e / w > f) scaleSectionSide(s, Csurfw, e / w);
}

// Cells above this level get the minimum flux.
constexpr int MinimumFluxLevel = 11;

void minimumFlux(const Section& s, double f) {
    forSectionCells(s, [&](int c, int level) {
        if (level <= MinimumFluxLevel) return;
        const int e = Csurfe[c];
        if (isFace(e)) Fflux[e] = std::max(Fflux[e], 1000 * f * Fareas[e]);
        Cxvel[c] = std::max(Cxvel[c], f);
    });
}

void raiseHorizontal(const Section& s, double f) {
    forSectionCells(s, [&](int c, int) {
        if (!cellFaces(c)) return;
        const double horizontal = std::fabs(Fflux[Csurfw[c]] + Fflux[Csurfe[c]]);
        // No horizontal flux: the factor would be infinite.
        if (horizontal == 0.0) return;
        const double q = std::fabs(Fflux[Csurfb[c]] + Fflux[Csurft[c]]) / horizontal;
        if (!(q > f)) return;
        Fflux[Csurfe[c]] *= q - f + 1;
        Fflux[Csurfw[c]] *= q - f + 1;
    });
}

using SectionRule = void (*)(const Section&, double);

}  // namespace

void trekantFluxes(int first, int last) {
    if (!Ctrekant || !Fflux) return;
    Ctrekant[0] = 0;
    first = std::max(first, 1);
    last = std::min(last, NoCells);
    const double beta = Freal(244, 2);
    trianglePass(first, last, 1, 4, beta);
    if (Fint(235) >= 9 && Fint(164) < 20) trianglePass(first, last, 5, MaxTriangleType, beta);
}

void cornerFluxes() {
    if (!zval || !Fflux || NoBlocks < 1) return;
    const BlockRecord& b = BlockTable[1];
    const SideArrays s = sideArrays();
    const int i0 = std::max(b.istart + 1, 0), i1 = std::min(b.iend - 1, ni + 1);
    const int j0 = std::max(b.jstart + 1, 0), j1 = std::min(b.jend - 1, nj + 1);
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const int c0 = static_cast<int>(zval[i][j][0]);
            if (isCell(c0)) cornerColumn(s, c0);
        }
}

void verticalFluxes() {
    if (!Fflux || !Csource || !Czvel) return;
    const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
    switch (Fint(69, 4)) {
    case 1: verticalColumns<1>(first, last); break;
    case 2: verticalColumns<2>(first, last); break;
    case 3: verticalColumns<3>(first, last); break;
    case 4: verticalColumns<4>(first, last); break;
    case 5: verticalColumns<5>(first, last); break;
    default: break;
    }
}

void scaleDischargeFluxes(int firstI, int lastI) {
    if (!zval || !Fflux || NoBlocks < 1) return;
    const int option = Fint(360, 1);
    const double f = Freal(360, 2);
    // The rule and the sections it takes.
    SectionRule rule = nullptr;
    int from = firstI, to = lastI - 1;
    switch (option) {
    case 1: rule = toGroupDischarge; break;
    case 2: rule = dampVertical; break;
    case 3: rule = matchSides, from = firstI + 1, to = lastI - 2; break;
    case 4: rule = minimumFlux; break;
    case 5: rule = raiseHorizontal; break;
    default: return;
    }
    if (option == 4 && !Cxvel) return;
    const SectionRange r = blockOneSections(from, to);
    for (int i = r.firstI; i <= r.lastI; ++i) rule({i, r.j0, r.j1}, f);
}
