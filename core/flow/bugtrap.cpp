// Dumps of single cells of the equation just solved, for tracing a diverging
// case: one chosen cell in one chosen iteration (F 218), every pressure cell
// out of bounds (F 183, which then asks the loop to stop), and the triangle
// cell that keeps a large pressure residual (F 235 with F 1 D).
//
// The texts are those engineers grep their logs for, spelling included. The
// F 218 cell is checked against the grid (a warning instead of a dump), and
// the pressure residual, which exists only with F 153 1, prints as 0 without.
#include "core/flow/bugtrap.h"

#include "core/flow/convergence_monitor.h"
#include "core/flow/flow_sources.h"
#include "core/flow/pressure_correction.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double LargeCorrection = 100000.0;
constexpr double SmallCap = 0.001;
constexpr int StopForDebug = 99;

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Value of an array that may not exist (0 then).
double at(const double* a, int i) { return a ? a[i] : 0.0; }
int at(const int* a, int i) { return a ? a[i] : 0; }

// The six neighbours and faces of a cell in the order west, south, east,
// north, top, bottom.
struct Sides {
    int cell[6];
    int face[6];
};

Sides wsentb(int c) {
    return Sides{{Ccellw[c], Ccells[c], Ccelle[c], Ccelln[c], Ccellt[c], Ccellb[c]},
                 {Csurfw[c], Csurfs[c], Csurfe[c], Csurfn[c], Csurft[c], Csurfb[c]}};
}

// Lines 2 to 5 of the cell dump: the equation, the flow, the neighbours.
void equationLines(LogScope& log, int c, const Sides& s) {
    log.printf("Cf = %lf, Cap = %lf, Csource = %lf\n", at(Cf, c), at(Cap, c), at(Csource, c));
    log.printf("Velocities: %lf %lf %lf, Diffusion, k, epsilon: %lf %le %le, Volume: %lf\n", at(Cxvel, c),
               at(Cyvel, c), at(Czvel, c), at(Cgamma, c), at(Ckinen, c), at(Cepsilon, c), at(Cvol, c));
    log.printf("Neigbours id: wsentb: %d %d %d %d %d %d\n", s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4],
               s.cell[5]);
    log.printf("Neigbours anb: wsentb: %le %le %le %le %le %le\n", at(Caw, c), at(Cas, c), at(Cae, c), at(Can, c),
               at(Cat, c), at(Cab, c));
}

// Lines 9 and 10: the side areas and the six face fluxes.
void faceLines(LogScope& log, const Sides& s) {
    log.printf("Neigbours areas: wsen: %le %le %le %le\n", at(Fareas, s.face[0]), at(Fareas, s.face[1]),
               at(Fareas, s.face[2]), at(Fareas, s.face[3]));
    log.printf("Neigbours fluxes: wsentb: %le %le %le %le %le %le\n", at(Fflux, s.face[0]), at(Fflux, s.face[1]),
               at(Fflux, s.face[2]), at(Fflux, s.face[3]), at(Fflux, s.face[4]), at(Fflux, s.face[5]));
}

// The inverse central coefficients of the cell and its six neighbours.
void invApValues(LogScope& log, int c, const Sides& s) {
    log.printf(" %lf", at(CinvAp, c));
    for (int k = 0; k < 6; ++k) log.printf(" %lf", at(CinvAp, s.cell[k]));
    log.printf("\n");
}

// One line of a prefix and one value per listed element.
void valuesLine(LogScope& log, const char* prefix, const double* a, const int* index, int n) {
    log.printf("%s", prefix);
    for (int k = 0; k < n; ++k) log.printf(" %lf", at(a, index[k]));
    log.printf("\n");
}

}  // namespace

