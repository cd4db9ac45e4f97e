/*
 * Assembles and solves the momentum equations for the three velocity components. momentumEquations
 * first builds the face coefficients, which the components share, then for each one clears Cap and
 * Csource, gathers wall, pressure and source terms, relaxes, and solves. The globals Equation, Cf
 * and Cf_old tell the called routines which component is in work, so they must be set before any
 * of them runs. The drag and source routines add to Cap and Csource, and therefore belong between
 * the clearing and the final diagonal.
 */
#include "core/flow/momentum_equations.h"

#include "core/flow/assembly_bodies.h"
#include "core/flow/coefficient_treatments.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/drag_sources.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_sources.h"
#include "core/flow/flux_adjustments.h"
#include "core/flow/nested_blocks.h"
#include "core/flow/pressure_gradient.h"
#include "core/flow/stratification.h"
#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/linsolve/stencil.h"
#include "core/model/case_params.h"
#include "core/model/region_fatal.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <cmath>

// Rises by one in each coefficient phase and once more whenever the next component needs a
// different scheme.
int MomentumCoefficientPasses = 0;

namespace {

// Stores the wall-clock time at which a stage is reached; in slide mode the slots stay untouched.
void stamp(int slot) {
    if (!SlideMode) WallStart[slot] = omp_get_wtime();
}

// These three selectors take any eq other than 1 and 2 as the vertical component.
double* componentOf(int eq) { return eq == 1 ? Cxvel : eq == 2 ? Cyvel : Czvel; }
double* oldComponentOf(int eq) { return eq == 1 ? Cxvel_old : eq == 2 ? Cyvel_old : Czvel_old; }
double* old2ComponentOf(int eq) { return eq == 1 ? Cxvel_old2 : eq == 2 ? Cyvel_old2 : Czvel_old2; }

// The scheme alone is not enough: without second neighbours the arrays Cann to Cabb are neither
// cleared nor summed.
bool secondOrderScheme(int eq) { return equationScheme(eq) == 1 && linsolve::secondNeighboursExist(); }

// Column bed area against the cell's own horizontal bottom area: cells in
// columns whose bed is much wider than the cell (steps at the bed).
bool wideBed(int c) {
    const int b = Cbedcell ? Cbedcell[c] : 0;
    if (b <= 0 || !Barea) return false;
    // A bed area of 12 over a cell bottom of 10 counts as wide, one of 10.5 does not.
    return Barea[b] > 1.1 * Faz[Csurfb[c]];
}

// Cap doubled and the matching source so that the cell moves half-way only.
inline void halfStep(int c, const double* phi) {
    // The source uses the doubled Cap, so the order of the two lines matters: Cap 4 and phi 3 give
    // Cap 8 and a source larger by 12. Only what Cap holds at the call is doubled; in
    // serialAssembly the neighbour coefficients are added later.
    Cap[c] *= 2.0;
    Csource[c] += 0.5 * phi[c] * Cap[c];
}

void clearNeighbourCoefficients(int a, int b, bool second) {
    for (int c = a; c <= b; ++c) Cat[c] = Cab[c] = Caw[c] = Cae[c] = Cas[c] = Can[c] = 0.0;
    if (second)
        for (int c = a; c <= b; ++c) Catt[c] = Cabb[c] = Caww[c] = Caee[c] = Cass[c] = Cann[c] = 0.0;
}

void coefficientPhase() {
    const bool second = secondOrderScheme(1);
    const bool parallel = Fint(206) > 0 && !g50Serial(2);
    // When the chunked launch is not wanted or returns false, the viscosity, clearing and presets
    // are done serially here.
    if (!(parallel && launchMomentumCoefficientChunks())) {
        eddyViscosity(CellFirst, CellLast);
        clearNeighbourCoefficients(CellFirst, CellLast, second);
        if (Fint(223) > 0) presetCoefficients(CellFirst, CellLast);
    }
    // Until a first equation has been assembled the fluxes are left as they stand.
    if (MomentumAssembled == 1) {
        if (parallel) momentumEquationsFluxChunks();
        else faceFluxes(FaceFirst, FaceLast);
    }
    // Placed between the flux pass and the coefficients, so that the coefficients are built after
    // the triangle cells' fluxes have been adjusted.
    if (Fint(235) >= 8 && Fint(235) <= 23) trekantFluxes(CellFirst, CellLast);
    if (parallel) {
        if (equationScheme(1) == 1) secondOrderCoefficientsChunked();
        else faceCoefficientsChunked();
    } else {
        if (equationScheme(1) == 1) secondOrderCoefficients(FaceFirst, FaceLast);
        else faceCoefficients(FaceFirst, FaceLast);
    }
    ++MomentumCoefficientPasses;
    stamp(3);
    if (Fint(223) == 1) checkCoefficients();
}

// Cap and Csource cleared, wall laws and the pressure force, chunk by chunk.
void parallelStart() {
    AssemblyChunks chunks;
    buildAssemblyChunks(chunks);
    const int count = chunks.count;
#pragma omp parallel for schedule(static)
    for (int k = 1; k <= count; ++k) {
        // The ends are inclusive, so chunk k starts one past the end of chunk k - 1. Each thread
        // clears and fills its own cells, and the clearing must come first because the two calls
        // after it add terms.
        const int a = chunks.ends[k - 1] + 1, b = chunks.ends[k];
        // An exception may not leave an OpenMP loop, so the body runs guarded and a failure is
        // raised after the loop.
        guardedRegionBody([&] {
            for (int c = a; c <= b; ++c) Cap[c] = Csource[c] = 0.0;
            wallLaws(a, b);
            pressureGradient(a, b);
        });
    }
    raiseRegionFatal();
}

// Adds the coefficients of sides that have a list of neighbours instead of a single one. A null
// list means the cell has none there.
void addNonConformal(bool second) {
    struct Side {
        int* count;
        double** a;
        double** aa;
    };
    const Side sides[4] = {{CnoEast, CaEast, CaaEast}, {CnoWest, CaWest, CaaWest},
                           {CnoNorth, CaNorth, CaaNorth}, {CnoSouth, CaSouth, CaaSouth}};
    for (int c = CellFirst; c <= CellLast; ++c) {
        for (const Side& s : sides) {
            if (!s.count || !s.a || !s.a[c]) continue;
            for (int k = 0; k < s.count[c]; ++k) Cap[c] += s.a[c][k];
        }
        if (!second) continue;
        for (const Side& s : sides) {
            if (!s.count || !s.aa || !s.aa[c]) continue;
            for (int k = 0; k < s.count[c]; ++k) Cap[c] += s.aa[c][k];
        }
    }
}

void serialAssembly(int eq, double* phi) {
    for (int c = CellFirst; c <= CellLast; ++c) Cap[c] = Csource[c] = 0.0;
    wallLaws(CellFirst, CellLast);
    if (Fint(236) == 0) {
        pressureGradient(CellFirst, CellLast);
    } else {
        // F 114 is overwritten for a moment, so that block 1 gets its pressure force with option 5
        // and block 2 with option 6, and is then put back for the code that reads it later.
        const int saved = Fint(114);
        if (NoBlocks >= 1) {
            Fint(114) = 5;
            pressureGradient(BlockTable[1].cellstart, BlockTable[1].cellend);
        }
        if (NoBlocks >= 2) {
            Fint(114) = 6;
            pressureGradient(BlockTable[2].cellstart, BlockTable[2].cellend);
        }
        Fint(114) = saved;
    }
    momentumSources();
    Cf = phi;
    const bool transient = Freal(17) > 1e-8;
    // With F 74 at 0 the time term is added here and is relaxed with the rest; with another value
    // it follows the relaxation below.
    if (Fint(74) == 0 && transient) transientTerm(CellFirst, CellLast);
    // Taken before the neighbour coefficients join, so CinvAp2 rests on the wall, source and early
    // time terms alone, unlike CinvAp further down.
    if (Fint(171) == 1 && eq == 1 && CinvAp2)
        for (int c = CellFirst; c <= CellLast; ++c) CinvAp2[c] = VelocityRelaxation / Cap[c];
    const bool second = secondOrderScheme(eq);
    // The old Cap is added last. Floating-point sums depend on their order, so rearranging the
    // terms can change the last digits of the results.
    for (int c = CellFirst; c <= CellLast; ++c) Cap[c] = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c] + Cap[c];
    if (second)
        for (int c = CellFirst; c <= CellLast; ++c)
            Cap[c] = Cann[c] + Cass[c] + Caee[c] + Caww[c] + Catt[c] + Cabb[c] + Cap[c];
    if (Fint(137) > 0) addNonConformal(second);
    if (outflowDiagonalDue()) {
        prepareOutflowDiagonal();
        outflowDiagonal(CellFirst, CellLast);
    }
    if (Fint(382) > 0) cornerCellDiagonal(CellFirst, CellLast);
    const double relax = VelocityRelaxation, invRelax = InvRelaxU;
    for (int c = CellFirst; c <= CellLast; ++c) {
        // With relax 0.5 and invRelax 2 a diagonal of 6 becomes 12 and the source gains 6 phi,
        // which holds the new value nearer to the present one.
        Cap[c] = Cap[c] * invRelax;
        Csource[c] += (1.0 - relax) * phi[c] * Cap[c];
    }
    if (Fint(74) != 0 && transient) transientTerm(CellFirst, CellLast);
    // Only U fills CinvAp, and V and W leave it as it is.
    if (eq == 1) {
        for (int c = CellFirst; c <= CellLast; ++c) {
            const double ap = Cap[c];
            // The negated range also sends a NaN diagonal to checkCap.
            if (!(ap >= 1e-30 && ap <= 1e20)) checkCap(c);
            CinvAp[c] = 1.0 / ap;
        }
    }
    MaxResidual[eq] = 0.0;
    // The residual needs the finished diagonal and source, so nothing may be added to them after
    // this point without changing what it measures.
    computeResidual(CellFirst, CellLast);
}

