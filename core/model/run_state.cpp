/*
 * Defines the run state that computation threads and windows share, and puts most of it back to
 * its starting values when a control file is read. Texts cross between threads through
 * GuardedText, whose methods copy or compare under the object's own lock. The atomics can be read
 * from another thread at any time, while the plain scalars rely on one computation using them at a
 * time. File writers are counted by FileWriteScope, and waitUntilIdle polls that count.
 */
#include "core/model/run_state.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

// A null pointer stores the empty text, and snprintf cuts longer input to 255 characters plus the
// terminator.
void GuardedText::set(const char* text) {
    std::lock_guard<std::mutex> g(lock_);
    std::snprintf(text_, Capacity, "%s", text ? text : "");
}

// Formats into a local buffer and leaves the locking to set(). The mutex is not recursive, so
// taking it here as well would deadlock.
void GuardedText::format(const char* fmt, ...) {
    char buf[Capacity];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, Capacity, fmt, ap);
    va_end(ap);
    set(buf);
}

// The returned string is built before the guard is destroyed, so the copy is complete before a
// writer can change the text.
std::string GuardedText::get() const {
    std::lock_guard<std::mutex> g(lock_);
    return std::string(text_);
}

// With n = 0 there is no room even for the terminator, so out is left untouched. With n = 4 the
// text "running" gives "run" and the result 3.
std::size_t GuardedText::snapshot(char* out, std::size_t n) const {
    if (n == 0) return 0;
    std::lock_guard<std::mutex> g(lock_);
    std::size_t len = 0;
    while (len + 1 < n && len < Capacity && text_[len] != '\0') {
        out[len] = text_[len];
        ++len;
    }
    out[len] = '\0';
    return len;
}

// The argument must not be null. One longer than 255 characters never matches, because the stored
// text was cut when it was set.
bool GuardedText::equals(const char* text) const {
    std::lock_guard<std::mutex> g(lock_);
    return std::strcmp(text_, text) == 0;
}

std::atomic<int> RunState{0};
std::atomic<int> PauseFlag{0};
std::atomic<int> GridInMemory{0};
std::atomic<int> Iter{0};
std::atomic<int> SedimentRunActive{0};
std::atomic<int> TimeiRead{0};
std::atomic<int> SurfaceUpdated{0};
std::atomic<int> PartitioningRun{0};
std::atomic<int> FileWriting{0};
std::atomic<int> ReadingFiles{0};
std::atomic<int> FlowRunning{0};
std::atomic<int> FlowNotConverged{0};
std::atomic<int> StopRequested{0};
GuardedText StatusText;
GuardedText ActivityText;
GuardedText WriteReason;

int ItersSinceSurfaceUpdate = 0;
int SlideMode = 0;
int ErrorBreak = 0;
int FlowInitialized = 0;
int AlldataRead = 0;
int MetricComputed = 0;
int GridRegenerated = 0;
int GridRenumber = 0;
int ResultsRead = 0;
int ResultMissing = 0;
int ColumnRoughnessSet = 0;
int BedResultRead = 0;
int CompresRead = 0;
int TimeiFlag = 0;
int NoTimeiSteps = 0;
int NoTimeiAtimes = 0;
int NoTimeoPeriods = 0;
int NoInterfaceFaces = 0;
int NoBlockConnections = 0;
int NoBedCells = 0;
int NoBedSamples = 0;
std::atomic<int> NoGeoPoints{0};
std::atomic<int> GeoPointCapacity{0};
double GeoRegion[4] = {};
int GeoRegionValid = 0;
std::atomic<int> NoInterpolPoints{-1};
int NoMeasuredPoints = 0;
double BedChangeDeviation = 0;
int ProfileSamples = 0;
int Interres30Started = 0;
int InflowFileRows = 0;
int InspaceMode = 0;
int LastBaggerT = -1;
// The dredging tables need no clearing at a reset: LastBaggerT = -1 already says that none of
// their rows has been read.
double BaggerTimes[MaxBaggerOperations][2];
int BaggerKind[MaxBaggerOperations];
int BaggerWindowCount[MaxBaggerOperations];
int BaggerWindows[MaxBaggerOperations][MaxBaggerWindows][4];
double BaggerLValue[MaxBaggerOperations];
double SumDepth = 0, SumShear1 = 0, SumShear2 = 0, SumShear3 = 0, AvMeasured = 0, TotalFlushings = 0;
double SumShear4 = 0;
int SumDepthCount = 0;
double BedChangeMass = 0, SedInflowMass = 0, SedOutflowMass = 0, BedChangeVolume = 0, MaxMassDefect = 0;
int BedHistoryStarted = 0;
int BraidingLineWarned = 0;
double SurfaceTime = 0, SurfaceUpdateTime = 0, PrevSurfaceUpdateTime = 0, SedimentTime = 0;
double GlobZRef = -1e20;
double BackwaterLevelDrop = -1e20;
double ScourDepth = 0;
double MeanBedChangeDownstream = 0, MeanBedChangeUpstream = 0;
double stimet = 0;
int CurrentLevel = 1;
int CurrentFraction = 1;
double StorageChange = 0;
int BVal[MaxSlideMarkers] = {};
int BslideArea[MaxSlideMarkers] = {};
double SlideLevelChange[MaxSlideMarkers] = {};
double SlideSafetyFactor[MaxSlideMarkers];
double WallStart[WallStampSlots] = {};
int MomentumAssembled = 0;
int CoriolisOn = 0;
double MaxResidual[MaxEquations] = {};

