// Eddy viscosity of the equation being assembled: Cgamma for the side faces
// and Cgammaz for the top and bottom faces of every cell, in kg/(m s) (1000
// times the kinematic value, plus the molecular F 72 and the constant F 34
// where the model adds them).
//
// Stage 1, the model value by F 24 (first rule that holds):
//   4, 6                 F 72 + F 34
//   5, 7 with F 52 wind  from the wind friction velocity (F 73 drag): 5 one
//                        value for the whole range from the depth of the
//                        first top cell of CellFirst..CellLast, 7 per column
//   15, 16 (k-omega)     1000 k / omega
//   1                    min(F 88, 84.5 k^2 / epsilon + F 72 + F 34)
//   F 235 24             the k-epsilon value (90) relaxed half with the old Cgamma
//   17                   realizableCmu
//   5, 7 without wind    F 72 + F 34
//   any other            min(F 88, 90 k^2 / epsilon + F 72 + F 34)
// Stage 2, the modifications in order: epsilon diffusivity (0.7692), F 71
// stratification, slide-block value (F 236), the vertical copy (F 121),
// F 24 8-13 damping of Cgammaz, F 14, F 149 and F 544 factors, F 548 mixing
// zones, F 440 corner columns, F 290 bed-form factor, F 281 bed-form
// viscosity, F 144 additions, the soil-body viscosity of slide blocks
// (F 236, only for a range ending at NoCells) and the F 189 roughness zone.
//
// Column options work from each column's own bed or top cell: a range that
// starts inside a column takes that column's terms from its bed cell; every
// bed or top cell of the range writes its whole column. A range cut at
// column tops (the assembly chunks) therefore gives every cell of the range
// the value of the call over the whole range.
#pragma once

// Cgamma and Cgammaz of cells first..last (and of whole columns and slide
// blocks where an option says so) for the current Equation.
void eddyViscosity(int first, int last);

// True for the models (F 24) whose epsilon equation takes the eddy viscosity
// divided by 1.3 (sigma_epsilon): 0, 2 and 8 to 13. Their epsilon production,
// formed with that viscosity, is multiplied by 1.3 again (turbulence_sources.h).
inline bool epsilonViscosityDivided(int model) { return model == 0 || model == 2 || (model >= 8 && model <= 13); }
// The factor that undoes the division in the epsilon production.
constexpr double EpsilonSigma = 1.3;

// The realizable k-epsilon value (F 24 17) into Cgamma of first..last. A cell
// with epsilon at or below 0 takes the default k-epsilon value instead.
void realizableCmu(int first, int last);

// The pieces eddyViscosity runs, for the chunked assembly bodies:
// eddyViscosityChunk is stage 1 and the modifications up to the F 144
// additions over the chunk first..last of the call range
// rangeFirst..rangeLast (chunks cut at column tops; the first and last chunk
// also write the slide-block cells before and after the range, as the call
// over the whole range does); soilBodyViscosity rewrites every slide block
// (run it once, when soilBodyStep holds for the range's last cell);
// roughnessZoneViscosity is the F 189 step of a chunk.
void eddyViscosityChunk(int first, int last, int rangeFirst, int rangeLast);
bool soilBodyStep(int last);
void soilBodyViscosity();
void roughnessZoneViscosity(int first, int last);
