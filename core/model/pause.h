// Pause and halt points of a computation.
//
// The GUI steers a running computation only through PauseFlag: a computation
// passing pause point N waits while PauseFlag equals N. A halt point waits for
// ever (an internal inconsistency that the user must look at). Waiting is only
// done on computation threads; on any other thread (the GUI thread runs some
// solvers directly) a wait could never be released, so waitPoint returns at
// once and haltPoint reports its text and returns false. Without windows
// nobody can release a hold at all: the headless driver installs a handler
// that ends the process there instead (setUnreleasableHoldHandler).
#pragma once

// Marks the calling thread as a computation thread for the scope's lifetime.
class ComputationThreadMark {
public:
    ComputationThreadMark();
    ~ComputationThreadMark();
    ComputationThreadMark(const ComputationThreadMark&) = delete;
    ComputationThreadMark& operator=(const ComputationThreadMark&) = delete;

private:
    bool previous_;
};

bool isComputationThread();

// Waits while PauseFlag == n, copying text into StatusText on entry and while
// it waits; with an unreleasable-hold handler installed, a wait that would
// begin records a halt at n and calls the handler instead.
void waitPoint(int n, const char* text);

// After pause point 3: a PauseFlag of 100 (one more iteration, then pause)
// becomes 3 and 101 (one more iteration, then go on) becomes 1.
void endSingleStep();

// Records the halt as the flow outcome, then waits for ever on a computation
// thread (or calls the unreleasable-hold handler); elsewhere writes the text
// into StatusText and returns false so that the caller abandons its work.
bool haltPoint(int n, const char* text);

// True while some computation waits at a pause or halt point.
bool computationHeld();

// The pause point a computation waits at now (its PauseFlag code), 0 when
// none waits at a pause point (a halt point is not one).
int pausedAt();

// The halt point a computation is held at now, 0 when none is; its status
// text is lastHaltText() (flow_outcome.h).
int haltedAt();

// Called on a computation thread in place of a hold that nobody can release:
// a halt point, or a pause point reached while PauseFlag holds its number. It
// receives the point and its status text and is expected not to return (the
// headless driver logs and ends the process); should it return, the thread
// holds as without it. nullptr (the default, the windowed program): hold.
using UnreleasableHoldHandler = void (*)(int point, const char* text);
void setUnreleasableHoldHandler(UnreleasableHoldHandler handler);
