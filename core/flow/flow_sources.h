// Momentum sources and couplings of the velocity step. Those not built yet
// stand in as placeholders (pending_*.cpp) with their final signature.
#pragma once

// Porosity and vegetation drag of the equation in the context (F 115 > 0).
void vegetationParameters();
// Buoyancy source of equation eq over cells first..last (F 181, F 135).
void buoyancySource(int eq, int first, int last);
// Nested-block interface faces as boundary terms of the equation in
// `Equation`: inflow (Cap and Csource, or the fraction's Capm / Csourcem rows)
// for 1-3, 5-7 and the sediment fractions; for 4 a mass source per face with
// each nested block's outflows scaled to its inflow (F 280 for nesting level 2
// and up). Parent fluxes and weights (InterfaceFlux, InterfaceWeights) are
// recomputed for 1, 4, 5 and 8 and kept for the others. Nothing with F 126 > 0
// or without interface entries.
void nestedInterfaceCoupling();
// Wind shear on the top cells for equation eq (1 U, 2 V).
void windStress(int eq);
// Baroclinic pressure gradient of equation eq.
void baroclinicGradient(int eq);
// Coriolis force of the equation in the context.
void coriolisSource();
// Diagnostic dump of the worst cell at inner iteration m (F 218).
void bugtrapCell(int m);
