// Vegetation (or any porous obstruction) as a drag that depends on the height
// above the bed and on time. "vegdata" gives per grid column profiles of a
// parameter over levels, for one or several times (or scour depths); each call
// turns them into `Cporosity` per cell and adds the drag of the equation in
// the context, and with N records the turbulence at the edges of the layer.
//
// The file is outside input: every column, count and index is checked against
// the extents VegData and VegLevels were allocated with. Mends of the plain
// reader: the grid column of every record kind is checked (exit -4 with a
// message), V and A records take at most 21 levels (a larger F 201 count is
// refused), the T count is checked before a time is stored, an F 513 force
// with no vegetation to carry it and an F 514 grid line outside the grid are
// noted once per run instead of dividing by zero or reading outside.
#include "core/flow/flow_sources.h"
#include "core/flow/vegetation.h"

#include "core/input/unstructured_allocation.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_number.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/value_ranges.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

namespace {

constexpr double WaterDensity = 1000.0;
constexpr int MaxRecordLevels = 21;       // levels a V or A record holds
constexpr double RisingBy = 1e-10;        // least step between two V or A levels
constexpr double BareBelow = 0.01;        // edge cells: bare below, vegetated above
constexpr double ScourCellAbove = 100.0;  // a column's lowest cell counts for the scour axis above this
constexpr double ForceFloor = 1e-20;
// Turbulence at the vegetation edge: the k sink and source factors and the
// pinned epsilon (0.1643 k^1.5 / (0.4 y), scaled by the 1e30 pin).
constexpr double EdgeKSink = 164.31676725154983;
constexpr double EdgeKSource = 31.62;
constexpr double EdgeEpsilonPinned = 1.643e29;
constexpr double Pin = 1e30;
constexpr double ReportBelow = -1e7, ReportAbove = 1e6;

// Record kinds met in the file.
enum RecordKind : unsigned { KindV = 1u, KindAC = 2u, KindN = 4u };

// Extents of the vegetation arrays, read once with the file.
struct VegShape {
    long bedCells = 0;  // bed cells 0 .. bedCells - 1
    int steps = 0;      // time steps held (F 201 third, bounded by VegData and VegLevels)
    int variables = 0;  // variables held, levels included
    int slots = 0;      // levels held per profile
};

struct VegState {
    bool read = false;
    unsigned kinds = 0;
    VegShape shape;
    int levels = 0;  // levels per profile in use
    bool forceNoted = false;
    bool lineNoted = false;
} Veg;

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// The lowest cell of grid column (i, j), 0 when the column holds none.
int columnCell(int i, int j) {
    if (i < 0 || j < 0 || i > ni + 1 || j > nj + 1) return 0;
    const int c = static_cast<int>(zval[i][j][0]);
    return isCell(c) ? c : 0;
}

// The bed cell of grid column (i, j) when the column holds cells and VegData
// has room for it; else 0.
int columnBedCell(int i, int j) {
    if (!columnCell(i, j)) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells && b < Veg.shape.bedCells ? b : 0;
}

// ---- reading "vegdata" ----

VegShape allocatedShape() {
    VegShape s;
    std::size_t ext[4] = {};
    if (unstructuredArrayExtents("VegData", ext) != 4) return s;
    std::size_t times[4] = {};
    const std::size_t timeSlots = unstructuredArrayExtents("VegLevels", times) == 1 ? times[0] : 0;
    const std::size_t cap = static_cast<std::size_t>(std::numeric_limits<int>::max());
    s.bedCells = static_cast<long>(std::min(ext[0], cap));
    s.steps = static_cast<int>(std::min({ext[1], timeSlots, static_cast<std::size_t>(std::max(Fint(201, 3), 0))}));
    s.variables = static_cast<int>(std::min(ext[2], cap));
    s.slots = static_cast<int>(std::min(ext[3], cap));
    return s;
}

class VegdataReader {
public:
    explicit VegdataReader(std::FILE* f) : f_(f) {}

