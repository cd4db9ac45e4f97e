/*
 * Writes the editors' geodata points and fixpoints as text files. Both writers stop at the first
 * line that fails and return nothing, so StatusText is the only place where a caller can see a
 * failure.
 */
#include "gui/main/grid_editor_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/output_file.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cstdio>

void writeGeodataPoints(const char* fileName, const char* openError, const char* writeError) {
    // The count first: arrays read after it hold at least that many points.
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    const double *x = xg, *y = yg, *z = zg;
    if (n <= 0 || !x || !y || !z) return;
    FileWriteScope writing;
    OutputFile out(fileName, "w");
    std::FILE* f = out.get();
    if (!f) {
        StatusText.set(openError);
        return;
    }
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = std::fprintf(f, "E %lf %lf %lf\n", x[i], y[i], z[i]) > 0;
    if (ok) ok = std::fputs("Z 0 0 0\n", f) >= 0;
    // Buffered lines may fail only at the close, so its result counts as part of the write.
    if (!out.close()) ok = false;
    if (!ok) StatusText.set(writeError);
}

void writeGeodataNew() {
    writeGeodataPoints("geodata.new", "Error opening geodata.new file ", "Error writing geodata.new file ");
}

void writeFixpointFile() {
    OutputFile out("control.fix", "w");
    std::FILE* f = out.get();
    if (!f) {
        StatusText.set("Error opening control.fix file ");
        return;
    }
    // Keeps the loop inside MaxFixpoints; a negative count gives an empty file. Fixpoints are
    // stored from index 1.
    const int count = std::clamp(W6Count, 0, MaxFixpoints);
    bool ok = true;
    for (int k = 1; k <= count && ok; ++k) ok = std::fprintf(f, "W 6 %d %d\n", FixpointI[k], FixpointJ[k]) > 0;
    if (!out.close()) ok = false;
    if (!ok) StatusText.set("Error writing control.fix file ");
}
