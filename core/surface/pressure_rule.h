// The pressure rule, the surface method of every F 36 that names no other:
// each grid point of the active blocks moves, in place and in a fixed order,
// towards the level at which the pressure of its surface cells equals the
// reference pressure (variants by F 143, F 480 and a second reference).
#pragma once

void pressureRule();
