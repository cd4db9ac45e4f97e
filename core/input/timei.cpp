#include "core/input/timei.h"
#include "core/model/run_state.h"

void clearTimeoRecords() { NoTimeoPeriods = 0; }
