// Case parameters of the K, P, W, H and L data sets: equation tables, output lists, walls, fixed points, H tables, contour levels.
// Included by case_params.h; the positional values are in Params.
#pragma once

// Sets the lists, tables and flags of this group to their defaults.
void resetKPWHLParams();
