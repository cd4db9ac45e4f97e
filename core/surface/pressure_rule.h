#pragma once
// Pressure rule of the surface update: moves every grid-point level of the active blocks towards the level at which the surface-cell pressure equals the reference pressure.
void pressureRule();
