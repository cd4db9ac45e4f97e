// Water-flow and sediment runs that the main window starts, each in a
// computation thread of its own.
//
// Every start claims the shared computation guard in the calling thread
// before the thread exists, and the thread releases it when it ends, so no
// run starts while the start-up run, a flow run or a sediment run is active,
// also when two commands come in quick succession.
#pragma once

// The main window's water-flow command (GUI thread): starts a thread at
// waterFlowThread. Returns 1 when started; 0 when another computation is
// active (StatusText then reads "Another computation is running ").
int startWaterFlowThread();

// Thread entry of a water-flow run (the argument is not used): time-series
// check, then the first flow driver whose condition holds (F 170, F 68 and
// F 152; F 328 is not consulted and the active ranges are left as they are).
// Ends the process with -7 when F 37 is not 0.
void waterFlowThread(void* arg);

// The main window's sediment command: starts a thread at sedimentThread,
// like startWaterFlowThread.
int startSedimentThread();

// Thread entry of a sediment run (the argument is not used): returns at once
// while a sediment run is active; otherwise the time-series check, then
// morphology_tsc with SedimentRunActive 1 and RunState 2.
void sedimentThread(void* arg);
