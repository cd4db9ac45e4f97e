// Preparation of a flow computation on the current grid.
#pragma once

// Areas of the discharge-group faces, reference values of the residuals,
// inflow k and epsilon, initial flow fields; record 0 of the block table gets
// the whole grid's cell range. The result is not used.
int initFlow();
