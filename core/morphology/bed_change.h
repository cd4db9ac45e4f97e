// The bed change of a sediment step: the bed levels of the grid follow the
// step's Bedmove and the grid is rebuilt (F 255 selects the variant).
#pragma once

void bedchange();   // F 255 0
void bedchange1();  // F 255 1
void bedchange3();  // F 255 3
// F 255 4; flag 0 at the first step of the run, else 1.
void bedchange4(int flag);
void bedchange5();  // F 255 5

// Limits the erosion of the edge columns by F 222 (every variant calls it).
void limitEdgeErosion();