// Decides how often a correction runs: base means each inner iteration, base + 1 the first inner
// one, base + 2 the first inner one of the first outer iteration. With the bases 1 and 10 used
// below, one K 5 code cannot ask for both corrections.
bool correctionDue(int code, int base, int inner) {
    if (code == base) return true;
    if (code == base + 1) return inner == 1;
    if (code == base + 2) return inner == 1 && Iter.load() == 1;
    return false;
}

// Mixes the solved component with Cf_old, so Cf_old must still belong to that component. The two
// blends are independent, and a cell that meets both conditions is mixed twice.
void postSolveBlending(double* phi) {
    const double* old = Cf_old;
    if (!old) return;
    if (Fint(235) == 10 && Ctrekant) {
        // a is the share of the old value: 0 keeps the solution, 1 restores the old velocity.
        const double a = Freal(244);
        for (int c = CellFirst; c <= CellLast; ++c)
            if (Ctrekant[c] > 0) phi[c] = a * old[c] + (1.0 - a) * phi[c];
    }
    const int blend = Fint(291);
    if (blend == 1) {
        for (int c = CellFirst; c <= CellLast; ++c)
            if (wideBed(c)) phi[c] = 0.5 * phi[c] + 0.5 * old[c];
    } else if (blend == 2) {
        // Limited to columns of a single cell. An old value of 1.0 and a solved one of 1.5 give
        // 0.3 + 0.8 = 1.1.
        for (int c = CellFirst; c <= CellLast; ++c)
            if (Ccellb[c] == 0 && Ccellt[c] == 0 && wideBed(c)) phi[c] = 0.2 * phi[c] + 0.8 * old[c];
    }
}

}  // namespace

