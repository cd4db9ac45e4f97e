// The monitoring files of the sediment run and the state files of a step.
// Each file is created with its header at the start of the run; later lines
// are appended by open, write, close, so users can watch them during a run.
#include "core/morphology/run_reports.h"

#include "core/flow/water_solve_support.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/params_f3.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/grid.h"
#include "core/model/sediment_balance.h"
#include "core/model/timeseries.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/dune_model.h"
#include "core/morphology/sediment_time_step.h"
#include "core/results/alldata.h"
#include "core/results/interres_file.h"
#include "core/results/output_files.h"
#include "core/results/sediment_budget.h"
#include "core/results/unstruc_file.h"
#include "core/results/timeo_file.h"
#include "core/results/vtk_3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int AlldataTimeIndex = 0;

namespace {

// Empties the file and writes its header; a file that cannot be opened ends
// the run with the message and code of that file.
void createFile(const char* name, const char* header, const char* error, int code) {
    OutputFile out(name, "w");
    std::FILE* f = out.get();
    if (!f) {
        if (code == -3) fatalStatus(-3, "cannot open file 'bootime' ");
        fatalLog(code, "%s", error);
    }
    std::fputs(header, f);
    out.close();
}

// Opens a monitoring file for one more line; a file that cannot be opened
// ends the run as its creation would.
OutputFile appendTo(const char* name, const char* error) {
    OutputFile out(name, "a");
    if (!out) fatalLog(-1, "%s", error);
    return out;
}

bool multiple(int iter, int n) { return std::fabs(std::fmod(static_cast<double>(iter), n)) < 0.001; }

void alldataAtATime() {
    StatusText.set("Writing alldata file");
    writeAlldata();
    writeParaView3D(0);
    for (int b = 1; b <= NoBlocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (r.kind != 0 || r.derived != 0) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j) Surfaces[1][i][j] = 0;
    }
    ++AlldataTimeIndex;
    StatusText.set("Have written alldata file");
}

}  // namespace

void createMonitoringFiles(int startStep) {
    if (startStep == 3) {
        const int line = Fint(522, 2);
        // The grid line indexes the levels: one outside the grid would be read
        // past the arrays at every line.
        if (line < 1 || line > ni) fatalLog(-1, "Error for F 522 in control: grid line %d is outside the grid\n", line);
        createFile("barcelona", "", "Error writing 'barcelona' file\n\n", -1);
        createFile("barcelona_wl", "", "Error writing 'barcelona_wl' file\n\n", -1);
    } else if (startStep == 5) {
        createFile("scour", "Time iteration, time (sec), scour depth (m)\n", "Error writing 'scour' file\n\n", -1);
    } else if (startStep == 10) {
        if (F368Flag) {
            createFile("braided",
                       "Time, BIactive1, BIactive2, BIactive3,   BItotal,  BIcell,  BIdepth, sinuosity, sidesfrac\n\n",
                       "Error in opening braided file\n\n", -1);
            if (Fint(378) > 0)
                createFile("thalweg", "Thalweg file, time, x, y, z\n\n", "Error in opening thalweg file\n\n", -1);
        }
        if (Fint(174, 2) > 1 || Fint(377) > 0 || Fint(464) > 0)
            createFile("outconc", "", "Error in opening outconc file\n\n", -1);
        const char letter = Fletter(1);
        if (letter == 'D' && InspaceMode > 0)
            createFile("inconc.res", "Time (sec), inflow (kg) for different sizes\n\n", "Error in opening inconc file\n\n",
                       -1);
        if (letter == 'H') createFile("bootime", "", "", -3);
    }
}

void writeStateFiles() {
    const int iter = Iter.load();
    const int every = Fint(389);
    if (every > 0 && iter > 1 && multiple(iter, every)) writeAlldata();
    // At most one A time per step: a second one passed waits for the next step.
    const int atimes = NoTimeiAtimes < MaxTimeiAtimes ? NoTimeiAtimes : MaxTimeiAtimes;
    if (AlldataTimeIndex >= 0 && AlldataTimeIndex < atimes && stimet > TimeiAtimes[AlldataTimeIndex]) alldataAtATime();
    const int timeoEvery = Fint(53, 4);
    if (NoTimeoPeriods > 0 && stimet >= TimeoRecords[0].starttime && stimet > 1e-10 &&
        (iter == 2 || (timeoEvery > 0 && multiple(iter, timeoEvery))))
        writeTimeo();
}

