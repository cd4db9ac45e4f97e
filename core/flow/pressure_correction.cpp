// Pressure correction of one inner iteration, shared by the per-equation
// drivers and the main flow loop. The two forms differ only where the main
// loop adds steps; each addition is switched by `mainLoop`.
//
// The parallel assembly (F 206 > 0, eighth G 50 integer not 1) replaces a
// zero coefficient sum by 1.0 and has no F 316, F 184, F 296, F 419 or F 104
// step; that is the method, not an omission.
#include "core/flow/pressure_correction.h"

#include "core/flow/assembly_bodies.h"
#include "core/flow/coefficient_treatments.h"
#include "core/flow/convergence_monitor.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_correction.h"
#include "core/flow/flow_sources.h"
#include "core/flow/flux_adjustments.h"
#include "core/flow/limiters.h"
#include "core/flow/pressure_correction_equation.h"
#include "core/flow/section_discharge.h"
#include "core/flow/water_solve_support.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f1.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/level_change_surface.h"
#include "core/surface/surface_update.h"

#include <algorithm>
#include <cmath>
#include <omp.h>
#include <utility>

namespace {

// Largest residual of the previous inner iteration of the main loop (10000
// before the first): the F 36 6 and 50 hooks wait for a settled solution.
// The velocity step has overwritten elements 1-3 by the time this phase
// runs, so the phase keeps them from the end of its previous pass.
double PreviousVelocityResidual = 10000;

double previousIterationResidual(int m) {
    if (m <= 1) return 10000;
    double r = PreviousVelocityResidual;
    for (int k = 4; k <= 6; ++k)
        if (MaxResidual[k] >= 1e-90) r = std::max(r, MaxResidual[k]);
    return r;
}

void keepVelocityResidual() {
    double r = 0;
    for (int k = 1; k <= 3; ++k)
        if (MaxResidual[k] >= 1e-90) r = std::max(r, MaxResidual[k]);
    PreviousVelocityResidual = r;
}

bool topCellRange(int c) { return Ccellt[c] <= 0; }
bool bottomCell(int c) { return Ccellb[c] <= 0; }

int lowestCellOf(int c) {
    while (Ccellb[c] > 0) c = Ccellb[c];
    return c;
}

bool slideBlockLast() {
    return NoBlocks >= 1 && NoBlocks < BlockTableSize && BlockTable[NoBlocks].slide > 0 &&
           BlockTable[NoBlocks].cellstart < CellLast;
}

// Cpres of every top cell with a cell below falls linearly to 0 at the surface.
void surfacePressure(int first, int last) {
    for (int c = std::max(first, 1); c <= last; ++c) {
        const int below = Ccellb[c];
        if (!topCellRange(c) || below <= 0) continue;
        const double d = 2 * Ckdist[c] + Ckdist[below];
        if (d > 0) Cpres[c] = Ckdist[c] * Cpres[below] / d;
    }
}

// Slide columns: no velocity component beyond what crosses a cell in one step.
void slideVelocityLimit() {
    if (NoBlocks < 2 || !Bslideflag || !Bwaterlevel || !Bcellb) return;
    const BlockRecord& block = BlockTable[2];
    for (int b = std::max(block.bedstart, 1); b <= block.bedend && b <= NoBedCells; ++b) {
        if (Bslideflag[b] <= 0) continue;
        const int low = Bcellb[b];
        if (low <= 0) continue;
        int top = low;
        while (Ccellt[top] > 0) top = Ccellt[top];
        const double h = std::min(Cidist[low], Cjdist[low]);
        const double d = Czcenter[top] + Ckdist[top] - Bwaterlevel[b];
        const double v = std::min(h, std::max(d, Ckdist[top])) / Freal(17);
        for (int c = low; c > 0; c = Ccellt[c]) {
            Cxvel[c] = std::clamp(Cxvel[c], -v, v);
            Cyvel[c] = std::clamp(Cyvel[c], -v, v);
            Czvel[c] = std::clamp(Czvel[c], -v, v);
        }
    }
}

bool cornerNeighbour(int c, int& a, int& b) {
    const bool e = Ccelle[c] > 0, w = Ccellw[c] > 0, s = Ccells[c] > 0, n = Ccelln[c] > 0;
    if (!e && !s) a = Ccelln[c], b = Ccellw[c];
    else if (!e && !n) a = Ccellw[c], b = Ccells[c];
    else if (!w && !s) a = Ccelle[c], b = Ccelln[c];
    else if (!w && !n) a = Ccelle[c], b = Ccells[c];
    else return false;
    return a > 0 && b > 0;
}

// F 296 2 and 3: storage of the column's bottom face carried up the column.
void bottomStorage(int first, int last, double factor) {
    double x = 0;
    for (int c = first; c <= last; ++c) {
        if (bottomCell(c)) {
            const int bed = Cbedcell ? Cbedcell[c] : 0;
            const double depth = bed > 0 && bed <= NoBedCells ? Bdepth[bed] : 0.0;
            const int f = Csurfb[c];
            // A dry or unknown bed cell adds nothing rather than dividing by zero.
            x = depth > 0 && f > 0 ? 2 * Faz[f] / (9810 * Freal(17) * depth) * factor : 0.0;
        }
        Cap[c] += Ckdist[c] * x;
    }
}

void serialAssembly(int first, int last, bool mainLoop) {
    for (int c = first; c <= last; ++c)
        Cap[c] = std::max(Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c], 1e-10);
    const int f316 = Fint(316);
    if (f316 >= 4 && f316 <= 6) {
        const double add = f316 == 4 ? 1e-6 : f316 == 5 ? 0.001 : 1.0;
        for (int c = first; c <= last; ++c) Cap[c] += add;
    }
    if (mainLoop && Fint(184) == 4) {
        for (int c = first; c <= last; ++c) {
            int a = 0, b = 0;
            if (!topCellRange(c) || !bottomCell(c) || !cornerNeighbour(c, a, b)) continue;
            Cap[c] = std::max({Cap[c], 0.1 * Cap[a], 0.1 * Cap[b]});
        }
    }
    const int f36 = Fint(36);
    if (mainLoop) {
        if (Fint(181) > 0) topCellTreatment(first, last);
        if (SlideMode == 1 && slideBlockLast())
            topCellTreatment(BlockTable[NoBlocks].cellstart, std::min(BlockTable[NoBlocks].cellend, last));
    } else if (f36 >= 13 && f36 <= 19) {
        topCellTreatment(first, last);
    }
    if (f36 > 0) {
        const int f296 = Fint(296);
        if (f296 == 1) {
            for (int c = first; c <= last; ++c) Csource[c] *= 0.5;
        } else if ((f296 == 2 || f296 == 3) && f36 != 1 && Bdepth) {
            bottomStorage(first, last, f296 == 3 ? Fint(33, 2) * Fint(105) : 1.0);
        } else if (f296 == 4) {
            // relaxationFromK3 turns a K 3 value of 0 into its lower limit.
            const double k3 = relaxationFromK3(4);
            for (int c = first; c <= last; ++c)
                if (topCellRange(c) && Csurfb[c] > 0) Cap[c] += Faz[Csurfb[c]] * 9.81 * 1000 / k3;
        }
    }
    if (mainLoop && f36 > 0) {
        const int f419 = Fint(419);
        const double g = Freal(17) * 9.81;
        if (f419 == 1 || f419 == 2) {
            for (int c = first; c <= last; ++c)
                if ((f419 == 1 || topCellRange(c)) && Csurft[c] > 0) Cap[c] += Fareas[Csurft[c]] / g;
        } else if (f419 == 3) {
            for (int t = first; t <= last; ++t) {
                if (!topCellRange(t) || Csurft[t] <= 0) continue;
                const int low = std::max(lowestCellOf(t), first);
                const double share = Fareas[Csurft[t]] / (g * (t - low + 1));
                for (int c = low; c <= t; ++c) Cap[c] += share;
            }
        }
    }
    if (Fint(104) != 0) {
        for (int c = first; c <= last; ++c) {
            if (!topCellRange(c) || !bottomCell(c)) continue;
            const int sides = (Ccelle[c] > 0) + (Ccellw[c] > 0) + (Ccells[c] > 0) + (Ccelln[c] > 0);
            if (sides <= 1) Cap[c] += Fint(104) * Cvol[c];
        }
    }
    MaxResidual[4] = 0;
    computeResidual(first, last);
    for (int c = first; c <= last; ++c) Cf[c] = 0.0;
}

