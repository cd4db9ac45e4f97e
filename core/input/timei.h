// The time-series file "timei": discharges, water levels, time steps,
// sediment and water-quality inflow, wind and irradiance per record, the
// result times (A) and the monitoring periods of "timeo" (O).
#pragma once

#include "core/model/timeseries.h"

// Reads "timei" into the series tables, starting them afresh on every call
// (TimeiFlag excepted, which only the control-file reader clears). Returns 0
// when the file was read without error or is absent, else the code of the
// error that stopped the reading; the error, its text and the records read
// are then in the log. Repeats the series F 547 times and writes "timei.out"
// with the F 1 letter D. Runs in its caller's thread; no computation may read
// the series meanwhile.
int readTimei();
