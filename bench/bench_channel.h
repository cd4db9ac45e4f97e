// The straight box channel the flow-phase benchmarks run on: ten cells per
// column, 50 columns across (100 from a million cells on), cells of
// 1 m x 1 m x 0.2 m.
//
// The case arrays are global, and other benchmarks of this program release
// them or point them at arrays of their own. The channel therefore keeps a
// record of what it built (size, start fields, and the array pointers and
// sizes it left) and builds afresh whenever the case no longer holds exactly
// that, so each benchmark finds its own grid and fields whatever ran before.
#pragma once

#include "bench_folder.h"

#include <vector>

// What a benchmark left in the global case: the array pointers the grid and
// flow code use (and other benchmarks re-point) and the case sizes. A release
// or a rebinding since shows as a difference. Benchmarks that keep a case
// between runs take a mark after setting it up and set it up again when the
// mark no longer holds.
struct BenchCaseMark {
    std::vector<const void*> arrays;
    std::vector<long long> sizes;

    void take();         // records the case as it is now
    bool holds() const;  // the case is still the recorded one (false before any take)
};

// Sets the start fields (and the scalars a phase needs) on a fresh channel.
using BenchChannelStart = void (*)();

// Makes the channel of `cells` cells with the start fields of `start` the
// current case and works in the scratch folder `folderName` under the temp
// directory (the allocators and the flow loop write their files there).
// When the size, the start or the folder differs from the last build, or the
// case was changed under it, the arrays are released and the case reset, the
// grid is built and `start` runs; otherwise the fields stay as the last run
// left them. Each benchmark has a folder of its own, so none goes on from the
// solution another one left. False when the channel cannot be had.
// `options`, when given, sets the data sets that select arrays (F 170 ...)
// before they are allocated; it is part of what the build is compared by.
bool buildBenchChannel(int cells, const char* folderName, BenchChannelStart start, void (*options)() = nullptr);


// Sets F 206 to `f206` and runs on as many threads (one for the serial
// forms, F 206 = 0). Returns the thread count to restore after the run.
int useBenchThreads(int f206);

// Start fields of the flow loop: a slightly wavy flow along the channel,
// uniform k and epsilon, velocity relaxation 0.7.
void fillFlowStart();

// A fresh case for the grid-generator benchmarks, in a new scratch folder:
// one block of `columns` x `columns` columns (grid lines 1..columns+1, the
// block from 2 to columns+1) with nk = `levels`, arrays allocated for
// `cellsPerColumn` cells per column (and the pond arrays when `pondArrays`).
// `options`, when given, sets the data sets that select arrays (F 64, F 137)
// before they are allocated. The caller sets the grid points' plan position
// and levels. Ends the process when the case cannot be had.
void prepareBlockCase(int columns, int levels, int cellsPerColumn, bool pondArrays, void (*options)() = nullptr);
