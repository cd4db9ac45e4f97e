// Run control: program start-up and the start-up computation thread.
//
// startComputationThread prepares the run state, makes sure a control file
// exists and starts the start-up run in a thread of its own: initial reads
// the control file, allocates the case arrays and executes the run letters of
// F 2 (the first ten characters, F 20 times over).
#pragma once

#include <atomic>

// Called once by the application's start-up, before the main window opens.
// Clears the run flags and the array pointers, creates "control" holding
// "no values given\n" when there is none, and starts the start-up thread.
// Returns 1.
int startComputationThread();

// Thread entry of the start-up run (the argument is not used).
void initialThread(void* arg);

// The start-up run: read, allocate, execute the run letters.
void initial();

// A second entry that runs initial; nothing starts it.
void initialThread2(void* arg);

// Called by the view-opening commands after they refused to open a view
// because no grid is in memory. Does nothing.
void viewOpenHook();

// Two operations of this module that nothing calls.
void runControlSpare1();
void runControlSpare2();

// The operation that executes one run letter: 0 goes on, non-zero ends the
// start-up run at once. runLetter unless replaced (tests plug in a recorder).
using RunLetterOperation = int (*)(char letter);
void setRunLetterOperation(RunLetterOperation op);  // nullptr: runLetter

// 0 while the start-up run started by startComputationThread is going; 1 once
// its thread has returned (also when no thread could be started).
extern std::atomic<int> StartupRunFinished;
// 1 when the start-up run has executed every letter (" Initial run finished       ").
extern std::atomic<int> StartupRunCompleted;

// The run letters the start-up run has executed that compute something, T
// (nothing) and X (the end) not counted (0: nothing was computed; the log and
// stderr say so).
extern std::atomic<int> StartupRunLetters;

// Waits until the start-up run has ended (for drivers without windows).
void waitForStartupRun();

// The status kobru_run ends with for the run as it stands (the README's exit
// table): 6 after a file that could not be written, whatever else happened;
// then 2 when the run letters did not all run (lettersDone false) or F 2
// holds none; then by how the last water-flow run ended: 3 not converged, 4
// diverged or stopped on an error, 5 held at a halt point, else 0.
int runEndStatus(bool lettersDone);

// The status of the exit table for how a flow run ended alone: 3 not
// converged, 4 diverged or stopped on an error, 5 held at a halt point, else 0
// (what a run a window command started is told with).
enum class FlowOutcome : int;
int outcomeStatus(FlowOutcome outcome);

// runEndStatus of the start-up run once it has finished: whether it executed
// every letter is StartupRunCompleted.
int startupRunStatus();
