// The result files that F 329 and F 48 select (by default "result", carrying
// the text of WriteReason).
#pragma once

// Writes the selected result files and returns.
void writeOutputFiles();

// Until the result writer is built the call is only recorded: the number of
// calls so far, and an optional observer called on every call (tests).
int outputFilesWriteCalls();
void setOutputFilesWriteObserver(void (*observer)());
