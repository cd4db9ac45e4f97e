// Momentum sources and couplings of the velocity step that are not built yet;
// each stands in as a placeholder with its final signature.
#pragma once

// Face fluxes of triangle cells (F 235 8..23) over cells first..last.
void trekantFluxes(int first, int last);
// Fluxes of the corner cells (F 436 > 0).
void cornerFluxes();
// Porosity and vegetation drag of the equation in the context (F 115 > 0).
void vegetationParameters();
// Buoyancy source of equation eq over cells first..last (F 181, F 135).
void buoyancySource(int eq, int first, int last);
// Coupling of the nested-block interface faces into the equation in the context.
void nestedInterfaceCoupling();
// Wind shear on the top cells for equation eq (1 U, 2 V).
void windStress(int eq);
// Baroclinic pressure gradient of equation eq.
void baroclinicGradient(int eq);
// Coriolis force of the equation in the context.
void coriolisSource();
// Diagnostic dump of the worst cell at inner iteration m (F 218).
void bugtrapCell(int m);
