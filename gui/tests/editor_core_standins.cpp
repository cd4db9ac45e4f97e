#include "gui/tests/editor_core_standins.h"

#include "core/grid/grid_editor_ops.h"
#include "core/model/run_state.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace editorfake {
namespace {
std::mutex lock;
std::vector<Call> recorded;
std::atomic<bool> holding{false};
std::atomic<bool> held{false};

void record(const char* name) {
    {
        std::lock_guard<std::mutex> g(lock);
        recorded.push_back(Call{name, std::this_thread::get_id(), BlockID});
    }
    if (holding.exchange(false)) {
        held = true;
        while (held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
}  // namespace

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
}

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
