// Run state shared between the computation threads and the windows.
//
// The case arrays are shared without locks by design; what the threads steer
// each other with (the run and pause flags, the iteration counter, the status
// texts) must be safe to spin on and to read from another thread, so these are
// atomics and small guarded texts. The plain scalars below are read and written
// by one computation at a time and are declared here once so that every
// subsystem refers to the same object.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

// A fixed-size text written by one thread and read by another: whole-string
// copies under a small lock, so a reader never sees half of an update.
class GuardedText {
public:
    static constexpr std::size_t Capacity = 256;

    void set(const char* text);
    void set(const std::string& text) { set(text.c_str()); }
    // printf-style formatting into the text.
    void format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    std::string get() const;
    // Copies at most n - 1 characters into out, always terminated (n > 0);
    // for readers that must not allocate. Returns the length copied.
    std::size_t snapshot(char* out, std::size_t n) const;
    bool equals(const char* text) const;

private:
    mutable std::mutex lock_;
    char text_[Capacity] = {};
};

// Flags and counters that threads spin on or display.
extern std::atomic<int> RunState;       // 0 idle, 1 water flow, 2 sediment run
extern std::atomic<int> PauseFlag;      // a computation waits at pause point N while this is N
extern std::atomic<int> GridInMemory;   // 1 once a grid exists
extern std::atomic<int> Iter;           // outer iteration or time step of the running computation
extern std::atomic<int> SedimentRunActive;
extern std::atomic<int> TimeiRead;
extern std::atomic<int> SurfaceUpdated;
extern std::atomic<int> PartitioningRun;
extern std::atomic<int> FileWriting;    // 1 while a case or result file is written from the windows
extern std::atomic<int> ReadingFiles;   // 1 while case files are read from the windows
extern std::atomic<int> FlowRunning;    // 1 while a flow driver iterates
// 1 when the last steady flow run reached its K 1 iteration limit unconverged.
extern std::atomic<int> FlowNotConverged;
// 1 once the user asked the running computation to end (the windows' Stop); the
// run reads it once per outer iteration or time step (core/flow/flow_run.h).
extern std::atomic<int> StopRequested;
extern GuardedText StatusText;
extern GuardedText ActivityText;

// Geodata points in memory (arrays xg, yg, zg, GeoPointMark in arrays.h).
// A reading fills new arrays, publishes their pointers and GeoPointCapacity,
// then stores NoGeoPoints with release; a reader loads NoGeoPoints first
// (acquire), so the arrays it then reads hold at least that many points.
// Superseded arrays are never freed: a view still drawing them stays valid.
extern std::atomic<int> NoGeoPoints;       // points 0 .. NoGeoPoints - 1; 0: none loaded
extern std::atomic<int> GeoPointCapacity;  // elements each point array holds (room for appends)
// Region of the geodata file's S record (xmin, ymin, xmax, ymax); valid when
// GeoRegionValid is 1.
extern double GeoRegion[4];
extern int GeoRegionValid;

