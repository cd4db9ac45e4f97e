// Velocity phase of one inner iteration of the main flow loop: the U, V and W
// equations on the current pressure, with the optional predictor pass of
// pseudo-velocities (F 171 2, 4, 5) in front.
//
// Serial and parallel forms: F 206 = 0 or the G 50 integers 2 (coefficients)
// and 3 (assembly) run the serial loops here; otherwise the chunked bodies of
// assembly_bodies.h do the cell and face work, the P6 and P7 work of one
// component in a single parallel region (parallelAssembly). Its body forces
// and damping run on one thread between the two chunk passes, so the thread
// setting does not change the equations; only the F 235 11 and F 291 (2nd)
// extra relaxations belong to the serial form alone.
#include "core/flow/assembly_bodies.h"
#include "core/flow/coefficient_treatments.h"
#include "core/flow/discharge_bc.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/face_coefficients.h"
#include "core/flow/face_fluxes.h"
#include "core/flow/flow_phases.h"
#include "core/flow/flow_sources.h"
#include "core/flow/flux_adjustments.h"
#include "core/flow/momentum_equations.h"
#include "core/flow/nested_blocks.h"
#include "core/flow/pressure_correction_equation.h"
#include "core/flow/pressure_gradient.h"
#include "core/flow/section_discharge.h"
#include "core/flow/velocity_step.h"
#include "core/flow/wall_laws.h"
#include "core/grid/grid_checks.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/linsolve/point_solvers.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/region_fatal.h"
#include "core/model/params_f1.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <omp.h>

