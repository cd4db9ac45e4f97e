// Treatments of the assembled equation between the face coefficients and the
// solve: the deferred correction of the limited higher-order convection
// schemes, the transient term, the top-cell treatment of the pressure
// correction, the diagonal of cells that water leaves (under wind), the
// raised diagonal of corner cells and the coefficient checks.
//
// Order of use in one equation: presetCoefficients before the face
// coefficients; checkCoefficients right after them; deferredCorrection with
// the sources; transientTerm after the sources; outflowDiagonal, then
// cornerCellDiagonal, after the neighbour sums are in Cap; checkCap while
// CinvAp is formed;
// topCellTreatment in the pressure-correction assembly.
//
// Face convention: Fcell11 is the cell beyond Fcell1 (away from the face),
// Fcell22 the cell beyond Fcell2 (see core/flow/README.md).
#pragma once

// Limited higher-order convection correction of faces first..last (serial:
// every face adds to the sources of both its cells). The field follows
// Equation (1 U, 2 V, 3 W, 5 k, 6 epsilon, 7 Cconc[CurrentFraction]); other
// equations are left alone. The limiter is K 6 of the equation, 10 to 19:
//   I = 0.5 E psi(r) (phi(U) - phi(UU)),  r = (phi(D) - phi(U)) / (phi(U) - phi(UU) + 1e-30)
// is taken from the source of Fcell1 and added to that of Fcell2 (E the face
// flux; for equation 7 less the settling flux through top faces). A psi that
// is not a number counts as 0. Faces without the upstream far cell or with
// zero flux get nothing. Equation 7 with several fractions writes
// Csourcem[CurrentFraction]. A K 6 value without a limiter gives no
// correction and one warning per equation.
void deferredCorrection(int firstFace, int lastFace);

// The limiter psi(r) of K 6 scheme 10..19 (0 for any other scheme; a value
// that is not a number is 0).
double limiterValue(int scheme, double r);

// Marks the neighbour coefficients of cells first..last as not set (-10);
// with K 6 of U 1 and F 223 2 also the second-neighbour coefficients.
void presetCoefficients(int firstCell, int lastCell);

// F 223 1: one log line per neighbour coefficient below -0.01 over
// CellFirst..CellLast. Reports only.
void checkCoefficients();

// Dumps the neighbourhood of a cell whose Cap is unusable to the log, sets
// StatusText and ErrorBreak and ends the process (-1). Called from several
// threads at once, the report is written once.
[[noreturn]] void checkCap(int cell);

// Top-cell treatment of the pressure correction by F 357 over cells
// first..last (a top cell: no cell above, a cell below).
void topCellTreatment(int firstCell, int lastCell);

// Time derivative (F 17 time step) of the equation in the context over cells
// first..last: first or second order (F 208), the F 61 neighbour weighting,
// the F 292 pseudo-time terms, the F 235 treatment of triangle cells and the
// F 415 side-column factors. Nothing in a steady run.
void transientTerm(int firstCell, int lastCell);

// Under wind (F 52 first value above 1e-10) the central coefficient of a
// velocity equation holds at least the water that leaves its cell: Cap =
// max(Cap, the sum of the cell's outgoing interior face fluxes). The upwind
// coefficients count the water that comes in and the diffusion, which is
// enough while every cell keeps its mass. A cell that the iteration leaves
// as a mass source (more going out than coming in, while continuity is not
// yet met) keeps little else on its diagonal where its turbulence has gone:
// the molecular viscosity, the vertical diffusion cut off by the power law of
// the outgoing flux. The wind drives still water in every top cell from the
// first iteration, and in such cells it makes metres per second. Where a
// cell's water balance holds, the sum is at most what Cap already has.
// outflowDiagonalDue says whether the step applies; prepareOutflowDiagonal
// sums the outgoing Fflux of every cell over FaceFirst..FaceLast (serial,
// before the assembly); outflowDiagonal then raises Cap over first..last,
// after the neighbour sums (cells of one call may run on several threads).
bool outflowDiagonalDue();
void prepareOutflowDiagonal();
void outflowDiagonal(int firstCell, int lastCell);

// F 382: a cell of first..last with at most two horizontal neighbours takes
// the largest of Cap(n) Ckdist(c) / Ckdist(n) over them, in ascending cell
// order (a neighbour raised earlier in the range is seen raised).
void cornerCellDiagonal(int firstCell, int lastCell);

// Forgets the once-per-run warnings of these operations (a new case starts).
void resetCoefficientTreatments();
