// Operations of subsystems that are not built yet stand in as placeholders
// with their final signatures. Each records its calls here by name, so that
// the callers (the run letters, the editors) run and can be checked.
#pragma once

// Records one call of the named placeholder and returns the result it gives:
// the one set by setPendingResult, else fallback. The observer, if any, is
// called afterwards in the calling thread.
int pendingCall(const char* name, int fallback = 0);

// Calls of the named placeholder so far.
int pendingCallCount(const char* name);

// Called with the placeholder's name on every recorded call (nullptr: none).
void setPendingCallObserver(void (*observer)(const char* name));

// Makes the named placeholder return result instead of its own fallback.
void setPendingResult(const char* name, int result);

// Forgets the counts and results and removes the observer.
void resetPendingCalls();
