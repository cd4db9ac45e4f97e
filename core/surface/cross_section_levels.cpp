// Minimum water levels per cross-section of block 1 (F 371): the dispatcher
// with its minimum-depth table, and the rules that work across the grid
// lines (options 1-11): the third-lowest flowing bed, the Froude number of
// runs of wet columns, the level of a given section Froude number, and the
// rise of supercritical columns. The path rules live in section_paths.cpp.
#include "core/surface/cross_section_levels.h"

#include <algorithm>
#include <cmath>

#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/surface/backwater.h"
#include "core/surface/section_level_rules.h"

namespace {

constexpr double Gravity = 9.81;
constexpr int MaxFroudeIterations = 100;
constexpr double TooHighLevel = 10000;

// The tests run left to right, so BlockTable[1] is read only once NoBlocks shows that it exists.
// Callers return without touching the levels when this fails.
bool blockOneInGrid() {
    return zval && pointbed && Bminwaterlevel && Bsurfacework && NoBlocks >= 1 &&
           checkBlockBounds(BlockTable[1]) == 0;
}

// Every bed cell of block 1 starts unset (option 9 keeps its levels).
void clearLevels(const BlockRecord& r, int option) {
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int b = bedCellAt(i, j);
            if (!b) continue;
            // Option 9 skips a line without columns, and such a line then still holds the level it
            // had before the call.
            if (option != 9) Bminwaterlevel[b] = -1000;
            Bsurfacework[b] = -10;
            if (Bsurfaceestimate) Bsurfaceestimate[b] = -1000;
        }
}

double planLength(int i1, int j1, int i2, int j2) {
    if (!inPlan(i1, j1) || !inPlan(i2, j2)) return 0;
    const double dx = Xgrid[i2][j2] - Xgrid[i1][j1], dy = Ygrid[i2][j2] - Ygrid[i1][j1];
    return std::sqrt(dx * dx + dy * dy);
}

// The level at which the section Froude number of cell row i equals
// FroudeSplit, searched from twice the critical depth of the mean width.
double froudeLevel(LogScope& log, int i, double width, double zmin) {
    // h is the depth at which a rectangular section of this width carries q with Froude number
    // split. With q = 10 m3/s, width 10 m and split 1 it is (1 / 9.81)^(1/3) = 0.47 m, so the
    // search starts 0.93 m above zmin, or at twice d1 if that is higher.
    const double d1 = Freal(94, 1), split = FroudeSplit;
    const double q = 0.001 * GroupDischarge[1];
    const double h = std::pow((q / width) * (q / width) / (Gravity * split * split), 0.333333333);
    double z = std::max(2 * h + zmin, 2 * d1 + zmin);
    const double maxdepth = z - zmin;
    double step = 0.1 * maxdepth;
    double fr1 = 0, fr2 = 0, weight = 0;
    for (int it = 0; it < MaxFroudeIterations; ++it) {
        fr1 = sectionHydraulics(i, q, z);
        if (std::fabs(fr1 - split) < 0.01) return z;
        // Too fast a section needs a higher level, too slow a one a lower level. A trial one step
        // away gives the slope, and weight is the part of the step expected to reach split: Froude
        // numbers 1.5 here and 1.0 at the trial give 0.5 / 0.51 = 0.98 for split 1. The 0.01 keeps
        // the division finite when both agree, and the cap at 1 prevents moves beyond the trial
        // level.
        if (fr1 > split) {
            fr2 = sectionHydraulics(i, q, z + step);
            weight = std::min((fr1 - split) / (std::fabs(fr1 - fr2) + 0.01), 1.0);
            z += weight * step;
        } else {
            fr2 = sectionHydraulics(i, q, z - step);
            weight = std::min((split - fr1) / (std::fabs(fr2 - fr1) + 0.01), 1.0);
            z -= weight * step;
            // Only downward moves shrink the step, which damps swings around the solution. The
            // floor of 1 % of the starting depth, reached after 22 such moves, keeps the search
            // from stalling.
            step = std::max(0.9 * step, 0.01 * maxdepth);
        }
    }
    log.printf("Warning, F 371 9 algorithm failed for time %lf cross-section %d, wlevel = %lf Froude1 = %lf, "
               "Froude2 = %lf, weight = %lf, zmin = %lf, deltaz = %lf, maxdepth = %lf\n",
               stimet, i, z, fr1, fr2, weight, zmin, step, maxdepth);
    // Without convergence the last z is dropped for a fixed depth of twice d1 above the lowest
    // bed.
    return 2 * d1 + zmin;
}

}  // namespace

