// One computation at a time on the case arrays.
//
// Every run start (the start-up run, a water-flow run from the main window,
// the grid editor's generation) claims the guard first; a start that finds a
// computation active is refused instead of letting two runs write the same
// arrays. computationHeld() (core/model/pause.h) tells whether the active
// computation waits at a pause or halt point.
#pragma once

#include "core/model/pause.h"

// Claims the guard: idle -> active in one atomic step. False when a
// computation is active already.
bool tryBeginComputation();

// Releases the guard claimed by tryBeginComputation.
void endComputation();

bool computationActive();

// The wall-clock time (time(nullptr)) the last computation ended, 0 while
// none has: what a verdict shown later is stamped with.
long long lastComputationEnd();

using ComputationBody = void (*)();

// Claims the guard in the calling thread and runs body in a detached thread
// marked as a computation thread, releasing the guard whenever body returns.
// Returns 1 when started; 0 when refused (StatusText then reads
// "Another computation is running ") or when no thread could be started.
int startComputation(ComputationBody body);
