// Momentum sources and couplings of the velocity step. The body forces
// (wind, Coriolis, gravity, the density-driven gradient) are built in
// momentum_sources.cpp and baroclinic_gradient.cpp, the nested-block coupling
// in nested_interface_coupling.cpp, porosity and vegetation drag in
// vegetation.cpp, the cell report in bugtrap.cpp.
#pragma once

// Porosity and vegetation drag of the equation in the context (F 115 > 0).
void vegetationParameters();
// Gravity of equation eq over cells first..last: the surface slope of each
// column in U and V (F 135 > 0), the weight of the water in W shared between
// the cells of a column by F 181 (1 bed and top cells with their neighbour,
// 2 each its own, 3 also the inner cells with both) or by the slide-block
// rules (F 236), and the bed slope F 505 in U (F 181 4). Nothing while a
// slide case (F 236 > 0) is outside its slide steps.
void buoyancySource(int eq, int first, int last);
// Nested-block interface faces as boundary terms of the equation in
// `Equation`: inflow (Cap and Csource, or the fraction's Capm / Csourcem rows)
// for 1-3, 5-7 and the sediment fractions; for 4 a mass source per face with
// each nested block's outflows scaled to its inflow (F 280 for nesting level 2
// and up). Parent fluxes and weights (InterfaceFlux, InterfaceWeights) are
// recomputed for 1, 4, 5 and 8 and kept for the others. Nothing with F 126 > 0
// or without interface entries.
void nestedInterfaceCoupling();
// Entries of the interface list in use (1..this), 0 while the list's arrays
// do not exist.
int interfaceEntryCount();
// Wind at the surface for equation eq over the cell range: the shear
// 0.0012 D(W) times the direction value and the surface area on the top cells
// of U (1) and V (2); k (5) and epsilon (6) pinned at their surface values.
// Other equations: nothing. Wind from the series at stimet, else F 52.
void windStress(int eq);
// Density-driven pressure force of the U or V equation in the context by
// F 69 and F 64 (depth-matched, column means, aligned or free levels) and the
// stratification term of W; needs F 67 1 and F 40 > 0. The level variants
// also leave Cdensitygradx, Cdensitygrad and Fdensitygrad.
void baroclinicGradient();
// Coriolis force (F 51) of the U or V equation in the context, with the
// damping of the second F 80 value.
void coriolisSource();
// Diagnostic dump of the worst cell at inner iteration m (F 218).
void bugtrapCell(int m);
