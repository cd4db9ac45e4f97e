// Where a new view or editor window opens: where the last window of its kind
// was closed, when no other window lies there; else where it hides the least
// of the program's windows on the screen (the main window, whose panel and
// menus steer the run, counting three times), nearest its home position,
// never with its corner on another window's corner (a window opened exactly
// over another looks like none opened at all).
//
// The choice itself is display-free (placeWindow); placeNewFrame gathers the
// screen's work area and the windows and moves the frame before it is shown.
#pragma once

#include <wx/gdicmn.h>

#include <optional>
#include <vector>

class wxTopLevelWindow;

// The windows that remember where they were closed, one place per kind.
enum class PlaceKey { PlanView, ContourMap, ContourVectorMap, LongProfile, CrossSection, GridEditor, DischargeEditor };

// Two windows whose outer corners lie closer than this in both directions
// lie over each other (the title bar of the lower one is hidden).
constexpr int NearCorner = 32;

struct PlacementInput {
    wxRect area;                      // the display's work area
    wxSize size;                      // the new window's outer size
    std::vector<wxRect> shown;        // the program's windows on the screen
    std::optional<wxRect> main;       // the main window, when on the screen: hidden last
    std::vector<wxRect> minimised;    // iconised ones: they come back where they were
    wxPoint home;                     // where the window opens on an empty screen
    std::optional<wxPoint> lastClosed;  // where the last window of the kind was closed
};

// The outer top-left corner of the new window, inside the work area as far
// as the window fits in it.
wxPoint placeWindow(const PlacementInput& in);

// Moves the not yet shown frame to placeWindow's choice among the program's
// top-level windows on the frame's display (home: the frame's own position).
void placeNewFrame(wxTopLevelWindow& frame, PlaceKey key);
// Keeps the frame's position for the next window of the kind (on its close).
void rememberClosedFrame(const wxTopLevelWindow& frame, PlaceKey key);
// Forgets every kept position (tests start afresh).
void forgetClosedFramePlaces();
