#include "core/model/timeseries.h"

#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <atomic>
#include <cstring>

TimeoRecord TimeoRecords[MaxTimeoPeriods];
double TimeiAtimes[MaxTimeiAtimes];
int TimeiStepsGiven = 0;

void clearTimeoRecords() {
    std::memset(TimeoRecords, 0, sizeof TimeoRecords);
    for (TimeoRecord& r : TimeoRecords) std::memset(r.letter, ' ', sizeof r.letter);
    NoTimeoPeriods = 0;
}

namespace {
// Whether the run has been told that it went past the series' last record.
std::atomic<bool> pastEndSaid{false};
}  // namespace

void timeiReadAgain() { pastEndSaid = false; }

TimeiPosition timeiPosition(double t) {
    const int n = NoTimeiSteps;
    // Past the last record its values hold; a single record says so when read.
    if (n >= 2 && TimeiTime && t > TimeiTime[n - 1] + 1e-6 && !pastEndSaid.exchange(true))
        logPrintf("Note: time %g s is past the last record of the timei file (%g s): its values are held for the "
                  "rest of the run\n",
                  t, TimeiTime[n - 1]);
    return seriesPosition(TimeiTime, n, t);
}

TimeiPosition seriesPosition(const double* times, int n, double t) {
    if (n < 2 || !times) return {0, 0, 0.0};
    int after = n - 1;
    for (int i = 1; i < n; ++i)
        if (times[i] > t) {
            after = i;
            break;
        }
    const double span = times[after] - times[after - 1] + 1e-20;
    const double later = times[after] - t;
    return {after - 1, after, (later > 0 ? later : 0.0) / span};
}
