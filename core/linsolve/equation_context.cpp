/*
 * Keeps the scalars of the equation now being solved and looks up its control settings with range
 * checks. Solvers read these globals directly, so a caller sets Equation before asking for sweeps
 * or scheme. The reset also clears the warning state of the line, multigrid and level solvers.
 */
#include "core/linsolve/equation_context.h"

#include "core/linsolve/level_solvers.h"
#include "core/linsolve/line_solvers.h"
#include "core/linsolve/multigrid.h"
#include "core/model/case_params.h"

int Equation;
double ResidualScale[MaxEquations];
double NetGroupDischarge;
int MGLevelCount;
int MGLevelRecord;
double VelocityRelaxation = 0.8, InvRelaxU = 1.0 / 0.8, PressureRelaxation = 0.2;
double KinenRelaxation = 0.5, EpsilonRelaxation = 0.5;

int equationSweeps(int equation) {
    if (equation < 0 || equation >= K4TableSize) return 1;
    const int n = K4Sweeps[equation];
    // With 10 in the table, equation 4 gets 30 sweeps and equation 5 gets 10.
    return equation == 4 ? 3 * n : n;
}

int equationScheme(int equation) {
    if (equation < 0 || equation >= K6TableSize) return 0;
    return K6Scheme[equation];
}

bool g50Serial(int integer) {
    if (integer < 1 || integer > 10) return false;
    const int v = Gint(50, integer);
    // A value of 2 therefore turns integer 3 serial but leaves integer 4 parallel.
    if (integer == 1 || integer == 3 || integer == 10) return v != 0;
    return v == 1;
}

void resetEquationContext() {
    Equation = 0;
    for (double& s : ResidualScale) s = 0.0;
    NetGroupDischarge = 0.0;
    MGLevelCount = 0;
    MGLevelRecord = 0;
    resetLineSolverWarnings();
    resetMultigridWarnings();
    resetLevelSolverWarnings();
    // The K 3 defaults, until the flow loops copy the case's values.
    VelocityRelaxation = 0.8;
    InvRelaxU = 1.0 / 0.8;
    PressureRelaxation = 0.2;
    KinenRelaxation = 0.5;
    EpsilonRelaxation = 0.5;
}
