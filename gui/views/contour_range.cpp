/*
 * Holds the shared contour range and modes, initially zero.
 */
#include "gui/views/contour_range.h"

double ContourMin = 0.0;
double ContourMax = 0.0;
int ContourMapRangeMode = 0;
int ContourVectorRangeMode = 0;
int LongRangeMode = 0;