void momentumEquations(int inner) {
    if (Fint(71) > 0) {
        DampingExponent = Freal(82, 1);
        DampingCoefficient = Freal(82, 2);
    }
    // The coefficients are made for U, so Equation must be 1 before the coefficient phase.
    Equation = 1;
    preparePressureGradient();
    prepareWallLaws();
    coefficientPhase();
    // Coefficients and assembly ask for different serial switches, so one can run in chunks while
    // the other stays serial.
    const bool parallelAssembly = Fint(206) > 0 && !g50Serial(3);
    for (int eq = 1; eq <= 3; ++eq) {
        Equation = eq;
        // With a fourth F 69 integer there is no W equation to solve, and the loop ends after V.
        if (Fint(69, 4) != 0 && eq == 3) break;
        double* phi = componentOf(eq);
        Cf = phi;
        Cf_old = oldComponentOf(eq);
        if (Fint(208) > 0) Cf_old2 = old2ComponentOf(eq);
        // The components share one set of coefficients, which is rebuilt only when the scheme
        // differs from that of the component before.
        if (eq > 1 && equationScheme(eq) != equationScheme(eq - 1)) {
            if (Fint(206) > 0 && !g50Serial(2) && equationScheme(eq) != 1) faceCoefficientsChunked();
            else faceCoefficients(FaceFirst, FaceLast);
            ++MomentumCoefficientPasses;
            stamp(4);
        }
        if (parallelAssembly) {
            parallelStart();
            // The sources run between the two chunked stages, after parallelStart has cleared the
            // arrays they add to.
            momentumSources();
            stamp(6);
            Cf = phi;
            launchMomentumEquationsChunks();
        } else {
            serialAssembly(eq, phi);
        }
        const int nested = Fint(261);
        // F 261 values 11 to 19 act on the equation before the solve, values 1 to 9 average the
        // result after it.
        if (nested >= 11 && nested <= 19) nestedBlockSources();
        stamp(7);
        MomentumAssembled = 1;
        // A first F 218 value of 100 triggers this in iteration 101, in the first two inner
        // iterations.
        if (Iter.load() == Fint(218, 1) + 1 && Fint(218, 2) != 0 && inner <= 2) bugtrapCell(inner);
        const int k5 = K5Correction[eq];
        // Both corrections come before the solver, so it starts from the corrected field.
        if (Fint(168) > 0 && correctionDue(k5, 10, inner)) multigridCorrection();
        if (correctionDue(k5, 1, inner)) blockCorrection();
        stamp(8);
        solveEquation();
        postSolveBlending(phi);
        if (nested >= 1 && nested <= 9) nestedBlockAverage();
    }
}

