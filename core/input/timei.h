// The time-series file "timei".
#pragma once

// Clears the monitoring periods (TimeoRecords) and NoTimeoPeriods.
void clearTimeoRecords();
