// Continuous redraw timer of a window.
//
// Ticks go to the owner as timer events with the timer's id. A start while the
// timer runs is ignored, so the interval changes only after a stop. When the
// owner is destroyed the timer is stopped and deleted, and the pointer that
// held it (when given) becomes null, so no tick ever reaches a dead window.
#pragma once

#include <wx/timer.h>

class wxWindow;
class wxWindowDestroyEvent;

class RefreshTimer : public wxTimer {
public:
    // holder: the pointer that keeps this timer (a global or a kind's shared
    // pointer); set to null when the timer goes. It must outlive the owner.
    RefreshTimer(wxWindow* owner, int id, RefreshTimer** holder = nullptr);
    ~RefreshTimer() override;

    // Starts as a continuous timer unless it runs already.
    void startUnlessRunning(int milliseconds);
    wxWindow* ownerWindow() const { return owner_; }

private:
    void onOwnerDestroy(wxWindowDestroyEvent& e);

    wxWindow* owner_;
    RefreshTimer** holder_;
};

// The "Update every" rule: creates the timer in holder when there is none
// (owner, id), then starts it unless it runs.
void startRefreshTimer(RefreshTimer*& holder, wxWindow* owner, int id, int milliseconds);
// The "Stop automatic updates" rule: stops the timer when there is one; it stays.
void stopRefreshTimer(RefreshTimer* timer);
// Stops and deletes the timer in holder; holder becomes null.
void deleteRefreshTimer(RefreshTimer*& holder);
