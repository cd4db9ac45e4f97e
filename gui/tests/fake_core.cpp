/*
 * Replaces core operations with recorders, so that window tests can see which ones a command
 * called, with what arguments and on which thread. The global functions at the end have the core's
 * own names; each notes its call and returns a preset or fixed result, and the grid readers also
 * pass two pause points. The two run entries share one loop that raises the run flags, passes its
 * pause points and counts loops until a stop arrives. A mutex guards the lists and the geodata
 * result, while counters and flags are atomics, since tests and run threads use them together.
 */
#include "gui/tests/fake_core.h"

#include "core/flow/section_discharge.h"
#include "core/grid/geodata.h"
#include "core/run/computation_guard.h"
#include "core/run/run_control.h"
#include "core/input/control_new.h"
#include "core/input/stl_conversion.h"
#include "core/input/timei.h"
#include "core/run/unstruc_reading.h"
#include "core/run/water_flow_runs.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"
#include "core/results/alldata.h"
#include "core/results/koordina_file.h"
#include "core/results/koosurf_file.h"
#include "core/results/openfoam_file.h"
#include "core/results/output_files.h"
#include "core/results/paraview_files.h"
#include "core/results/result_files.h"
#include "core/results/unstruc_file.h"
#include "core/results/vtk_3d.h"

#include <chrono>
#include <mutex>

