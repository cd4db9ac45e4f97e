#include "core/run/run_control.h"
#include "core/run/computation_guard.h"
#include "core/input/kread.h"
#include "core/run/run_letters.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_folder_lock.h"
#include "core/model/case_params.h"
#include "core/model/exit_status.h"
#include "core/model/flow_outcome.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/pause.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

std::atomic<int> StartupRunFinished{1};
std::atomic<int> StartupRunCompleted{0};
std::atomic<int> StartupRunLetters{0};

namespace {
constexpr int RunLetterPositions = 10;

std::atomic<RunLetterOperation> letterOperation{runLetter};

bool isRunLetter(char c) { return c >= 'A' && c <= 'Z'; }

void ensureControlFile() {
    if (std::FILE* f = std::fopen("control", "r")) {
        std::fclose(f);
        return;
    }
    OutputFile out("control", "w");
    if (!out) {
        // The start-up run still starts; the reader then reports the missing file.
        StatusText.set("cannot open file 'control' ");
        return;
    }
    std::fputs("no values given\n", out.get());
    out.close();
}

// A case folder the program cannot write to would lose the log and every
// result (and an old log left there would tell of an earlier run): the
// program says so on stderr, the only place left, before it computes.
void requireWritableFolder() {
    std::string reason;
    if (currentFolderWritable(&reason)) return;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    const std::string message =
        "Error: cannot write in the case folder '" + (ec ? std::string(".") : here.string()) + "': " + reason;
    std::fprintf(stderr, "%s\n", message.c_str());
    // The log cannot take it: the reason goes with the end, for the windows' box.
    fatalStatus(WriteFailedExit, message.c_str());
}

// The log line of a lock taken over from a process that no longer holds it
// (a run that was killed, or whose id the system has given to another
// process since), written once the log of this run has been begun.
std::string takenOverNote;

// What the user can do about a lock file the run cannot use.
const char* lockAdvice(CaseFolderLock::Obstacle obstacle) {
    switch (obstacle) {
    case CaseFolderLock::Link:
        return "KOBRU makes no link there and follows none: remove the link and start again";
    case CaseFolderLock::SecondName:
        return "KOBRU never writes a file that has another name: remove this name (rm kobru.lock; the other name "
               "keeps the file) and start again";
    case CaseFolderLock::Directory:
    case CaseFolderLock::NotAFile: return "Remove or rename it and start again";
    case CaseFolderLock::NoAccess:
        return "When no run of KOBRU uses the folder, have its owner remove it, or run a copy of the case in a "
               "folder of your own";
    case CaseFolderLock::ReadOnly:
        return "When no run of KOBRU uses the folder, remove it (rm kobru.lock) or give it write permission "
               "(chmod u+w kobru.lock) and start again";
    case CaseFolderLock::Unreachable:
        return "Start the run as a user who may enter that folder, or run a copy of the case in a folder of your "
               "own (or have the folder's owner let this user in: chmod o+x on it) and start again";
    case CaseFolderLock::NoLocking:
        return "The file system of the folder does not lock files: run the case in a folder on a local disk";
    default: return "Remove it and start again";
    }
}

// One run per case folder: a second one would write into the first one's log
// and results. It says so on stderr (the log is the other run's) and ends.
// A lock file that cannot be used ends the run too, before it writes
// anything: going on unguarded would let two runs mix one folder.
void requireCaseFolder() {
    const CaseFolderLock lock = lockCaseFolder();
    switch (lock.state) {
    case CaseFolderLock::Taken: break;
    case CaseFolderLock::TakenOver: {
        char note[512];
        std::snprintf(note, sizeof note, "Took over the case folder from process %d, which no longer holds it\n\n",
                      lock.otherProcess);
        takenOverNote = note;
        break;
    }
    case CaseFolderLock::InUse: {
        std::string line = "Error: the case folder '" + lock.folder + "' is in use by another run of KOBRU";
        if (lock.otherProcess > 0) line += " (process " + std::to_string(lock.otherProcess) + ")";
        std::fprintf(stderr, "%s\n", line.c_str());
        // Nothing was computed: the windows' box says why and what to do
        // instead of reporting a computation that never ran.
        const std::string other =
            lock.otherProcess > 0 ? "process " + std::to_string(lock.otherProcess) : std::string("that run");
        const std::string message =
            line + ".\n\nNothing was computed or written in this folder; its log \"" + LogFileName +
            "\" is the other run's. Wait until that run ends (its window closed, or kobru_run done) and start "
            "again, or end " + other + " if it is yours and no longer needed; to run both at once, copy the case "
            "to a folder of its own.";
        fatalStatus(FolderInUseExit, message.c_str());
    }
    case CaseFolderLock::NotTaken: {
        const std::string path = (std::filesystem::path(lock.folder) / CaseFolderLockName).string();
        const std::string message = "Error: cannot use the lock file '" + path + "' of the case folder: " +
                                    lock.reason + ". " + lockAdvice(lock.obstacle);
        std::fprintf(stderr, "%s\n", message.c_str());
        // No log of this run exists yet: the reason goes with the end, for the windows' box.
        fatalStatus(WriteFailedExit, message.c_str());
    }
    }
}

bool computesNothing(char letter) { return letter == 'T' || letter == 'X'; }

// The note of a run that computes nothing, or empty: no capital letter among
// the run letters, or only T (nothing) and X (the end) before the first X.
std::string nothingComputedNote() {
    if (std::none_of(RunLetters, RunLetters + RunLetterPositions, isRunLetter))
        return "No run letter in F 2 (its first ten characters hold no capital letter): nothing is computed\n";
    for (int k = 0; k < RunLetterPositions; ++k) {
        const char letter = RunLetters[k];
        if (letter == 'X') break;
        if (isRunLetter(letter) && !computesNothing(letter)) return "";
    }
    return "No run letter in F 2 computes anything (T does nothing, X ends the program): nothing is computed\n";
}
}  // namespace

