// Dredging and feeding areas (F 386): the "bagger" file's operations and the
// bed changes they make during a sediment run.
#pragma once

// Reads the "bagger" file at the first call (LastBaggerT -1), then applies
// the operation due at the current time.
void dredging();
