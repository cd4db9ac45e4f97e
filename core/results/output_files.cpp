/*
 * Decides which result files one output step writes and runs their writers one after the other.
 * Most writers run when their F 329 position is set or when F 48 has one of their codes; a few
 * also react to F 212 or F 309. Before the first writer, the velocities at slide beds are zeroed
 * and a lower bound for the file numbers is put in place. A restart set goes the same way, but
 * takes its number first and writes the concentrations ahead of the rest.
 */
#include "core/results/output_files.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/bed_vtk_files.h"
#include "core/results/fraction_files.h"
#include "core/results/interres_file.h"
#include "core/results/output_support.h"
#include "core/results/paraview_files.h"
#include "core/results/restart_files.h"
#include "core/results/result_files.h"
#include "core/results/special_files.h"
#include "core/results/tecplot_files.h"
#include "core/results/vtk_3d.h"

#include <algorithm>
#include <atomic>
#include <string>

int SpeHeaderWritten = 0;

namespace {
std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};
std::atomic<void (*)(const char*, int, int)> writerObserverFn{nullptr};

// Reports a writer and its arguments just before it runs. The pointer is loaded once into a local,
// so clearing the observer from another thread between test and call cannot lead to a null call.
void note(const char* writer, int a = 0, int b = 0) {
    if (void (*fn)(const char*, int, int) = writerObserverFn.load()) fn(writer, a, b);
}

int position(int p) { return f329Position(p); }
int code() { return Fint(48); }
bool codeIs(std::initializer_list<int> codes) {
    for (int c : codes)
        if (code() == c) return true;
    return false;
}

// The lowest cell of every slide column keeps no velocity.
void stopSlideBed() {
    // The zeros go into the solution arrays themselves, so they remain after the output; this runs
    // before the writers so that the files show them.
    if (Fint(236, 1) != 1 && Fint(236, 1) != 2) return;
    if (!Bcellb) return;
    for (int n = 1; n <= NoBlocks && n <= MaxBlocks; ++n) {
        const BlockRecord& b = BlockTable[n];
        if (b.slide <= 0) continue;
        for (int bed = b.bedstart; bed <= b.bedend; ++bed) {
            if (bed < 1 || bed > NoBedCells) continue;
            const int c = Bcellb[bed];
            if (c < 1 || c > NoCells) continue;
            Cxvel[c] = Cyvel[c] = Czvel[c] = 0;
        }
    }
}

void bedLine2D(int j) {
    note("writeParaBed2D", 1, j);
    writeParaBed2D(1, j);
}

void bedLine2DC(int i) {
    note("writeParaBed2DC", 1, i);
    writeParaBed2DC(1, i);
}

// The bed VTK files that go with the 3D file in a layered bed.
void bedVtkFiles() {
    if (Fint(134) <= 2) return;
    if (Fint(522, 1) > 0 && Fint(522, 2) > 0) bedLine2DC(Fint(522, 2));
    const int f = Fint(449, 1), s = Fint(449, 2);
    const BlockRecord& b = BlockTable[1];
    const int is = b.istart, ie = b.iend, js = b.jstart, je = b.jend;
    if (s == 0) {
        bedLine2D(0);
    } else if (s == -10) {
        note("writeParaBed3D", 1);
        writeParaBed3D(1);
    } else if (s == -9) {
        if (je <= 20) return;
        // Lines near the quarter points, in integer division: jstart 2 and jend 40 give 30, 21 and
        // 12.
        for (int j : {3 * je / 4, je / 2 + 1, je / 4 + js}) bedLine2D(j);
        for (int i : {3 * ie / 4, ie / 2 + 1, ie / 4 + is}) bedLine2DC(i);
    } else if (s == -8) {
        for (int j : {3 * je / 4, je / 2 + 1, je / 4 + js}) bedLine2D(j);
        for (int i : {3 * ie / 4, 5 * ie / 8, ie / 2 + 1, ie / 4 + is, 3 * ie / 8 + is}) bedLine2DC(i);
    } else {
        for (int n = f; n <= s; ++n) bedLine2D(n);
    }
}

bool bedArraysExist() { return NoBedCells > 0 && Bcellb && Broughness && Bformheight && BSedDistrib; }

