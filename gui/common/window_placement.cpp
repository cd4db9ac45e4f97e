#include "gui/common/window_placement.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

// The window's corner moved so that the window lies in the area (its
// top-left corner when it is larger than the area).
wxPoint insideArea(const wxRect& area, const wxSize& size, wxPoint p) {
    p.x = std::max(area.x, std::min(p.x, area.x + area.width - size.x));
    p.y = std::max(area.y, std::min(p.y, area.y + area.height - size.y));
    return p;
}

bool onACorner(const PlacementInput& in, wxPoint p) {
    auto near = [p](const wxRect& r) {
        return std::abs(p.x - r.x) < NearCorner && std::abs(p.y - r.y) < NearCorner;
    };
    return std::any_of(in.shown.begin(), in.shown.end(), near) ||
           std::any_of(in.minimised.begin(), in.minimised.end(), near) || (in.main && near(*in.main));
}

long long overlap(const wxRect& a, const wxRect& b) {
    const wxRect o = a.Intersect(b);
    return o.IsEmpty() ? 0 : static_cast<long long>(o.width) * o.height;
}

constexpr long long MainWeight = 3, TitleWeight = 4;

// What the window at r hides of w, its title bar counting extra: the title
// names the window and is where the user takes it to move it.
long long hides(const wxRect& r, const wxRect& w) {
    return overlap(r, w) + TitleWeight * overlap(r, wxRect(w.x, w.y, w.width, std::min(w.height, NearCorner)));
}

long long hidden(const PlacementInput& in, const wxRect& r) {
    long long sum = in.main ? MainWeight * hides(r, *in.main) : 0;
    for (const wxRect& w : in.shown) sum += hides(r, w);
    return sum;
}

long long squaredDistance(wxPoint a, wxPoint b) {
    const long long dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

std::array<std::optional<wxPoint>, 7> closedPlaces;

}  // namespace

wxPoint placeWindow(const PlacementInput& in) {
    if (in.lastClosed) {
        const wxPoint p = insideArea(in.area, in.size, *in.lastClosed);
        if (!onACorner(in, p)) return p;
    }
    // The places that hide least lie against the edges of the area and of
    // the windows on it, or a step from a window's corner (a cascade, when
    // the screen is full); the home position is one too.
    std::vector<int> xs = {in.home.x, in.area.x, in.area.x + in.area.width - in.size.x};
    std::vector<int> ys = {in.home.y, in.area.y, in.area.y + in.area.height - in.size.y};
    auto edges = [&](const wxRect& w) {
        xs.insert(xs.end(), {w.x, w.x + w.width, w.x - in.size.x, w.x + NearCorner});
        ys.insert(ys.end(), {w.y, w.y + w.height, w.y - in.size.y, w.y + NearCorner});
    };
    for (const wxRect& w : in.shown) edges(w);
    if (in.main) edges(*in.main);
    const wxPoint home = insideArea(in.area, in.size, in.home);
    bool found = false;
    wxPoint best = home;
    long long bestHidden = std::numeric_limits<long long>::max(), bestDistance = 0;
    for (int x : xs)
        for (int y : ys) {
            const wxPoint p = insideArea(in.area, in.size, wxPoint(x, y));
            if (onACorner(in, p)) continue;
            const long long h = hidden(in, wxRect(p, in.size));
            const long long d = squaredDistance(p, home);
            if (!found || h < bestHidden || (h == bestHidden && d < bestDistance)) {
                found = true;
                best = p;
                bestHidden = h;
                bestDistance = d;
            }
        }
    if (found) return best;
    // Every such place has a window's corner on it: step down and right from
    // home until a free corner, as a cascade does.
    const int step = NearCorner + 6;
    const int spanX = std::max(step, in.area.width - in.size.x + 1);
    const int spanY = std::max(step, in.area.height - in.size.y + 1);
    for (int k = 1; k < 1000; ++k) {
        // Each pass over the area starts a little further right.
        const int pass = step * k / spanY;
        const wxPoint p(in.area.x + (home.x - in.area.x + step * k + NearCorner * pass) % spanX,
                        in.area.y + (home.y - in.area.y + step * k) % spanY);
        if (!onACorner(in, p)) return insideArea(in.area, in.size, p);
    }
    return home;
}

void placeNewFrame(wxTopLevelWindow& frame, PlaceKey key) {
    PlacementInput in;
    const wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    int display = wxDisplay::GetFromWindow(main && main != &frame ? main : &frame);
    if (display == wxNOT_FOUND) display = 0;
    in.area = wxDisplay(static_cast<unsigned>(display)).GetClientArea();
    in.size = frame.GetSize();
    in.home = frame.GetPosition();
    in.lastClosed = closedPlaces[static_cast<std::size_t>(key)];
    for (const wxWindow* w : wxTopLevelWindows) {
        const auto* top = dynamic_cast<const wxTopLevelWindow*>(w);
        if (!top || top == &frame || !top->IsShown() || top->IsBeingDeleted()) continue;
        if (top->IsIconized())
            in.minimised.push_back(top->GetRect());
        else if (top == main)
            in.main = top->GetRect();
        else
            in.shown.push_back(top->GetRect());
    }
    frame.Move(placeWindow(in));
}

void rememberClosedFrame(const wxTopLevelWindow& frame, PlaceKey key) {
    if (frame.IsShown() && !frame.IsIconized()) closedPlaces[static_cast<std::size_t>(key)] = frame.GetPosition();
}

void forgetClosedFramePlaces() { closedPlaces.fill(std::nullopt); }