namespace {

// The smallest positive of the four F 101 integers; 0 when none is positive.
int unstrucInterval() {
    int n = 0;
    for (int p = 1; p <= 4; ++p) {
        const int v = Fint(101, p);
        if (v > 0 && (n == 0 || v < n)) n = v;
    }
    return n;
}

void barcelonaLine(const char* name, const char* error, int i, int level) {
    OutputFile out = appendTo(name, error);
    std::FILE* f = out.get();
    std::fprintf(f, "%lf ", stimet);
    const BlockRecord& r = BlockTable[1];
    for (int j = r.jstart - 1; j <= r.jend; ++j) std::fprintf(f, "%lf ", zval[i][j][level]);
    std::fprintf(f, "\n");
    out.close();
}

void inconcLine(int nf) {
    OutputFile out = appendTo("inconc.res", "Error in opening inconc file\n\n");
    std::FILE* f = out.get();
    std::fprintf(f, "%lf", stimet);
    for (int k = 1; k <= nf; ++k) std::fprintf(f, " %lf", FractionInflowMass[k]);
    std::fprintf(f, "\n");
    out.close();
}

void bootimeLine(int nf) {
    for (int k = 1; k <= nf; ++k) {
        double sum = 0;
        const double* conc = Cconc[k];
        for (int c = 1; c <= NoCells; ++c) sum += Cvol[c] * conc[c];
        FractionSuspendedVolume[k] = sum;
    }
    OutputFile out("bootime", "a");
    std::FILE* f = out.get();
    if (!f) fatalStatus(-3, "cannot open file 'bootime' ");
    std::fprintf(f, "%d ", Iter.load());
    std::fprintf(f, "%d %d %d %d ", InnerIterationsDone, NoCells, NoSurfaces, NoPoints);
    for (int e = 1; e <= 6; ++e) std::fprintf(f, "%22.16le ", MaxResidual[e]);
    for (int k = 1; k <= nf; ++k) std::fprintf(f, "%22.16le ", FractionSuspendedVolume[k]);
    std::fprintf(f, "\n");
    out.close();
}

}  // namespace

void writeScourLine() {
    if (Fint(514, 1) <= 0) return;
    OutputFile out = appendTo("scour", "Error writing 'scour' file\n\n");
    std::FILE* f = out.get();
    std::fprintf(f, "%d, %lf, %lf\n", Iter.load(), stimet, ScourDepth);
    out.close();
}

void writeBedLineOutputs() {
    const int iter = Iter.load();
    const int unstruc = unstrucInterval();
    if (unstruc > 0 && multiple(iter, unstruc)) writeUnstrucSeries();
    const int every = Fint(522, 1);
    const int line = Fint(522, 2);
    if (every > 0 && multiple(iter, every) && line >= 1 && line <= ni) {
        barcelonaLine("barcelona", "Error writing 'barcelona' file\n\n", line, 1);
        barcelonaLine("barcelona_wl", "Error writing 'barcelona_wl' file\n\n", line, nk);
    }
    if (Fint(404, 1) > 0) accumulateBedAverages();
}

void writePeriodicOutputs(bool runEnds) {
    const int iter = Iter.load();
    const int nf = std::min(nfractions, MaxSedimentFractions);
    const char letter = Fletter(1);
    if (letter == 'D' && InspaceMode > 0) inconcLine(nf);
    if (letter == 'H') bootimeLine(nf);
    // The step's files, written here after its bed change (the flow drivers
    // write none in a sediment step): the bed, flow and concentrations the
    // next step goes on from, all of them, under one number, so that a run
    // killed later continues from them as from the end of a run.
    const int results = Pint(10);
    const bool due = results != 0 ? multiple(iter, results) : Pint(15) != 0 && iter > Pint(15);
    if (due && !runEnds) writeRestartSet();
    if (F368Flag && multiple(iter, 100)) braidingIndex();
    if (Fint(370, 2) > 0 && Fint(370, 1) > 0 && multiple(iter, Fint(370, 1))) duneModel();
    const int f329 = f329Position(11);
    if (Fint(48) == 30 || f329 == 130) writeInterres30();
    if (Fint(433, 1) > 0) fractionShare();
    if (f329 == 19) accumulateProfiles();
}
