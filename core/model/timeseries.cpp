#include "core/model/timeseries.h"

#include "core/model/run_state.h"

#include <cstring>

TimeoRecord TimeoRecords[MaxTimeoPeriods];
double TimeiAtimes[MaxTimeiAtimes];
int TimeiStepsGiven = 0;

void clearTimeoRecords() {
    std::memset(TimeoRecords, 0, sizeof TimeoRecords);
    for (TimeoRecord& r : TimeoRecords) std::memset(r.letter, ' ', sizeof r.letter);
    NoTimeoPeriods = 0;
}
