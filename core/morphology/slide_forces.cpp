// The slide list and the forces of one slide: cohesion and friction resist,
// the weight on the sliding surface and the seepage force of the groundwater
// drive; the factor of safety is their ratio.
#include "core/morphology/slides.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"

#include <cmath>
#include <cstring>

int BCen[MaxSlideMarkers];
double SlideHeight[MaxSlideMarkers];
double SlideLength[MaxSlideMarkers];
double SlideDepthRatio[MaxSlideMarkers];
double SlideTargetLevel[MaxSlideMarkers];
// The first four values are the plane p0 x + p1 y + p2 z + p3 = 0; the fifth is about -1 / p2, so
// a level needs no division.
double SlidePlane[MaxSlideMarkers][5];
double SlidePlaneDepth[MaxSlideMarkers];
double SlideSourceFactor[MaxSlideMarkers];
double SlideDeficitMax[MaxSlideMarkers];
// From here to SlideDryThickness the values are means per unit of sliding area, set by
// slideForces.
double SlideCohesion[MaxSlideMarkers], SlideFriction[MaxSlideMarkers];
double SlideGravityI[MaxSlideMarkers], SlideGravityJ[MaxSlideMarkers];
double SlideGroundwaterI[MaxSlideMarkers], SlideGroundwaterJ[MaxSlideMarkers];
double SlideThickness[MaxSlideMarkers], SlideWetThickness[MaxSlideMarkers];
double SlideDryThickness[MaxSlideMarkers];
int SlideLocationStarted = 0;

