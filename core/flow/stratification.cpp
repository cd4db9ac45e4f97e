#include "core/flow/stratification.h"

// The momentum values of the F 82 defaults until a flow loop sets them.
double DampingCoefficient = 10.0;
double DampingExponent = -0.5;
