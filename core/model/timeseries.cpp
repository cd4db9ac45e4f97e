#include "core/model/timeseries.h"

#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cstring>

TimeoRecord TimeoRecords[MaxTimeoPeriods];
double TimeiAtimes[MaxTimeiAtimes];
int TimeiStepsGiven = 0;

void clearTimeoRecords() {
    std::memset(TimeoRecords, 0, sizeof TimeoRecords);
    for (TimeoRecord& r : TimeoRecords) std::memset(r.letter, ' ', sizeof r.letter);
    NoTimeoPeriods = 0;
}

TimeiPosition timeiPosition(double t) { return seriesPosition(TimeiTime, NoTimeiSteps, t); }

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
