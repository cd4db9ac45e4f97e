// The run letters of data set F 2: one step of the start-up run per capital
// letter (grid, bed, flow, sediment, restart and result files, end).
#pragma once

// Executes one run letter. Returns 0 to go on with the next letter, 1 when the
// start-up run must end at once (a time-series reading error, a grid-reading
// error of letter U, its file missing too; the reason is in StatusText). Letter X ends the process
// with the status of the letter-X rule below; a letter whose work cannot be done (W or S without a
// grid, H when the grid file cannot be written) ends it with -1 after its
// operation's log line, the reason in StatusText. Other characters do nothing.
int runLetter(char letter);

// The exit status letter X ends the process with. By default the status of
// how the run ended (runEndStatus, run_control.h), in both programs, so that
// a script sees a failed run as failed; a test may install its own. nullptr
// restores the default.
using LetterXStatus = int (*)();
void setLetterXStatus(LetterXStatus status);

// True once letter X has begun to end the process: its notice (the windows'
// box) tells how the run ended, not a fatal error.
bool endedAtLetterX();

// Letters C, G, S and W begin with it: in a transient run (time step F 17
// above 1e-8) the time-series file is read again. True when that reading
// failed (the reader has reported it), so that the run must stop.
bool timeSeriesFailed();