void correctionsBeforeSolve(int m, bool mainLoop) {
    const int k5 = Kint(5, 4);
    const bool firstInner = m == 1, firstOfRun = m == 1 && Iter.load() == 1;
    const bool byK5 = k5 == 10 || (k5 == 11 && firstInner) || (k5 == 12 && firstOfRun);
    if (mainLoop) {
        if (SlideMode == 0 && Fint(168) > 0 && (byK5 || GroupDischarge[1] > Freal(541))) multigridCorrection();
    } else if (Fint(168) > 0 && byK5) {
        multigridCorrection();
    }
    if (k5 == 1 || (k5 == 2 && firstInner) || (k5 == 3 && firstOfRun)) blockCorrection();
}

bool serialCorrection() { return Fint(206) <= 0 || g50Serial(5); }

// Continuity statistics of a part of the cell range: the sum of Csource, its
// largest magnitude and the first cell with it (0 when none exceeds 0).
struct ContinuityPart {
    double sum = 0, largest = 0;
    int cell = 0;
};

ContinuityPart continuityPart(int first, int last) {
    ContinuityPart p;
    for (int c = first; c <= last; ++c) {
        p.sum += Csource[c];
        const double a = std::fabs(Csource[c]);
        if (a > p.largest) p.largest = a, p.cell = c;
    }
    return p;
}

