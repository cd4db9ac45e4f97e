// Records of the time-series file "timei" that other subsystems share: the
// monitoring periods of the "timeo" output, the result times of the A records
// and the flag telling the sediment loop whether the records give time steps.
//
// The series tables themselves (TimeiTime, TimeiQ, TimeiConc, ...) are
// unstructured arrays (unstructured_arrays.h); their counts NoTimeiSteps,
// NoTimeiAtimes, NoTimeoPeriods and TimeiFlag are in run_state.h.
#pragma once

constexpr int MaxTimeoPeriods = 20;
constexpr int MaxTimeoEntries = 25;

// One monitoring period of the "timeo" file. Fields in their declared order.
struct TimeoRecord {
    double starttime;             // values of the period are written from this time on
    int count;                    // monitored quantities, at most MaxTimeoEntries
    char letter[MaxTimeoEntries]; // the quantity's letter
    int number[MaxTimeoEntries];  // number after the letter: a cell, or for h and z the column i
    int i[MaxTimeoEntries];       // grid column (h and z from the file, else set by the grid reading)
    int j[MaxTimeoEntries];
    int level[MaxTimeoEntries];   // level of the cell in its column (set by the grid reading)
    int index[MaxTimeoEntries];   // fraction index (c), water-quality index (q), else 0
};

extern TimeoRecord TimeoRecords[MaxTimeoPeriods];

// Result times of the A records, NoTimeiAtimes of them.
constexpr int MaxTimeiAtimes = 100;
extern double TimeiAtimes[MaxTimeiAtimes];

// 1 when the last time record was a J, M or N record (the series gives the
// time steps), 0 after an H or I record.
extern int TimeiStepsGiven;

// Where time t lies in the time series (TimeiTime, records 0 .. NoTimeiSteps - 1):
// a series value at t is w v[before] + (1 - w) v[after]. `after` is the first
// record from 1 on with a time later than t, else the last record, and
// w = max(TimeiTime[after] - t, 0) / (TimeiTime[after] - TimeiTime[before] + 1e-20)
// with before = after - 1; so a time after the last record gives that
// record's values and a time before record 0 extends the line through records
// 0 and 1. A single record gives its own values (before = after = 0, w = 0).
// Callers make sure the series holds at least one record.
struct TimeiPosition {
    int before, after;
    double w;
};
// A time past the last of two or more records writes a note to the log, once
// per reading of the series (timeiReadAgain).
TimeiPosition timeiPosition(double t);
void timeiReadAgain();
// The same rule over any increasing times[0 .. n - 1] (n >= 1; n 0 or no
// times give record 0 with w 0).
TimeiPosition seriesPosition(const double* times, int n, double t);

// Clears every monitoring period (letters blank, numbers 0) and sets
// NoTimeoPeriods to 0.
void clearTimeoRecords();