    void run() {
        const long budget = 4L * ni * Fint(201, 3) * 40L * nj;
        LetteredScanner scan(f_, "UTNCVA", std::max(budget, 1L), RecordLines{"vegdata", "UTNCVA", -7});
        while (const int letter = scan.next()) {
            last_ = letter;
            switch (letter) {
            case 'U': unitRecord(); break;
            case 'T': timeRecord(); break;
            case 'N': profileRecord(1, KindN); break;
            case 'C': profileRecord(Fint(201, 1), KindAC); break;
            default: levelRecord(letter); break;  // V, A
            }
        }
        finish();
    }

private:
    int step() const { return times_ > 0 ? times_ - 1 : 0; }

    void store(int b, int var, int k, double v) {
        if (b && var < Veg.shape.variables && k < Veg.shape.slots) VegData[b][step()][var][k] = v;
    }

    // The grid column of a record: its bed cell, 0 when the column holds no
    // cells (the record is read and skipped). A column outside the grid ends
    // the run.
    // The values of a record by the strict rule of the case files: a value
    // that is not a finite number as typed, or one missing from the record
    // (an empty value, a line cut short), refuses the file with the record's
    // own message, after the line and what is wrong; a number after the
    // record's last value on its line refuses it in the rule's words.
    CaseRecord record(int code, int values) {
        CaseRecord r(f_, "vegdata", code, RecordSpan::Lines);
        r.deferRefusals();
        r.recordLetters("UTNCVA");
        r.begin(values);
        return r;
    }

    int column(CaseRecord& r, int& i, int& j) {
        i = j = 0;
        if (!r.integer(i) || !r.integer(j))
            r.refuseUnread(-7, formatText("Error in Vegdata file, line i=%d, j=%d, timestep=%d, var=%d, level=%d\n", i,
                                           j, step(), -1, -1));
        lastI_ = i;
        lastJ_ = j;
        if (i < 0 || j < 0 || i > ni + 1 || j > nj + 1)
            fatalLog(-4, "Error in Vegdata file: grid column i=%d, j=%d is outside the grid\n", i, j);
        ++records_;
        return columnBedCell(i, j);
    }

    void unitRecord() {
        const char* message = "Error in Vegdata file: U data set does not correspond with F 201 data set in control file\n";
        CaseRecord r = record(-5, 3);
        int v[3] = {0, 0, 0};
        for (int& x : v)
            if (!r.integer(x)) r.refuseUnread(-5, message);
        r.end();
        if (v[0] != Fint(201, 1) || v[1] != Fint(201, 2) || v[2] != Fint(201, 3)) fatalLog(-5, "%s", message);
        sawUnit_ = true;
    }

    void timeRecord() {
        if (times_ >= Veg.shape.steps)
            fatalLog(-4,
                     "Error in Vegdata file: number of time steps is larger than what is given on the F 201 data set\n");
        double t = 0;
        CaseRecord r = record(-7, 1);
        if (!r.real(t, ranges::Magnitude, "the time"))
            r.refuseUnread(-7, formatText("Error in Vegdata file: the time of T data set no. %d cannot be read\n",
                                           times_ + 1));
        r.end();
        VegLevels[times_] = t;
        ++times_;
    }

