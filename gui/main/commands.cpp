// Handlers of the main window's "&File", "&Commands", "Pause" and "Help"
// menus ("&Quit" is in quit.cpp).
//
// One computation at a time works on the case arrays. A command that changes
// them (a reader, a run, the velocity filter, the STL conversion, the OpenFOAM
// export, which recomputes the geometry) is refused while a computation is
// active. A command that only writes files from the arrays runs when none is
// active, or while the active one waits at a pause or halt point, so that it
// sees arrays that nothing changes meanwhile. The runs and the readers that
// rebuild the grid get a computation thread of their own, where the pause
// points can hold them; every other operation runs here, in the GUI thread,
// and the windows wait for it.
#include "gui/main/kobru_frame.h"

#include "core/flow/section_discharge.h"
#include "core/grid/geodata.h"
#include "core/run/computation_guard.h"
#include "core/run/run_letters.h"
#include "core/input/control_new.h"
#include "core/input/stl_conversion.h"
#include "core/input/timei.h"
#include "core/run/unstruc_reading.h"
#include "core/run/water_flow_runs.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/exit_status.h"
#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/alldata.h"
#include "core/results/koordina_file.h"
#include "core/results/koosurf_file.h"
#include "core/results/openfoam_file.h"
#include "core/results/output_files.h"
#include "core/results/paraview_files.h"
#include "core/results/result_files.h"
#include "core/results/unstruc_file.h"
#include "core/results/vtk_3d.h"
#include "gui/common/dialogs.h"
#include "gui/common/wx_text.h"
#include "gui/main/command_status.h"
#include "gui/main/discharge_editor_state.h"
#include "gui/main/fatal_catch.h"
#include "gui/main/grid_editor_files.h"
#include "gui/main/result_choice.h"
#include "gui/main/run_verdict.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
enum class CommandClass {
    ChangesArrays,  // refused while a computation is active
    WritesFiles,    // also runs while the active computation is held
};

// Commands on the grid arrays would read arrays that were never allocated
// before a grid exists (or after a failed allocation).
enum class GridUse { Any, Needed };

// The refusal goes to the window's own notice too: the running computation
// overwrites the status line within a fraction of a second.
void refuse(KOBRUFrame& frame, const char* command) {
    StatusText.set("Another computation is running ");
    frame.setNotice(std::string(command) + ": refused, another computation is running");
}

// The command's outcome, as the status line says it, stays in the notice.
void confirm(KOBRUFrame& frame, const char* command) {
    std::string status = statusNow();
    while (!status.empty() && status.front() == ' ') status.erase(0, 1);
    frame.setNotice(std::string(command) + ": " + (status.empty() ? std::string("done") : status));
}

// What the status line says after a command: the files it wrote, a text for
// a change in memory when the command set none (an error) of its own, or
// only what the command set itself.
struct Report {
    enum Kind { Files, Done, Own } kind;
    const char* done = nullptr;
};
constexpr Report FilesWritten{Report::Files};
constexpr Report OwnText{Report::Own};
constexpr Report done(const char* text) { return {Report::Done, text}; }

// Runs op in the GUI thread under the rule of its class. When no computation
// is active the guard is claimed for the duration, so none starts meanwhile.
// The status line then says what op did (report) and the panel shows it.
template <class Op>
void runHere(KOBRUFrame& frame, const char* command, CommandClass kind, GridUse grid, Op op,
             Report report = FilesWritten) {
    // The start-up run's verdict may read the status line this command sets.
    frame.showStartupVerdictIfDone();
    const bool claimed = tryBeginComputation();
    if (!claimed && (kind == CommandClass::ChangesArrays || !computationHeld())) {
        refuse(frame, command);
        return;
    }
    const LogWatch log;
    if (grid == GridUse::Needed && GridInMemory.load() != 1) {
        StatusText.set("No grid loaded in memory yet ");
    } else {
        if (report.kind != Report::Own) clearStatusForCommand();
        const FileWatch files;
        if (runCatchingFatal(op)) {
            if (report.kind == Report::Files) confirmFilesWritten(files, log);
            if (report.kind == Report::Done) confirmDone(report.done, log);
        }
    }
    if (claimed) endComputation();
    confirm(frame, command);
}

// Starts body in a computation thread (a class A command); body catches the
// core's fatal errors itself (runCatchingFatal), at the foot of its thread.
// A run must not start beside a driver that runs outside the guard either.
void runInThread(KOBRUFrame& frame, const char* command, ComputationBody body) {
    // The start-up run's verdict reads the state this command may change.
    frame.showStartupVerdictIfDone();
    if (computationActive() || RunState.load() != 0) {
        refuse(frame, command);
        return;
    }
    StopRequested = 0;
    // Refused after all, or no thread to be had: the text says which.
    if (!startComputation(body)) {
        confirm(frame, command);
        return;
    }
    // The last run's notice is not this one's.
    frame.setNotice(std::string(command) + ": started");
    frame.followCommand(command);
}