namespace {

void stamp(int slot) {
    if (SlideMode == 0) WallStart[slot] = omp_get_wtime();
}

double* component(int eq) { return eq == 1 ? Cxvel : eq == 2 ? Cyvel : Czvel; }
double* componentOld(int eq) { return eq == 1 ? Cxvel_old : eq == 2 ? Cyvel_old : Czvel_old; }
double* componentOld2(int eq) { return eq == 1 ? Cxvel_old2 : eq == 2 ? Cyvel_old2 : Czvel_old2; }
double* componentHat(int eq) { return eq == 1 ? Cxvel_hat : eq == 2 ? Cyvel_hat : Czvel_hat; }

bool secondOrderScheme(int eq) { return equationScheme(eq) == 1 && Caww && Caee && Cass && Cann && Catt && Cabb; }

// Cf, Cf_old and Cf_old2 on the component eq and its older copies.
void pointAtComponent(int eq) {
    Cf = component(eq);
    Cf_old = componentOld(eq);
    Cf_old2 = Fint(208) > 0 ? componentOld2(eq) : nullptr;
}

void clearCapSource(int first, int last) {
    for (int c = first; c <= last; ++c) Cap[c] = Csource[c] = 0.0;
}

void addListSum(int c, const int* count, double** a) {
    if (!count || !a || !a[c]) return;
    for (int k = 0; k < count[c]; ++k) Cap[c] += a[c][k];
}

// Cap += the neighbour coefficients (second neighbours with K 6 1, the
// non-conformal lists with F 137 > 0).
void neighbourSum(int first, int last) {
    for (int c = first; c <= last; ++c) Cap[c] += Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
    const bool second = secondOrderScheme(Equation);
    if (second)
        for (int c = first; c <= last; ++c) Cap[c] += Cann[c] + Cass[c] + Caee[c] + Caww[c] + Catt[c] + Cabb[c];
    if (Fint(137) > 0) {
        for (int c = first; c <= last; ++c) {
            addListSum(c, CnoEast, CaEast);
            addListSum(c, CnoWest, CaWest);
            addListSum(c, CnoNorth, CaNorth);
            addListSum(c, CnoSouth, CaSouth);
            if (second) {
                addListSum(c, CnoEast, CaaEast);
                addListSum(c, CnoWest, CaaWest);
                addListSum(c, CnoNorth, CaaNorth);
                addListSum(c, CnoSouth, CaaSouth);
            }
        }
    }
}

// Under wind, Cap holds at least the water leaving the cell.
void leavingWaterDiagonal(int first, int last) {
    if (!outflowDiagonalDue()) return;
    prepareOutflowDiagonal();
    outflowDiagonal(first, last);
}

void damping(int first, int last) {
    if (Fint(96) != 1 || !Cdamp) return;
    for (int c = first; c <= last; ++c)
        if (Cdamp[c] == 1) Cap[c] += 1000.0 * Cvol[c];
}

// Cap / alpha with (1 - alpha) Cap phi into the source; the U factor serves all
// three components.
void velocityRelaxation(int first, int last) {
    const double* phi = Cf;
    for (int c = first; c <= last; ++c) {
        Cap[c] = Cap[c] * InvRelaxU;
        Csource[c] += (1.0 - VelocityRelaxation) * phi[c] * Cap[c];
    }
}

void uCheck(int first, int last) {
    if (Equation != 1) return;
    for (int c = first; c <= last; ++c) {
        if (Cap[c] < 1e-30 || Cap[c] > 1e20) checkCap(c);
        CinvAp[c] = 1.0 / Cap[c];
    }
}

bool transientRun() { return Freal(17) > 1e-8; }

// Temperature-density source of W: no gravity factor, as the method has it.
double waterDensity(double t) { return 0.9999726 * (1.0 - 9.297173e-6 * std::pow(std::fabs(t - 4.029325), 1.894816)); }

void temperatureDensitySource(int first, int last) {
    if (!Cwq || !Cwq[0]) return;
    const double reference = waterDensity(Freal(75));
    for (int c = first; c <= last; ++c) Csource[c] += 1000.0 * Cvol[c] * (reference - waterDensity(Cwq[0][c]));
}

// Bottom face area ratio of a column's bed cell to the cell's bottom face.
bool wideColumnCell(int c) {
    if (!Cbedcell || !Barea || !Csurfb) return false;
    const int b = Cbedcell[c], f = Csurfb[c];
    if (b <= 0 || f <= 0) return false;
    const double az = std::fabs(Faz[f]);
    return az > 0.0 && Barea[b] / az > 1.1;
}

bool singleCellColumn(int c) { return Ccellt[c] <= 0 && Ccellb[c] <= 0; }

void doubleDiagonal(int c) {
    Cap[c] *= 2.0;
    Csource[c] += 0.5 * Cap[c] * Cf[c];
}

// F 235 11 and F 291 (2nd) after the velocity relaxation.
void extraRelaxations(int first, int last) {
    if (Fint(235) == 11 && Ctrekant)
        for (int c = first; c <= last; ++c)
            if (Ctrekant[c] > 0) doubleDiagonal(c);
    const int mode = Fint(291, 2);
    if (mode < 1 || mode > 3) return;
    for (int c = first; c <= last; ++c) {
        if (!wideColumnCell(c)) continue;
        if (mode == 1 && !singleCellColumn(c)) continue;
        doubleDiagonal(c);
        if (mode == 3) {
            const int nb[4] = {Ccelle[c], Ccellw[c], Ccelln[c], Ccells[c]};
            for (int n : nb)
                if (n > 0) doubleDiagonal(n);
        }
    }
}

// Blending of the solution with its old copy (F 235 10, F 291 1st).
void solutionRelaxation(int first, int last) {
    if (!Cf_old) return;
    double* phi = Cf;
    if (Fint(235) == 10 && Ctrekant) {
        const double w = Freal(244);
        for (int c = first; c <= last; ++c)
            if (Ctrekant[c] > 0) phi[c] = (1.0 - w) * phi[c] + w * Cf_old[c];
    }
    const int mode = Fint(291);
    if (mode != 1 && mode != 2) return;
    for (int c = first; c <= last; ++c) {
        if (!wideColumnCell(c)) continue;
        if (mode == 1)
            phi[c] = 0.5 * phi[c] + 0.5 * Cf_old[c];
        else if (singleCellColumn(c))
            phi[c] = 0.2 * phi[c] + 0.8 * Cf_old[c];
    }
}

// K 5 corrections before the solver; multigrid only with the F 168 levels.
void correctionsBeforeSolve(int m, bool multigridToo) {
    const int k5 = Kint(5, Equation);
    const bool firstInner = m == 1, firstOfRun = m == 1 && Iter == 1;
    if (multigridToo && Fint(168) > 0 &&
        (k5 == 10 || (k5 == 11 && firstInner) || (k5 == 12 && firstOfRun)))
        multigridCorrection();
    if (k5 == 1 || (k5 == 2 && firstInner) || (k5 == 3 && firstOfRun)) blockCorrection();
}

bool serialCoefficients() { return Fint(206) <= 0 || g50Serial(2); }
bool serialAssembly() { return Fint(206) <= 0 || g50Serial(3); }

// The face coefficients again for V or W (faceCoefficients picks the form by
// the equation's K 6).
void faceCoefficientsAgain() {
    if (Fint(206) <= 0 || g50Serial(2) || equationScheme(Equation) == 1)
        faceCoefficients(FaceFirst, FaceLast);
    else
        faceCoefficientsChunked();
}

// P6 work of one chunk: Cap, Csource, wall laws, pressure gradient and the
// roughness layer.
void assemblyStart(int a, int b, bool roughness) {
    clearCapSource(a, b);
    wallLaws(a, b);
    pressureGradient(a, b);
    if (roughness) roughnessLayerDrag(a, b);
}

// The steps between regions P6 and P7, on one thread: they touch cells of
// any chunk (group and interface cells, the faces of deferredCorrection).
void sourcesBetweenRegions(int savedF114) {
    if (SlideMode > 0)
        Fint(114) = savedF114;
    else
        stamp(5);
    dischargeBoundary();
    if (Fint(115) > 0) vegetationParameters();
    if (Fint(498) == 1) bedFormDrag();
    if (Fint(236) != 0 && SlideMode > 0) slideBlockFriction();
    if (Fint(181) > 0 || Fint(135) > 0) buoyancySource(Equation, CellFirst, CellLast);
    nestedInterfaceCoupling();
    // The body forces and the damping only add to Cap and Csource, so they
    // may come before the chunks' transient term and neighbour sums: the
    // equation is then the serial assembly's whatever the thread setting.
    if (Freal(52) > 1e-10 && Equation != 3) windStress(Equation);
    if (Fint(67) == 1 && !F75Flag) baroclinicGradient();
    if (F75Flag && Equation == 3) temperatureDensitySource(CellFirst, CellLast);
    if (CoriolisOn == 1) coriolisSource();
    if (Freal(18) > 0.001 && Equation == 3) sedimentDensitySource();
    if (equationScheme(Equation) > 9) deferredCorrection(FaceFirst, FaceLast);
    damping(CellFirst, CellLast);
    stamp(6);
    Cf = component(Equation);
}

void pressureGradientWithSlide() {
    const int saved = Fint(114);
    Fint(114) = 6;
    pressureGradient(CellFirst, CellLast);
    Fint(114) = saved;
}

// Quadratic interpolation at the face (position s) through three points on
// the face line; reproduces uniform and linear fields.
double lagrange3(double s, double x0, double v0, double x1, double v1, double x2, double v2) {
    const double l0 = (s - x1) * (s - x2) / ((x0 - x1) * (x0 - x2));
    const double l1 = (s - x0) * (s - x2) / ((x1 - x0) * (x1 - x2));
    const double l2 = (s - x0) * (s - x1) / ((x2 - x0) * (x2 - x1));
    return l0 * v0 + l1 * v1 + l2 * v2;
}

double centreDistance(int a, int b) {
    const double dx = Cxcenter[a] - Cxcenter[b], dy = Cycenter[a] - Cycenter[b], dz = Czcenter[a] - Czcenter[b];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Fluxes of faces with a far cell on one side only, from the face velocity
// of predictorFaceValue.
void oneSidedFaceFluxes() {
    for (int f = FaceFirst; f <= FaceLast; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 || c2 <= 0 || (Fcell11[f] > 0) == (Fcell22[f] > 0)) continue;
        double uf, vf, wf;
        if (!predictorFaceValue(f, Cxvel, uf) || !predictorFaceValue(f, Cyvel, vf) || !predictorFaceValue(f, Czvel, wf))
            continue;  // degenerate geometry keeps the flux it has
        Fflux[f] = 1000.0 * (uf * Fax[f] + vf * Fay[f] + wf * Faz[f]);
    }
}

double neighbourTerms(int c, const double* u) {
    double s = Cae[c] * u[Ccelle[c]] + Caw[c] * u[Ccellw[c]] + Can[c] * u[Ccelln[c]] + Cas[c] * u[Ccells[c]] +
               Cat[c] * u[Ccellt[c]] + Cab[c] * u[Ccellb[c]];
    if (secondOrderScheme(Equation))
        s += Caee[c] * u[Ccelle[Ccelle[c]]] + Caww[c] * u[Ccellw[Ccellw[c]]] + Cann[c] * u[Ccelln[Ccelln[c]]] +
             Cass[c] * u[Ccells[Ccells[c]]] + Catt[c] * u[Ccellt[Ccellt[c]]] + Cabb[c] * u[Ccellb[Ccellb[c]]];
    return s;
}

// Predictor pass: pseudo-velocities without the pressure gradient and the
// pressure equation on them.
void predictorPass(int m) {
    const int first = CellFirst, last = CellLast;
    Equation = 1;
    eddyViscosity(first, last);
    faceCoefficients(FaceFirst, FaceLast);
    const int lastEquation = Fint(69, 4) != 0 ? 2 : 3;
    for (Equation = 1; Equation <= lastEquation; ++Equation) {
        pointAtComponent(Equation);
        if (Equation > 1 && equationScheme(Equation) != equationScheme(Equation - 1))
            faceCoefficients(FaceFirst, FaceLast);
        clearCapSource(first, last);
        wallLaws(first, last);
        dischargeBoundary();
        if (Fint(115) > 0) vegetationParameters();
        if (Fint(498) == 1) bedFormDrag();
        if (Fint(181) > 0) buoyancySource(Equation, first, last);
        if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
        if (Freal(52) > 1e-10 && Equation != 3) windStress(Equation);
        if (Fint(67) == 1 && !F75Flag) baroclinicGradient();
        if (F75Flag && Equation == 3) temperatureDensitySource(first, last);
        if (CoriolisOn == 1) coriolisSource();
        if (Fint(74) == 0 && transientRun()) transientTerm(first, last);
        damping(first, last);
        neighbourSum(first, last);
        leavingWaterDiagonal(first, last);
        velocityRelaxation(first, last);
        uCheck(first, last);
        if (Fint(74) != 0 && transientRun()) transientTerm(first, last);
        double* hat = componentHat(Equation);
        const double* u = Cf;
        if (hat)
            for (int c = first; c <= last; ++c) hat[c] = (neighbourTerms(c, u) + Csource[c]) * CinvAp[c];
    }

    // Pressure equation on the pseudo-velocities.
    Equation = 4;
    const double savedF21 = Freal(21);
    double* const savedCf = Cf;
    double* const u = Cxvel;
    double* const v = Cyvel;
    double* const w = Czvel;
    Freal(21) = 0.0;
    Cf = Cpres;
    if (Cxvel_hat && Cyvel_hat && Czvel_hat) Cxvel = Cxvel_hat, Cyvel = Cyvel_hat, Czvel = Czvel_hat;
    if (MomentumAssembled == 1) faceFluxes(FaceFirst, FaceLast);
    oneSidedFaceFluxes();
    Freal(21) = savedF21;
    Cxvel = u, Cyvel = v, Czvel = w;
    pressureCoefficients();
    pressureSource();
    if (NoInterfaceFaces > 0) nestedInterfaceCoupling();
    for (int c = first; c <= last; ++c)
        Cap[c] = std::max(Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c], 1e-10);
    correctionsBeforeSolve(m, false);
    solveEquation();
    Cf = savedCf;
}

