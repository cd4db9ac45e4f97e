#include "core/flow/water_solve_support.h"

#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <omp.h>

int QuietIteration = 0;
int CellChunkSize = 0, FaceChunkSize = 0;
int InnerIterationsDone = 0;
int SurfaceUpdateFailures = 0;
int NoErrorsTrekant[MaxTrekantCodes] = {};
double SumMaxResidual = 0;
int SummedOuterIterations = 0, SummedInnerIterations = 0;

namespace {
bool RelaxationWarned[7] = {};
double KeptTimeStep = -1;  // F 17 at the first setRangeTimeStep call
}  // namespace

bool isMultiple(double n, double m) {
    if (m == 0) return false;
    return std::fabs(std::fmod(n, m)) < 0.001;
}

void setReportSwitch() {
    const int it = Iter.load();
    const char f1 = Fletter(1);
    const bool report = f1 == 'D' || f1 == 'E' || it <= 9 || it == Kint(1, 1) || (it <= 99 && isMultiple(it, 10)) ||
                        isMultiple(it, Fint(53, 1)) || (f1 == 'J' && isMultiple(it, 100));
    QuietIteration = report ? 0 : 1;
}

void wallStamp(int slot) {
    if (SlideMode != 0 || slot < 0 || slot >= WallStampSlots) return;
    WallStart[slot] = omp_get_wtime();
}

void setChunkSizes() {
    const int threads = Fint(206);
    if (threads <= 0) return;
    CellChunkSize = (CellLast - CellFirst + 1) / threads;
    FaceChunkSize = (FaceLast - FaceFirst + 1) / threads;
}

double relaxationFromK3(int eq) {
    const double value = Kreal(3, eq);
    if (value != 0) return value;
    const double lower = eq >= 5 ? 0.01 : 0.001;
    if (eq >= 1 && eq <= 6 && !RelaxationWarned[eq]) {
        RelaxationWarned[eq] = true;
        logPrintf("Warning: K 3 value no. %d is 0, using %lf\n", eq, lower);
    }
    return lower;
}

void resetRelaxationWarnings() {
    for (bool& w : RelaxationWarned) w = false;
}

void setRelaxationFromK3() {
    VelocityRelaxation = relaxationFromK3(1);
    InvRelaxU = 1.0 / VelocityRelaxation;
    PressureRelaxation = relaxationFromK3(4);
    KinenRelaxation = relaxationFromK3(5);
    EpsilonRelaxation = relaxationFromK3(6);
}

void clearRunStatistics() {
    SumMaxResidual = 0;
    SummedOuterIterations = 0;
    SummedInnerIterations = 0;
}

void setRangeTimeStep() {
    if (KeptTimeStep < 0) KeptTimeStep = Freal(17);
    Freal(17) = CellFirst > BlockTable[1].cellend ? KeptTimeStep / 10.0 : KeptTimeStep;
}

void hydrostaticPressure() {
    if (!zval || !Cpres || !Ccellt || NoBlocks < 1) return;
    const BlockRecord& b = BlockTable[1];
    const int i1 = b.iend, j1 = b.jend;
    if (i1 < 0 || i1 > ni + 1 || j1 / 2 < 0 || j1 / 2 > nj + 1) return;
    const double zref = zval[i1][j1 / 2][nk];
    // Only the columns of block 1; dry columns (no lowest cell) are skipped.
    for (int i = b.iend; i >= b.istart && i >= 0; --i) {
        if (i > ni + 1) continue;
        for (int j = b.jstart; j <= b.jend; ++j) {
            if (j < 0 || j > nj + 1) continue;
            int c = static_cast<int>(zval[i][j][0]);
            if (c <= 0) continue;
            const double p = 9810.0 * (zval[i][j][nk] - zref);
            for (int guard = 0; c > 0 && c <= NoCells && guard <= NoCells; ++guard) {
                Cpres[c] = p;
                c = Ccellt[c];
            }
        }
    }
}