// The largest first free number of the numbered restart files (result, bed
// result, fractions, concentrations): a set written with it carries one
// number even after a run was killed between two of its files.
int restartSetNumber() {
    const int p = partitionNumber();
    auto next = [p](const char* prefix, int digits, const char* suffix) {
        return p != 0 ? firstFreeSeriesNumber(std::string(prefix) + "mpi" + std::to_string(p) + ".", digits, suffix)
                      : firstFreeSeriesNumber(prefix, digits, suffix);
    };
    int n = std::max(next("result.", 4, ""), next("bedres.", 4, ""));
    // Without partitions this name has an underscore where the others have a dot, so it cannot go
    // through next.
    n = std::max(n, p != 0 ? next("fracres.", 5, ".new") : firstFreeSeriesNumber("fracres_", 5, ".new"));
    if (Pint(9) == 0) n = std::max(n, next("con2res.", 4, ""));
    return n;
}

// Inside writeRestartSet the set's number is taken already.
std::atomic<bool> setOpen{false};

int restartFloor() { return numberedOutput() ? restartSetNumber() : 0; }

}  // namespace

void writeOutputFiles() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
    // Inside a restart set this keeps the bound already in force; otherwise it searches for one.
    // It must stand before the first writer.
    SeriesFloor floor(setOpen.load() ? seriesFloor() : restartFloor());
    FileWriteScope writing;
    CNumericScope numbers;
    FileWriting = 1;
    StatusText.set("Writing output files");

    stopSlideBed();
    if (position(1) == 1) {
        note("writeResult");
        writeResult();
    }
    // Codes overlap between the tests: F 48 = 8 writes both this plan file and the finite element
    // file below.
    if (position(3) == 1 || codeIs({7, 8, 87, 88})) {
        note("writeTecplotPlan", 0);
        writeTecplotPlan(0);
    }
    if (position(4) == 1 || code() == 18)
        for (int b = 1; b <= NoBlocks; ++b) {
            note("writeTecplotPlan", b);
            writeTecplotPlan(b);
        }
    if (position(5) == 1 || codeIs({8, 9, 88, 89})) {
        note("writeTecplotFE");
        writeTecplotFE();
    }
    if (position(6) == 1 || codeIs({10, 90})) {
        note("writeParaView3D", 1);
        writeParaView3D(1);
        bedVtkFiles();
    }
    // Independent of the F 134 test that bedVtkFiles makes.
    if (position(17) == 1) bedLine2D(0);
    if (position(7) == 1 || codeIs({11, 91})) {
        note("writeParaView2D", 1, 0);
        writeParaView2D(1, 0);
    }
    if (position(8) == 1 || code() == 19)
        for (int b = 1; b <= NoBlocks; ++b) {
            note("writeParaView2D", 1, b);
            writeParaView2D(1, b);
        }
    if (position(16) == 1) {
        note("writeFracres", 1);
        writeFracres(1);
    }
    if (position(9) == 1 || code() == 13) writeDabikTable();
    if (position(10) == 1 || code() == 22) writeBeddataSim();
    if ((position(11) >= 1 && position(11) <= 99) || Fint(309) > 0 || (code() >= 1 && code() <= 6)) {
        note("writeInterres", 1);
        writeInterres(1);
    }
    if (position(12) == 1 || code() == 17) writePlonex();
    // Skipped without a message when the bed arrays are not allocated.
    if (position(2) > 0 && bedArraysExist()) {
        note("writeBedResult");
        writeBedResult();
    }
    if (code() == 25 || position(13) != 0) writeHabitat();
    // Every variant opens "ravavu.spe" anew: the last one acting remains.
    if (Fint(212) == 8 || position(14) != 0) writeSpeSlopingArea();
    if (Fint(212) == 9 || position(15) == 1) writeSpeDischarge();
    if (position(15) == 2) writeSpeProfile();
    if (position(15) == 3) writeSpeProfileAppended();

    StatusText.set("have written output files  ");
    FileWriting = 0;
}

// The number is fixed before anything is written, and floor lives until the return, so it covers
// both calls. The result is that of writeCon2res alone.
int writeRestartSet() {
    SeriesFloor floor(restartFloor());
    setOpen.store(true);
    const int con2res = writeCon2res();
    writeOutputFiles();
    setOpen.store(false);
    return con2res;
}

// Includes the calls made through writeRestartSet.
int outputFilesWriteCalls() { return calls.load(); }

// Null switches the observer off; it is called before any file of the step is written.
void setOutputFilesWriteObserver(void (*observer)()) { observerFn.store(observer); }

void setOutputWriterObserver(void (*observer)(const char*, int, int)) { writerObserverFn.store(observer); }
