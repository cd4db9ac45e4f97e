/*
 * Builds each log row in two separate file openings, with rowOpen carrying the state between them.
 * writeSurfaceLogRow starts the line and finishSurfaceLogRow ends it, so the two must run in that
 * order. One warning flag serves both steps.
 */
#include "core/surface/surface_log.h"

#include <cstdio>

#include "core/model/log.h"
#include "core/model/output_file.h"

namespace {
constexpr const char* TimeLogName = "ravavu-t";

// Set once the file has been created in this program run; never cleared.
bool created = false;
// The current surface update wrote the first part of a row.
bool rowOpen = false;
bool warned = false;

void warnOnce() {
    if (warned) return;
    warned = true;
    logPrintf("Warning: cannot open file '%s', the surface time log row is not written\n", TimeLogName);
}
}  // namespace

void writeSurfaceLogRow(const SurfaceLogRow& r) {
    rowOpen = false;
    // Mode "w" empties a file left by an earlier run. A failed open leaves created false, so the
    // next call tries "w" and the header again.
    OutputFile out(TimeLogName, created ? "a" : "w");
    std::FILE* f = out.get();
    if (!f) {
        warnOnce();
        return;
    }
    if (!created)
        std::fprintf(f, "Time   dh  Czcenter  Ckdist  iSurfLocal  iPres  jPres   zval   GlobZRef GlobPresRef "
                        "residualP BI1 dep1 dep2\n");
    created = true;
    // Ends in a space without a newline, so dep2 lands on the same line.
    std::fprintf(f, "%lf %lf %lf %lf %d %d %d %lf %lf %lf %lf %lf %lf ", r.time, r.dh, r.zcenter, r.kdist, r.cell,
                 r.i, r.j, r.level, r.zref, r.pref, r.residual, r.braiding, r.depth);
    out.close();
    rowOpen = true;
}

bool surfaceLogRowOpen() { return rowOpen; }

void finishSurfaceLogRow(double dep2) {
    if (!rowOpen) return;
    // Cleared before the open, so a failed open also ends the row and a second call writes
    // nothing.
    rowOpen = false;
    OutputFile out(TimeLogName, "a");
    std::FILE* f = out.get();
    if (!f) {
        warnOnce();
        return;
    }
    std::fprintf(f, "%lf\n", dep2);
    out.close();
}

// Clears only the flag; text already written stays in the file.
void dropSurfaceLogRow() { rowOpen = false; }

void resetSurfaceLog() {
    created = false;
    rowOpen = false;
    warned = false;
}
