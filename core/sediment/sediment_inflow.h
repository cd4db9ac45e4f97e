// The sediment inflow of the discharge groups into the concentration equation.
#pragma once

void inflowConc();                // one fraction, F 37 1 or 2
void inflowConcFractions(int k);  // fraction k of every other run
void inflowSediment(int k);       // F 37 1: the inflow mass of fraction k

// The recirculation option in force (F 174's second value, or 2 once the
// F 377 rule switched it on); above 0 group 1 takes what group 2 let out.
int recirculationOption();

// The water (kg/s) the inflow terms of the last inflowConc or
// inflowConcFractions(1) brought into cell c (added to its central
// coefficient); 0 for a cell without inflow faces.
double cellInflowWater(int c);
