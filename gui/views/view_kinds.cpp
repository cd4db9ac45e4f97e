/*
 * Opens view windows and redraws the open ones, using the ViewKindInfo of each kind instead of
 * knowing the window classes. openView needs a grid in memory and a free slot, then creates,
 * registers, places, shows and fits the window in that order. redrawOpenViews finds the windows
 * again through the same slot tables.
 */
#include "gui/views/view_kinds.h"

#include "core/model/case_params.h"
#include "core/model/run_state.h"
#include "core/model/title.h"
#include "core/run/run_control.h"
#include "gui/common/frame_showing.h"
#include "gui/common/wx_text.h"

#include <cstdio>

int MapBlock = 1;
int ContourMapBlock = 1;
int ContourVectorBlock = 1;
int LongBlock = 1;
int ProfileBlock = 1;

RefreshTimer* ContourVectorTimer = nullptr;
RefreshTimer* LongTimer = nullptr;
RefreshTimer* ProfileTimer = nullptr;

const ViewKindInfo& viewKindInfo(ViewKind kind) {
    switch (kind) {
        case ViewKind::Map: return MapKind;
        case ViewKind::ContourMap: return ContourMapKind;
        case ViewKind::ContourVector: return ContourVectorKind;
        case ViewKind::Long: return LongKind;
        case ViewKind::Profile: return ProfileKind;
    }
    return MapKind;
}

void redrawOpenViews() {
    for (ViewKind kind : {ViewKind::Map, ViewKind::ContourMap, ViewKind::ContourVector, ViewKind::Long,
                          ViewKind::Profile}) {
        const ViewKindInfo& info = viewKindInfo(kind);
        if (!info.slotWindow) continue;
        for (int slot = 0; slot < WindowSlots; ++slot)
            if (ViewFrame* w = info.slotWindow(slot)) w->redraw();
    }
}

ViewFrame* openView(ViewKind kind) {
    if (GridInMemory.load() != 1) {
        StatusText.set("No grid loaded in memory yet ");
        viewOpenHook();
        return nullptr;
    }
    const ViewKindInfo& info = viewKindInfo(kind);
    if (!info.create) return nullptr;
    int slot = -1;
    for (int s = 0; s < WindowSlots && slot < 0; ++s)
        if (!info.slotWindow(s)) slot = s;
    if (slot < 0) return nullptr;

    char title[TitleSize];
    caseTitle(title, sizeof title);
    char caption[TitleSize + 80];
    // The arguments must follow the order of %s and %d in the kind's format, or snprintf would
    // read the number as a string pointer.
    if (info.slotFirst)
        std::snprintf(caption, sizeof caption, info.titleFormat, slot, title);
    else
        std::snprintf(caption, sizeof caption, info.titleFormat, title, slot);

    ViewFrame* window = info.create(wx8(caption), slot);
    info.setSlot(slot, window);
    window->SetBackgroundColour(wxColour(255, 255, 255));
    placeNewFrame(*window, viewPlaceKey(kind));
    showFrame(window);
    // Fitting comes after showing, since the client size it measures may not be final before that.
    window->fitToClient();
    return window;
}
