/*
 * Storage for the defect figures, zero with no cell named at start.
 */
#include "core/model/continuity_defect.h"

double Cont = 0, DefMax = 0;
int DefMaxCell = 0;