void setContinuityStatistics(const ContinuityPart& p) {
    Cont = p.sum;
    DefMax = p.largest;
    DefMaxCell = p.cell > 0 ? p.cell : 1;
}

// Teams up to this size keep their continuity parts in the correction region.
constexpr int MaxContinuityParts = 256;

// Per-cell steps around the chunked correction, in its parallel region: the
// level anchoring of p' before it and the continuity statistics after it.
struct CorrectionRegionSteps {
    bool shift = false, statistics = false;
    double shiftBy = 0;
    ContinuityPart parts[MaxContinuityParts];
};

void shiftCorrection(int first, int last, void* data) {
    const double s = static_cast<const CorrectionRegionSteps*>(data)->shiftBy;
    for (int c = first; c <= last; ++c) Cf[c] -= s;
}

void continuityOfThread(int first, int last, int part, void* data) {
    static_cast<CorrectionRegionSteps*>(data)->parts[part] = continuityPart(first, last);
}

// The parts joined in thread order, which is cell order: the same largest
// defect and cell as one pass, and with one thread the same sum.
ContinuityPart joinedParts(const CorrectionRegionSteps& steps, int parts) {
    ContinuityPart total = steps.parts[0];
    for (int t = 1; t < parts; ++t) {
        const ContinuityPart& p = steps.parts[t];
        total.sum += p.sum;
        if (p.largest > total.largest) total.largest = p.largest, total.cell = p.cell;
    }
    return total;
}

bool correctionRegionUsable(int first, int last) {
    return !serialCorrection() && first >= 1 && last <= NoCells && omp_get_max_threads() <= MaxContinuityParts;
}

// Steps after the correction that may change the continuity defects.
bool sourceChangedAfterCorrection(bool mainLoop) {
    return Fint(69, 4) > 0 || (mainLoop && Fint(413) == 3) ||
           ((mainLoop ? SlideMode > 0 : Fint(236, 1) > 0) && Fint(289, 4) > 0);
}

void correction(int m, CorrectionRegionSteps& steps) {
    if (serialCorrection()) {
        correctFlow(FaceFirst, FaceLast, CellFirst, CellLast);
    } else if (steps.shift || steps.statistics) {
        CorrectionChunkSteps chunkSteps;
        if (steps.shift) chunkSteps.before = shiftCorrection;
        if (steps.statistics) chunkSteps.after = continuityOfThread;
        chunkSteps.data = &steps;
        correctFlowChunks(FaceFirst, FaceLast, CellFirst, CellLast, chunkSteps);
    } else {
        correctFlowChunks(FaceFirst, FaceLast, CellFirst, CellLast);
    }
    // Without a solve (F 258) correctFlow leaves everything alone, but the
    // level anchoring has still moved the correction: the pressure takes that
    // uniform shift. A uniform field changes no flux and no velocity. F 258
    // 100 and 101 set the pressure from the defect instead.
    const int f258 = Fint(258);
    if (f258 > 0 && f258 != 100 && f258 != 101 && Fint(171) <= 1)
        for (int c = CellFirst; c <= CellLast; ++c) Cpres[c] += PressureRelaxation * Cf[c];
    correctCornerFlow(m);
}

double faceFlux(int f) { return f > 0 ? Fflux[f] : 0.0; }

