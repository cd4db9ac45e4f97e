// Stresses in the soil body.
#pragma once

// Stresses and deformations of the soil body by linear elasticity. The result is not used.
int computeStresses();
