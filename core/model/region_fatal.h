// A fatal end met by a thread inside a parallel region.
//
// An exception cannot leave an OpenMP region, and a thread of the team cannot
// end a window command: it could only end the process. Inside a guarded
// region body the fatal routines of log.h (the log line is written as always)
// record the first error and unwind that thread to the guard; the thread that
// opened the region raises it again once the region has ended, so the error
// takes the same way out at every thread count (the windows stop the command,
// the batch program ends with the code). A body with a barrier after a point
// that may end fatally must not be guarded: its team would wait at the
// barrier for the thread that left.
#pragma once

// What the fatal routines throw inside a guarded body; only the guard catches it.
struct RegionFatal {};

// Marks the calling thread as inside a guarded region body for its lifetime.
class RegionGuard {
public:
    RegionGuard();
    ~RegionGuard();
    RegionGuard(const RegionGuard&) = delete;
    RegionGuard& operator=(const RegionGuard&) = delete;
};

// The body of a region (or of one iteration of a parallel loop), guarded.
template <class Body>
void guardedRegionBody(Body&& body) {
    RegionGuard guard;
    try {
        body();
    } catch (const RegionFatal&) {
    }
}

// True when a thread of a region has recorded a fatal end not yet raised.
bool regionFatalPending();

// After the region, in the thread that opened it: ends fatally with the
// recorded code and reason when a thread of the region met a fatal end.
void raiseRegionFatal();