    // N (one value variable) and C (F 201 first integer variables): the levels
    // and then each variable's values, all scaled by the third F 514 value.
    void profileRecord(int valueVariables, RecordKind kind) {
        int i, j;
        CaseRecord r = record(-7, 2 + (valueVariables + 1) * std::max(Fint(201, 2), 0));
        const int b = column(r, i, j);
        Veg.kinds |= kind;
        const double scale = Freal(514, 3);
        const int n = Fint(201, 2);
        for (int var = 0; var <= valueVariables; ++var)
            for (int k = 0; k < n; ++k) {
                double v = 0;
                if (!r.real(v))
                    r.refuseUnread(-7, formatText("Error in Vegdata file, line i=%d, j=%d, timestep=%d, var=%d, "
                                                   "level=%d\n",
                                                   i, j, step(), var, k));
                // Levels and values as the run takes them: scaled.
                r.requireRange(v * scale, var == 0 ? ranges::Level : ranges::Magnitude,
                               var == 0 ? (scale == 1.0 ? "the level" : "the level (times F 514's scale)")
                                        : (scale == 1.0 ? "the value" : "the value (times F 514's scale)"));
                store(b, var, k, v * scale);
            }
        r.end();
    }

    // V and A: n rising levels and n values, not scaled.
    void levelRecord(int letter) {
        const int n = Fint(201, 2);
        if (n > MaxRecordLevels)
            fatalLog(-8, "Error in Vegdata file: V and A records take at most %d levels, F 201 gives %d\n",
                     MaxRecordLevels, n);
        int i, j;
        CaseRecord r = record(-8, 2 + 2 * std::max(n, 0));
        const int b = column(r, i, j);
        Veg.kinds |= letter == 'V' ? KindV : KindAC;
        double level[MaxRecordLevels], value[MaxRecordLevels];
        // A level that is missing (the next record's letter, a word, stands
        // there) is said with its line and the record is passed over; a
        // value typed for a number that is none, or the file cut in the
        // record, refuses the file.
        for (int k = 0; k < n; ++k)
            if (!r.real(level[k], ranges::Level, "the level")) {
                const std::string message =
                    formatText("Error for cell (%d,%d) at time %d\nHave not read sufficient number of levels\n", i, j,
                               step() + 1);
                if (r.unreadIsTyped() || r.missingAtFileEnd()) r.refuseUnread(-8, message);
                logPrintf("%s\n%s", r.missingNote().c_str(), message.c_str());
                return;
            }
        for (int k = 0; k < n; ++k)
            if (!r.real(value[k], ranges::Magnitude, "the value"))
                r.refuseUnread(-8, formatText("Error for cell (%d,%d) at time %d\nHave not read sufficient number of "
                                               "vegparam values\n",
                                               i, j, step() + 1));
        // The record read whole first: a blank inside a level ("1 000") is
        // then named as a number too many, not as levels that do not rise.
        r.end();
        for (int k = 1; k < n; ++k)
            if (!(level[k] - level[k - 1] > RisingBy))
                fatalLog(-8,
                         "In %s: the levels do not rise\n"
                         "Error for cell (%d,%d) at time %d\nLevels must be given in rising order\n"
                         "Lev[%d] = %lf, Lev[%d] = %lf\n",
                         r.place().c_str(), i, j, step() + 1, k - 1, level[k - 1], k, level[k]);
        for (int k = 0; k < n; ++k) {
            store(b, 0, k, level[k]);
            store(b, 1, k, value[k]);
        }
    }

    void finish() {
        if (Fletter(1) == 'D')
            logPrintf("Have read %d data sets from vegdata file\nLast parameters: %c %d %d\n", records_,
                      last_ ? last_ : ' ', lastI_, lastJ_);
        const bool defaults = Fint(201, 1) == 1 && Fint(201, 2) == 4 && Fint(201, 3) == 1;
        if (!sawUnit_ && !defaults) fatalLog(-6, "Error in vegdata file, U data set is missing\n");
        if (Fint(201, 3) > 1 && times_ != Fint(201, 3))
            fatalLog(-8,
                     "Error in vegdata file: %d time steps given, while the\n"
                     "F 201 data set in the control file specifies %d data sets\n",
                     times_, Fint(201, 3));
    }

