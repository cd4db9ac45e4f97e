// The discharge editor's plan of the grid blocks and the group edits behind it.
//
// The plan shows each block's outline with a tick at every grid line (every
// tenth red and labelled with its indexes) and the faces of all nine discharge
// groups, inflow groups blue and the others green. Positions are pixels from
// the window's outer top-left corner, where the pick reads the pointer too;
// the drawing shifts them into the client area it draws on. A pick appends
// the faces of one grid column on a block side to the group being edited:
// each face and each side point once, however long the button is held.
#pragma once

#include "core/model/records.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class Canvas;
struct CanvasColour;

// The editor's own codes of a block side.
enum DischargeSide { DischargeSideSouth = 1, DischargeSideNorth = 2, DischargeSideWest = 3, DischargeSideEast = 4 };

// The smallest pick tolerance on the screen, in pixels.
constexpr double MinPickPixels = 4.0;
// The editor's text after a pick that found no face.
constexpr const char* PickMissText = "No block side face within reach: press on the middle of a face on the outline";

// How many columns a pick on a west or east side adds.
enum DischargeAddMode { AddNothing = 0, AddOneColumn = 1, AddTenColumns = 10, AddWholeSide = 100 };

// The current group as the editor's title line shows it: "Group 3: 5 m3/s
// inflow, 12 faces" ("outflow", "outflow, zero gradient"; "no faces").
std::string currentGroupText();

// Groups with faces whose fixed inflow and outflow differ, named: "Inflow
// 10 m3/s (group 1) differs from outflow 5 m3/s (group 2)"; empty when they
// balance, when a zero-gradient outflow group takes what comes, or when one
// side has no group. A run of such a case with a fixed surface stops with a
// continuity error that names no group.
std::string dischargeImbalanceText();

class DischargeEditorState {
public:
    double ViewZoom = 1.0;
    double ViewScale = 1.0;  // pixels per metre, set by every drawing
    double OffsetX = 0.0;    // added to every screen x
    double OffsetY = 0.0;    // subtracted from every screen y
    double WorldMinX = 0.0, WorldMinY = 0.0, WorldMaxX = 0.0, WorldMaxY = 0.0;
    int AddMode = AddNothing;
    int ShowNumbers = 1;
    int HitI = 0, HitJ = 0;  // face picked last; HitI 0: none to show
    int WindowWidth = 0, WindowHeight = 0;  // outer size at the last drawing
    // Set by a pick that found no face near the pointer, cleared by a hit;
    // drawn under the editor's texts.
    bool PickMissed = false;
    // Why the last edit added nothing (a full group); the window takes it
    // into its notice and empties it.
    std::string Refused;
    // groupsStamp() of the last drawing.
    std::uint64_t DrawnGroups = 0;

    // A summary of what the drawing shows of the groups and the grid (counts,
    // first and last faces, flags): it changes when something else changes
    // the groups (a grid rebuild, a file read) behind the editor.
    static std::uint64_t groupsStamp();

    // Draws the whole plan for a window of outer size width x height whose
    // client area starts at (originX, originY) from the outer corner; the
    // canvas draws in client pixels. clientText: the client area's default
    // text colour.
    void drawPlan(Canvas& canvas, int width, int height, int originX, int originY, CanvasColour clientText);

    // The pick at (mouseX, mouseY) from the outer corner, on the view of the
    // last drawing: of the block-side faces whose mid-point lies within the
    // tolerance (a twentieth of block 1's first cell diagonal, and at least
    // MinPickPixels on the screen), the nearest is acted on. True when a face
    // was hit (the caller redraws, as it does when PickMissed changed).
    bool pick(double mouseX, double mouseY);

    // Appends column (i, j)'s faces on the given side of the block to group g
    // with its side point, unless that side point is listed already; only
    // faces the group does not list yet are appended. Refuses the column
    // whole, with a status text and Refused, when it does not fit in the
    // group's lists.
    void addFaceToGroup(int i, int j, int block, int g, int side);

    // Empties group g's lists (side points first); discharge and flags stay.
    void removeAllInGroup(int g);

    // Zoom and offsets that put every drawn block, with margins, into the
    // client area (at originX, originY from the outer corner, of the given
    // size) below the texts; on the sizes and extent of the last drawing.
    void fitPlan(int originX, int originY, int clientWidth, int clientHeight);
    // Client y where the plan may start, below the editor's texts.
    static constexpr int FitTop = 140;

    // Zoom by 1.2 or 0.8 about the centre of the window of the last drawing.
    void enlarge();
    void shrink();

private:
    // Listed faces and side points of one group, each with an entry that
    // holds it. Built from the record and kept while the record's counts and
    // last entries are those it was built for and no face rebuild of the flow
    // ran since; a found entry is checked against the record as well.
    struct PointKey {
        std::uint64_t x, y;
        bool operator==(const PointKey& o) const { return x == o.x && y == o.y; }
    };
    struct PointKeyHash {
        std::size_t operator()(const PointKey& k) const { return std::hash<std::uint64_t>()(k.x * 31 + k.y); }
    };
    // What a lookup was built from.
    struct Stamp {
        const DischargeGroup* record = nullptr;
        int surfno = -1, nosides = -1, rebuilds = -1;
        int lastFace = 0;
        PointKey lastPoint{0, 0};
        bool operator==(const Stamp& o) const {
            return record == o.record && surfno == o.surfno && nosides == o.nosides && rebuilds == o.rebuilds &&
                   lastFace == o.lastFace && lastPoint == o.lastPoint;
        }
    };
    struct GroupLookup {
        Stamp stamp;
        std::unordered_map<int, int> faces;                      // face -> entry
        std::unordered_map<PointKey, int, PointKeyHash> points;  // side point -> entry
    };
    static PointKey keyOf(double x, double y);
    static Stamp stampOf(const DischargeGroup& d);
    GroupLookup& lookup(int g);
    bool listsFace(int g, int face);
    bool listsPoint(int g, double x, double y);

    GroupLookup lookups_[NoDischargeGroups];
};
