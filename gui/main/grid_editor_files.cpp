#include "gui/main/grid_editor_files.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cstdio>
#include <vector>

void writeGeodataPoints(const char* fileName, const char* openError, const char* writeError) {
    // The count first: arrays read after it hold at least that many points.
    const int n = NoGeoPoints.load(std::memory_order_acquire);
    const double *x = xg, *y = yg, *z = zg;
    if (n <= 0 || !x || !y || !z) return;
    FileWriteScope writing;
    std::FILE* f = std::fopen(fileName, "w");
    if (!f) {
        StatusText.set(openError);
        return;
    }
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) ok = std::fprintf(f, "E %lf %lf %lf\n", x[i], y[i], z[i]) > 0;
    if (ok) ok = std::fputs("Z 0 0 0\n", f) >= 0;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) StatusText.set(writeError);
}

void writeGeodataNew() {
    writeGeodataPoints("geodata.new", "Error opening geodata.new file ", "Error writing geodata.new file ");
}

void writeFixpointFile() {
    std::FILE* f = std::fopen("control.fix", "w");
    if (!f) {
        StatusText.set("Error opening control.fix file ");
        return;
    }
    const int count = std::clamp(W6Count, 0, MaxFixpoints);
    bool ok = true;
    for (int k = 1; k <= count && ok; ++k) ok = std::fprintf(f, "W 6 %d %d\n", FixpointI[k], FixpointJ[k]) > 0;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) StatusText.set("Error writing control.fix file ");
}
