// The fast coupled flow driver of F 170 (watersolve_fast in flow_drivers.h):
// one neighbour-coefficient assembly per inner iteration, made for U, serves
// the five transported fields U, V, W, k and epsilon, which are solved
// together by the coupled point solver; the pressure correction, the
// constituents, the report and the stopping tests follow in fixed order.
//
// The per-cell stages of an inner iteration work on contiguous arrays, in one
// OpenMP region each (F 206 chunks, dealt by myThreadRange), with the
// variant (transient, second-order neighbours, F 104) chosen once per call.
#pragma once

// Stages of an inner iteration that a test may replace by a double (to count
// the assemblies or to hand out residuals). A null member runs the program's
// own stage.
struct FastFlowStages {
    void (*eddyViscosity)(int first, int last);  // eddyViscosity for U
    void (*faceCoefficients)();                  // U's neighbour coefficients over FaceFirst..FaceLast
    void (*residuals)();                         // computeResidualsFast
    void (*coupledSolve)();                      // solveCoupledFields
    void (*constituents)(int inner);             // the F 50 constituents (constituentStep)
};
void setFastFlowStages(const FastFlowStages& stages);
void resetFastFlowStages();

// The per-cell stages, exposed for the tests and the benchmark. Each works on
// CellFirst..CellLast (the copies on 1..NoCells) with the options read once.

// Inner steps 5 and 6: the five fields into FastSolverWork (cells
// 1..NoCells); FastCoeff and Csourcem rows 0-4 zeroed over the cell range.
void fastStartAssembly();

// Inner steps 8 to 11: the transient term (F 17), the neighbour sum (with the
// second neighbours when K 6 of U is 1), the relaxation by the working
// factors, and the reciprocal central coefficients (CinvAp that of U).
void fastCentralCoefficients();

// Inner step 13: FastSolverWork back into the fields (1..NoCells), then k at
// least F 138 and epsilon at least 1e-16 over the cell range.
void fastTakeSolution();

// Inner step 17: Cap of the pressure correction, the neighbour sum or 1 where
// it is below 1e-30; with F 104 a cell alone in its column (no top or bottom
// neighbour) with at most one horizontal neighbour adds F 104 Cvol.
void fastPressureDiagonal();

// Test hook: when set, watersolve_fast calls it instead of computing.
void setFastFlowObserver(void (*observer)());