void bugtrapCell(int inner) {
    const int c = Fint(218, 2);
    if (!isCell(c)) {
        logPrintf("Warning: F 218 cell %d is outside 1 to %d, no bugtrap dump\n", c, NoCells);
        return;
    }
    const Sides s = wsentb(c);
    LogScope log;
    log.printf("Bugtrap, values for Iter = %d, cellno = %d, Equation = %d, InnerIter = %d\n", Iter.load(), c, Equation,
               inner);
    equationLines(log, c, s);
    log.printf("Neigbour surfaces id: %d %d %d %d %d %d\n", s.face[0], s.face[1], s.face[2], s.face[3], s.face[4],
               s.face[5]);
    log.printf("Neigbour surfaces neighbours id 1: %d %d %d %d %d %d\n", Fcell1[s.face[0]], Fcell1[s.face[1]],
               Fcell1[s.face[2]], Fcell1[s.face[3]], Fcell1[s.face[4]], Fcell1[s.face[5]]);
    log.printf("Neigbour surfaces neighbours id 2: %d %d %d %d %d %d\n", Fcell2[s.face[0]], Fcell2[s.face[1]],
               Fcell2[s.face[2]], Fcell2[s.face[3]], Fcell2[s.face[4]], Fcell2[s.face[5]]);
    faceLines(log, s);
    log.printf("invAp: lwsentb:");
    invApValues(log, c, s);
}

void debugPressureCells() {
    bool dumped = false;
    {
        LogScope log;
        const int first = std::max(CellFirst, 1), last = std::min(CellLast, NoCells);
        for (int l = first; l <= last; ++l) {
            if (!(std::fabs(at(Cf, l)) > LargeCorrection || at(Cap, l) < SmallCap)) continue;
            const Sides s = wsentb(l);
            log.printf("Debug, Pressure-correction, l=%d\n", l);
            equationLines(log, l, s);
            faceLines(log, s);
            log.printf("Neigbours+l invAp: lwsentb:");
            invApValues(log, l, s);
            dumped = true;
        }
    }
    // The flow-loop monitor ends the run on 99; other values only dump.
    if (dumped && Fint(183) == 1) Fint(183) = StopForDebug;
}

void bugtrapTrekant(int cell, int inner) {
    const int c = cell;
    if (!isCell(c)) {
        logPrintf("Warning: triangle cell %d is outside 1 to %d, no bugtrap dump\n", c, NoCells);
        return;
    }
    const int faces[6] = {Csurfs[c], Csurfe[c], Csurfn[c], Csurfw[c], Csurfb[c], Csurft[c]};  // senwbt
    const int cells[5] = {c, Ccelle[c], Ccelln[c], Ccellw[c], Ccells[c]};                     // penws
    LogScope log;
    log.printf("\n");
    log.printf("Bugtrap - trekant, Iter = %d, InnerIter = %d, Cellno = %d\n", Iter.load(), inner, c);
    log.printf("Cpres_res: %lf, MaxResidual[4]: %lf, Ctrekant: %d\n", at(Cpres_res, c), MaxResidual[4], at(Ctrekant, c));
    log.printf("Croughness: %lf\n", at(Croughness, c));
    log.printf("Geometry: Cdistances: %lf %lf %lf\n", at(Cidist, c), at(Cjdist, c), at(Ckdist, c));
    log.printf("Geometry: Careas: %lf %lf %lf\n", at(Careax, c), at(Careay, c), at(Careaz, c));
    log.printf("Geometry: Fflagflow (senwbt): %d %d %d %d %d %d\n", Fflagflow[faces[0]], Fflagflow[faces[1]],
               Fflagflow[faces[2]], Fflagflow[faces[3]], Fflagflow[faces[4]], Fflagflow[faces[5]]);
    valuesLine(log, "Geometry: Fareas:", Fareas, faces, 6);
    valuesLine(log, "Surface fluxes:", Fflux, faces, 6);
    valuesLine(log, "Surface vec_x:", Fvecx, faces, 6);
    valuesLine(log, "Surface vec_y:", Fvecy, faces, 6);
    valuesLine(log, "Surface vec_z:", Fvecz, faces, 6);
    valuesLine(log, "Pressures(penws):", Cpres, cells, 5);
    valuesLine(log, "Velocities,x:", Cxvel, cells, 5);
    valuesLine(log, "Velocities,y:", Cyvel, cells, 5);
    valuesLine(log, "Velocities,z:", Czvel, cells, 5);
    valuesLine(log, "Cpres_res:", Cpres_res, cells, 5);
    valuesLine(log, "CinvAp:", CinvAp, cells, 5);
}

bool bugtrapTrekantDue(int inner) {
    const int c = DefMaxCell;
    return Fint(235) > 0 && Fletter(1) == 'D' && inner == Fint(33, 2) && MaxResidual[4] < 0.03 && isCell(c) &&
           Ctrekant && Ctrekant[c] > 0 && Cpres_res && std::fabs(Cpres_res[c]) > 0.003;
}
