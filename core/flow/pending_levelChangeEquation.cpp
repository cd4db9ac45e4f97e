// Placeholder. Stops the run: the level-change equation of F 36 50.
#include "core/flow/pressure_correction.h"
#include "core/model/pending_calls.h"

void levelChangeEquation() { notAvailable("levelChangeEquation", 0, "surface method F 36 50 (level change)"); }
