#include "core/flow/discharge_groups.h"

#include <atomic>
#include <cmath>

#include "core/flow/discharge_areas.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"

namespace {

std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};

// Per group of the case read last: the edit count of the user's last edit
// that the log has told of, the side points the set-up placed last (count and
// coordinate sum), and whether the log told of replaced side points.
struct Placed {
    int count = -1;
    double sum = 0;
};
struct GroupNotes {
    int notedEdits = 0;
    Placed placedBySetUp;
    bool replacementNoted = false;
};
GroupNotes notes[3];
int notesOfCase = -1;

GroupNotes& notesOf(int g) {
    if (notesOfCase != dischargeGroupResets()) {
        notesOfCase = dischargeGroupResets();
        for (GroupNotes& n : notes) n = GroupNotes();
    }
    return notes[g];
}

Placed sidePointsOf(const DischargeGroup& d) {
    Placed p;
    p.count = d.nosides;
    for (int k = 0; k < d.nosides && k < MaxGroupSidePoints; ++k) p.sum += d.sidex[k] + d.sidey[k];
    return p;
}

enum class Points { None, Every, Wet, Keep };

struct Option {
    int firstlevel, lastlevel;
    Points points;
};

Option inflowOption(int value) {
    switch (value) {
    case 1: return {1, 999, Points::Every};
    case 2: return {1, 999, Points::Wet};
    case 4: return {1, 999, Iter <= 0 ? Points::Wet : Points::Keep};
    case 3: return {19, 20, Points::Wet};
    case 5: return {17, 19, Points::Wet};
    case 6: return {1, 36, Points::Wet};
    case 7: return {1, 70, Points::Wet};
    default: break;
    }
    if (value > 10) return {value, value, Points::Every};
    return {0, 0, Points::None};
}

Option outflowOption(int value) {
    switch (value) {
    case 1: return {1, 999, Points::Every};
    case 2: return {1, 999, Points::Wet};
    case 3: return {2, 2, Points::Every};
    default: return {0, 0, Points::None};
    }
}

double depthAt(int i, int j) { return zval[i][j][nk] - zval[i][j][1]; }

// Side points of group g on grid line i of block 1 (mid-points of the
// segments j - 1 .. j); the wet rule keeps the segments whose two end depths
// add up to more than F 94 (first value).
void placeSidePoints(int g, int i, bool wetOnly) {
    DischargeGroup& d = DischargeGroups[g];
    d.nosides = 0;
    const BlockRecord& r = BlockTable[1];
    if (NoBlocks < 1 || !Xgrid || !Ygrid || !zval || checkBlockBounds(r) != 0 || r.jstart > r.jend) return;
    const int segments = r.jend - r.jstart + 1;
    if (segments > MaxGroupSidePoints)
        fatalLog(-1, "Error: discharge group %d needs %d side points, at most 5000 are possible\n", g, segments);
    int n = 0;
    for (int j = r.jstart; j <= r.jend; ++j) {
        if (wetOnly && !(depthAt(i, j - 1) + depthAt(i, j) > Freal(94, 1))) continue;
        d.sidex[n] = 0.5 * (Xgrid[i][j - 1] + Xgrid[i][j]);
        d.sidey[n] = 0.5 * (Ygrid[i][j - 1] + Ygrid[i][j]);
        ++n;
    }
    d.nosides = n;
}

// A group the user edited in this session stays as the user made it: its
// faces follow the new grid (as every group's do without F 314), and it gets
// the F 237 discharge only when it has none.
void keepEditedGroup(int g) {
    DischargeGroup& d = DischargeGroups[g];
    const int edits = dischargeGroupEdits(g);
    GroupNotes& n = notesOf(g);
    if (edits != n.notedEdits) {
        n.notedEdits = edits;
        logPrintf("Discharge group %d keeps the side points, faces and discharge given in the discharge editor; "
                  "F 314 does not set it up again in this session\n",
                  g);
    }
    if (F237Discharge[g] > 0 && d.discharge < 1e-20) d.discharge = 1000.0 * F237Discharge[g];
    if (d.nosides > 0)
        dischargeArea(g);
    else
        d.surfno = 0;
}

void setUpGroup(int g, const Option& o) {
    if (o.points == Points::None) return;
    if (dischargeGroupEdits(g) > 0) {
        keepEditedGroup(g);
        return;
    }
    DischargeGroup& d = DischargeGroups[g];
    const Placed before = sidePointsOf(d);
    GroupNotes& n = notesOf(g);
    d.firstlevel = o.firstlevel;
    d.lastlevel = o.lastlevel;
    d.inflow = g == 1 ? 1 : 0;
    // The control file's flag where it gives one (the grid files may not
    // have been read, so it is not there yet), else no zero gradient.
    d.zerogradient = F263ZeroGradient[g] >= 0 ? F263ZeroGradient[g] : 0;
    // A discharge from the grid files or the discharge editor stays.
    if (F237Discharge[g] > 0 && d.discharge < 1e-20) d.discharge = 1000.0 * F237Discharge[g];
    d.surfno = 0;
    d.auxvalue = 0;
    if (o.points != Points::Keep) {
        const BlockRecord& r = BlockTable[1];
        placeSidePoints(g, g == 1 ? r.istart - 1 : r.iend, o.points == Points::Wet);
    }
    // Other side points than the set-up placed before (a grid file's) that
    // it has now replaced by others: said once, since a restart from a saved
    // grid loses the saved group so.
    const Placed after = sidePointsOf(d);
    // The grid files keep six decimals of each coordinate.
    auto same = [](const Placed& a, const Placed& b) {
        return a.count == b.count && std::fabs(a.sum - b.sum) <= 2e-6 * (a.count + 1) + 1e-12 * std::fabs(a.sum);
    };
    if (before.count > 0 && !same(before, n.placedBySetUp) && !same(before, after) && !n.replacementNoted) {
        n.replacementNoted = true;
        logPrintf("Discharge group %d: F 314 sets up its side points anew along the block side, in place of the %d "
                  "it had (from the grid file); without F 314 the group stays as it was saved\n",
                  g, before.count);
    }
    n.placedBySetUp = after;
    dischargeArea(g);
}

}  // namespace

void defaultDischargeGroups() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
    ensureDischargeGroups();
    setUpGroup(1, inflowOption(Fint(314, 1)));
    setUpGroup(2, outflowOption(Fint(314, 2)));
}

void renewDischargeGroups(bool gridMadeAnew) {
    if (!gridMadeAnew) {
        markDischargeFaces();
        return;
    }
    const bool inflow = inflowOption(Fint(314, 1)).points != Points::None;
    const bool outflow = outflowOption(Fint(314, 2)).points != Points::None;
    if (!inflow && !outflow) {
        setDischargeAreas();
        return;
    }
    // The other groups first: that build clears the cell marks the
    // automatic groups then set.
    setDischargeAreasExcept((inflow ? 1u << 1 : 0u) | (outflow ? 1u << 2 : 0u));
    defaultDischargeGroups();
}

int defaultDischargeGroupsCalls() { return calls.load(); }

void setDefaultDischargeGroupsObserver(void (*observer)()) { observerFn.store(observer); }