// F 171 5: the velocities are the pseudo-velocities plus the pressure
// gradient over the U central coefficient; the continuity defect of the new
// fluxes gives MaxResidual[4].
void predictedVelocities() {
    const int first = CellFirst, last = CellLast;
    for (Equation = 1; Equation <= 3; ++Equation) {
        double* vel = component(Equation);
        const double* hat = componentHat(Equation);
        clearCapSource(first, last);
        preparePressureGradient();
        pressureGradient(first, last);
        if (!hat) continue;
        for (int c = first; c <= last; ++c) vel[c] = hat[c] + Csource[c] * CinvAp[c];
    }
    Equation = 4;
    faceFluxes(FaceFirst, FaceLast);
    for (int c = first; c <= last; ++c)
        Csource[c] = -(Fflux[Csurfe[c]] - Fflux[Csurfw[c]] + Fflux[Csurfn[c]] - Fflux[Csurfs[c]] + Fflux[Csurft[c]] -
                       Fflux[Csurfb[c]]);
    MaxResidual[4] = 0.0;
    computeResidual(first, last);
}

void coefficientPhase() {
    const bool second = equationScheme(1) == 1;
    if (serialCoefficients()) {
        eddyViscosity(CellFirst, CellLast);
        for (int c = CellFirst; c <= CellLast; ++c) Cat[c] = Cab[c] = Caw[c] = Cae[c] = Cas[c] = Can[c] = 0.0;
        if (second && secondOrderScheme(1))
            for (int c = CellFirst; c <= CellLast; ++c) Catt[c] = Cabb[c] = Caww[c] = Caee[c] = Cass[c] = Cann[c] = 0.0;
        if (Fint(223) > 0) presetCoefficients(CellFirst, CellLast);
        if (MomentumAssembled == 1) faceFluxes(FaceFirst, FaceLast);
        if (Fint(235) >= 8 && Fint(235) <= 23) trekantFluxes(CellFirst, CellLast);
        if (Fint(436) > 0) cornerFluxes();
        if (second)
            secondOrderCoefficients(FaceFirst, FaceLast);
        else
            faceCoefficients(FaceFirst, FaceLast);
    } else {
        launchWaterSolveMomentumCoefficientChunks();
        if (MomentumAssembled == 1) waterSolveMomentumFluxChunks();
        if (Fint(235) >= 8 && Fint(235) <= 23) trekantFluxes(CellFirst, CellLast);
        if (Fint(436) > 0) cornerFluxes();
        if (second)
            secondOrderCoefficientsChunked();
        else
            faceCoefficientsChunked();
    }
    stamp(3);
    if (Fint(223) == 1) checkCoefficients();
}

