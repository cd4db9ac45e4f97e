// Small helpers shared by the sediment and bed routines: plan-vector cosine,
// the characteristic grain sizes of a bed layer, the Shields curves and the
// bank test of a bed cell.
#pragma once

#include <cmath>

// Cosine of the angle between the plan vectors (a, b) and (c, d); 0 when
// either is zero (the 1e-20 keeps the division finite).
inline double vectorCosine(double a, double b, double c, double d) {
    return (a * c + b * d) / (std::sqrt((a * a + b * b) * (c * c + d * d)) + 1e-20);
}

// d90, d50 and the mean diameter dm of the shares f[1..nfractions] (size 1
// the coarsest) by the midpoint rule. d90 is the coarsest diameter when no
// midpoint passes 0.9; d50 is extrapolated beyond it when none passes 0.5.
// dm is the share-weighted sum of the diameters, not divided by the sum of
// the shares. One size: all three are its diameter.
void characteristicSizes(const double* f, double* d90, double* d50, double* dm);

// Diameter at percentage P (0..100) of the shares f[1..nfractions].
double diameterAtPercent(double P, const double* f);

// Critical Shields parameter at the particle Reynolds number ReStar by curve
// 0 (the polynomial fit of the Shields curve, limited to 0.6 and 0.0624927
// at its ends) or 1..3 (the exponential fits); any other variant gives curve 0.
double shieldsTheta(double ReStar, int variant);

// Grid column (i, j) of block `block` has a dry neighbour column among
// (i +- 1, j) and (i, j +- 1) inside the block's index range.
bool isBankColumn(int block, int i, int j);

// Bed cell b lies beside a dry column of its own block (see isBankColumn);
// false for a number that names no bed cell of a bed block.
bool isBankBedCell(int b);

// What the bed arrays hold: size fractions (G 1, limited by the fraction rows
// of BSedDistrib and Bconc), bed-layer slots and bed-cell slots.
struct BedArrayLimits {
    int nf = 0;
    int layers = 0;
    long bedCells = 0;
};
BedArrayLimits bedArrayLimits();

// Extra critical shear of size k from the F 131 table (Pa); the table holds
// sizes 1..20, finer sizes get none.
double criticalStressF131(int k);
