// The point list of the "interpol" file.
//
// Records start with a capital M (x y), N (x y measured bed change), T (t x y)
// or C (break after the latest point), anywhere in the text; every other
// character is skipped. At most 300000 characters are read (the numbers of a
// record not counted).
#include "core/results/interres_file.h"

#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/results/output_support.h"

#include <cmath>
#include <cstdio>
#include <mutex>

double InterpolX[MaxInterpolPoints], InterpolY[MaxInterpolPoints];
double InterpolMeasured[MaxInterpolPoints];
double InterpolTime[MaxInterpolPoints];
int InterpolBreak[MaxInterpolPoints];
int InterpolPending[MaxInterpolPoints];

namespace {
constexpr long MaxCharacters = 300000;
constexpr double NotMeasured = 1e20;

std::mutex& readLock() {
    static std::mutex m;
    return m;
}

// Reads the file into the tables; returns the number of points, -2 without a file.
int readPoints() {
    std::FILE* f = std::fopen("interpol", "r");
    if (!f) {
        logPrintf("Warning: Have not been able to open interpol file\n\n");
        return -2;
    }
    CNumericScope numbers;
    InterpolProfileWarned = 0;
    int n = 0;
    bool lastStored = false;  // the latest point record went into the tables
    bool overflowLogged = false;
    long read = 0;
    while (read < MaxCharacters) {
        const int ch = std::fgetc(f);
        if (ch == EOF) break;
        ++read;
        if (ch == 'C') {
            if (n > 0 && lastStored) InterpolBreak[n - 1] = 1;
            continue;
        }
        if (ch != 'M' && ch != 'N' && ch != 'T') continue;
        double v[3] = {0, 0, 0};
        const int wanted = ch == 'M' ? 2 : 3;
        const int got = wanted == 2 ? std::fscanf(f, "%lf %lf", &v[0], &v[1])
                                    : std::fscanf(f, "%lf %lf %lf", &v[0], &v[1], &v[2]);
        if (got != wanted) {
            logPrintf("Warning: incomplete %c record in the interpol file is not used\n", ch);
            break;
        }
        if (n >= MaxInterpolPoints) {
            if (!overflowLogged)
                logPrintf("Warning: the interpol file holds more than %d points, the rest are not used\n",
                          MaxInterpolPoints);
            overflowLogged = true;
            lastStored = false;
            continue;
        }
        InterpolBreak[n] = 0;
        InterpolPending[n] = 0;
        InterpolMeasured[n] = NotMeasured;
        InterpolTime[n] = 0;
        if (ch == 'T') {
            InterpolTime[n] = v[0];
            InterpolX[n] = v[1];
            InterpolY[n] = v[2];
            InterpolPending[n] = 1;
        } else {
            InterpolX[n] = v[0];
            InterpolY[n] = v[1];
            if (ch == 'N') {
                InterpolMeasured[n] = v[2];
                ++NoMeasuredPoints;
                AvMeasured += std::fabs(v[2]);
            }
        }
        ++n;
        lastStored = true;
    }
    std::fclose(f);
    logPrintf("Have read %d M/N data sets from the interpol file\n", n);
    return n;
}
}  // namespace

void readInterpol() {
    if (NoInterpolPoints.load(std::memory_order_acquire) != -1) return;
    std::lock_guard<std::mutex> lock(readLock());
    if (NoInterpolPoints.load(std::memory_order_acquire) != -1) return;
    NoInterpolPoints.store(readPoints(), std::memory_order_release);
}
