/*
 * A timer bound to its owner's destroy event, so that it deletes itself with the window. The
 * destructor clears the holder, which lets a later startRefreshTimer create a new timer instead of
 * using a dead one.
 */
#include "gui/common/refresh_timer.h"

#include <wx/window.h>

RefreshTimer::RefreshTimer(wxWindow* owner, int id, RefreshTimer** holder)
    : wxTimer(owner, id), owner_(owner), holder_(holder) {
    if (owner_) owner_->Bind(wxEVT_DESTROY, &RefreshTimer::onOwnerDestroy, this);
}

RefreshTimer::~RefreshTimer() {
    Stop();
    if (owner_) owner_->Unbind(wxEVT_DESTROY, &RefreshTimer::onOwnerDestroy, this);
    // A holder that points to another timer by now keeps it.
    if (holder_ && *holder_ == this) *holder_ = nullptr;
}

void RefreshTimer::startUnlessRunning(int milliseconds) {
    if (!IsRunning()) Start(milliseconds, wxTIMER_CONTINUOUS);
}

void RefreshTimer::onOwnerDestroy(wxWindowDestroyEvent& e) {
    e.Skip();
    // Destroy events of child windows reach the owner too.
    if (e.GetEventObject() != owner_) return;
    // The destructor stops, unbinds and clears the holder; no member may be touched after this.
    delete this;
}

void startRefreshTimer(RefreshTimer*& holder, wxWindow* owner, int id, int milliseconds) {
    if (!holder) holder = new RefreshTimer(owner, id, &holder);
    holder->startUnlessRunning(milliseconds);
}

void stopRefreshTimer(RefreshTimer* timer) {
    if (timer) timer->Stop();
}

void deleteRefreshTimer(RefreshTimer*& holder) {
    delete holder;
    // Needed for a timer that was created without a holder or with another one.
    holder = nullptr;
}