std::atomic<int> DisplaySize{1};
std::atomic<int> DisplayLayer{1};
int BlockID = 1;
int SlopeDisplayMode = 0;
std::atomic<int> DisplaySubLetter{0};
int StressComponent = 0;

std::atomic<int> FileWriteScope::activeWriters_{0};

// Must not be called by a thread that holds a FileWriteScope itself, since the count could then
// never reach zero.
void FileWriteScope::waitUntilIdle() {
    while (activeWriters_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Has to run before the records of the control file are read, or it would wipe out the values they
// set.
void resetRunState() {
    RunState = 0;
    resetFlowOutcome();
    PauseFlag = 0;
    Iter = 0;
    SlideMode = 0;
    CoriolisOn = 0;
    ErrorBreak = 0;
    MomentumAssembled = 0;
    FlowInitialized = 0;
    AlldataRead = 0;
    MetricComputed = 0;
    GridRegenerated = 0;
    ResultsRead = 0;
    ResultMissing = 0;
    ColumnRoughnessSet = 0;
    BedResultRead = 0;
    CompresRead = 0;
    TimeiFlag = 0;
    NoTimeiSteps = 0;
    NoTimeiAtimes = 0;
    NoTimeoPeriods = 0;
    NoInterfaceFaces = 0;
    NoBlockConnections = 0;
    NoBedCells = 0;
    // Only the count goes to 0, which is enough to make readers see no points. GeoPointCapacity
    // stays, as it describes the arrays and not their contents.
    NoGeoPoints = 0;
    NoBedSamples = 0;
    // Back to "not read" rather than 0, which would pass for a file that was read and held no
    // points.
    NoInterpolPoints = -1;
    NoMeasuredPoints = 0;
    BedChangeDeviation = 0;
    ProfileSamples = 0;
    Interres30Started = 0;
    InflowFileRows = 0;
    InspaceMode = 0;
    LastBaggerT = -1;
    SumDepth = SumShear1 = SumShear2 = SumShear3 = AvMeasured = TotalFlushings = 0;
    SumShear4 = 0;
    SumDepthCount = 0;
    BedChangeMass = SedInflowMass = SedOutflowMass = BedChangeVolume = MaxMassDefect = 0;
    BedHistoryStarted = 0;
    BraidingLineWarned = 0;
    SurfaceTime = SurfaceUpdateTime = PrevSurfaceUpdateTime = SedimentTime = 0;
    CurrentLevel = 1;
    CurrentFraction = 1;
    StorageChange = 0;
    // The first 0 in BVal ends the list of slides, so clearing it leaves an empty list. The sizeof
    // covers the whole table because these are true arrays, not pointers.
    std::memset(BVal, 0, sizeof BVal);
    std::memset(BslideArea, 0, sizeof BslideArea);
    std::memset(SlideLevelChange, 0, sizeof SlideLevelChange);
    // Any level below -1e10 counts as not yet set; 0 could not serve, being a possible water
    // level. The rest of the reference state is reset by resetReferenceState.
    GlobZRef = -1e20;
    BackwaterLevelDrop = -1e20;
    ScourDepth = 0;
    MeanBedChangeDownstream = MeanBedChangeUpstream = 0;
    // This is the third integer of P 3 and not a variable of its own, so the 2 is the default that
    // holds when the control file gives no other.
    DisplayLevel = 2;
    DisplaySize = 1;
    DisplayLayer = 1;
    BlockID = 1;
    SlopeDisplayMode = 0;
    DisplaySubLetter = 0;
    StressComponent = 0;
}
