// Bed-slope transport: sediment near a sloping bed moved downhill between
// bottom cells (cells without a lower neighbour), for every size fraction,
// added after the central coefficients of the concentration equations.
//
// The share L = (second F 78 value) / sqrt(form) x slope grows as the Shields
// number theta falls; where theta is 0 the limited forms take their limit
// (|L| = 1, V = 0.2 Capm of the receiving cell) and the unlimited ones give 0.
#pragma once

// F 78 5..9, implicit: the downhill flux of faces first..last between two
// bottom cells added as an upwind flux to the per-fraction coefficients
// (Cfrac3..6) and to Capm.
void bedSlopeTransport(int first, int last);

// F 78 2..4 with F 37 3, explicit: the bottom cell of every column of block 1
// sends sediment to its steepest-descent neighbour (and the next steepest).
void steepestSlopeTransport();

// F 78 21..29, explicit: sources moved between bottom cells across the faces
// FaceFirst..FaceLast (F 78 21: only faces with a missing far cell). Nothing
// with one fraction and F 37 1 or 2, whose equation has no per-fraction source.
void faceSlopeTransport();

// F 78 31..39 with F 37 3: edge bottom cells of block 1 (a lateral neighbour
// missing) on a steep bed pass sediment to their steepest-descent neighbour
// through the central coefficients.
void steepSlopeTransport();

// The bed-slope term of the case's first F 78 value (taken unsigned). F 78
// 11..19 with F 37 3 ends the process (-8).
void slopeTransport();

// Shields number of fraction k under turbulent energy kt: the bed shear
// 0.3 rho k against the submerged weight of the grain; 0 without shear.
double slopeShieldsNumber(double kt, int k);

// Share of the downhill transport of a face with bed slope s: coefficient /
// sqrt(form) x s, limited to [-1, 1] when limited. A form of 0 gives the limit
// (+-1) of the limited share and 0 of the unlimited one; a zero factor gives 0.
double slopeShare(double coefficient, double form, double s, bool limited);
