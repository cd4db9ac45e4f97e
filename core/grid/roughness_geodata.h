// Bed roughness estimated from the scatter of the geodata points.
#pragma once

// The roughness of every bottom cell of block 1: F 295 times the mean
// distance of the geodata points inside the cell from the plane of its bed
// face; cells without points take values spread from the others by the
// five-point level-equation solver. The result goes to Croughness,
// roughnessij, Broughness and "bedrough.new". Overwrites Cap, Csource and the
// side coefficients of the bottom cells; runs between run letters, never
// inside a flow iteration.
// 0 when there are no geodata points, otherwise 1 (also when "bedrough.new"
// cannot be written, and when no point lies in a bed cell of block 1: then
// nothing changes and the log says so).
int bedroughFromGeodata();

// 1 when geodata point p lies strictly inside the plan quadrilateral of the
// bottom corners 1, 2, 3, 4 of cell c (counter-clockwise); a point on an edge
// is outside.
int pointInBedCell(int p, int c);
