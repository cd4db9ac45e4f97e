#include "core/run/run_letters.h"

#include "core/flow/flow_drivers.h"
#include "core/flow/flow_init.h"
#include "core/flow/shallow_water.h"
#include "core/grid/bed_cells.h"
#include "core/grid/bed_interpolation.h"
#include "core/grid/geodata.h"
#include "core/grid/koosurf.h"
#include "core/grid/metric.h"
#include "core/grid/ranges.h"
#include "core/grid/roughness_geodata.h"
#include "core/grid/unstructure.h"
#include "core/input/control_checks.h"
#include "core/input/roughness_files.h"
#include "core/input/stl_conversion.h"
#include "core/input/timei.h"
#include "core/run/run_control.h"
#include "core/run/unstruc_reading.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/exit_status.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/groundwater.h"
#include "core/morphology/slides.h"
#include "core/morphology/stresses.h"
#include "core/morphology/utsc.h"
#include "core/results/alldata.h"
#include "core/results/koosurf_file.h"
#include "core/results/output_files.h"
#include "core/results/restart_files.h"
#include "core/results/result_files.h"
#include "core/results/unstruc_file.h"
#include "core/results/weir_stl.h"
#include "core/sediment/bed_concentration.h"
#include "core/sediment/components.h"
#include "core/surface/backwater.h"
#include "core/surface/grid_rebuild.h"
#include "core/surface/reference_level.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace {

// Every letter before X has run.
int runEndStatusAtX() { return runEndStatus(true); }

std::atomic<LetterXStatus> letterXStatus{runEndStatusAtX};

// Whether the grid in memory was generated from koosurf (letter Y), so that
// the generator can build it again on other bed levels; a grid read from a
// file (U, B) keeps the levels it was saved with.
bool generatedGridInMemory = false;
std::atomic<bool> letterXEnding{false};

// A letter whose work cannot be done (its operation has logged why) ends the
// run: going on would compute on nothing or leave files missing while the
// run reports success.
[[noreturn]] void stopRun(const char* status) {
    StatusText.set(status);
    fatalExit(-1);
}

// The first flow driver whose condition holds, and its result (0 when none
// runs). Inside the start-up run F 328 may choose WaterSolveNew; F 68 = 2, or
// 4 with F 152 = 0, runs none.
int runFlowDriver() {
    if (Fint(328) == 1) return WaterSolveNew();
    if (Fint(170) > 0) return watersolve_fast();
    if (Fint(68) == 0 && Fint(152) == 0) return WaterSolve();
    if (Fint(152) > 0) return WaterSolveMultiLevel();
    if (Fint(68) == 1) return WaterSolveHystat();
    if (Fint(68) == 3) return WaterSolve2D();
    return 0;
}

// Letter W: the water flow inside the start-up run.
int waterFlowLetter() {
    if (timeSeriesFailed()) return 1;
    if (Fint(37) > 0)
        fatalLog(InputErrorExit,
                 "Error in control file. The F 37 data set should not be used\n"
                 "when computing only water flow (F 2 W)\n\n");
    setActiveRange();
    RunState = 1;
    if (Fint(236) > 0) SlideMode = 1;
    const int result = runFlowDriver();
    RunState = 0;
    if (result == FlowNoGrid) stopRun(" Error: no grid in memory, the water flow is not computed ");
    return 0;
}

// Letter H: the grid file. A grid file that cannot be written (no grid, the
// file cannot be created) stops the run.
int unstrucFileLetter() {
    if (writeUnstruc() < 0) stopRun(" Error: the unstruc file is not written ");
    return 0;
}

int sedimentLetter() {
    if (timeSeriesFailed()) return 1;
    SedimentRunActive = 1;
    RunState = 2;
    const int result = morphology_tsc();
    SedimentRunActive = 0;
    RunState = 0;
    if (result == SedimentNoGrid) stopRun(" Error: no grid in memory, the sediment computation is not done ");
    return 0;
}

int componentsLetter() {
    if (timeSeriesFailed()) return 1;
    TimeiRead = 1;
    const int result = computeComponents();
    TimeiRead = 0;
    if (result == ComponentsNoGrid) stopRun(" Error: no grid in memory, the constituents are not computed ");
    return 0;
}

int groundwaterLetter() {
    if (timeSeriesFailed()) return 1;
    if (Fint(262) == 1) groundwater();
    return 0;
}

// Letter I: reference concentrations; a transient sediment run starts its
// previous time step from the present concentrations.
void concentrationLetter() {
    concRijn();
    if (Fint(37) <= 0 || !Cconc || !Cconc_old) return;
    std::size_t now[4] = {0, 0, 0, 0}, old[4] = {0, 0, 0, 0};
    if (unstructuredArrayExtents("Cconc", now) < 2 || unstructuredArrayExtents("Cconc_old", old) < 2) return;
    const long rows = static_cast<long>(std::min(now[0], old[0]));
    const long cells = static_cast<long>(std::min(now[1], old[1]));
    const int lastFraction = static_cast<int>(std::min<long>(nfractions, rows - 1));
    const int lastCell = static_cast<int>(std::min<long>(NoCells, cells - 1));
    for (int f = 1; f <= lastFraction; ++f)
        for (int c = 1; c <= lastCell; ++c) Cconc_old[f][c] = Cconc[f][c];
}

