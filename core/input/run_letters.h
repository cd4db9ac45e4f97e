// The run letters of data set F 2: one step of the start-up run per capital
// letter (grid, bed, flow, sediment, restart and result files, end).
#pragma once

// Executes one run letter. Returns 0 to go on with the next letter, 1 when the
// start-up run must end at once (the letter has put its reason into
// StatusText). Letter X ends the process with exit code 0.
int runLetter(char letter);