// Regions P6 and P7 and the serial steps between them in one parallel
// region: P6 over column-aligned chunks, a barrier, the serial steps on the
// calling thread (the barrier after them publishes Cap, Csource and Cf), then
// the P7 chunks, which are the same chunks (the serial steps keep the range).
void parallelAssembly() {
    const int savedF114 = Fint(114);
    if (SlideMode > 0) Fint(114) = 6;
    RelaxationRecord record;
    record.relaxation = 0.0;
    record.residual = 0.0;
    record.cornerStep = Fint(382) > 0;
    buildAssemblyChunks(record.chunks);
    prepareWallLaws();
    preparePressureGradient();
    if (outflowDiagonalDue()) prepareOutflowDiagonal();
    const bool roughness = Fint(189) == 1;
    const AssemblyChunks& chunks = record.chunks;
#pragma omp parallel
    {
        int firstChunk = 0, count = 0;
        chunksOfThread(chunks.count, omp_get_thread_num(), omp_get_num_threads(), firstChunk, count);
        for (int k = firstChunk; k < firstChunk + count; ++k) {
            const int a = chunks.ends[k - 1] + 1, b = chunks.ends[k];
            if (a <= b) guardedRegionBody([&] { assemblyStart(a, b, roughness); });
        }
#pragma omp barrier
        // On the computation thread, as outside the region: the steps may log
        // or end the run (raised after the region, as the chunks' errors).
#pragma omp master
        guardedRegionBody([&] { sourcesBetweenRegions(savedF114); });
#pragma omp barrier
        waterSolveMomentumChunks(record);
    }
    raiseRegionFatal();
    MaxResidual[Equation] = record.residual;
    if (Fint(261) >= 11 && Fint(261) <= 19) nestedBlockSources();
}