// Adds the optional terms to the component named by Equation. Cap and Csource must already be
// cleared, and the order counts, because the halving steps double whatever Cap has collected
// before them.
void momentumSources() {
    const int eq = Equation;
    if (eq < 1 || eq > 3) return;
    double* phi = componentOf(eq);
    dischargeBoundary();
    if (Fint(115) > 0) vegetationParameters();
    if (Fint(498) == 1) {
        bedFormDrag();
        stamp(5);
    }
    if (Fint(181) > 0 || Fint(135) > 0) buoyancySource(eq, CellFirst, CellLast);
    if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
    if (Freal(52, 1) > 1e-10 && eq != 3) windStress(eq);
    // With F75Flag the horizontal gradient is skipped, and density enters the W equation below as
    // a difference from the water at the F 75 value.
    if (Fint(67) == 1 && !F75Flag) baroclinicGradient();
    if (F75Flag && eq == 3 && Cwq && Cwq[0]) {
        const double reference = waterDensity(Freal(75));
        for (int c = CellFirst; c <= CellLast; ++c)
            Csource[c] += 1000.0 * Cvol[c] * (reference - waterDensity(Cwq[0][c]));
    }
    if (F51Flag) coriolisSource();
    if (Freal(18) > 0.001 && eq == 3) sedimentDensitySource();
    if (equationScheme(eq) > 9) deferredCorrection(FaceFirst, FaceLast);
    // Raises the diagonal without a matching source, which pulls the velocity of the marked cells
    // towards zero.
    if (Fint(96) == 1 && Cdamp)
        for (int c = CellFirst; c <= CellLast; ++c)
            if (Cdamp[c] == 1) Cap[c] += 1000.0 * Cvol[c];
    if (Fint(235) == 11 && Ctrekant)
        for (int c = CellFirst; c <= CellLast; ++c)
            if (Ctrekant[c] > 0) halfStep(c, phi);
    const int wide = Fint(291, 2);
    if (wide == 1) {
        for (int c = CellFirst; c <= CellLast; ++c)
            if (Ccellb[c] == 0 && Ccellt[c] == 0 && wideBed(c)) halfStep(c, phi);
    } else if (wide == 2) {
        for (int c = CellFirst; c <= CellLast; ++c)
            if (wideBed(c)) halfStep(c, phi);
    } else if (wide == 3) {
        // The four lateral neighbours are halved as well. Two wide cells side by side are
        // therefore each treated twice: Cap 4 becomes 16 and the source gains 12 phi.
        for (int c = CellFirst; c <= CellLast; ++c) {
            if (!wideBed(c)) continue;
            halfStep(c, phi);
            const int nb[4] = {Ccellw[c], Ccells[c], Ccelle[c], Ccelln[c]};
            for (int n : nb)
                if (n > 0) halfStep(n, phi);
        }
    }
    // These drags come after the halving steps, so their share of Cap is not doubled.
    if (Fint(341) > 0) flaggedFaceDrag();
    if (G22Count > 0) dragZones();
}

