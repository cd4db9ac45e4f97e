// Horizontal pressure difference along a sloping grid line: the difference
// between two neighbours taken along the line is turned horizontal with the
// cell's vertical pressure gradient. Shared by the pressure force of the
// sloping-grid variants and the water fraction of the slide block.
#pragma once

// Cell c with neighbours plus and minus along one grid line (0 = none); m the
// vertical pressure difference over the vertical distance l at c (m gets
// 1e-20 added once a neighbour is used). Both neighbours: half their pressure
// difference over half their 3D distance, times half their plan distance; one
// neighbour: the one-sided difference with the full distances. A neighbour
// pair without plan distance, a vertical grid line (sin beta 0) or a zero l
// count as no neighbour: 0. The asin argument is kept inside [-1, 1], so the
// result is never NaN for finite input.
double slopingDifference(int c, int plus, int minus, double& m, double l);
