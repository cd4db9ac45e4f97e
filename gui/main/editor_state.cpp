/*
 * Defines the editors' shared variables once, with their values at start.
 */
#include "gui/main/editor_state.h"

double MouseX = 0.0;
double MouseY = 0.0;
int CurrentDischargeGroup = 1;