void bedFormDrag() {
    if (Equation < 1 || Equation > 3 || NoBlocks < 1 || !Bformheight) return;
    const BlockRecord& block = BlockTable[1];
    for (int c = block.cellstart; c <= block.cellend; ++c) {
        if (Ccellb[c] != 0) continue;
        int n = 0, top = c;
        double sum = 0.0;
        // Walks up from the bed cell, counting cells and half heights; top ends as the surface
        // cell, whose speed is used below.
        for (int m = c; m > 0 && n < NoCells; m = Ccellt[m]) {
            ++n;
            sum += Ckdist[m];
            top = m;
        }
        const double h = 2.0 * sum;
        const int bed = Cbedcell[c];
        const double D = bed > 0 ? Bformheight[bed] : 0.0;
        // Leaves out columns without bed forms or depth, which also keeps h out of the division
        // below when it is zero.
        if (!(D > 0.0) || !(h > 0.0)) continue;
        const double U = std::sqrt(Cxvel[top] * Cxvel[top] + Cyvel[top] * Cyvel[top]);
        // Dune roughness after van Rijn, with a dune length of 7.3 h. D = 0.2 and h = 4 give 0.22
        // * (1 - exp(-0.171)), about 0.035.
        const double ks = 1.1 * D * (1.0 - std::exp(-25.0 * D / (7.3 * h)));
        const double add = (U / n) * 14.511834319526628 * std::pow(ks, 0.333) / n;
        // Each cell of the column gets the same addition, on the diagonal alone, so it slows the
        // flow whatever its direction.
        for (int m = c, k = 0; m > 0 && k < n; m = Ccellt[m], ++k) Cap[m] += add;
    }
}

// Slows cells inside the roughness height that move faster than a straight-line profile from zero
// at the bed to uref at ks. W is not affected.
void roughnessLayerDrag(int first, int last) {
    if (Equation != 1 && Equation != 2) return;
    const double factor = Freal(189, 2);
    for (int c = first; c <= last; ++c) {
        if (Ccellb[c] != 0) continue;
        const double ks = Croughness[c];
        double uref = 0.0, z = 0.0;
        // z is raised by half a cell before the test and half after it, so the test is made at the
        // cell centre. The surface cell is never reached, and uref stays 0 if no cell below it has
        // its centre above ks.
        for (int m = c, k = 0; Ccellt[m] > 0 && k < NoCells; m = Ccellt[m], ++k) {
            z += Ckdist[m];
            if (z > ks) {
                uref = std::sqrt(Cxvel[m] * Cxvel[m] + Cyvel[m] * Cyvel[m]);
                break;
            }
            z += Ckdist[m];
        }
        double s = 0.0;
        for (int m = c, k = 0; Ccellt[m] > 0 && k < NoCells; m = Ccellt[m], ++k) {
            s += Ckdist[m];
            if (s > ks) break;
            const double uh = std::sqrt(Cxvel[m] * Cxvel[m] + Cyvel[m] * Cyvel[m]);
            // At s = 0.1 with ks = 0.4 and uref = 1.2 the profile gives 0.3, so a speed of 0.5
            // adds 200 times volume and factor. Slower cells add nothing, as a negative term would
            // weaken the diagonal.
            Cap[m] += std::max(0.0, 1000.0 * (uh - (s / ks) * uref)) * Cvol[m] * factor;
            s += Ckdist[m];
        }
    }
}

void sedimentDensitySource() {
    if (!Cconc || !Cconc[0]) return;
    // The excess weight of the sediment over water, scaled by F 18: a first F 11 value of 2.65
    // gives 16186.5 times F 18. The source is lowered by it, so the caller restricts this to the W
    // equation.
    const double weight = 1000.0 * 9.81 * (Freal(11, 1) - 1.0) * Freal(18);
    for (int c = CellFirst; c <= CellLast; ++c) Csource[c] -= Cvol[c] * weight * Cconc[0][c];
}

void slideBlockFriction() {
    int block = 0;
    // There is no break, so the last block marked as sliding is the one treated.
    for (int b = 1; b <= NoBlocks && b <= MaxBlocks; ++b)
        if (BlockTable[b].slide == 1) block = b;
    if (block == 0) return;
    const double friction = Freal(338);
    for (int b = BlockTable[block].bedstart; b <= BlockTable[block].bedend; ++b) {
        const int low = Bcellb[b];
        if (low <= 0) continue;
        // The friction acts on the second cell from the bed, through its bottom face; columns of
        // one cell are passed over.
        const int c = Ccellt[low];
        if (c <= 0) continue;
        // An area of 4, friction 0.5 and half height 0.1 add 20 to the diagonal.
        Cap[c] += Fareas[Csurfb[c]] * friction / Ckdist[c];
    }
}
