#include "core/grid/grid_checks.h"

#include "core/grid/cell_sides.h"
#include "core/input/unstructured_allocation.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cstddef>

namespace {

// Allocated extents of the per-cell, per-face and per-bed-cell arrays: a
// corrupted link is reported, never followed outside its array.
struct Extents {
    long cells = 0, faces = 0, beds = 0;
    bool cell(long x) const { return x >= 0 && x < cells; }
    bool face(long x) const { return x >= 0 && x < faces; }
    bool bed(long x) const { return x >= 0 && x < beds; }
};

long extentOf(const char* name) {
    std::size_t e[4] = {0, 0, 0, 0};
    return unstructuredArrayExtents(name, e) > 0 ? static_cast<long>(e[0]) : 0;
}

Extents currentExtents() {
    Extents x;
    x.cells = std::min({extentOf("Ccelle"), extentOf("Csurfe"), extentOf("Cpoint1")});
    x.faces = std::min({extentOf("Fcell1"), extentOf("Fcell2"), extentOf("Fpoint1"), extentOf("Fareas")});
    x.beds = Cbedcell && Bcellb ? extentOf("Bcellb") : 0;
    return x;
}

// One error: its own log line (the log is opened and closed for each) and the status text.
void report(int code, int c) {
    logPrintf("Error %d in grid for cell %d\n", code, c);
    StatusText.format("Error %d in grid for cell %d ", code, c);
}

// Grid column (i, j) of cell c: the column whose lowest cell is the one
// under c; false when none names it (a column walk is bounded by NoCells).
bool columnOfCell(int c, int& i, int& j) {
    int lowest = c;
    for (int steps = 0; steps < NoCells && Ccellb[lowest] >= 1 && Ccellb[lowest] <= NoCells; ++steps)
        lowest = Ccellb[lowest];
    if (!zval) return false;
    for (i = 1; i <= ni; ++i)
        for (j = 1; j <= nj; ++j)
            if (static_cast<int>(zval[i][j][0]) == lowest) return true;
    i = j = 0;
    return false;
}

void logNegativeHeight(int c, int corner, double depth) {
    int i = 0, j = 0;
    columnOfCell(c, i, j);
    logPrintf("Cell %d of column (%d,%d) has a negative height: corner %d lies %lf m below corner %d\n", c, i, j,
              corner + 4, depth, corner);
}

// Cell nb names c as its neighbour on some side whose face joins the two.
bool linksBackThroughJoint(int nb, int c, const Extents& ext) {
    for (int side = SideSouth; side <= SideTop; ++side) {
        if (neighbourOf(side)[nb] != c) continue;
        const int f = faceOf(side)[nb];
        if (ext.face(f) && ((Fcell1[f] == c && Fcell2[f] == nb) || (Fcell1[f] == nb && Fcell2[f] == c))) return true;
    }
    return false;
}

int opposite(int side) {
    switch (side) {
    case SideSouth: return SideNorth;
    case SideNorth: return SideSouth;
    case SideWest: return SideEast;
    case SideEast: return SideWest;
    case SideBottom: return SideTop;
    default: return SideBottom;
    }
}

}  // namespace

