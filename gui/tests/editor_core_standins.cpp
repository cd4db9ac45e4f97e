/*
 * Stands in for core operations with functions that do no work and only report to record(). That
 * logs the call under a mutex, tells the observer and, if a hold is armed, keeps the calling
 * thread waiting until release(). Tests read the log as copies through calls() and names(), and
 * clear it with reset(), since this state outlives a single test.
 */
#include "gui/tests/editor_core_standins.h"

#include "core/grid/bed_interpolation.h"
#include "core/grid/grid_editor_ops.h"
#include "core/grid/koosurf.h"
#include "core/grid/unstructure.h"
#include "core/model/run_state.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace editorfake {
void record(const char* name);
namespace {
std::mutex lock;
std::vector<Call> recorded;
std::atomic<bool> holding{false};
std::atomic<bool> held{false};
std::atomic<void (*)(const char*)> observer{nullptr};
}  // namespace

void record(const char* name) {
    {
        // The lock ends with this inner block, so calls() can still read the log while the call is
        // held below.
        std::lock_guard<std::mutex> g(lock);
        recorded.push_back(Call{name, std::this_thread::get_id(), BlockID});
    }
    if (auto* o = observer.load()) o(name);
    // The exchange disarms the hold as it is taken, so one holdNext() stops one call and the
    // following ones run through.
    if (holding.exchange(false)) {
        held = true;
        while (held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<Call> calls() {
    std::lock_guard<std::mutex> g(lock);
    return recorded;
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Call& c : calls()) out.push_back(c.name);
    return out;
}

void reset() {
    std::lock_guard<std::mutex> g(lock);
    recorded.clear();
    holding = false;
    held = false;
    observer = nullptr;
}

void setObserver(void (*o)(const char* name)) { observer = o; }

void holdNext() { holding = true; }
void release() { held = false; }
}  // namespace editorfake

void gridSides() { editorfake::record("gridSides"); }
void gridTransfiniteI() { editorfake::record("gridTransfiniteI"); }
void gridTransfiniteJ() { editorfake::record("gridTransfiniteJ"); }
void gridTransfiniteIJ() { editorfake::record("gridTransfiniteIJ"); }
void gridElliptic() { editorfake::record("gridElliptic"); }
void gridLaplace() { editorfake::record("gridLaplace"); }
void addFixpointsOnLine() { editorfake::record("addFixpointsOnLine"); }

int interpolateBed() {
    editorfake::record("interpolateBed");
    return 0;
}

int generateGrid() {
    editorfake::record("generateGrid");
    return 1;
}

void addBlockFromKoosurf() { editorfake::record("addBlockFromKoosurf"); }
void addNestedFromKoosurf() { editorfake::record("addNestedFromKoosurf"); }