namespace {

constexpr double SoilWeight = 13600.0;           // N/m3, driving weight
constexpr double WaterWeight = 9810.0;           // N/m3
constexpr double WetFriction = 0.825 * 9810.0;   // soil under the groundwater level, buoyant
constexpr double DryFriction = 1.36 * 9810.0;    // soil above it
constexpr double Tiny = 1e-20;
constexpr double SlidAbove = 0.01;               // m: a column has slid before

// The first block record with `slide` 1, 0 when none.
int firstSlideBlock() {
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        if (BlockTable[b].slide == 1) return b;
    return 0;
}

// 0 means no bed cell, so callers must test the result before they index with it.
int bedAt(int i, int j) {
    if (!inPlan(i, j)) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

double planDistance(int a, int b) { return std::hypot(Cxcenter[a] - Cxcenter[b], Cycenter[a] - Cycenter[b]); }

}  // namespace

// Sums resistance and drive over the columns of the first slide block whose Bslideflag equals
// BVal[k], then divides one by the other. The results of a valid k are cleared first, so an early
// return leaves nothing from a previous call.
double slideForces(int k) {
    if (k < 0 || k >= MaxListedSlides) return 0.0;
    SlideCohesion[k] = SlideFriction[k] = 0;
    SlideGravityI[k] = SlideGravityJ[k] = SlideGroundwaterI[k] = SlideGroundwaterJ[k] = 0;
    SlideThickness[k] = SlideWetThickness[k] = SlideDryThickness[k] = 0;
    const int block = firstSlideBlock();
    const int v = BVal[k];
    if (block == 0 || v <= 0) return SlideSafetyFactor[k] = 0.0;

    const BlockRecord& r = BlockTable[block];
    const bool groundwater = Fint(262, 1) > 0 && Bgroundwater;
    const double tanphi = Freal(236, 4);
    // False when the block has as many cells as bed cells; then no column gets the cohesion of
    // slid soil.
    const bool layered = r.cellend - r.cellstart != r.bedend - r.bedstart;
    const double cohesion = Freal(236, 3), slidCohesion = cohesion * Freal(334, 2);

    // The tiny start keeps the means finite when no column matches; the factor is then 0.
    double area = Tiny, coh = 0, fric = 0, gi = 0, gj = 0, wi = 0, wj = 0, th = 0, wet = 0, dry = 0;
    for (int i = std::max(r.istart, 1); i <= r.iend && i <= ni; ++i)
        for (int j = std::max(r.jstart, 1); j <= r.jend && j <= nj; ++j) {
            const int b = bedAt(i, j);
            const int c = columnBottom(i, j);
            if (b == 0 || c == 0 || Bslideflag[b] != v) continue;
            const int topFace = Csurft[c];
            const double a = isFace(topFace) ? Faz[topFace] : 0.0;
            area += a;
            const double top = columnTopLevel(c);
            // Both levels are capped at the column top, so no thickness is negative. Top 12,
            // Bwaterlevel 10 and groundwater 11.5 give h = 2, hw = 1.5 and hd = 0.5; without
            // groundwater all of h is dry.
            const double s = std::min(Bwaterlevel[b], top);
            const double g = groundwater ? std::min(Bgroundwater[b], top) : s;
            const double h = top - s;
            const double hw = std::max(g - s, 0.0);
            const double hd = std::max(h - hw, 0.0);
            th += h * a;
            wet += hw * a;
            dry += hd * a;
            const int west = Ccellw[c], east = Ccelle[c];
            // The slope spans both neighbours. A column that lacks one adds no drive in this
            // direction, but its area and resistance still count.
            if (isCell(west) && isCell(east)) {
                const int bw = bedAt(i - 1, j), be = bedAt(i + 1, j);
                const double d = planDistance(east, west);
                if (bw && be && d > 0) {
                    // Signed, so opposite slopes cancel in the sum. Levels of 10.4 east and 10
                    // west, 20 m apart, with h = 2 give 13600 * 0.02 * 2 = 544 N per m2.
                    gi += SoilWeight * (Bwaterlevel[be] - Bwaterlevel[bw]) / d * h * a;
                    if (groundwater) wi += WaterWeight * (Bgroundwater[be] - Bgroundwater[bw]) / d * h * a;
                }
            }
            const int south = Ccells[c], north = Ccelln[c];
            if (isCell(south) && isCell(north)) {
                const int bs = bedAt(i, j - 1), bn = bedAt(i, j + 1);
                const double d = planDistance(north, south);
                if (bs && bn && d > 0) {
                    gj += SoilWeight * (Bwaterlevel[bn] - Bwaterlevel[bs]) / d * h * a;
                    if (groundwater) wj += WaterWeight * (Bgroundwater[bn] - Bgroundwater[bs]) / d * h * a;
                }
            }
            fric += tanphi * a * (WetFriction * hw + DryFriction * hd);
            const bool slid = layered && Bwaterlevel[b] > Bslide1[b] + SlidAbove;
            coh += (slid ? slidCohesion : cohesion) * a;
        }

    SlideFriction[k] = fric / area;
    SlideCohesion[k] = coh / area;
    SlideGravityI[k] = gi / area;
    SlideGravityJ[k] = gj / area;
    SlideGroundwaterI[k] = wi / area;
    SlideGroundwaterJ[k] = wj / area;
    SlideThickness[k] = th / area;
    SlideWetThickness[k] = wet / area;
    SlideDryThickness[k] = dry / area;
    // Works on the sums, since the area would cancel. Without any slope the divisor is only Tiny
    // and the factor becomes huge instead of a division by zero.
    const double sf = (coh + fric) / (std::hypot(gi + wi, gj + wj) + Tiny);
    SlideSafetyFactor[k] = sf;
    return sf;
}

// The plane passes through zBot at A and zTop at w and is level across that line. With A at (0,
// 0), w at (10, 0), zBot 2 and zTop 5, p is -30, 0, 100, -200 and -0.01, so x = 5 gives level 3.5.
// When w equals A the old coefficients stay.
void slidePlaneCoefficients(int k, int w, int A, double zTop, double zBot) {
    if (w == A || k < 0 || k >= MaxSlideMarkers) return;
    const int cw = Bcellb[w], ca = Bcellb[A];
    const double xA = Cxcenter[ca], yA = Cycenter[ca];
    const double dx = Cxcenter[cw] - xA, dy = Cycenter[cw] - yA;
    const double dz = zTop - zBot, L2 = dx * dx + dy * dy;
    double* p = SlidePlane[k];
    p[0] = -dx * dz;
    p[1] = -dy * dz;
    p[2] = L2;
    p[3] = -(p[0] * xA + p[1] * yA + zBot * L2);
    p[4] = -1.0 / (L2 + 1e-10);
}

// Needs slidePlaneCoefficients for the same k first; k is not checked here.
double slidePlaneLevel(int k, double x, double y) {
    const double* p = SlidePlane[k];
    return (p[0] * x + p[1] * y + p[3]) * p[4];
}