    std::FILE* f_;
    int times_ = 0;  // T records so far; the first T starts time step 0
    bool sawUnit_ = false;
    int records_ = 0;
    int last_ = 0, lastI_ = 0, lastJ_ = 0;
};

void readVegdata() {
    InputFile file = openCaseFile("vegdata", -4);
    std::FILE* f = file.get();
    if (!f) fatalLog(-4, "Could not read 'vegdata' file\n\n");
    for (int c = 0; c <= NoCells; ++c) Cporosity[c] = 0.0;
    Veg.shape = allocatedShape();
    // Levels and one value variable for at least one time step.
    if (Veg.shape.steps < 1 || Veg.shape.variables < 2 || Veg.shape.slots < 1 || Veg.shape.bedCells < 1)
        fatalLog(-1, "Error: the vegetation table does not match the F 201 data set %d %d %d\n", Fint(201, 1),
                 Fint(201, 2), Fint(201, 3));
    Veg.levels = std::min(Fint(201, 2), Veg.shape.slots);
    Veg.kinds = 0;
    {
        CNumericScope numbers;
        VegdataReader(f).run();
    }
    file.reset();
    Veg.read = true;
}

void requireArrays() {
    if (!Cporosity || !VegLevels)
        fatalLog(-1, "Error: the vegetation arrays are missing: F 115 was 0 when the case arrays were allocated\n");
    std::size_t bytes = 0;
    if (!VegData && !ensureVegData(&bytes)) fatalLog(-1, "Error: no memory for the vegetation table VegData\n");
}

// ---- per call ----

// Time step s and weight w of the profiles at time (or scour depth) t.
struct TimeIndex {
    int s = 0;
    double w = 1.0;
};

TimeIndex timeIndex(double t) {
    const int m = Veg.shape.steps;
    const double* T = VegLevels;
    if (m <= 1 || t < T[0]) return {0, 1.0};
    if (t >= T[m - 1]) return {m - 1, 1.0};
    for (int s = 1; s < m; ++s)
        if (T[s - 1] <= t && t < T[s]) return {s, (t - T[s - 1]) / (T[s] - T[s - 1] + 1e-20)};
    return {m - 1, 1.0};  // times not rising: the last profile
}

// The scour depth of the vegetated column with the lowest bottom cell centre
// (the first in i-outer, j-inner order on a tie) raises ScourDepth.
void raiseScourDepth() {
    const int option = Fint(514, 1);
    int j0 = 2, j1 = nj + 1;
    if (option >= 31) {
        if (option > nj + 1) {
            if (!Veg.lineNoted) {
                Veg.lineNoted = true;
                logPrintf("Warning: F 514 %d names grid line j = %d outside 2 to %d, the scour depth stays %le\n",
                          option, option, nj + 1, ScourDepth);
            }
            return;
        }
        j0 = j1 = option;
    }
    int bestI = 0, bestJ = 0;
    double bestZ = 0;
    for (int i = 2; i <= ni + 1; ++i)
        for (int j = j0; j <= j1; ++j) {
            const int c0 = columnCell(i, j);
            if (!c0 || !(Cporosity[c0] > ScourCellAbove)) continue;
            if (bestI == 0 || Czcenter[c0] < bestZ) {
                bestI = i;
                bestJ = j;
                bestZ = Czcenter[c0];
            }
        }
    if (bestI == 0 || !Surfaces) return;
    const double h = Surfaces[0][bestI][bestJ] - zval[bestI][bestJ][1];
    ScourDepth = std::max(ScourDepth, std::max(0.0, h + Freal(514, 2)));
}

// A profile read up a column: centres rise, so the level search goes on from
// where the cell below left it.
class ProfileWalk {
public:
    ProfileWalk(const double* level, const double* value, int n) : L_(level), P_(value), n_(n) {}