void serialAssemblyStep() {
    const int first = CellFirst, last = CellLast;
    clearCapSource(first, last);
    wallLaws(first, last);
    if (Fint(236) == 0 || SlideMode == 0) {
        preparePressureGradient();
        pressureGradient(first, last);
    } else if (SlideMode > 0) {
        slideBlockFriction();
        preparePressureGradient();
        pressureGradientWithSlide();
    }
    if (Fint(189) == 1) roughnessLayerDrag(first, last);
    dischargeBoundary();
    if (Fint(115) > 0) vegetationParameters();
    if (Fint(498) == 1) bedFormDrag();
    stamp(5);
    if (Fint(181) > 0 || Fint(135) > 0) buoyancySource(Equation, first, last);
    nestedInterfaceCoupling();
    if (Freal(52) > 1e-10 && Equation != 3) windStress(Equation);
    if (Fint(67) == 1 && !F75Flag) baroclinicGradient();
    if (F75Flag && Equation == 3) temperatureDensitySource(first, last);
    if (CoriolisOn == 1) coriolisSource();
    if (Freal(18) > 0.001 && Equation == 3) sedimentDensitySource();
    if (equationScheme(Equation) > 9) deferredCorrection(FaceFirst, FaceLast);
    if (Fint(74) == 0 && transientRun()) transientTerm(first, last);
    damping(first, last);
    if (Fint(171) == 1 && Equation == 1 && CinvAp2)
        for (int c = first; c <= last; ++c) CinvAp2[c] = VelocityRelaxation / Cap[c];
    Cf = component(Equation);
    neighbourSum(first, last);
    leavingWaterDiagonal(first, last);
    if (Fint(382) > 0) cornerCellDiagonal(first, last);
    velocityRelaxation(first, last);
    extraRelaxations(first, last);
    if (Fint(74) != 0 && transientRun()) transientTerm(first, last);
    if (Fint(261) >= 11 && Fint(261) <= 19) nestedBlockSources();
    uCheck(first, last);
    MaxResidual[Equation] = 0.0;
    computeResidual(first, last);
}

