/*
 * Defines the two shared factors; 1.0 leaves what they multiply unchanged.
 */
#include "core/surface/weir_factors.h"

double WeirFactor = 1.0, WeirSlopeFactor = 1.0;
