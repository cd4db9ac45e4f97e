// The statuses a process of this program ends with, and the one place that
// turns the program's own exit codes into them (the README's exit table).
//
// The error exits of the program carry small negative codes (-1, -4, -5 ...,
// and -9999999 for a bad koosurf.nes marker), which a shell would read as 255,
// 252, 251 or 129: a status above 128 is taken for a killed process. Every
// fatal end therefore goes through processStatus: 0 to 127 stay as they are,
// -1 to -99 become 20 + n, any other code 120.
#pragma once

// The control file: a data set the reader rejects, a combination of data sets
// the program does not run, every "Error in control file: ...".
constexpr int InputErrorExit = 1;
// The start-up run ended early: the unstructured arrays could not be
// allocated, the time series could not be read, letter U could not read the
// grid (its file missing or damaged).
constexpr int EndedEarlyExit = 2;
// How the last water-flow run ended (the headless driver's verdict).
constexpr int NotConvergedExit = 3;
constexpr int StoppedOnErrorExit = 4;
constexpr int HaltedExit = 5;
// A file could not be written, or the case folder cannot be written to.
constexpr int WriteFailedExit = 6;
// Another run is using the case folder (case_folder_lock.h).
constexpr int FolderInUseExit = 7;

// The program's own codes -1 .. -99 end with 20 + n (-1 21, -4 24, -44 64).
constexpr int NegativeCodeBase = 20;
constexpr int LowestMappedCode = -99;
// Any other code (below -99, or above 127): koosurf.nes errors, -123.
constexpr int OtherCodeExit = 120;

// The status the process ends with for the exit code.
constexpr int processStatus(int code) {
    if (code >= 0 && code <= 127) return code;
    if (code < 0 && code >= LowestMappedCode) return NegativeCodeBase - code;
    return OtherCodeExit;
}