void checkGrid() {
    if (!Ccelle || !Fcell1) return;
    const Extents ext = currentExtents();
    const bool unstructure2 = Fint(488) > 0;
    const int first = std::max(CellFirst, 1);
    const int last = static_cast<int>(std::min<long>(CellLast, ext.cells - 1));

    // Codes 1-6: the neighbour's link back is c or none.
    constexpr int LinkSides[6] = {SideSouth, SideNorth, SideWest, SideEast, SideBottom, SideTop};
    // Codes 7-12: c's slot in its faces.
    constexpr int SlotSides[6] = {SideEast, SideNorth, SideTop, SideWest, SideSouth, SideBottom};
    // Codes 13-36: corner points of the faces, four codes per face.
    constexpr int PointSides[6] = {SideEast, SideSouth, SideWest, SideNorth, SideBottom, SideTop};
    // Codes 100-103 and 110-113.
    constexpr int LowestSides[4] = {SideWest, SideEast, SideSouth, SideNorth};
    constexpr int BedSides[4] = {SideEast, SideWest, SideSouth, SideNorth};
    auto lateral = [](int side) { return side >= SideSouth && side <= SideWest; };

    for (int c = first; c <= last; ++c) {
        for (int n = 0; n < 6; ++n) {
            const int nb = neighbourOf(LinkSides[n])[c];
            if (nb == 0) continue;
            if (!ext.cell(nb)) {
                report(n + 1, c);
                continue;
            }
            // Or the neighbour links back on another side through a face
            // that joins the two: the slanted faces of the refined block's
            // coarse ring are a west side for a refined cell and a south side
            // for the ring cell, whose east link is the middle refined cell.
            const int back = neighbourOf(opposite(LinkSides[n]))[nb];
            if (back != c && back != 0 && !linksBackThroughJoint(nb, c, ext)) report(n + 1, c);
        }
        for (int n = 0; n < 6; ++n) {
            const int side = SlotSides[n];
            const int f = faceOf(side)[c];
            if (unstructure2 && f == 0 && side != SideTop && side != SideBottom) continue;
            const int held = !ext.face(f) ? -1 : holdsFirstSlot(side) ? Fcell1[f] : Fcell2[f];
            if (held != c) report(7 + n, c);
        }
        for (int n = 0; n < 6; ++n) {
            const int side = PointSides[n];
            const int f = faceOf(side)[c];
            if (unstructure2 && f == 0 && lateral(side)) continue;
            for (int m = 0; m < 4; ++m) {
                const int p = ext.face(f) ? facePoint(m)[f] : -1;
                if (cornerPoint(SlotCorners[side][m])[c] != p) report(13 + 4 * n + m, c);
            }
        }
        int corner = 0;
        double depth = 0;
        if (negativeHeight(c, corner, depth)) {
            report(40, c);
            logNegativeHeight(c, corner, depth);
        }
        if (unstructure2) continue;

        // A lateral side open above the lowest cell of the column, while the
        // lowest cell is joined on that side.
        const int below = Ccellb[c];
        if (below != 0 && ext.cell(below) && Ccellb[below] == 0)
            for (int n = 0; n < 4; ++n) {
                const int side = LowestSides[n];
                const int f = faceOf(side)[c];
                if (ext.face(f) && Fareas[f] > 1e-10 && neighbourOf(side)[c] == 0 && neighbourOf(side)[below] != 0)
                    report(100 + n, c);
            }
        if (ext.beds > 0 && ext.bed(Cbedcell[c])) {
            const int lowest = Bcellb[Cbedcell[c]];
            if (ext.cell(lowest))
                for (int n = 0; n < 4; ++n) {
                    const int side = BedSides[n];
                    const int f = faceOf(side)[c];
                    if (ext.face(f) && Fareas[f] > 1e-10 && neighbourOf(side)[c] == 0 &&
                        neighbourOf(side)[lowest] > 0)
                        report(110 + n, c);
                }
        }
    }
}

bool negativeHeight(int c, int& corner, double& depth) {
    corner = 0;
    depth = 0;
    const int* bottom[4] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4};
    const int* top[4] = {Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    for (int m = 0; m < 4; ++m) {
        const int a = bottom[m][c], b = top[m][c];
        if (a < 1 || a > NoPoints || b < 1 || b > NoPoints) continue;
        const double d = Pz[a] - Pz[b];
        if (d > 1e-9 && d > depth) {
            depth = d;
            corner = m + 1;
        }
    }
    return corner != 0;
}

int reportNegativeHeights() {
    if (!Cpoint1 || !Pz || !Ccellb) return 0;
    constexpr int MaxNamed = 20;
    int found = 0;
    for (int c = 1; c <= NoCells; ++c) {
        int corner = 0;
        double depth = 0;
        if (!negativeHeight(c, corner, depth)) continue;
        if (++found <= MaxNamed) logNegativeHeight(c, corner, depth);
    }
    if (found > 0) logPrintf("Error: cells of negative height in the grid: %d\n", found);
    return found;
}