// The depth that the rules taking f work with, as a multiple of the first (d1) or second (d2)
// value of F 94. Options without a case of their own, such as 7 or 20, get 0.05.
double sectionMinimumDepth(int option) {
    const double d1 = Freal(94, 1), d2 = Freal(94, 2);
    switch (option) {
    case 1: case 11: case 12: case 36: case 62: return 1.5 * d1;
    case 2: case 13: case 65: return d1;
    case 3: case 14: case 19: return 0.5 * d1;
    case 5: case 15: case 25: return 3 * d1;
    case 26: return 2 * d1;
    case 61: return 1.1 * d1;
    case 18: case 27: case 37: case 57: return d2;
    case 4: case 17: case 28: case 38: case 58: return 2 * d2;
    case 6: case 16: case 29: case 39: case 59: return 3 * d2;
    case 63: return 10 * d2;
    case 60: return 0;
    case 64: {
        const double q = DischargeGroups ? 0.001 * DischargeGroups[1].discharge : 0.0;
        return std::pow(q / (Gravity * Freal(351, 2)), 0.33333333);
    }
    default: return 0.05;
    }
}

int crossSectionLevels() {
    // A path may have filled the whole list: clear it whole.
    clearSurfaceList();
    const int option = Fint(371, 1);
    const double f = sectionMinimumDepth(option);
    // Index 0 stands for a missing cell, so its velocities are zeroed before any rule looks up
    // speeds through it.
    if (Cxvel && Cyvel) Cxvel[0] = Cyvel[0] = 0;
    if (!blockOneInGrid() || !Cxvel || !Cyvel) return 0;
    const BlockRecord& r = BlockTable[1];
    clearLevels(r, option);

    // An option outside 1-65 matches no branch and leaves the levels as clearLevels set them.
    if (option >= 1 && option <= 6) thirdLowestBedLevels(r, f);
    else if (option == 7 || option == 8) sectionLevels();
    else if (option == 9) froudeSectionLevels();
    else if (option == 10 || option == 11) froudeRiseLevels(r, option);
    else if (option >= 12 && option <= 23) fastestColumnLevels(r, f);
    else if (option >= 24 && option <= 35) velocityHeadLevels(r, f);
    else if (option >= 36 && option <= 47) surfaceSlopeLevels(r, f);
    else if (option >= 48 && option <= 65) mainFlowPath(r, f);

    // The list was cleared on entry, so these two steps run only when the rule above has filled
    // it.
    if (Fint(407) == 1 && SurfaceList[0] > 0) supercriticalSectionLevels();
    if (Fint(351, 1) == 2 && SurfaceList[0] > 0) sectionLevelsToCells(static_cast<int>(f));
    return 0;
}

void thirdLowestBedLevels(const BlockRecord& r, double f) {
    for (int i = r.istart; i <= r.iend; ++i) {
        double b1 = 1e20, b2 = 1e20, b3 = 1e20, w1 = 0, w2 = 0;
        int found = 0;
        double previous = 0;
        for (int j = r.jstart; j < r.jend; ++j) {
            const double speed = cellSpeed(columnBottom(i, j));
            // A grid point counts when its own column or the one before it in the row flows faster
            // than 0.1; previous restarts at 0 for each row.
            const bool flowing = std::max(speed, previous) > 0.1;
            previous = speed;
            if (!flowing) continue;
            const double z = zval[i][j][1], w = zval[i][j][nk];
            ++found;
            // Keeps the three lowest beds in rising order, shifting from b3 downwards so that no
            // value is lost. Beds 5, 3, 4 end as b1 = 3, b2 = 4, b3 = 5, and equal beds take
            // separate places. w1 is kept only to be handed on to w2 when a lower bed arrives.
            if (z < b1) {
                b3 = b2;
                b2 = b1;
                w2 = w1;
                b1 = z;
                w1 = w;
            } else if (z < b2) {
                b3 = b2;
                b2 = z;
                w2 = w;
            } else if (z < b3) {
                b3 = z;
            }
        }
        const bool three = found >= 3;
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int b = bedCellAt(i, j);
            if (!b) continue;
            // The whole row shares one level, dry columns included. With f = 0.15 and the beds
            // above it is 5.15, and Bsurfacework is 4.15 minus the surface at the second-lowest
            // bed. Fewer than three flowing points give -10 + f for both.
            Bminwaterlevel[b] = three ? b3 + f : -10 + f;
            Bsurfacework[b] = three ? b2 + f - w2 : -10 + f;
        }
    }
}

