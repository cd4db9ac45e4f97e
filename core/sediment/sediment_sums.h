// Sums of the suspended sediment and their rescaling after a grid move.
#pragma once

void suspendedMass();              // suspended volume of every fraction
void columnSums(int i1, int i2);   // F 71: lower-layer thickness and time scale, columns i1..i2 of block 1
void scaleConcGridMove2();         // F 467 1: concentrations kept in mass after a grid move