void setRunLetterOperation(RunLetterOperation op) { letterOperation = op ? op : runLetter; }

int startComputationThread() {
    SedimentRunActive = 0;
    TimeiRead = 0;
    SurfaceUpdated = 0;
    FileWriting = 0;
    ReadingFiles = 0;
    FlowRunning = 0;
    resetArrayPointers();
    requireWritableFolder();
    requireCaseFolder();
    ensureControlFile();

    if (!tryBeginComputation()) {
        StatusText.set("Another computation is running ");
        return 1;
    }
    StartupRunCompleted = 0;
    StartupRunFinished = 0;
    try {
        std::thread(initialThread, nullptr).detach();
    } catch (const std::system_error&) {
        endComputation();
        StatusText.set("Cannot start the computation thread ");
        StartupRunFinished = 1;
    }
    return 1;
}

void initialThread(void* arg) {
    (void)arg;
    ComputationThreadMark mark;
    initial();
    endComputation();
    StartupRunFinished = 1;
}

void initialThread2(void* arg) {
    (void)arg;
    // Nothing starts this entry; should something do so, it must not run
    // beside another computation.
    if (!tryBeginComputation()) {
        StatusText.set("Another computation is running ");
        return;
    }
    ComputationThreadMark mark;
    initial();
    endComputation();
}

void initial() {
    GridInMemory = 0;
    StartupRunCompleted = 0;
    kread();
    if (!takenOverNote.empty()) {
        logPrintf("%s", takenOverNote.c_str());
        takenOverNote.clear();
    }
    if (ensureUnstructuredArrays() < -0.01) {
        logPrintf("Error in allocation of arrays. The array size is probably\n");
        logPrintf("larger than what is available of memory on your computer\n\n");
        StatusText.set(" Error in array allocation       ");
        return;
    }

    int partitioning = 0;
    for (int k = 0; k < RunLetterPositions; ++k)
        if (RunLetters[k] == 'A') partitioning = 1;
    PartitioningRun = partitioning;

    StartupRunLetters = 0;
    // A run that computes nothing must not pass for one that did.
    const std::string nothing = nothingComputedNote();
    if (!nothing.empty()) {
        logPrintf("%s", nothing.c_str());
        std::fputs(nothing.c_str(), stderr);
    }
    const RunLetterOperation run = letterOperation.load();
    for (int repetition = 1; repetition <= Fint(20); ++repetition) {
        for (int k = 0; k < RunLetterPositions; ++k) {
            const char letter = RunLetters[k];
            if (!isRunLetter(letter)) continue;
            // The unstructured grid is read once; later passes work on it.
            if (letter == 'U' && repetition > 1) continue;
            if (!computesNothing(letter)) ++StartupRunLetters;
            if (run(letter) != 0) return;
        }
    }

    StatusText.set(" Initial run finished       ");
    GridInMemory = 1;
    StartupRunCompleted = 1;

    if (Fint(37) > 0 && TimeiFlag > 0 && MCount > 0)
        fatalLog(-6,
                 "Error: Sediment inflow can not be specified in both the timei file and\n"
                 "on the M data sets in the control file\n\n");
}

void runControlSpare1() {}

void runControlSpare2() {}

void waitForStartupRun() {
    while (StartupRunFinished.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

int outcomeStatus(FlowOutcome outcome) {
    switch (outcome) {
    case FlowOutcome::NotConverged: return NotConvergedExit;
    case FlowOutcome::Diverged:
    case FlowOutcome::StoppedOnError: return StoppedOnErrorExit;
    case FlowOutcome::Halted: return HaltedExit;
    default: return 0;
    }
}

// A lost file first (whatever the flow did, what a script would read next is
// missing or cut), then a start-up run that ended early, then how the last
// flow run ended.
int runEndStatus(bool lettersDone) {
    if (fileWriteFailed()) return WriteFailedExit;
    if (!lettersDone) return EndedEarlyExit;
    // F 2 without a run letter: nothing was computed.
    if (StartupRunLetters.load() == 0) return EndedEarlyExit;
    return outcomeStatus(lastFlowOutcome());
}

int startupRunStatus() { return runEndStatus(StartupRunCompleted.load() != 0); }