// The grid readers rebuild the grid and pass its pause points.
template <class Reader>
void readInThread(Reader reader, const char* done) {
    clearStatusForCommand();
    const LogWatch log;
    if (runCatchingFatal(reader)) confirmDone(done, log);
}
// What a grid reading that succeeded read; the texts the reader's last
// steps leave ("have not used bedrough file") are no confirmation.
void sayGridRead(const char* file) {
    char text[160];
    std::snprintf(text, sizeof text, "Have read %s: %d cells, %d grid block%s ", file, NoCells, NoBlocks,
                  NoBlocks == 1 ? "" : "s");
    StatusText.set(text);
}
void readUnstrucBody() {
    clearStatusForCommand();
    const LogWatch log;
    int result = 0;
    if (!runCatchingFatal([&result] { result = ReadUnstructure(); })) return;
    if (result == 0) {
        sayGridRead("unstruc");
    } else if (const char* error = unstrucReadingError(result)) {
        StatusText.set(error);
    } else {
        confirmDone(" Could not read unstruc file ", log);
    }
}
// The reader says a failure only in the log ("have not been able to open").
void readAlldataBody() {
    clearStatusForCommand();
    const LogWatch log;
    if (!runCatchingFatal(readAlldata)) return;
    const std::string error = log.firstError();
    if (!error.empty())
        StatusText.set(error + " ");
    else
        sayGridRead("alldata");
}
// The file Read result reads, chosen in the GUI thread as the command starts.
ResultChoice resultReading;
void readResultBody() {
    const ResultChoice choice = resultReading;
    // A raw result missing would end the batch reader; the window says why
    // and how to get one (text: the reader's own words, and the log's line).
    if (!choice.missing.empty() && choice.raw) {
        StatusText.set(choice.missing + " ");
        logTryAppend(("Warning: have not been able to open the file '" + choice.result + "' for reading (" +
                      choice.missing.substr(choice.missing.find(": ") + 2) + ")\n")
                         .c_str());
        return;
    }
    clearStatusForCommand();
    const LogWatch log;
    int read = 1;
    if (!runCatchingFatal([&] { read = readresFrom(choice.result, choice.bedres, choice.raw); })) return;
    if (read == 0) {
        // The reader names the file and its cells; the window adds its time.
        confirmDone((" Have finished reading '" + choice.result + "'").c_str(), log);
        std::string status = StatusText.get();
        while (!status.empty() && status.back() == ' ') status.pop_back();
        const std::string tail = readResultTail(choice);
        if (!tail.empty()) StatusText.set(status + tail + " ");
        return;
    }
    confirmDone(" Have finished reading 'result'", log);
}
// A run ends with its verdict in the status line, as the log ends it; one
// that ended before any flow step (a faulty time series) keeps its text.
template <class Run>
void runWithVerdict(Run run) {
    resetFlowOutcome();
    keepCommandVerdict("");
    if (!runCatchingFatal(run)) return;
    const std::string verdict = runVerdictText();
    if (!verdict.empty()) StatusText.set(firstLine(verdict).c_str());
    keepCommandVerdict(verdict);
}
// Inflow and outflow groups that differ stop a run with a fixed surface on a
// continuity error that names no group: the log says which before the run,
// and the verdict of such a stop says it again.
void waterFlowBody() {
    const std::string imbalance = dischargeImbalanceText();
    if (!imbalance.empty()) logTryAppend(("Warning: discharge groups: " + imbalance + "\n").c_str());
    runWithVerdict([] { waterFlowThread(nullptr); });
    if (!imbalance.empty() && lastFlowOutcome() == FlowOutcome::StoppedOnError &&
        StatusText.get().rfind("Error in continuity", 0) == 0)
    {
        StatusText.set(StatusText.get() + ": " + imbalance);
        keepCommandVerdict(StatusText.get());
    }
}
void sedimentBody() {
    runWithVerdict([] { sedimentThread(nullptr); });
}

// Letters C and V of F 2, from the window: on a grid in memory only.
template <class Letter>
void letterBody(Letter letter, const char* done) {
    if (GridInMemory.load() != 1) {
        StatusText.set("No grid loaded in memory yet ");
        return;
    }
    readInThread(letter, done);
}
// A flow field exists to carry the constituents: computed since the control
// file was read, or read back from a result or a complete state.
bool flowInMemory() { return lastFlowOutcome() != FlowOutcome::None || ResultsRead != 0 || AlldataRead != 0; }

