// Writers of the complete state and the result files, for code below the
// result-file subsystem that must leave the state behind before it stops
// the run (a dry reference column, a braided surface). The result-file
// subsystem installs its writers when it is linked; until then (a test
// that links no writer) the calls write nothing.
#pragma once

using StateWriter = void (*)();

// Installs the writers of the complete-state file and of the result files.
void installStateWriters(StateWriter completeState, StateWriter results);

// Writes the complete-state file ("alldata") when a writer is installed.
void writeCompleteState();

// Writes the result files of the output schedule when a writer is installed.
void writeResultFiles();