void stressLetter() {
    const int option = Fint(248);
    if (option != 1 && option != 2) return;
    initFlow();
    if (option == 1)
        computeStresses();
    else
        ComputeSlideLocation();
}

// Letter V: a case asks for the bed from its geodata, so a file without one
// usable point (or no file) is an input error, not a run on the koosurf bed.
int bedLetter() {
    interpolateBed();
    const GeodataUse use = lastGeodataUse();
    if (use.usable > 0) {
        // The cells, their volumes and the bed cells were made on the levels
        // before: without a new grid the flow would run over the old bed
        // while koosurf.t and the grid files hold the new one, and a run
        // continued from them would refuse the result written on the old.
        if (generatedGridInMemory) {
            GridRebuild how;
            how.wholeGrid = true;
            how.marksSurfaceUpdated = false;
            rebuildGridUnderSurface(how);
            readBedrough();
        }
        return 0;
    }
    const char* name = geodataFileName();
    if (!*name)
        fatalLog(-1, "Error: letter V in F 2 interpolates the bed from geodata, but there is no 'geodata' file "
                     "(nor 'geodatk', 'geodatm', 'geodatn' or 'trumvel')\n");
    fatalLog(-1, "Error in '%s' file: %d points read, none usable; the bed cannot be interpolated (see ravavu.bed)\n",
             name, use.read);
}

// Letter R: reads the result file. One that does not fit the grid stops the
// run: going on would compute from a cold start while the run reports
// success. A missing file lets the run go on from a cold start (logged).
int resultLetter() {
    if (readres() < 0) stopRun(" Error reading result file        ");
    return 0;
}

// Letter U: reads the saved grid. A missing "unstruc" (1) or a negative result
// ends the start-up run with the reason in the status line (a damaged file
// ends the process with the same status, EndedEarlyExit).
int unstrucLetter() {
    generatedGridInMemory = false;
    const int result = ReadUnstructure();
    GridInMemory = 1;
    if (result == 0) {
        checkReferenceColumnInGrid();
        takeStartingBed();
        return 0;
    }
    // A missing file ends the run too: the letters after U would compute on
    // no grid while the run reports success.
    // A missing file (1) has its text from ReadUnstructure already.
    if (const char* error = unstrucReadingError(result)) StatusText.set(error);
    return 1;
}

}  // namespace

void setLetterXStatus(LetterXStatus status) { letterXStatus = status ? status : runEndStatusAtX; }

bool endedAtLetterX() { return letterXEnding.load(); }

bool timeSeriesFailed() { return Freal(17) > 1e-8 && readTimei() > 0; }

int runLetter(char letter) {
    switch (letter) {
    case 'A': writeKoosurfMpi(); return 0;
    case 'B':
        generatedGridInMemory = false;
        readAlldata();
        checkReferenceColumnInGrid();
        locateReferenceCell();
        return 0;
    case 'C': return componentsLetter();
    case 'D': slideMovement(); return 0;
    case 'E': writeCompres(); return 0;
    case 'F': writeCon2res(); return 0;
    case 'G': return groundwaterLetter();
    case 'H': return unstrucFileLetter();
    case 'I': concentrationLetter(); return 0;
    case 'J': writeAlldata(); return 0;
    case 'K': bedroughFromGeodata(); return 0;
    case 'L': shallowWater(); return 0;
    case 'M':
        WriteReason.set("Written from initial");
        writeOutputFiles();
        return 0;
    case 'N': stressLetter(); return 0;
    case 'O': readCompresFiles(); return 0;
    case 'P': convertStlToVegdata(); return 0;
    case 'Q': backwaterLevels(); return 0;
    case 'R': return resultLetter();
    case 'S': return sedimentLetter();
    case 'T': return 0;
    case 'U': return unstrucLetter();
    case 'V': return bedLetter();
    case 'W': return waterFlowLetter();
    case 'X': {
        const int status = letterXStatus.load()();
        letterXEnding = true;
        fatalExit(status);
    }
    case 'Y':
        readKoosurf();
        checkReferenceColumnInGrid();
        takeResultDepthScale();
        generateGrid();
        takeStartingBed();
        // Every built grid gets its geometry (with it the discharge groups'
        // faces) and bed cells, whatever the flow options: the exports and the
        // bed computations read them.
        metric();
        BedMake();
        // The grid read from files (U, B) takes the bed roughness of F 16
        // and "bedrough"; the generated one the same, or F 90 1 would give
        // the flow a roughness of 0.
        readBedrough();
        GridInMemory = 1;
        generatedGridInMemory = true;
        return 0;
    case 'Z': weirToStl(); return 0;
    default: return 0;
    }
}
