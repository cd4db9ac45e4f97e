// Bed cohesion and bed angles per bed cell.
#pragma once

// Reads the optional file "bedangle" into Bangle1 .. Bangle4.
void readBedangle();

// Reads the file "cohesion" (F 385): 0, or -20 when it cannot be read.
int readCohesion();

// The cohesion of every bed cell after the step's bed change (F 385 > 2, F 330).
void updateCohesion();