void checkFaceTables() {
    if (Fint(488) > 0) return;
    if (!Ccelle || !Fcell1 || !Ftype1) return;
    const Extents ext = currentExtents();
    const int first = std::max(CellFirst, 1);
    const int last = static_cast<int>(std::min<long>(CellLast, ext.cells - 1));
    const int firstFace = std::max(FaceFirst, 1);
    const int lastFace = static_cast<int>(std::min<long>(FaceLast, ext.faces - 1));

    LogScope log;
    // Which slot of each face names the cell, seen from the cell.
    if (Fint(159, 5) != 5 && Fint(159, 5) != 6) {
        struct Slot { int side; const char* text; };
        constexpr Slot Slots[6] = {{SideEast, "Grid error for cell %d e, Fcell1[%d] = %d\n"},
                                   {SideWest, "Grid error for cell %d w, Fcell2[%d] = %d\n"},
                                   {SideSouth, "Grid error for cell %d s, Fcell2[%d] = %d\n"},
                                   {SideNorth, "Grid error for cell %d n, Fcell1[%d] = %d\n"},
                                   {SideBottom, "Grid error for cell %d b, Fcell2[%d] = %d\n"},
                                   {SideTop, "Grid error for cell %d t, Fcell1[%d] = %d\n"}};
        for (int c = first; c <= last; ++c)
            for (const Slot& s : Slots) {
                const int f = faceOf(s.side)[c];
                if (!ext.face(f)) continue;
                const int held = holdsFirstSlot(s.side) ? Fcell1[f] : Fcell2[f];
                if (held != c) log.printf(s.text, c, f, held);
            }
    }
    // The side code of each face seen from the cell.
    {
        struct Type { int side; const char* text; };
        constexpr Type Types[6] = {{SideSouth, "Grid error for cell %d s, Ftype2[%d] = %d\n"},
                                   {SideEast, "Grid error for cell %d e, Ftype1[%d] = %d\n"},
                                   {SideNorth, "Grid error for cell %d n, Ftype1[%d] = %d\n"},
                                   {SideWest, "Grid error for cell %d w, Ftype2[%d] = %d\n"},
                                   {SideBottom, "Grid error for cell %d b, Ftype2[%d] = %d\n"},
                                   {SideTop, "Grid error for cell %d t, Ftype1[%d] = %d\n"}};
        for (int c = first; c <= last; ++c)
            for (const Type& t : Types) {
                const int f = faceOf(t.side)[c];
                if (!ext.face(f)) continue;
                const int type = holdsFirstSlot(t.side) ? Ftype1[f] : Ftype2[f];
                if (type != t.side) log.printf(t.text, c, f, type);
            }
    }
    // Seen from the faces: the cell's face on the side code is this face. Two
    // blocks joined side by side keep a face each on the joint, and each face
    // names both cells; the cell's own face of such a pair is the other face,
    // which joins the same two cells, so the pair passes. Where the two cells
    // see the joint on sides that do not face each other (the slanted faces
    // of the refined block's coarse ring: west for one, south for the other),
    // each face holds its own cell on its own side and the pair runs the
    // other way round.
    for (int f = firstFace; f <= lastFace; ++f) {
        const int cells[2] = {Fcell1[f], Fcell2[f]};
        const int types[2] = {Ftype1[f], Ftype2[f]};
        for (int s = 0; s < 2; ++s) {
            const int c = cells[s], type = types[s];
            if (c <= 0 || !ext.cell(c) || type < 1 || type > 6) continue;
            const int own = faceOf(type)[c];
            if (own == f) continue;
            const bool joinedPair = own > 0 && ext.face(own) &&
                                    ((Fcell1[own] == Fcell1[f] && Fcell2[own] == Fcell2[f]) ||
                                     (Fcell1[own] == Fcell2[f] && Fcell2[own] == Fcell1[f]));
            if (!joinedPair) log.printf("Grid error for surface %d, type = %d, cell %d\n", f, type, c);
        }
    }
    log.printf("Have checked grid from cell %d to %d\n", CellFirst, CellLast);
    log.printf("Have checked grid from surface %d to %d\n\n", FaceFirst, FaceLast);
}
