// Stand-ins for the core operations that the main window's commands call,
// linked in place of the real ones. Each records its call: name, arguments,
// thread, and whether a computation was held at a pause point meanwhile. The
// run entries drive a fake run that passes a list of pause points in a loop
// until it is told to stop; the grid readers pass the points 5 and 6 once.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace fakecore {
struct Call {
    std::string name;
    std::vector<int> args;
    std::thread::id thread;
    bool held = false;
};

std::vector<Call> calls();
std::vector<std::string> callNames();
int countOf(const std::string& name);

// Forgets the calls, restores the default results and run points, clears the
// stop request and the loop counter.
void reset();

// Pause points the fake water-flow run (default 3, 4) and the fake sediment
// run (default 12) pass in every loop.
void setWaterRunPoints(const std::vector<int>& points);
void setSedimentRunPoints(const std::vector<int>& points);

// Loops completed by the fake run so far.
long loops();
// Asks a fake run to end after its current loop.
void stopRuns();

// Result of convertStlToVegdata (default 0).
void setConvertResult(int result);
// Result of readGeodata (default 0) and a text it copies into StatusText
// first (null: none).
void setGeodataResult(double result, const char* statusText);
}  // namespace fakecore
