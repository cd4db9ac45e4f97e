// Residuals of the equation in the context.
//
// The cell residual is r_c = (neighbour terms) + Csource[c] - Cap[c] Cf[c],
// with the neighbour terms of the point solver; pinned cells (Cap >= 1e15)
// are left out, except in the pressure-correction sums, which add |Csource|.
// The measure of an equation is sum |r_c| / ResidualScale[Equation].
//
// With F 153 = 1 the per-cell residual arrays (Cres_u, Cres_v, Cres_w,
// Cres_k, Cres_eps, Cpres_res) are written and nothing is reported. With
// F 153 not 1 a cell whose residual exceeds the report limit gets a line in
// the log (and a dump of its neighbourhood with F 1 'E'); the non-conformal
// side lists (F 137 > 0) take part only then, without reports.
//
// A ResidualScale below 1e-10 ends the run with a message (exit code -1).
#pragma once

// Adds the measure over first..last to MaxResidual[Equation]; the caller
// sets that entry to 0 before. For the pressure correction with F 153 = 1
// NetGroupDischarge is subtracted from the sum.
void computeResidual(int first, int last);

// The measure of one chunk of a parallel assembly, returned instead of
// added; called concurrently for disjoint chunks. No NetGroupDischarge
// subtraction.
double computeResidualPart(int first, int last);

// Under-relaxation of cell equations: Cap becomes Cap / factor (divide) or
// Cap * factor, and Csource gains (1 - alpha) phi Cap with the new Cap. Cells
// whose Cap is at `pinned` or above keep their equation.
struct CellRelaxation {
    double alpha;
    double factor;
    bool divide;
    const double* phi;
    double pinned;
};

// Relaxes first..last and returns their measure as computeResidualPart does,
// bit for bit, in one pass over the cells where the equation allows it (each
// cell's residual needs only its own relaxed Cap and Csource).
double relaxAndResidualPart(int first, int last, const CellRelaxation& relaxation);

// The same for a whole range: the measure added to MaxResidual[Equation] as
// computeResidual adds it (with its messages).
void relaxAndComputeResidual(int first, int last, const CellRelaxation& relaxation);

// MaxResidual[1], [2], [3], [5], [6] from the changes one Jacobi step would
// make to the five coupled fields of the fast flow loop (cells with FastCoeff
// > 1e-14 only); MaxResidual[4] is left alone.
void computeResidualsFast();

// The cell whose |r_c| was the largest of an equation in the outer iteration
// that measured it last while places were kept (cell 0: none measured so
// since clearResidualPlaces). Every form above notes it then, the coupled
// fast loop's changes excepted. Only the not-converged end line of a run
// reads it, so the flow drivers keep places in the outer iteration whose end
// may print that line (keepResidualPlaces), and every other measurement
// makes no compare and takes no lock for it.
struct ResidualPlace {
    int iteration = -1;
    int cell = 0;
    double value = 0.0;
};
ResidualPlace largestResidualPlace(int equation);
void clearResidualPlaces();
// Whether the measurements from now on note their places (off at start).
void keepResidualPlaces(bool keep);
bool placesKept();
