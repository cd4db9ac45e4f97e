/*
 * Defines the shared geodata point arrays, null until a reading allocates them.
 */
#include "core/grid/geodata.h"

double* xg = nullptr;
double* yg = nullptr;
double* zg = nullptr;
int* GeoPointMark = nullptr;