void ordinaryStep(int m) {
    Equation = 1;
    stamp(2);
    coefficientPhase();
    for (Equation = 1; Equation <= 3; ++Equation) {
        if (Fint(69, 4) != 0 && Equation == 3) break;
        pointAtComponent(Equation);
        if (Equation > 1 && equationScheme(Equation) != equationScheme(Equation - 1)) faceCoefficientsAgain();
        stamp(4);
        if (!serialAssembly())
            parallelAssembly();
        else
            serialAssemblyStep();
        stamp(7);
        MomentumAssembled = 1;
        if (Fint(413) == 2 && Equation == 1) enforceSectionDischarge();
        if (Iter == Fint(218) + 1 && Fint(218, 2) != 0 && m <= 2) bugtrapCell(m);
        correctionsBeforeSolve(m, true);
        stamp(8);
        solveEquation();
        solutionRelaxation(CellFirst, CellLast);
        if (Fint(261) >= 1 && Fint(261) <= 9) nestedBlockAverage();
        if (SlideMode == 1 && Bcellb)
            for (int b = 1; b <= NoBedCells; ++b)
                if (Bcellb[b] >= CellFirst && Bcellb[b] <= CellLast) Cf[Bcellb[b]] = 0.0;
        stamp(9);
    }
    // Equation names the last equation assembled.
    Equation = std::min(Equation - 1, 3);
}

}  // namespace

bool predictorFaceValue(int f, const double* u, double& value) {
    const int c1 = Fcell1[f], c2 = Fcell2[f], far1 = Fcell11[f], far2 = Fcell22[f];
    if (c1 <= 0 || c2 <= 0 || (far1 > 0) == (far2 > 0)) return false;
    // Positions along the face line, measured from the centre of Fcell1.
    const double d1 = Fdist1[f], d2 = Fdist2[f];
    double x[3], v[3];
    if (far2 > 0) {
        x[0] = 0.0, x[1] = d1 + d2, x[2] = d1 + d2 + centreDistance(c2, far2);
        v[0] = u[c1], v[1] = u[c2], v[2] = u[far2];
    } else {
        x[0] = -centreDistance(c1, far1), x[1] = 0.0, x[2] = d1 + d2;
        v[0] = u[far1], v[1] = u[c1], v[2] = u[c2];
    }
    if (!(x[2] > x[1] && x[1] > x[0])) return false;
    value = lagrange3(d1, x[0], v[0], x[1], v[1], x[2], v[2]);
    return true;
}

void velocityStep(int m) {
    // Nothing to assemble before a grid and its arrays exist.
    if (!Cap || !Cxvel || !Cyvel || !Czvel || !Fcell1 || CellLast < CellFirst) return;
    const int f171 = Fint(171);
    if (f171 == 2 || f171 == 4 || f171 == 5) predictorPass(m);
    if (f171 == 5) {
        predictedVelocities();
        return;
    }
    if (Fletter(1) == 'A') checkGrid();
    ordinaryStep(m);
}
