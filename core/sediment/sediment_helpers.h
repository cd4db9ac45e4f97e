// Small pure helpers shared by the sediment and bed routines.
#pragma once

#include <cmath>

// Cosine of the angle between the plan vectors (a, b) and (c, d); 0 when
// either is zero (the 1e-20 keeps the division finite).
inline double vectorCosine(double a, double b, double c, double d) {
    return (a * c + b * d) / (std::sqrt((a * a + b * b) * (c * c + d * d)) + 1e-20);
}