// Letter C computes on the flow in memory; without constituents or without a
// flow there is nothing to compute, and the window says which.
void waterQualityBody() {
    if (GridInMemory.load() != 1) {
        StatusText.set("No grid loaded in memory yet ");
        return;
    }
    const int constituents = Cwq ? Fint(50) : 0;
    if (constituents <= 0) {
        StatusText.set("Nothing to compute: the control file gives no water-quality constituents (F 50) ");
        return;
    }
    if (!flowInMemory()) {
        StatusText.set("Nothing to compute: no flow yet; compute the water flow or read a result first ");
        return;
    }
    clearStatusForCommand();
    const LogWatch log;
    if (!runCatchingFatal([] { runLetter('C'); })) return;
    // The solver's last progress text ("Loop0 ...") is no confirmation.
    const std::string error = log.firstError();
    if (!error.empty()) {
        StatusText.set(error + " ");
        return;
    }
    char text[200];
    if (Freal(17) > 1e-8)
        std::snprintf(text, sizeof text,
                      "Have computed %d water-quality constituent%s (F 50) over %d time steps, to %g s ", constituents,
                      constituents == 1 ? "" : "s", Kint(1, 1), stimet);
    else
        std::snprintf(text, sizeof text, "Have computed %d water-quality constituent%s (F 50) on the steady flow ",
                      constituents, constituents == 1 ? "" : "s");
    StatusText.set(text);
}
void bedInterpolationBody() {
    letterBody([] { runLetter('V'); }, "Have interpolated the bed levels from geodata ");
}

// "geodata.dat": the points as held in memory, that is after the F 225 scale
// and offset of the reader; reading the file back with a scale other than 1
// or an offset other than 0 applies them a second time.
void writeGeodataFile() {
    if (NoGeoPoints == 0) {
        StatusText.set("No geodata points in memory: geodata.dat is not written ");
        return;
    }
    writeGeodataPoints("geodata.dat", "Error opening geodata.dat file ", "Error writing geodata.dat file ");
}

void pause(int code) { PauseFlag.store(code); }
}  // namespace

void KOBRUFrame::OnSaveUnstruc(wxCommandEvent&) {
    runHere(*this, "Save unstruc", CommandClass::WritesFiles, GridUse::Needed, [] { writeUnstruc(); });
}

void KOBRUFrame::OnReadUnstruc(wxCommandEvent&) { runInThread(*this, "Read unstruc", readUnstrucBody); }

// "alldata", the file "Read alldata" and letter B read (letter J writes the
// numbered series "alldata.N", which the user copies to that name).
void KOBRUFrame::OnSaveAlldata(wxCommandEvent&) {
    runHere(*this, "Save alldata", CommandClass::WritesFiles, GridUse::Needed, [] { writeAlldataFile("alldata"); });
}

void KOBRUFrame::OnReadAlldata(wxCommandEvent&) { runInThread(*this, "Read alldata", readAlldataBody); }

// Read result reads back what this writes (result_choice.h).
void KOBRUFrame::OnSaveResult(wxCommandEvent&) {
    runHere(*this, "Save result", CommandClass::WritesFiles, GridUse::Needed, [] {
        const FileWatch files;
        writeOutputFiles();
        noteResultSaved(files.written(), Fint(48) == 15);
    });
}

void KOBRUFrame::OnReadResult(wxCommandEvent&) {
    if (!computationActive() && RunState.load() == 0) resultReading = resultToRead();
    runInThread(*this, "Read result", readResultBody);
}

void KOBRUFrame::OnSaveGeodata(wxCommandEvent&) {
    runHere(*this, "Save geodata", CommandClass::WritesFiles, GridUse::Any, writeGeodataFile);
}

void KOBRUFrame::OnReadGeodata(wxCommandEvent&) {
    runHere(*this, "Read geodata", CommandClass::ChangesArrays, GridUse::Any, [this] {
        static const char* const Reading = " Reading geodata file       ";
        StatusText.set(Reading);
        DrawStatus();
        const double result = readGeodata();
        // A text of the reader's own (its second opening failed, no file
        // was there: -2) stays.
        const bool ownText = (result == 0 || result == -2) && !StatusText.equals(Reading);
        if (result == 0 && !ownText)
            StatusText.set(" Have read geodata file       ");
        else if (!ownText)
            StatusText.set(" Could not read geodata file       ");
    }, OwnText);
}

void KOBRUFrame::OnSaveKoordina(wxCommandEvent&) {
    runHere(*this, "Save koordina", CommandClass::WritesFiles, GridUse::Needed, [] {
        writeKoordina();
        writeKoosurf();
    });
}

void KOBRUFrame::OnSaveParaview3d(wxCommandEvent&) {
    runHere(*this, "Save paraview3d", CommandClass::WritesFiles, GridUse::Needed, [] { writeParaView3D(1); });
}

void KOBRUFrame::OnSaveParaview2d(wxCommandEvent&) {
    // The plan view of block 1.
    runHere(*this, "Save paraview2d", CommandClass::WritesFiles, GridUse::Needed, [] { writeParaView2D(0, 1); });
}

