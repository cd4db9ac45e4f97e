// Where views and editors open: on screens of several sizes, windows opened
// one after another each lie where the user sees them (never with a corner
// on another's, the main window kept in view while there is room, no overlap
// while the screen has room for it), and a window opens where the last of its
// kind was closed unless another window lies there now.
#include "gui/common/window_placement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wxSize ViewSize(600, 500);
const wxPoint ViewHome(300, 100);
// The main window as the program opens it (outer size with a title bar).
const wxRect MainWindow(100, 100, 600, 430);

long long area(const wxRect& r) { return static_cast<long long>(r.width) * r.height; }
long long overlap(const wxRect& a, const wxRect& b) {
    const wxRect o = a.Intersect(b);
    return o.IsEmpty() ? 0 : area(o);
}

// Opens n views one after another beside the main window; returns their rectangles.
std::vector<wxRect> openInTurn(const wxRect& screen, int n) {
    std::vector<wxRect> opened;
    for (int k = 0; k < n; ++k) {
        PlacementInput in;
        in.area = screen;
        in.size = ViewSize;
        in.home = ViewHome;
        in.main = MainWindow;
        in.shown = opened;
        opened.emplace_back(placeWindow(in), ViewSize);
    }
    return opened;
}

TEST(WindowPlacement, WindowsOpenedInTurnLieWhereTheUserSeesEach) {
    const struct {
        const char* name;
        wxRect screen;
        int freeWindows;      // this many open without hiding anything
        bool roomBesideMain;  // two views fit beside the main window's panel
    } screens[] = {
        {"1920 x 1080", wxRect(0, 0, 1920, 1080), 2, true},
        {"2560 x 1440 with a panel", wxRect(0, 32, 2560, 1408), 5, true},
        {"1280 x 1024", wxRect(0, 0, 1280, 1024), 0, true},
        {"1024 x 768", wxRect(0, 0, 1024, 768), 0, false},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(s.name);
        const std::vector<wxRect> w = openInTurn(s.screen, 12);
        for (std::size_t a = 0; a < w.size(); ++a) {
            SCOPED_TRACE("window " + std::to_string(a));
            EXPECT_TRUE(s.screen.Contains(w[a])) << "on the screen";
            // Never over another window (their title bars stay apart).
            const wxPoint c = w[a].GetPosition();
            EXPECT_FALSE(std::abs(c.x - MainWindow.x) < NearCorner && std::abs(c.y - MainWindow.y) < NearCorner);
            for (std::size_t b = 0; b < a; ++b)
                EXPECT_FALSE(std::abs(c.x - w[b].x) < NearCorner && std::abs(c.y - w[b].y) < NearCorner)
                    << "lies over window " << b;
            if (static_cast<int>(a) < s.freeWindows) {
                EXPECT_EQ(overlap(w[a], MainWindow), 0);
                for (std::size_t b = 0; b < a; ++b) EXPECT_EQ(overlap(w[a], w[b]), 0) << "hides window " << b;
            }
        }
        // The first two leave the main window's panel in view (at most a
        // border strip of it hidden) where the screen has room.
        if (s.roomBesideMain) {
            for (int a = 0; a < 2; ++a) EXPECT_LT(overlap(w[a], MainWindow), area(MainWindow) / 8);
        }
        // Two views of a kind on a screen without room: the second does not
        // hide the first one's title bar.
        const wxRect title1(w[0].x, w[0].y, w[0].width, 20);
        EXPECT_LT(overlap(w[1], title1), area(title1) / 2);
    }
}

TEST(WindowPlacement, OnAnEmptyScreenAWindowOpensAtHome) {
    PlacementInput in;
    in.area = wxRect(0, 0, 1280, 1024);
    in.size = ViewSize;
    in.home = ViewHome;
    EXPECT_EQ(placeWindow(in), ViewHome);
    // A window larger than the screen: at its corner.
    in.size = wxSize(2000, 1500);
    EXPECT_EQ(placeWindow(in), wxPoint(0, 0));
}

TEST(WindowPlacement, AWindowReopensWhereTheLastOfItsKindWasClosed) {
    const wxRect screen(0, 0, 1920, 1080);
    const struct {
        const char* name;
        wxPoint closedAt;
        std::vector<wxRect> shown;
        bool reopensThere;
        wxPoint expected;
    } cases[] = {
        {"free place", wxPoint(1200, 500), {}, true, wxPoint(1200, 500)},
        {"over the main window: the user's choice", wxPoint(150, 150), {}, true, wxPoint(150, 150)},
        {"another view lies there now", wxPoint(1200, 500), {wxRect(wxPoint(1210, 490), ViewSize)}, false, {}},
        {"the screen became smaller", wxPoint(1700, 900), {}, true, wxPoint(1920 - 600, 1080 - 500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlacementInput in;
        in.area = screen;
        in.size = ViewSize;
        in.home = ViewHome;
        in.main = MainWindow;
        in.shown = c.shown;
        in.lastClosed = c.closedAt;
        const wxPoint p = placeWindow(in);
        if (c.reopensThere) {
            EXPECT_EQ(p, c.expected);
        } else {
            EXPECT_GE(std::abs(p.x - c.shown[0].x) + std::abs(p.y - c.shown[0].y), NearCorner);
            EXPECT_EQ(overlap(wxRect(p, ViewSize), MainWindow), 0);
        }
    }
}

}  // namespace
