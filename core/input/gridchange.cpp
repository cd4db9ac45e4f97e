#include "core/input/kread.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_number.h"
#include "core/model/exit_status.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"

#include <cmath>

namespace {
constexpr int MaxZPercentages = 28;

// Values by the number rule of the case files: one with other characters
// inside or right after it ("50,5", "2/3") refuses the control file with its
// line, as a data set the reader rejects.
int readInts(std::FILE* f, int* v, int n) { return readCaseInts(f, "control", v, n, InputErrorExit); }

void readZDataSet(std::FILE* f) {
    int range[4] = {0, -1, 0, -1};
    const int got = readInts(f, range, 4);
    const int i0 = range[0], i1 = range[1], j0 = range[2], j1 = range[3];
    // The percentage table holds 28 levels: test before storing any of them.
    if (nk > MaxZPercentages) rejectDataSet(2, "Increase array size in pelmo2, line 388\n");
    // A column range outside the grid would write past the level arrays.
    if (got != 4 || i0 < 0 || j0 < 0 || i1 > ni + 1 || j1 > nj + 1) rejectDataSet(1, "Input error for Z in control");
    double pct[MaxZPercentages + 1] = {};
    for (int m = 1; m <= nk; ++m) {
        const bool read = readCaseReals(f, "control", &pct[m], 1, InputErrorExit) == 1;
        if (!read || pct[m] < 0 || pct[m] > 100 || (m > 1 && pct[m] < pct[m - 1]))
            rejectDataSet(1, "Input error for Z in control");
    }
    if (std::fabs(pct[nk] - 100.0) > 1e-5) rejectDataSet(1, "Input error for Z in control");
    for (int i = i0; i <= i1; ++i) {
        for (int j = j0; j <= j1; ++j) {
            double* z = zval[i][j];
            const double bottom = z[1], top = z[nk];
            for (int m = 1; m <= nk; ++m) z[m] = bottom + (top - bottom) * pct[m] / 100.0;
        }
    }
}
}  // namespace

void gridchange() {
    CaseFileKind kind;
    const InputFile file = openCaseFile("control", kind);
    std::FILE* f = file.get();
    if (!f) fatalStatus(-3, " cannot open file 'control'");
    logPrintf(" In gridchange \n\n");
    ActivityText.set(" Gridchange  ");
    LetteredScanner scan(f, "ZP");
    while (int letter = scan.next()) {
        if (letter == 'Z') {
            readZDataSet(f);
        } else {
            int n = 0;
            if (std::fscanf(f, "%d", &n) == 1 && n == 3) {
                int p3[4];
                const int got = readInts(f, p3, 4);
                for (int k = 0; k < got; ++k) Pint(3, k + 1) = p3[k];
                if (got == 0 && std::feof(f)) break;
            }
        }
    }
    logPrintf(" End of gridchange \n\n");
    StatusText.set(" After gridchange  ");
}
