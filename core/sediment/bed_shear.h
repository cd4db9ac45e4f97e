// Bed shear per grid column, prepared before the reference concentration.
#pragma once

// Turbulent energy of the bottom cells at discharge-group faces (F 320).
void inflowFaceTurbulence();
// Bed shear per column by the F 499 rule.
void bedShearReduction();
// Extra turbulent energy of shallow bottom cells at outflow faces (F 512).
void groupColumnShear();
// Bed shear per column from the turbulent energy within the roughness (F 189).
void bedShear();
