// Total-load and bed-load formulas for the bed concentration (F 10 other
// than R), and the announcing start of the bed-concentration computation.
#pragma once

// Bconc[k][b] of every bed cell of BedCellFirst..BedCellLast that has a
// lowest cell and every fraction k by the formula of F 10: A Ackers and
// White, E Engelund and Hansen, I Einstein (Brown), M Meyer-Peter and Mueller,
// S Shen and Hung, Y Yang; the load is turned into the concentration at the
// lowest cell's centre that carries it over a Rouse profile (Einstein's bed
// load over the lowest cell). Then Bd90, Bformheight and Broughness of the
// bed cell. Other bed cells keep their values. The result is not used.
int transportFormula();

// Announces the formula of F 10 in the log (not with F 1 N), checks the
// diameters and, unless F 111 is set, computes the bed concentration by
// concRijn (R) or transportFormula.
void suspinit();