// F 171 3: a second correction on the defect the first one left.
void secondPass(int m) {
    const int first = CellFirst, last = CellLast;
    if (Cxvel_hat && Cyvel_hat && Czvel_hat)
        for (int c = first; c <= last; ++c) {
            Cxvel_hat[c] -= Cxvel[c];
            Cyvel_hat[c] -= Cyvel[c];
            Czvel_hat[c] -= Czvel[c];
        }
    for (int c = first; c <= last; ++c) Cpres[c] += PressureRelaxation * Cf[c];
    Equation = 1;
    faceCoefficients(FaceFirst, FaceLast);
    Equation = 4;
    for (int c = first; c <= last; ++c) {
        Csource[c] = -(faceFlux(Csurfe[c]) - faceFlux(Csurfw[c]) + faceFlux(Csurfn[c]) - faceFlux(Csurfs[c]) +
                       faceFlux(Csurft[c]) - faceFlux(Csurfb[c]));
        Cf[c] = 0.0;
    }
    pressureCoefficients();
    pressureSource();
    correctionsBeforeSolve(m, false);
    solveEquation();
    correctFlow(FaceFirst, FaceLast, first, last);
    correctCornerFlow(m);
    for (int c = first; c <= last; ++c) Cpres[c] += PressureRelaxation * Cf[c];
}

void triangleHalving() {
    if (Fint(235) != 7 || !Ctrekant) return;
    for (int c = 1; c <= NoCells; ++c)
        if (Ctrekant[c] != 0) Csource[c] *= 0.5;
}

}  // namespace

void continuityStatistics(int first, int last) { setContinuityStatistics(continuityPart(first, last)); }

void blendParentVelocities() {
    const double w = Freal(66);
    if (NoInterfaceFaces <= 0 || w <= 1e-8 || !Cparent) return;
    for (int c = 1; c <= NoCells; ++c) {
        const int p = Cparent[c];
        if (p <= 0 || p > NoCells) continue;
        Cxvel[c] = w * Cxvel[p] + (1 - w) * Cxvel[c];
        Cyvel[c] = w * Cyvel[p] + (1 - w) * Cyvel[c];
        Czvel[c] = w * Czvel[p] + (1 - w) * Czvel[c];
    }
}

void pressureCorrectionAccelerators(int m) { correctionsBeforeSolve(m, false); }

int pressureCorrectionPhase(int m, bool mainLoop) {
    if (!Cap || !Cf || !Cpres || !Fflux || !Ccellt || !Ccellb || CellLast < CellFirst) return 0;
    const int first = CellFirst, last = CellLast;
    const int f36 = Fint(36), f171 = mainLoop ? Fint(171) : 0;

    if (mainLoop && SlideMode == 1) slideVelocityLimit();
    if (f171 == 3 && Cxvel_hat && Cyvel_hat && Czvel_hat)
        for (int c = first; c <= last; ++c) Cxvel_hat[c] = Cxvel[c], Cyvel_hat[c] = Cyvel[c], Czvel_hat[c] = Czvel[c];

    Equation = 4;
    if (!mainLoop && Fint(206) > 0) setChunkSizes();
    if (Fint(206) <= 0 || g50Serial(4))
        faceFluxes(FaceFirst, FaceLast);
    else
        faceFluxesChunks(FaceFirst, FaceLast);
    if (mainLoop && Fint(360, 1) > 0) scaleDischargeFluxes(BlockTable[1].istart, BlockTable[1].iend);
    if (mainLoop && SlideMode == 1 && Bcellb) {
        for (int b = 1; b <= NoBedCells; ++b)
            if (Bcellb[b] > 0 && Csurft[Bcellb[b]] > 0) Fflux[Csurft[Bcellb[b]]] = 0.0;
    }
    wallStamp(10);

    const double iterRes = mainLoop ? previousIterationResidual(m) : 0;
    const bool lastInnerSettled = iterRes < 1e6 && Kint(2, 2) == 1 && m == Fint(33, 2);
    if (mainLoop && f36 == 6 && lastInnerSettled && (Fint(37) == 0 || isMultiple(Iter.load(), Fint(105))) &&
        Iter.load() != 0) {
        surface();
        return 1;
    }
    const bool swapInvAp = f171 == 1 && CinvAp2;
    if (swapInvAp) std::swap(CinvAp, CinvAp2);
    if (mainLoop && f36 == 50 && lastInnerSettled) {
        pressureSource();
        levelChangeEquation();
    }
    pressureCoefficientsAndSource();
    triangleHalving();
    wallStamp(11);
    if (swapInvAp) std::swap(CinvAp, CinvAp2);
    if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
    wallStamp(12);

    const bool parallel = mainLoop ? launchWaterSolvePressureChunks() : launchPressureCorrectionChunks();
    if (!parallel) serialAssembly(first, last, mainLoop);

    correctionsBeforeSolve(m, mainLoop);
    wallStamp(13);
    if (Fint(258) == 0) solveEquation();
    wallStamp(14);

    if (mainLoop && Fint(235) == 6 && Ctrekant) {
        Cf[0] = 0.0;
        for (int c = 1; c <= NoCells; ++c)
            if (Ctrekant[c] != 0)
                Cf[c] = 0.75 * Cf[c] + 0.125 * (Cf[std::max(Ccells[c], 0)] + Cf[std::max(Ccelln[c], 0)] +
                                                 Cf[std::max(Ccelle[c], 0)] + Cf[std::max(Ccellw[c], 0)]);
    }
    if (Iter.load() == Fint(218, 1) + 1 && Fint(218, 2) != 0 && m <= 2) bugtrapCell(m);
    if (Fint(183) >= 1 && Fint(183) <= 99) debugPressureCells();
    // With the chunked correction the anchoring shift and the continuity
    // statistics are taken in its parallel region, when nothing between
    // reads the shifted p' or changes Csource.
    CorrectionRegionSteps regionSteps;
    const bool inRegion = correctionRegionUsable(first, last);
    // With the top-cell storage the stored water sets the level of p'; an
    // anchor would take back the rise of the whole surface a filling reach makes.
    if (Fint(181) == 0 && Fint(183) == 0 && NoCells >= 0 && !levelFromTopCellPressure()) {
        // The shift is that of cell NoCells before its own shift, so one
        // value serves the whole range.
        const double s = Cf[NoCells] + 0.001;
        if (inRegion && !F93Flag && Fint(372) != 1 && PauseFlag.load() != 3) {
            regionSteps.shift = true;
            regionSteps.shiftBy = s;
        } else {
            for (int c = first; c <= last; ++c) Cf[c] -= s;
        }
    }
    if (F93Flag) supercriticalPressure();
    regionSteps.statistics = inRegion && !sourceChangedAfterCorrection(mainLoop);

    waitPoint(3, "PauseFlag = 3");
    endSingleStep();
    wallStamp(15);
    correction(m, regionSteps);
    wallStamp(16);
    waitPoint(4, "PauseFlag = 4");

    if (Fint(69, 4) > 0) verticalFluxes();
    if (f36 >= 13 && f36 <= 19) surfacePressure(first, last);
    if (mainLoop && Fint(426) > 0) limitPressureHydrostatic();
    if (mainLoop && slideBlockLast() && NoBlocks >= 2)
        surfacePressure(BlockTable[2].cellstart, std::min(BlockTable[2].cellend, NoCells));
    if ((mainLoop ? SlideMode > 0 : Fint(236, 1) > 0) && Fint(289, 4) > 0) blockedCellVelocities();
    if (mainLoop && Fint(413) == 3) enforceSectionDischarge();
    blendParentVelocities();
    if (regionSteps.statistics)
        setContinuityStatistics(joinedParts(regionSteps, omp_get_max_threads()));
    else
        continuityStatistics(first, last);
    if (mainLoop) {
        wallStamp(17);
        if (f171 == 3) secondPass(m);
        keepVelocityResidual();
    }
    return 0;
}

