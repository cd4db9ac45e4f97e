// Recording stand-ins for the core operations the grid editor runs, linked in
// place of the real ones (with fake_core.cpp for the main window's). Each
// notes its name, the thread it ran on and BlockID at the call.
#pragma once

#include <string>
#include <thread>
#include <vector>

namespace editorfake {
struct Call {
    std::string name;
    std::thread::id thread;
    int blockId;
};

std::vector<Call> calls();
std::vector<std::string> names();
void reset();
// The next stand-in waits until release() (a job that is still running).
void holdNext();
void release();
// Called with the name at every call, in the calling thread (null: none).
void setObserver(void (*observer)(const char* name));
}  // namespace editorfake
