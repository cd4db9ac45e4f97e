// Geometric sand slides: over-steep bed slopes collapse to the angle of repose.
#pragma once

#include "core/model/params_snmiq.h"

// Runs the slide variant of the F 56 first value once (the table in
// sand_slides.cpp); 0 or less changes nothing. Writes no message.
void sandSlide();

// Lowers grid point (i1, j1) by x and moves the sediment taken from the
// columns around it (bed cells b1, b2, b3, b4) onto the columns around grid
// point (i2, j2) (b1, b2, b5, b6), which rises by the same volume. b1 and b2
// lie on either side of the grid side joining the two points; b2 .. b6 may
// be 0 (none). Nothing happens for x of 1e-12 or less.
void slideMovePoint(double x, int b1, int b2, int b3, int b4, int b5, int b6, int i1, int j1, int i2, int j2);

// Takes up to t metres off layer 1 of bed cell b into SlideBuffer (volume per
// size), refilling layer 1 from layer 0 as far as layer 0 reaches.
void slideErode(int b, double t);

// Lays t metres of the sediment in SlideBuffer onto bed cell b: layer 1 is
// filled up to the active-layer thickness, the rest goes into layer 0.
void slideDeposit(int b, double t);

// Entry k (1..nf): volume of size k taken in one point move (m3); entry 0
// their sum. Filled by slideErode, read by slideDeposit.
extern double SlideBuffer[MaxSedimentFractions + 2];