    double at(double z) {
        if (n_ <= 0 || z >= L_[n_ - 1]) return 0.0;
        if (z < L_[0]) return P_[0];
        if (z < z_) k_ = 1;
        z_ = z;
        while (k_ < n_ - 1 && z >= L_[k_]) ++k_;
        const double C = std::max(0.0, L_[k_] - z) / (L_[k_] - L_[k_ - 1] + 1e-20);
        return P_[k_ - 1] * C + P_[k_] * (1.0 - C);
    }

private:
    const double* L_;
    const double* P_;
    int n_;
    int k_ = 1;
    double z_ = -std::numeric_limits<double>::infinity();
};

void setCellValues(TimeIndex t) {
    const bool blend = t.s >= 1 && t.w != 1.0;
    for (int i = 2; i <= ni + 1; ++i)
        for (int j = 2; j <= nj + 1; ++j) {
            const int b = columnBedCell(i, j);
            if (!b) continue;
            double** now = VegData[b][t.s];
            ProfileWalk f(now[0], now[1], Veg.levels);
            double** before = VegData[b][blend ? t.s - 1 : t.s];
            ProfileWalk g(before[0], before[1], Veg.levels);
            int c = columnCell(i, j);
            for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) {
                const double z = Czcenter[c];
                Cporosity[c] = blend ? t.w * f.at(z) + (1.0 - t.w) * g.at(z) : f.at(z);
            }
        }
}

// A steep pressure gradient along the bed washes the vegetation of the lowest
// cell away (block 1's columns with all four horizontal neighbours).
void washOut() {
    const double limit = Freal(543);
    if (!(limit > 1e-4) || NoBlocks < 1) return;
    const BlockRecord& r = BlockTable[1];
    for (int i = std::max(r.istart, 0); i <= std::min(r.iend, ni + 1); ++i)
        for (int j = std::max(r.jstart, 0); j <= std::min(r.jend, nj + 1); ++j) {
            const int c = columnCell(i, j);
            if (!c) continue;
            const int w = Ccellw[c], e = Ccelle[c], s = Ccells[c], n = Ccelln[c];
            if (!isCell(w) || !isCell(e) || !isCell(s) || !isCell(n)) continue;
            if (std::fabs(Cpres[w] - Cpres[e]) / (4.0 * Cidist[c]) > limit ||
                std::fabs(Cpres[n] - Cpres[s]) / (4.0 * Cjdist[c]) > limit)
                Cporosity[c] = 0.0;
        }
}

// F 1 D: cell values far outside any sensible range, with their profiles.
void reportRange(TimeIndex t) {
    LogScope log(LogOpen::OnFirstWrite);
    const int shown = std::min(Veg.levels, 4);
    for (int i = 2; i <= ni + 1; ++i)
        for (int j = 2; j <= nj + 1; ++j) {
            const int b = columnBedCell(i, j);
            if (!b) continue;
            int c = columnCell(i, j);
            for (int steps = 0; isCell(c) && steps < NoCells; ++steps, c = Ccellt[c]) {
                const double v = Cporosity[c];
                if (!(v < ReportBelow || v > ReportAbove)) continue;
                log.printf("Error in setting porosity: value (%d) = %le \n", c, v);
                log.printf("i=%d,j=%d,b=%d,nx=%d,ny=%d,iTime=%d\n", i, j, b, ni + 2, nj + 2, t.s);
                log.printf("midt = %le,\n", t.w);
                for (int k = 0; k < shown; ++k) {
                    log.printf("Bveg[b][iTime][0][%d] = %le,Bveg[b][iTime][1][%d] = %le\n", k,
                               VegData[b][t.s][0][k], k, VegData[b][t.s][1][k]);
                    if (t.s >= 1)
                        log.printf("Bveg[b][iTime-1][0][%d] = %le,Bveg[b][iTime-1][1][%d] = %le\n", k,
                                   VegData[b][t.s - 1][0][k], k, VegData[b][t.s - 1][1][k]);
                }
            }
        }
}