// Treats each unbroken run of wet columns in a row as a section of its own, so channels parted by
// dry ground get separate levels. Dry cells are not written.
int sectionLevels() {
    if (!blockOneInGrid() || !Bcellb) return 0;
    const BlockRecord& r = BlockTable[1];
    const double split = FroudeSplit;
    auto wet = [](int i, int j) {
        const int b = bedCellAt(i, j);
        return b && isCell(Bcellb[b]);
    };
    for (int i = r.istart; i <= r.iend; ++i) {
        int j = r.jstart;
        while (j <= r.jend) {
            if (!wet(i, j)) {
                ++j;
                continue;
            }
            const int first = j;
            double area = 0, flux = 0, levels = 0, width = 0;
            int n = 0;
            for (; j <= r.jend && wet(i, j); ++j) {
                const int c0 = Bcellb[bedCellAt(i, j)];
                int steps = 0;
                // Climbs the column from its bottom cell; the step count ends the loop even if the
                // links upwards should form a ring.
                for (int c = c0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps) {
                    // Ckdist and Cjdist are half sizes, hence the factor 4 here and the 2 in the
                    // width.
                    area += 4 * Ckdist[c] * Cjdist[c];
                    flux += 0.5 * (faceFlux(Csurfe[c]) + faceFlux(Csurfw[c]));
                }
                const int t = topOf(c0);
                levels += Czcenter[t] + Ckdist[t];
                width += 2 * Cjdist[t];
                ++n;
            }
            const double froude =
                std::fabs(0.001 * flux / (area + 1e-30)) / std::sqrt(Gravity * (area + 1e-30) / (width + 1e-30));
            // At constant flux and width the Froude number varies with depth to the power -1.5, so
            // the mean depth area / width is scaled by 1 / o = (froude / split)^(2/3). A mean
            // depth of 2 m at one eighth of split gives o = 4, a new depth of 0.5 m and a level
            // 1.5 m below the mean surface. The 1e-30 terms keep still water from dividing by
            // zero; its level falls to about the mean bed.
            const double o = std::pow(split / (froude + 1e-30), 0.666667);
            const double level = levels / n - (1 - 1 / (o + 1e-30)) * area / (width + 1e-30);
            for (int k = first; k < j; ++k) Bminwaterlevel[bedCellAt(i, k)] = level;
        }
    }
    return 0;
}

int froudeSectionLevels() {
    if (!blockOneInGrid() || !Xgrid || !Ygrid) return 0;
    const BlockRecord& r = BlockTable[1];
    LogScope log(LogOpen::OnFirstWrite);
    for (int i = r.iend; i >= r.istart; --i) {
        double width = 0, zmin = 1e20;
        int columns = 0, usable = 0;
        for (int j = r.jstart; j <= r.jend; ++j) {
            if (!columnBottom(i, j)) continue;
            ++columns;
            // Taken before the level test, so a column with an unusable surface still counts for
            // the lowest bed, though not for the width.
            zmin = std::min(zmin, 0.25 * cornerBedSum(i, j));
            const double level = 0.25 * (zval[i][j][nk] + zval[i - 1][j][nk] + zval[i][j - 1][nk] + zval[i - 1][j - 1][nk]);
            if (level > TooHighLevel)
                log.printf("Warning, F 371 9 has too high water level as input for time %lf cross-section %d, "
                           "point %d, wlevel = %lf\n",
                           stimet, i, j, level);
            else {
                ++usable;
                width += planLength(i, j - 1, i, j);
            }
        }
        // A dry line has no bed to start from: its levels stay.
        if (columns == 0) continue;
        // With every surface rejected, the length of one cell side near mid-row stands in, as
        // froudeLevel divides by the width.
        if (usable == 0) width += planLength(i, r.jend / 2, i, r.jend / 2 + 1);
        const double z = froudeLevel(log, i, width, zmin);
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int b = bedCellAt(i, j);
            if (b) Bminwaterlevel[b] = z;
        }
    }
    return 0;
}