namespace fakecore {
namespace {
std::mutex lock;
std::vector<Call> recorded;
// Both point lists start empty; the defaults come only with reset(), so a run started before it
// loops without passing a pause point.
std::vector<int> waterPoints;
std::vector<int> sedimentPoints;
std::atomic<long> loopCount{0};
std::atomic<bool> stopRequested{false};
std::atomic<int> convertResult{0};
double geodataResult = 0;
// Only the pointer is kept, so the text must live until readGeodata has used it.
const char* geodataStatus = nullptr;

void record(const char* name, std::vector<int> args = {}) {
    // The held state is taken on entry, before the operation reaches any pause point of its own.
    Call c{name, std::move(args), std::this_thread::get_id(), computationHeld()};
    std::lock_guard<std::mutex> g(lock);
    recorded.push_back(std::move(c));
}

const char* pointText(int n) {
    switch (n) {
    case 3: return "PauseFlag = 3";
    case 4: return "PauseFlag = 4";
    case 5: return "PauseFlag = 5, before interpolation";
    case 6: return "PauseFlag = 6, after interpolation";
    case 12: return "PauseFlag = 12";
    default: return "PauseFlag = ?";
    }
}

void run(int state, const std::vector<int>& list) {
    std::vector<int> points;
    {
        std::lock_guard<std::mutex> g(lock);
        // A copy taken once at the start: new points set during a run count only from the next
        // run, and the lock is not held while the run waits at a point.
        points = list;
    }
    RunState = state;
    // The sediment run is known to the windows by this flag, as the real one.
    if (state == 2) SedimentRunActive = 1;
    // The window's Stop ends it as it ends a real run, at the end of a loop.
    while (!stopRequested.load()) {
        // The exchange takes the request and clears it in one step, so one Stop ends one run. An
        // end through stopRuns() skips this branch and leaves the status text alone.
        if (StopRequested.exchange(0) != 0) {
            StatusText.format("Run stopped by the user at iteration %d, time 0.000000 s", Iter.load());
            // Iter still has the number of the last finished loop here: a stop after three loops
            // from a fresh reset reports iteration 3.
            break;
        }
        // Each loop is an iteration (a time step of the sediment run).
        Iter = static_cast<int>(loopCount.load()) + 1;
        for (int p : points) waitPoint(p, pointText(p));
        // Counted after the last point, so a loop held at a pause point is not yet in loops().
        loopCount.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    SedimentRunActive = 0;
    RunState = 0;
}

void passGridPoints() {
    waitPoint(5, pointText(5));
    waitPoint(6, pointText(6));
}

}  // namespace

// Returns a copy, which the caller can walk through while a run thread adds more calls.
std::vector<Call> calls() {
    std::lock_guard<std::mutex> g(lock);
    return recorded;
}

std::vector<std::string> callNames() {
    std::vector<std::string> names;
    for (const Call& c : calls()) names.push_back(c.name);
    return names;
}

int countOf(const std::string& name) {
    int n = 0;
    for (const Call& c : calls()) n += c.name == name;
    return n;
}

// Clears the stop request too, so a run still going that has not seen it would carry on: let runs
// end first. RunState and the window's StopRequested are not touched.
void reset() {
    std::lock_guard<std::mutex> g(lock);
    recorded.clear();
    waterPoints = {3, 4};
    sedimentPoints = {12};
    loopCount = 0;
    stopRequested = false;
    convertResult = 0;
    geodataResult = 0;
    geodataStatus = nullptr;
}

void setWaterRunPoints(const std::vector<int>& points) {
    std::lock_guard<std::mutex> g(lock);
    waterPoints = points;
}

void setSedimentRunPoints(const std::vector<int>& points) {
    std::lock_guard<std::mutex> g(lock);
    sedimentPoints = points;
}

long loops() { return loopCount.load(); }

// Stays set until reset(); a run started before that ends without a single loop.
void stopRuns() { stopRequested = true; }

void setConvertResult(int result) { convertResult = result; }

void setGeodataResult(double result, const char* statusText) {
    std::lock_guard<std::mutex> g(lock);
    geodataResult = result;
    geodataStatus = statusText;
}
}  // namespace fakecore

using fakecore::record;

int writeUnstruc() {
    record("writeUnstruc");
    return 0;
}
void writeAlldata() { record("writeAlldata"); }
void writeAlldataFile(const char* name) {
    record("writeAlldataFile");
    (void)name;
}
void readAlldata() {
    record("readAlldata");
    fakecore::passGridPoints();
}
void writeOutputFiles() { record("writeOutputFiles"); }
int readres() {
    record("readres");
    fakecore::passGridPoints();
    return 0;
}
// Recorded as "readres", so countOf("readres") counts both entries.
int readresFrom(const std::string&, const std::string&, bool) { return readres(); }
void writeKoordina() { record("writeKoordina"); }
void writeKoosurf() { record("writeKoosurf"); }
void writeParaView3D(int unused) { record("writeParaView3D", {unused}); }
void writeParaView2D(int force, int block) { record("writeParaView2D", {force, block}); }
void writeOpenFoam() { record("writeOpenFoam"); }
void writeControlNew() { record("writeControlNew"); }
void filterVelocities() { record("filterVelocities"); }
int readTimei() {
    record("readTimei");
    return 0;
}
int ReadUnstructure() {
    record("ReadUnstructure");
    fakecore::passGridPoints();
    return 0;
}
// Results 0 and 1 both count as success and give null.
const char* unstrucReadingError(int result) { return result == 0 || result == 1 ? nullptr : " Error reading unstruc file  "; }
double readGeodata() {
    record("readGeodata");
    double result;
    const char* text;
    {
        std::lock_guard<std::mutex> g(fakecore::lock);
        result = fakecore::geodataResult;
        text = fakecore::geodataStatus;
    }
    // Set after the lock is released, from the values copied under it.
    if (text) StatusText.set(text);
    return result;
}
int convertStlToVegdata() {
    record("convertStlToVegdata");
    return fakecore::convertResult.load();
}

void waterFlowThread(void*) {
    record("waterFlowThread");
    fakecore::run(1, fakecore::waterPoints);
}
void sedimentThread(void*) {
    record("sedimentThread");
    fakecore::run(2, fakecore::sedimentPoints);
}
// Letters C and V of the Commands menu: recorded with the letter.
int runLetter(char letter) {
    // The letter is stored as its character code, so 'C' is found in args as 67.
    record("runLetter", {letter});
    return 0;
}
