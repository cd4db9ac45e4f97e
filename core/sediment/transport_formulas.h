// Total-load transport formulas for the bed concentration (F 10 other than R).
#pragma once

// Bconc of every bed cell and fraction by the formula of F 10. The result is not used.
int transportFormula();