// Shared scalars of the run, set to their starting values by the control-file reader.
// Iterations of the flow loops since the last water-surface update (F 143);
// counted by the flow loop, reset by the flow initialisation and the surface
// update.
extern int ItersSinceSurfaceUpdate;
extern int SlideMode;
extern int ErrorBreak;
extern int FlowInitialized;
extern int AlldataRead;       // 1 once a complete state file has been read back
extern int MetricComputed;
extern int GridRegenerated;
extern int GridRenumber;
extern int ResultsRead;
// 1 when the last read of the result file found none: the flow then starts
// from rest, which a sediment run's end summary says.
extern int ResultMissing;
// 1 once the bed roughness of the grid columns (roughnessij) is set in this
// program run: by the reading of F 16 and "bedrough" or by the geodata
// estimate of letter K. A flow with F 90 1 on a grid made otherwise (the grid
// editor) reads "bedrough" first.
extern int ColumnRoughnessSet;
// 1 once letter R read a bed result ("bedres"): the grid's levels, the water
// surface among them, are that file's, not koosurf's.
extern int BedResultRead;
extern int CompresRead;
extern int TimeiFlag;
extern int NoTimeiSteps;
extern int NoTimeiAtimes;
extern int NoTimeoPeriods;
extern int NoInterfaceFaces;
extern int NoBlockConnections;
extern int NoBedCells;
extern int NoBedSamples;
// Points of the "interpol" file: -1 until read, -2 when the file is missing
// (read once per program run, see core/results/interres_file.h).
extern std::atomic<int> NoInterpolPoints;
extern int NoMeasuredPoints;      // N records of the "interpol" file
extern double BedChangeDeviation; // sum of |computed - measured| bed change of the last point results
extern int ProfileSamples;        // samples summed in the profile arrays since the last point results
extern int Interres30Started;     // 1 once "interres30" was started in this program run
extern int InflowFileRows;
extern int InspaceMode;
extern int LastBaggerT;  // the last dredging operation read, -1 before the file was read
// Start and end time (s) of each dredging operation.
constexpr int MaxBaggerOperations = 100;
extern double BaggerTimes[MaxBaggerOperations][2];
// The rest of each dredging operation (kept from one sediment run to the next):
// its treatment kind (0 dredging to levels, 2 uniform thickness, 4 and 5
// thickness per grid point; the last such record decides), its windows of
// grid points (i1, i2, j1, j2) and the L value, which no treatment uses.
constexpr int MaxBaggerWindows = 20;
extern int BaggerKind[MaxBaggerOperations];
extern int BaggerWindowCount[MaxBaggerOperations];
extern int BaggerWindows[MaxBaggerOperations][MaxBaggerWindows][4];
extern double BaggerLValue[MaxBaggerOperations];
extern double SumDepth, SumShear1, SumShear2, SumShear3, AvMeasured, TotalFlushings;
// Monitoring sums of "timeo": SumShear4 is the fourth force variant, SumDepthCount
// the lines that added to SumDepth (the sediment run prints the averages).
extern double SumShear4;
extern int SumDepthCount;
// Sediment balance of the sediment run (kg, m3; the largest mass defect in percent).
extern double BedChangeMass, SedInflowMass, SedOutflowMass, BedChangeVolume, MaxMassDefect;
// 1 once the bed-change and angle histories (Surfaces fields 5 and 6) were started.
extern int BedHistoryStarted;
// 1 once the log said that the first braiding line lies beyond block 1.
extern int BraidingLineWarned;
extern double SurfaceTime, SurfaceUpdateTime, PrevSurfaceUpdateTime, SedimentTime;
extern double GlobZRef;
extern double BackwaterLevelDrop;
extern double ScourDepth;
// Mean bed-level changes (m, never negative) over the last and the first grid
// lines of block 1, kept by the sediment run when F 439 > 0.
extern double MeanBedChangeDownstream, MeanBedChangeUpstream;
extern double stimet;     // simulated time in seconds
extern int CurrentLevel;   // grid level being solved: 1 the grid itself, 2 and more a coarse level
extern int CurrentFraction;  // size fraction whose concentration equation is being assembled (1..nfractions)
extern double StorageChange;  // stored-volume change between the last two surface updates (m3)
// Numbers of the active slides, ended by the first 0; written by the slide set-up.
constexpr int MaxSlideMarkers = 3000;
extern int BVal[MaxSlideMarkers];
// Per entry of BVal: the number of columns of that slide (written by the
// slide set-up) and its mean level change (slideMeanLevelChange).
extern int BslideArea[MaxSlideMarkers];
extern double SlideLevelChange[MaxSlideMarkers];
// Factor of safety of each listed slide (written by the slide location);
// element 0, the first listed slide, is read by the soil-body viscosity of
// the flow.
extern double SlideSafetyFactor[MaxSlideMarkers];
// Wall-clock stamps of a flow run (omp_get_wtime): 0 the start of the run,
// 1..33 the points of an inner iteration the flow drivers stamp.
constexpr int WallStampSlots = 34;
extern double WallStart[WallStampSlots];
// 1 once a velocity equation has been assembled: from then on every momentum
// assembly recomputes the face fluxes first. 0 when the control file is read.
extern int MomentumAssembled;
extern int CoriolisOn;  // 1: the Coriolis force enters the velocity equations

// Residual per equation (1 U, 2 V, 3 W, 4 pressure correction, 5 k, 6 epsilon,
// 7 sediment, 8 + m water-quality constituent m).
constexpr int MaxEquations = 60;
extern double MaxResidual[MaxEquations];

// Text that the result writer stores as the reason of a writing.
extern GuardedText WriteReason;

// Display settings of the views; DisplayLevel is the P 3 third integer (case_params.h).
// The size, layer and Z sub-code selections are written by the export writers
// while the views read them (relaxed loads and stores suffice: each is one value).
extern std::atomic<int> DisplaySize;
extern std::atomic<int> DisplayLayer;
extern int BlockID;
extern int SlopeDisplayMode;
extern std::atomic<int> DisplaySubLetter;
extern int StressComponent;  // Cstress row shown by the letter T

// Puts the run state into its starting condition (start of reading the control file).
void resetRunState();

// Held by every writer of a result or case file while it writes; Quit waits
// until no writer holds it, so no file is cut off.
class FileWriteScope {
public:
    FileWriteScope() { activeWriters_.fetch_add(1); }
    ~FileWriteScope() { activeWriters_.fetch_sub(1); }
    FileWriteScope(const FileWriteScope&) = delete;
    FileWriteScope& operator=(const FileWriteScope&) = delete;
    static int activeWriters() { return activeWriters_.load(); }
    // Waits (polling) until no file is being written.
    static void waitUntilIdle();

private:
    static std::atomic<int> activeWriters_;
};
