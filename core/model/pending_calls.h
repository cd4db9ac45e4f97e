// Operations of subsystems that are not built yet stand in as placeholders
// with their final signatures. A placeholder is of one of two kinds:
//
// - It stands for work the case asked for (a grid algorithm, a flow driver, a
//   wall law, a solver correction, a surface method, an output file, a run
//   letter, a window command): notAvailable. In a run it appends
//   "Not available in this version: <what>\n" to the log and ends the process
//   with -1; as the operation of a window command (NotAvailableScope) it puts
//   the same text into StatusText and returns, having changed nothing.
// - The case's own data make it a no-op (no nested blocks, no sediment, no
//   zones): pendingCall, which only records the call.
//
// Every call is recorded by name for the tests, which may switch the recording
// mode on so that code reaching placeholders of the first kind runs through.
#pragma once

#include <initializer_list>

// Records one call of the named placeholder and returns the result it gives:
// the one set by setPendingResult, else fallback. The observer, if any, is
// called afterwards in the calling thread.
int pendingCall(const char* name, int fallback = 0);

// A placeholder for work the case asked for; what is a printf format of the
// plain name of that work ("grid algorithm F 64 %d"). Returns the result the
// caller sees when the process goes on (window command, recording mode, or a
// result set by setPendingResult): that result, else fallback.
int notAvailable(const char* name, int fallback, const char* what, ...) __attribute__((format(printf, 3, 4)));

// Where a placeholder named by a NotAvailableScope reports.
enum class NotAvailableReport { StatusText, Log };

// The operations, by name, that the caller can go without, for the lifetime
// of the scope on the calling thread: such a placeholder reports its text
// (in StatusText for the operation of a window command; in the log for the
// helper files of an error path that ends the run by itself) and returns.
// Any other placeholder reached meanwhile, inside an operation that is built
// and has begun to change the case, ends the process as in a run.
class NotAvailableScope {
public:
    NotAvailableScope(NotAvailableReport report, std::initializer_list<const char*> operations);
    ~NotAvailableScope();
    NotAvailableScope(const NotAvailableScope&) = delete;
    NotAvailableScope& operator=(const NotAvailableScope&) = delete;
    // True when one of the operations was a placeholder that did nothing.
    bool reached() const { return reached_; }

private:
    friend int notAvailable(const char*, int, const char*, ...);
    static constexpr int MaxOperations = 4;
    NotAvailableReport report_;
    const char* operations_[MaxOperations];
    int count_;
    bool reached_;
    NotAvailableScope* outer_;
};

// Calls of the named placeholder so far.
int pendingCallCount(const char* name);

// Called with the placeholder's name on every recorded call (nullptr: none).
void setPendingCallObserver(void (*observer)(const char* name));

// Makes the named placeholder return result instead of its own fallback; a
// placeholder of the first kind then records the call and goes on.
void setPendingResult(const char* name, int result);

// Tests: while on, every placeholder only records its call and returns.
void setPendingRecording(bool on);

// Forgets the counts and results and removes the observer (the recording
// mode stays as it is).
void resetPendingCalls();