void KOBRUFrame::OnFilterVelocities(wxCommandEvent&) {
    runHere(*this, "Filter velocities", CommandClass::ChangesArrays, GridUse::Needed, [] { filterVelocities(); },
            done("Have filtered the velocities (P 17) "));
}

void KOBRUFrame::OnReadTimei(wxCommandEvent&) {
    runHere(*this, "Read timei file", CommandClass::ChangesArrays, GridUse::Any, [] { readTimei(); }, done("Have read 'timei' "));
}

void KOBRUFrame::OnConvertSTL(wxCommandEvent&) {
    runHere(*this, "Convert STL to vegdata", CommandClass::ChangesArrays, GridUse::Needed, [] {
        const int result = convertStlToVegdata();
        if (result == 0)
            StatusText.set("Have converted STL file ");
        else if (result == -1)
            StatusText.set("Error: STL file not read ");
    }, OwnText);
}

// The export recomputes the geometry and the bed cells on the shared arrays
// first, so it changes arrays a held computation would go on with.
void KOBRUFrame::OnWriteOpenFOAM(wxCommandEvent&) {
    runHere(*this, "Write OpenFOAM files", CommandClass::ChangesArrays, GridUse::Needed, [] { writeOpenFoam(); });
}

void KOBRUFrame::OnWriteControlNew(wxCommandEvent&) {
    runHere(*this, "Write control.new file", CommandClass::WritesFiles, GridUse::Any, [] {
        writeControlNew();
    });
}

void KOBRUFrame::OnWaterFlow(wxCommandEvent&) { runInThread(*this, "Water flow", waterFlowBody); }

void KOBRUFrame::OnSediments(wxCommandEvent&) { runInThread(*this, "Sediments", sedimentBody); }

void KOBRUFrame::OnWaterQuality(wxCommandEvent&) { runInThread(*this, "Water quality", waterQualityBody); }

void KOBRUFrame::OnBedInterpolations(wxCommandEvent&) {
    runInThread(*this, "Bed interpolations", bedInterpolationBody);
}

void KOBRUFrame::OnStopRun(wxCommandEvent&) {
    // A halt holds for good: nothing reaches its next iteration. The run
    // ends as the batch program ends it, with the process.
    if (const int point = haltedAt()) {
        // The halt's line ends the log, and goes to stderr, as quitProgram ends a held run.
        setNotice("Stop: the run held at halt point " + std::to_string(point) + " ends, and KOBRU with it (status " +
                  std::to_string(HaltedExit) + ", as kobru_run); every window closes");
        quitProgram(this, HaltedExit);
        return;
    }
    if (!computationActive() && RunState.load() == 0) {
        setNotice("Stop: no computation is running");
        return;
    }
    // A reader or an editor job has no iteration to stop at; it ends by itself.
    if (RunState.load() == 0 && FlowRunning.load() == 0 && SedimentRunActive.load() == 0) {
        setNotice("Stop: no run is going, the computation ends by itself");
        return;
    }
    StopRequested = 1;
    // A run held at a pause point must reach its next check to stop.
    PauseFlag = 0;
    setNotice("Stop: the run ends at its next iteration or time step");
}

void KOBRUFrame::OnPauseGo(wxCommandEvent&) {
    if (const int point = haltedAt()) {
        setNotice("Go: the run is held at halt point " + std::to_string(point) +
                  " on an error and cannot go on; Commands > Stop ends it (status 5, as kobru_run)");
        return;
    }
    pause(0);
}
void KOBRUFrame::OnPauseBeforeSimple(wxCommandEvent&) { pause(3); }
void KOBRUFrame::OnPauseAfterSimple(wxCommandEvent&) { pause(4); }
void KOBRUFrame::OnPauseBeforeBedchange(wxCommandEvent&) { pause(12); }
void KOBRUFrame::OnPauseAfterBedchange(wxCommandEvent&) { pause(60); }
void KOBRUFrame::OnPauseBeforeRegrid(wxCommandEvent&) { pause(5); }
void KOBRUFrame::OnPauseAfterInterpolation(wxCommandEvent&) { pause(6); }
void KOBRUFrame::OnPauseBeforeSurfaceTfs(wxCommandEvent&) { pause(70); }
void KOBRUFrame::OnPauseAfterSlideLocation(wxCommandEvent&) { pause(49); }
void KOBRUFrame::OnPauseInSurfaceLocation(wxCommandEvent&) { pause(303); }
void KOBRUFrame::OnPauseAfterSurfaceLocation(wxCommandEvent&) { pause(304); }

void KOBRUFrame::OnAbout(wxCommandEvent&) {
    dialogs().messageBox(wx8(ProgramLongName), "KOBRU 2", wxOK | wxCENTRE, nullptr);
}