void froudeRiseLevels(const BlockRecord& r, int option) {
    if (!Bcellb || !Bfroude || !Bdepth) return;
    const double split = FroudeSplit;
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int b = bedCellAt(i, j);
            if (!b || !isCell(Bcellb[b])) continue;
            const double fr = std::min(Bfroude[b], 3.0);
            // Written as a negation so that a Froude number that is not a number is skipped too.
            if (!(fr > split)) continue;
            // Depth at which the same flow per width has Froude number split; 3.132 is the root of
            // 9.81 and cancels out. A depth of 0.5 m at the capped value 3 with split 1 gives 0.5
            // * 3^(2/3) = 1.04 m.
            const double w = std::pow(std::pow(Bdepth[b], 1.5) * fr * 3.132 / (3.132 * split), 0.6666666667);
            // Option 10 takes the mean of the lowest corner and the corner average, option 11 the
            // average alone: corners 1, 2, 3, 4 give 1.75 and 2.5.
            const double e = option == 10 ? 0.5 * cornerBedMin(i, j) + 0.125 * cornerBedSum(i, j)
                                          : 0.25 * cornerBedSum(i, j);
            // A cell can be reached from its own column and from four neighbours, so levels go
            // through raiseMinLevel instead of being assigned, which would let the last visit win.
            // Neighbours are measured from this column's bed e, not their own.
            raiseMinLevel(b, e + w);
            for (const auto& n : {std::pair<int, int>{i + 1, j}, {i - 1, j}, {i, j + 1}, {i, j - 1}})
                raiseMinLevel(bedCellAt(n.first, n.second), e + 0.6 * w);
        }
}

// Unlike sectionLevels, takes all wet columns of a row as one section, whatever dry gaps lie
// between them, and measures the depth from the lowest wet bed.
void criticalLineLevels() {
    if (!blockOneInGrid() || !Bcellb || !Cxvel) return;
    const BlockRecord& r = BlockTable[1];
    const double split = FroudeSplit;
    for (int i = r.istart; i <= r.iend; ++i) {
        double zmin = 1e20, flux = 0, width = 0;
        bool wet = false;
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int b = bedCellAt(i, j);
            if (!b || !isCell(Bcellb[b])) continue;
            wet = true;
            const int c0 = Bcellb[b];
            zmin = std::min(zmin, Czcenter[c0] - Ckdist[c0]);
            int steps = 0;
            for (int c = c0; isCell(c) && steps < NoCells; c = Ccellt[c], ++steps)
                flux += 0.5 * (faceFlux(Csurfe[c]) + faceFlux(Csurfw[c]));
            width += 2 * Cjdist[topOf(c0)];
        }
        if (!wet) continue;
        // The summed flux may be small or negative, for instance before the flow has developed; 90
        // % of the group discharge is the least that counts.
        const double qe = std::max(flux, 0.9 * GroupDischarge[1]);
        // The 1e-6 is the 0.001 unit factor squared along with qe. For qe = 20000, width 10 and
        // split 1 the depth is (400 / 981)^(1/3) = 0.74 m.
        const double level = zmin + std::pow(qe * qe * 1e-6 / (width * width * Gravity * split * split), 0.333333333);
        for (int j = r.jstart; j <= r.jend; ++j) {
            const int b = bedCellAt(i, j);
            // Dry cells of the row receive the level too, while a row without wet columns was
            // skipped and keeps its old values.
            if (b) Bminwaterlevel[b] = level;
        }
    }
}