// 1000 Ckdist |v| p (F 115 1, into Cap) or 1000 Ckdist v |v| p (F 115 2, taken
// out of Csource: the explicit form must brake the flow as the implicit one
// does), times the bottom-face area when the file held only A or C records.
template <bool IntoSource, bool BottomArea>
void dragTerms(const double* v) {
    for (int c = 1; c <= NoCells; ++c) {
        const double area = BottomArea ? Fareas[Csurfb[c]] : 1.0;
        const double d = WaterDensity * Ckdist[c] * std::fabs(v[c]) * Cporosity[c] * area;
        if (IntoSource)
            Csource[c] -= d * v[c];
        else
            Cap[c] += d;
    }
}

// F 115 101: the total force F 513 shared over the cells by Cvol p.
void spreadForce() {
    double sum = 0;
    for (int c = 1; c <= NoCells; ++c) sum += Cvol[c] * Cporosity[c];
    if (sum == 0.0) {
        if (!Veg.forceNoted) {
            Veg.forceNoted = true;
            logPrintf("Warning: no vegetation to carry the F 513 force of %le, nothing added\n", Freal(513));
        }
        return;
    }
    const double perVolume = WaterDensity * Freal(513) / sum;
    for (int c = 1; c <= NoCells; ++c) Csource[c] += perVolume * Cvol[c] * Cporosity[c];
}

void velocityDrag() {
    const int eq = Equation, option = Fint(115);
    if (eq < 1 || eq > 3 || (option == 2 && eq == 3)) return;
    if (option == 101 && eq == 1 && std::fabs(Freal(513)) > ForceFloor) {
        spreadForce();
        return;
    }
    if (Veg.kinds & KindN) {
        for (int c = 1; c <= NoCells; ++c) Cap[c] += WaterDensity * Cvol[c] * Cporosity[c];
        return;
    }
    const double* v = eq == 1 ? Cxvel : eq == 2 ? Cyvel : Czvel;
    const bool area = Veg.kinds == KindAC;
    if (option == 1) area ? dragTerms<false, true>(v) : dragTerms<false, false>(v);
    if (option == 2) area ? dragTerms<true, true>(v) : dragTerms<true, false>(v);
}

// k and epsilon of the bare cells just above or below the vegetated layer,
// which shears the flow there like a rough wall.
void edgeTurbulence() {
    const int eq = Equation;
    if (!(Veg.kinds & KindN) || (eq != 5 && eq != 6)) return;
    Cporosity[0] = 0.0;
    const double kFloor = Freal(138), hFloor = Freal(139, 2), roughness = Freal(16);
    for (int c = 1; c <= NoCells; ++c) {
        if (!(Cporosity[c] < BareBelow)) continue;
        if (!(Cporosity[Ccellb[c]] > BareBelow || Cporosity[Ccellt[c]] > BareBelow)) continue;
        const double y = Ckdist[c];
        if (!(y > 0)) continue;  // no height: no wall distance
        const double k = std::max(Ckinen[c], kFloor);
        const double h = std::max(hFloor, 2.5 * std::log(30.0 * y / roughness));
        if (eq == 5) {
            const double u2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + Czvel[c] * Czvel[c];
            Cap[c] += EdgeKSink * std::sqrt(k) * h / y * Cvol[c];
            Csource[c] += EdgeKSource * std::sqrt(300.0 * k) / h * u2 / y * Cvol[c];
        } else {
            Cap[c] = Pin;
            Csource[c] = EdgeEpsilonPinned * std::pow(k, 1.5) / (0.4 * y);
        }
    }
}

}  // namespace

void resetVegetation() { Veg = VegState(); }

void vegetationParameters() {
    requireArrays();
    if (!Veg.read) readVegdata();

    TimeIndex t;
    const int axis = Fint(514, 1);
    if (axis == 1 || axis >= 31) {
        raiseScourDepth();
        t = timeIndex(ScourDepth);
    } else {
        t = timeIndex(stimet);
    }
    setCellValues(t);
    washOut();
    if (Fletter(1) == 'D') reportRange(t);
    velocityDrag();
    edgeTurbulence();
}