void pressureCorrection(int inner) { pressureCorrectionPhase(inner, false); }

void limitPressureHydrostatic() {
    const int f426 = Fint(426);
    if (f426 < 1 || f426 > 3 || !Bcellb || !Cpres) return;
    const BlockRecord& block = BlockTable[1];
    for (int b = std::max(block.bedstart, 1); b <= block.bedend && b <= NoBedCells; ++b) {
        const int low = Bcellb[b];
        if (low <= 0 || low > NoCells) continue;
        int top = low;
        while (Ccellt[top] > 0) top = Ccellt[top];
        if (f426 == 1) {
            int n = 0;
            double speed = 0, h = 0;
            for (int c = low; c > 0; c = Ccellt[c]) {
                ++n;
                speed += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]);
                h += 2 * Ckdist[c];
            }
            const double pb = Cpres[low];
            // A column without pressure at its bed is left as it is: the
            // factor would be undefined or turn every pressure round.
            if (h <= 0 || !(pb > 0)) continue;
            const double e = std::clamp(3 * (speed / n) / std::sqrt(9.81 * h), 0.0, 1.0);
            const double r = std::min(1.0, (pb * e + 9810 * h * (1 - e)) / pb);
            for (int c = low; c > 0; c = Ccellt[c]) Cpres[c] *= r;
        } else if (f426 == 2) {
            double above = 0;
            for (int c = top; c > 0; c = Ccellb[c]) {
                Cpres[c] = std::min(Cpres[c], 2 * 9810 * (above + Ckdist[c]));
                above += 2 * Ckdist[c];
            }
        } else {
            for (int c = Ccellb[top]; c > 0; c = Ccellb[c])
                Cpres[c] = std::min(Cpres[c], Ckdist[c] * 39240 + Cpres[Ccellt[c]]);
        }
    }
}
