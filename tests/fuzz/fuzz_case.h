// Fuzz targets of the case files: each input becomes one file of a small
// flume's case folder, and the program's start-up run (the control file's
// run letters) runs on it, as kobru_run would, in this process.
//
// A target lists its frames: the control file that makes the start-up run
// read the fuzzed file, and the file's name. A target of several frames picks
// one by the input's first byte ('0' the first frame, '1' the second, ...,
// any byte modulo the count; the rest is the file). Every input starts
// from a fresh case state in an emptied folder of this process's own; the
// program's fatal ends (a refused file: log message and exit code) end the
// input, not the process. Built with libFuzzer (KOBRU_FUZZ) or, in the normal
// test build, with the replay driver that runs kept inputs through the same
// entry (replay_main.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Every frame's case has the small flume's "koosurf" (11 x 6 points, 13 x 8
// grid lines with the ghost lines) unless it fuzzes that file.
struct FuzzFrame {
    const char* fuzzedFile;  // the file the input becomes
    const char* control;     // the control file; ignored when the fuzzed file is "control"
};

// Runs the start-up run of the frame chosen by the input (by its first byte
// when there are several frames). Returns 0.
int runFuzzCase(const FuzzFrame* frames, std::size_t count, const std::uint8_t* data, std::size_t size);

template <std::size_t N>
int runFuzzCase(const FuzzFrame (&frames)[N], const std::uint8_t* data, std::size_t size) {
    return runFuzzCase(frames, N, data, size);
}

// The exit code of the fatal end the last input met (a refused file, letter
// X), or NoFatalEnd when its start-up run came to its end without one.
constexpr int NoFatalEnd = -2147483647 - 1;
int lastFatalCode();

// The last line of the log the last input left ("(no line end)" after it when
// the log does not end with one, "(empty line)" for a blank last line).
std::string lastLogLine();

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
