// Dredging and dumping during the sediment run. Each operation of "bagger"
// works from its start time t1 to its end time t2: a dredger lowers the bed
// of its windows to target levels, or material of a given composition is fed
// onto the bed (mixed into the top layers), into the bed source or the bed
// change of the concentration equation, or into the surface cells as dumped
// sediment. A time step takes the share of each operation that falls into
// it; "bag_res" logs the moved volumes.
// Mends: records the operation tables have no room for are refused with their
// letter's message; an operation shorter than two steps still gets its whole
// share; a bed of one layer takes fed material into that layer; values that
// are not numbers count as unreadable; the bed source up to the plan (F 386 3)
// feeds per step in the units of the plain bed source (F 386 2); dredging
// after the bed-layer update takes its material out of the layers, and on a
// bed of moving grid points lowers only the points inside its windows, and
// under the layer levels' bed change (F 255 5) takes material only from the
// columns whose neighbours all lie in its windows, so that no column outside
// is lowered; at every step where a window takes less than its K levels ask
// for on the bed of that time, the log says once per window what it took and
// why; the dredged and the fed masses are booked for the continuity account.
#include "core/morphology/dredging.h"
#include "core/model/case_number.h"

#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/output_file.h"
#include "core/model/params_f3.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/scanner.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/value_ranges.h"
#include "core/grid/bed_blocks.h"
#include "core/morphology/bed_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* VolumeFile = "bag_res";
constexpr long ReadBudget = 10000000;  // characters of "bagger" examined at most
constexpr double FeedFloor = 0.05;      // thinner D thicknesses feed nothing
constexpr double PlanFeedFloor = 0.01;  // the same for the bed change up to the plan
constexpr double MixFloor = 1e-5;       // thinner feeds are not mixed into the layers
constexpr double ShareSumLow = 0.99, ShareSumHigh = 1.01;
constexpr double ThinTopLayer = 1e-7;   // top layers this thin are not checked
constexpr double WaterDensity = 1000.0;

enum Kind { KindLevels = 0, KindUniform = 2, KindThickness = 4, KindThicknessE = 5 };

// Operations that have a level field, a uniform thickness and a composition.
int fieldSlots() {
    if (!BaggerLevel || !BaggerAreaValue || !BaggerFractions) return 0;
    return std::min(std::max(F386::MaxNo, 0), MaxBaggerOperations);
}

// ---- reading "bagger" ----

class OperationsReader {
public:
    explicit OperationsReader(std::FILE* f) : f_(f), record_(f, "bagger", -5, RecordSpan::Lines) {}

    void run() {
        LetteredScanner scan(f_, "TNKDEZFL", ReadBudget, RecordLines{"bagger", "TNKDEZFL", -5});
        while (const int letter = scan.next()) {
            // The code of the record's own errors, also for a value of it that
            // is not a number.
            const int code = letter == 'T' || letter == 'N' ? -5 : letter == 'L' ? -4 : -6;
            record_ = CaseRecord(f_, "bagger", code, RecordSpan::Lines);
            record_.deferRefusals();
            record_.recordLetters("TNKDEZFL");
            record_.begin(0);
            missing_ = false;
            switch (letter) {
            case 'T': timeRecord(); break;
            case 'N': windowRecord(); break;
            case 'K': levelRecord(); break;
            case 'D': thicknessRecord('D', KindThickness); break;
            case 'E': thicknessRecord('E', KindThicknessE); break;
            case 'Z': uniformRecord(); break;
            case 'F': fractionRecord(); break;
            default: lRecord(); break;
            }
            record_.end();
        }
    }

    int dataSets() const { return dataSets_; }

private:
    int op() const { return LastBaggerT; }
    int number() const { return LastBaggerT + 1; }  // messages count operations from 1
    int areas() const { return op() >= 0 ? BaggerWindowCount[op()] : 0; }
    bool hasField() const { return op() >= 0 && op() < fieldSlots(); }

    // Values by the strict rule of the case files: one that is not a finite
    // number as typed ("0,5", "nan", "NA"), or a value missing from a record
    // (an empty value, a line cut short), is refused with the record's
    // message, after its line and what is wrong with it; a number after a
    // record's last value on its line ("1 000") is refused.
    bool readInt(int& v) { return noteMissing(record_.integer(v)); }
    bool readReal(double& v) { return noteMissing(record_.real(v)); }
    // A value with its physical range, refused outside it with its line.
    bool readReal(double& v, const ValueRange& range, const char* what) {
        return noteMissing(record_.real(v, range, what));
    }
    bool noteMissing(bool read) {
        if (!read) missing_ = true;
        return read;
    }
    // A record refused: its message, after the line of a value not read.
    [[noreturn]] void fail(int code, const std::string& message) const {
        if (missing_) record_.refuseUnread(code, message);
        fatalLog(code, "%s", message.c_str());
    }
    // A point record's fields: i j x y value (x and y are not used).
    bool readPoint(int& i, int& j, double& value, const ValueRange& range, const char* what) {
        double x = 0, y = 0;
        const bool ok = readInt(i) && readInt(j) && readReal(x, ranges::PlanCoordinate, "the x coordinate") &&
                        readReal(y, ranges::PlanCoordinate, "the y coordinate") && readReal(value, range, what);
        lastI_ = i;
        lastJ_ = j;
        return ok;
    }

    void timeRecord() {
        double t1 = 0, t2 = 0;
        const bool ok = readReal(t1, ranges::Magnitude, "the start time") &&
                        readReal(t2, ranges::Magnitude, "the end time") && t1 <= t2 && op() + 1 < MaxBaggerOperations;
        if (!ok) fail(-5, formatText("Error for T data set no. %d in bagger file\n", number() + 1));
        ++LastBaggerT;
        BaggerTimes[op()][0] = t1;
        BaggerTimes[op()][1] = t2;
        BaggerWindowCount[op()] = 0;
    }

    void windowRecord() {
        int w[4] = {0, 0, 0, 0};
        const bool ok = readInt(w[0]) && readInt(w[1]) && readInt(w[2]) && readInt(w[3]) && w[0] > 1 && w[2] > 1 &&
                        w[1] >= w[0] && w[3] >= w[2] && w[1] <= ni && w[3] <= nj && hasField() &&
                        areas() < MaxBaggerWindows;
        if (!ok)
            fail(-5, formatText("Error for dredging no. %d, N data set no. %d, in bagger file\n", number(), areas()));
        std::copy(w, w + 4, BaggerWindows[op()][BaggerWindowCount[op()]++]);
        ++dataSets_;
    }

    void levelRecord() {
        int i = 0, j = 0;
        double level = 0;
        bool ok = readPoint(i, j, level, ranges::Level, "the level") && hasField() && areas() > 0;
        if (ok) {
            const int* w = BaggerWindows[op()][areas() - 1];
            ok = i >= w[0] && i <= w[1] && j >= w[2] && j <= w[3];
        }
        if (!ok)
            fail(-6, formatText("Error for K data set in bagger file: Dredging no. %d, area no. %d, i=%d, j=%d, "
                                "level=%lf\n",
                                number(), areas(), i, j, level));
        BaggerLevel[op()][i][j] = level;
        ++dataSets_;
    }

    // D and E: a thickness at a grid point of block 1.
    void thicknessRecord(char letter, Kind kind) {
        int i = 0, j = 0;
        double thickness = 0;
        bool ok = readPoint(i, j, thickness, ranges::Thickness, "the thickness") && hasField() && NoBlocks >= 1;
        if (ok) {
            const BlockRecord& r = BlockTable[1];
            ok = i >= std::max(r.istart - 1, 0) && i <= std::min(r.iend, ni + 1) && j >= std::max(r.jstart - 1, 0) &&
                 j <= std::min(r.jend, nj + 1);
        }
        if (!ok)
            fail(-6, formatText("Error for %c data set in bagger file: Feeding no. %d, area no. %d, i=%d, j=%d, "
                                "level=%lf\n",
                                letter, number(), areas(), i, j, thickness));
        BaggerLevel[op()][i][j] = thickness;
        BaggerKind[op()] = kind;
        ++dataSets_;
    }

    void uniformRecord() {
        double thickness = 0;
        if (!(readReal(thickness, ranges::Thickness, "the thickness") && hasField()))
            fail(-6, formatText("Error for Z data set in bagger file: Feeding no. %d, area no. %d, level=%lf\n",
                                number(), areas(), thickness));
        BaggerAreaValue[op()] = thickness;
        BaggerKind[op()] = KindUniform;
    }

    void fractionRecord() {
        for (int k = 1; k <= nfractions; ++k) {
            double share = 0;
            if (!(readReal(share) && share >= 0.0 && share <= 1.0 && hasField()))
                fail(-6, formatText("Error for F data set in bagger file: Feeding no. %d, area no. %d, i=%d, j=%d, "
                                    "size = %d, fraction=%lf\n",
                                    number(), areas(), lastI_, lastJ_, k, share));
            BaggerFractions[op()][k] = share;
        }
        ++dataSets_;
    }

    void lRecord() {
        double value = 0;
        if (!(readReal(value, ranges::Magnitude, "the value") && op() >= 0))
            fail(-4, formatText("Error for L data set no. %d in bagger file\n", number()));
        BaggerLValue[op()] = value;
    }

    std::FILE* f_;
    CaseRecord record_;
    bool missing_ = false;
    int dataSets_ = 0;  // D, E, F, N and K records
    int lastI_ = 0, lastJ_ = 0;
};

void readOperations() {
    CNumericScope numeric;
    InputFile file = openCaseFile("bagger", -8);
    std::FILE* f = file.get();
    if (!f) fatalLog(-8, "Could not open 'baggger' file\n");
    {
        OutputFile volumes(VolumeFile, "w");
        if (!volumes) fatalLog(-9, "Could not open 'bag_res' file\n");
        std::fputs("Time [sec], Volume [m3]\n\n", volumes.get());
        volumes.close();
    }

    LastBaggerT = -1;
    std::fill(BaggerWindowCount, BaggerWindowCount + MaxBaggerOperations, 0);
    std::fill(BaggerKind, BaggerKind + MaxBaggerOperations, static_cast<int>(KindLevels));
    // Whole fields, not only block 1: windows may lie anywhere in the grid,
    // and a read again must not see levels of an earlier read.
    for (int op = 0, slots = fieldSlots(); op < slots; ++op) {
        BaggerAreaValue[op] = 0.0;
        std::fill(BaggerLevel[op][0], BaggerLevel[op][0] + (ni + 2L) * (nj + 2L), 0.0);
        std::fill(BaggerFractions[op], BaggerFractions[op] + nfractions + 1, 0.0);
    }

    OperationsReader reader(f);
    reader.run();
    file.reset();

    OutputFile volumes(VolumeFile, "a");
    std::FILE* out = volumes.get();
    if (!out) fatalLog(-9, "Could not open 'bag_res' file\n");
    std::fprintf(out, "Have read %d T data sets and %d D/E/F/N/K data sets from bagger file\n", LastBaggerT + 1,
                 reader.dataSets());
    volumes.close();
}

// ---- treatments ----

// One operation in the current time step.
struct Step {
    int op;
    double t, t1, t2, dt;
    double a;            // share of the operation that falls into this step
    bool first;          // the operation's first step
    const double* fed;   // composition of the fed material, sizes 1..nf
    int nf;
    double fedDensity;   // kg of sediment per m3 of fed bed
    double perStep;      // 1000 / dt: a thickness per step on the scale of the water fluxes
};

// The part of [t1, t2] that the step ending at t stands for: the first step
// counts from t1, the last also takes the rest up to t2. The last is the one
// whose next step ends at t2 or later (a step ending at t2 is not treated), so
// an operation whose times lie on step ends still lays its whole thickness.
double stepShare(double t, double t1, double t2, double dt) {
    double e = t - t1 <= dt ? t - t1 : dt;
    if (!(t + dt < t2)) e += t2 - t;
    return e / (t2 - t1);
}

// The wet column (i, j)'s bed cell, 0 when it has none.
int wetBedCell(int i, int j) {
    if (i < 1 || j < 1 || i > ni || j > nj) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells && Bcellb[b] > 0 ? b : 0;
}

double bedLevel(int i, int j) {
    return 0.25 * (zval[i - 1][j - 1][1] + zval[i][j - 1][1] + zval[i][j][1] + zval[i - 1][j][1]);
}

// Rise of column (i, j)'s bed above the initial bed.
double bedRise(int i, int j) { return bedLevel(i, j) - cornerMean(Surfaces[0], i, j); }

// f(i, j, b) for the wet columns of the operation's windows; `from` 1 starts
// each window one row and one column after its first grid line.
template <class F>
void forEachWindowColumn(int op, int from, F&& f) {
    for (int w = 0; w < BaggerWindowCount[op]; ++w) {
        const int* r = BaggerWindows[op][w];
        for (int i = r[0] + from; i <= r[1]; ++i)
            for (int j = r[2] + from; j <= r[3]; ++j)
                if (const int b = wetBedCell(i, j)) f(i, j, b);
    }
}

// f(i, j, b) for the wet columns of block 1.
template <class F>
void forEachBlock1Column(F&& f) {
    if (NoBlocks < 1) return;
    forEachBlockColumn(1, [&](int i, int j) {
        if (const int b = wetBedCell(i, j)) f(i, j, b);
    });
}

double thicknessAt(const Step& s, int i, int j) { return cornerMean(BaggerLevel[s.op], i, j); }

// The fed mass (kg) of a thickness dz added to bed cell b goes into the
// inflow column of the continuity account.
void bookFedMass(const Step& s, int b, double dz) {
    for (int k = 1; k <= s.nf; ++k) FractionInflowMass[k] += s.fed[k] * dz * Barea[b] * s.fedDensity;
}

struct Mixed {
    double sum;  // shares of the top layer
    double top;  // its thickness
};

// The solid fraction at which the continuity account weighs layer l of bed
// cell b: its own in the layer model, the deposit's in the two-layer model.
double accountedSolidFraction(int l, int b) {
    return Fint(37) == 3 && Bsolidfraction ? Bsolidfraction[l][b] : Freal(26);
}

// Feeds thickness h into the stack of bed cell b: the top layer keeps its
// thickness and takes in the fed material, what it gives up goes into the
// layer below. A stack of one layer takes the material into that layer.
// The fed mass is booked as dumped, at the solid fraction of the layer
// that grows, so that the bed-layer mass of the account rises by as much.
Mixed mixIntoLayers(const Step& s, int b, double h) {
    const int u = std::min(std::max(BlayerTop[b], 0), std::max(Fint(134), 0));
    const double grown = h * Barea[b] * Freal(11, 1) * WaterDensity * accountedSolidFraction(std::max(u - 1, 0), b);
    for (int k = 1; k <= s.nf; ++k) FractionDumpedMass[k] += s.fed[k] * grown;
    double** top = BSedDistrib[u];
    if (u == 0) {
        const double d = top[0][b];
        for (int k = 1; k <= s.nf; ++k) top[k][b] = (top[k][b] * d + s.fed[k] * h) / (d + h);
        top[0][b] = d + h;
    } else {
        double** below = BSedDistrib[u - 1];
        const double du = top[0][b], db = below[0][b];
        for (int k = 1; k <= s.nf; ++k) {
            double& fu = top[k][b];
            double& fb = below[k][b];
            if (du > h) {
                fb = (fu * h + fb * db) / (db + h);
                fu = (s.fed[k] * h + (du - h) * fu) / du;
            } else {
                fb = (fu * du + fb * db + s.fed[k] * (h - du)) / (db + h);
                fu = s.fed[k];
            }
        }
        below[0][b] = db + h;
    }
    Mixed m{0.0, top[0][b]};
    for (int k = 1; k <= s.nf; ++k) m.sum += top[k][b];
    return m;
}

bool shareSumOff(double sum) { return sum > ShareSumHigh || sum < ShareSumLow; }

// Takes thickness h off the top of the stack of bed cell b, layer by layer
// downwards, and books each size's mass as dredged. What the stack does not
// hold is booked like erosion below the layers. The two-layer model is
// accounted over layers 0 and 1 only, so it is dredged there only.
void dredgeFromLayers(int b, double h) {
    const double perVolume = Barea[b] * Freal(11, 1) * WaterDensity;
    const int nf = std::min(std::max(nfractions, 0), MaxSedimentFractions);
    int top = std::max(BlayerTop[b], 0);
    if (Fint(37) != 3) top = std::min(top, 1);
    for (int l = top; l >= 0 && h > 0.0; --l) {
        double& thickness = BSedDistrib[l][0][b];
        const double take = std::min(h, std::max(thickness, 0.0));
        const double mass = take * perVolume * accountedSolidFraction(l, b);
        for (int k = 1; k <= nf; ++k) FractionDredgedMass[k] += BSedDistrib[l][k][b] * mass;
        thickness -= take;
        h -= take;
    }
    if (h > 0.0) NonMovableBedDefect -= h * perVolume * Freal(26);
}

// Dredging after the bed-layer update (F 386 1) also takes the material out
// of the layers: the bed change moves the grid by Bedmove, and the layers
// and the continuity account must lose the same sediment. Earlier in the
// step the layer update sets Bedmove afresh, so the layers are left alone.
template <bool FromLayers>
double dredgeToLevels(const Step& s) {
    const double r = s.t2 - s.t >= s.dt ? std::min((s.t - s.t1) / (s.t2 - s.t1 + 1e-20), 1.0) : 1.0;
    double volume = 0.0;
    forEachWindowColumn(s.op, 1, [&](int i, int j, int b) {
        const double d = std::min(cornerMean(BaggerLevel[s.op], i, j) - bedLevel(i, j), 0.0);
        Bedmove[b] += d * r;
        if (FromLayers) dredgeFromLayers(b, -d * r);
        volume += d * r * Barea[b];
    });
    return volume;
}

// The wet columns of an operation's windows, marked on the plan grid, and
// the grid points a dredger may lower: those whose four columns all lie in
// the windows.
struct WindowColumns {
    long rows;
    std::vector<char> in;

    explicit WindowColumns(int op) : rows(nj + 2L), in((ni + 2L) * (nj + 2L), 0) {
        forEachWindowColumn(op, 1, [&](int i, int j, int) { in[i * rows + j] = 1; });
    }
    bool column(int i, int j) const { return i >= 0 && j >= 0 && i <= ni + 1 && j <= nj + 1 && in[i * rows + j]; }
    bool movablePoint(int p, int q) const {
        return p >= 1 && q >= 1 && p < ni && q < nj && column(p, q) && column(p + 1, q) && column(p, q + 1) &&
               column(p + 1, q + 1);
    }
    // A column whose four corners may all be lowered: its eight neighbours
    // lie in the windows too.
    bool innerColumn(int i, int j) const {
        return movablePoint(i - 1, j - 1) && movablePoint(i, j - 1) && movablePoint(i - 1, j) && movablePoint(i, j);
    }
};

// The factor of a dredging step on what lies above the K levels: the share
// of the operation's time gone, all of it in the last step.
double dredgeFactor(const Step& s) {
    return s.t2 - s.t >= s.dt ? std::min((s.t - s.t1) / (s.t2 - s.t1 + 1e-20), 1.0) : 1.0;
}

// Why a window of a dredger on moving grid points takes less than its plan.
constexpr const char* PointsReason =
    "the bed is lowered at the grid points whose four columns all lie in the dredged windows, so that no column "
    "outside changes; the edge columns of a window keep their outer corners, and a window one column wide has no "
    "such point";
constexpr const char* LayerLevelsReason =
    "the grid levels are the means of the layer levels of the columns around each point, so only the columns whose "
    "eight neighbours all lie in the dredged windows give material, so that no column outside changes; a window "
    "less than three columns wide has no such column";

// At every dredging step, once per window: what its K levels ask for in
// this step (the factor of the step times its columns' bed above their level
// at this time, times their area) against what the step took from its
// columns, logged when it took less. `taken`(i, j, b) is the volume taken
// from window column (i, j). A column shared by two windows counts in the
// first.
template <class Taken>
void reportStepShares(const Step& s, const WindowColumns& w, const char* reason, Taken taken) {
    const double r = dredgeFactor(s);
    std::vector<char> counted(w.in.size(), 0);
    for (int n = 0; n < BaggerWindowCount[s.op]; ++n) {
        const int* rec = BaggerWindows[s.op][n];
        double plan = 0.0, took = 0.0;
        for (int i = rec[0] + 1; i <= rec[1]; ++i)
            for (int j = rec[2] + 1; j <= rec[3]; ++j) {
                const int b = wetBedCell(i, j);
                if (!b || counted[i * w.rows + j]) continue;
                counted[i * w.rows + j] = 1;
                plan += r * std::max(bedLevel(i, j) - cornerMean(BaggerLevel[s.op], i, j), 0.0) * Barea[b];
                took += taken(i, j, b);
            }
        if (!(plan > 1e-12) || took >= plan * (1.0 - 1e-6)) continue;
        logPrintf("Warning: dredging no. %d, window %d (grid lines i %d to %d, j %d to %d) took %.6lg m3 of the %.6lg "
                  "m3 its K levels ask for at time %lf (%.1lf %%): %s\n",
                  s.op + 1, n + 1, rec[0], rec[1], rec[2], rec[3], took, plan, s.t, 100.0 * took / plan, reason);
    }
}

// Dredging on the grid points, for the bed change that spreads every
// column's Bedmove over its four corners: spread that way, a window's edge
// columns lowered the points they share with the columns outside, stayed
// above their level and were dredged again at every step. Here a point is
// lowered towards its level only where all four columns around it belong to
// the operation's windows; the points a window shares with the outside hold,
// so no column outside changes and none inside goes below its level. Each
// window column then loses the mean of its corner moves from its layers,
// and Bedmove stays as the layer update left it, so that the bed change
// does not spread the dredging a second time. What a window cannot take this
// way is logged at every step (reportStepShares).
double dredgeGridPoints(const Step& s) {
    const double r = dredgeFactor(s);
    const WindowColumns w(s.op);
    const long rows = w.rows;
    std::vector<double> move((ni + 2L) * rows, 0.0);
    for (int p = 1; p < ni; ++p)
        for (int q = 1; q < nj; ++q) {
            if (!w.movablePoint(p, q)) continue;
            move[p * rows + q] = r * std::min(BaggerLevel[s.op][p][q] - zval[p][q][1], 0.0);
        }
    auto columnMove = [&](int i, int j) {
        return 0.25 * (move[(i - 1) * rows + j - 1] + move[i * rows + j - 1] + move[i * rows + j] +
                       move[(i - 1) * rows + j]);
    };
    // Against the bed before this step's moves.
    reportStepShares(s, w, PointsReason, [&](int i, int j, int b) { return -columnMove(i, j) * Barea[b]; });
    for (int p = 1; p < ni; ++p)
        for (int q = 1; q < nj; ++q) {
            const double m = move[p * rows + q];
            if (m == 0.0) continue;
            zval[p][q][1] += m;
            if (Surfaces) Surfaces[1][p][q] += m;
        }
    double volume = 0.0, mass = 0.0;
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            if (!w.column(i, j)) continue;
            const int b = wetBedCell(i, j);
            const double dz = columnMove(i, j);
            dredgeFromLayers(b, -dz);
            // The layers lost dz without Bedmove: the F 277 layer defect
            // must not see it as a mismatch of the layers and the grid.
            if (Fint(277) == 1 && Bdefect) Bdefect[b] += dz;
            volume += dz * Barea[b];
            mass += dz * Barea[b] * s.fedDensity;
        }
    // The two-layer model books its bed change from Bedmove, which this
    // dredging leaves alone.
    if (Fint(37) == 1 || Fint(37) == 2) BedChangeMass += mass;
    return volume;
}

// Dredging for the bed change that rebuilds every grid point as the mean of
// the layer levels of the columns around it (F 255 5): a column taken down
// in its layers lowers its four corners, which its eight neighbours share.
// Dredged at every window column, the window's edge columns lowered the
// columns outside it. Here only the columns whose eight neighbours all lie
// in the windows give material, each what its own layers hold above its K
// level at the factor of the step; the grid then loses as much volume as the
// layers, and no column outside changes. Measured on the grid level, which
// the undredged edge columns hold up, an inner column kept giving at every
// step and sank far below its K level. What a window cannot take this way
// is logged at every step (reportStepShares), against the grid level.
double dredgeInnerColumns(const Step& s) {
    const double r = dredgeFactor(s);
    const WindowColumns w(s.op);
    auto take = [&](int i, int j, int b) {
        return w.innerColumn(i, j) ? r * std::max(layerLevel(b, i, j) - cornerMean(BaggerLevel[s.op], i, j), 0.0)
                                   : 0.0;
    };
    reportStepShares(s, w, LayerLevelsReason, [&](int i, int j, int b) { return take(i, j, b) * Barea[b]; });
    double volume = 0.0;
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            if (!w.column(i, j)) continue;
            const int b = wetBedCell(i, j);
            const double h = take(i, j, b);
            if (!(h > 0.0)) continue;
            Bedmove[b] -= h;
            dredgeFromLayers(b, h);
            volume -= h * Barea[b];
        }
    return volume;
}

double feedUniform(const Step& s) {
    const double h = BaggerAreaValue[s.op] * s.a;
    double volume = 0.0;
    forEachWindowColumn(s.op, 0, [&](int i, int j, int b) {
        Bedmove[b] += h;
        if (h > MixFloor) {
            const Mixed m = mixIntoLayers(s, b, h);
            if (shareSumOff(m.sum)) logPrintf("Error in bagger algorithm: sum = %lf for i=%d, j=%d\n", m.sum, i, j);
        }
        volume += h * Barea[b];
    });
    return volume;
}

double feedByThickness(const Step& s) {
    double volume = 0.0;
    forEachBlock1Column([&](int i, int j, int b) {
        double h = thicknessAt(s, i, j);
        if (h < FeedFloor) h = 0.0;
        h *= s.a;
        Bedmove[b] += h;
        if (h > MixFloor) {
            const Mixed m = mixIntoLayers(s, b, h);
            if (m.top > ThinTopLayer && shareSumOff(m.sum))
                logPrintf("Error in bagger algorithm: sum = %lf for i=%d, j=%d, TopLayer = %lf m\n", m.sum, i, j, m.top);
        }
        volume += h * Barea[b];
    });
    return volume;
}

// The bed-source rows: the fed material leaves the bed as a negative source
// (pick-up) of each size; `scale` turns a thickness times area into the source
// of one step. Feeding up to the plan takes the same units as the plain feed
// (the mass booked as inflow is the mass fed).
template <bool ToPlan>
double bedSourceRow(const Step& s) {
    const double scale = s.perStep * Freal(26);
    const double planned = (s.t - s.t1) / (s.t2 - s.t1);
    double volume = 0.0;
    forEachBlock1Column([&](int i, int j, int b) {
        double h = thicknessAt(s, i, j);
        if (ToPlan && (h <= 0.0 || bedRise(i, j) > h * planned)) h = 0.0;
        const double dz = h * s.a;
        for (int k = 1; k <= s.nf; ++k) Bsource[k][b] -= s.fed[k] * dz * Barea[b] * scale;
        Bedmove[b] += dz;
        bookFedMass(s, b, dz);
        volume += dz * Barea[b];
    });
    return volume;
}

// Adds dz of the fed material to the bed change of bed cell b.
void changeBed(const Step& s, int b, double dz) {
    for (int k = 1; k <= s.nf; ++k) Bbedchange[k][b] += s.fed[k] * dz;
    Bedmove[b] += dz;
    bookFedMass(s, b, dz);
}

double bedChangeUniform(const Step& s) {
    const double dz = BaggerAreaValue[s.op] * s.a;
    double volume = 0.0;
    forEachWindowColumn(s.op, 0, [&](int, int, int b) {
        changeBed(s, b, dz);
        volume += dz * Barea[b];
    });
    return volume;
}

template <bool ToPlan>
double bedChangeByThickness(const Step& s) {
    // Up to the plan: the planned rise counts from the end of the first step.
    const double planned = s.first ? 0.0 : (s.t - s.t1) / (s.t2 - s.t1);
    double volume = 0.0;
    forEachBlock1Column([&](int i, int j, int b) {
        double h = thicknessAt(s, i, j);
        if (ToPlan ? (h < PlanFeedFloor || bedRise(i, j) > h * planned) : h < FeedFloor) h = 0.0;
        const double dz = h * s.a;
        changeBed(s, b, dz);
        volume += dz * Barea[b];
    });
    return volume;
}

// The suspended-sediment source of size k: the one-fraction equation of
// F 37 1 and 2 has its own.
double* sizeSource(int k) {
    if (nfractions == 1 && Fint(37) <= 2) return Csource;
    return Csourcem ? Csourcem[k] : nullptr;
}

double dumpAtSurface(const Step& s) {
    double volume = 0.0;
    forEachBlock1Column([&](int i, int j, int b) {
        double h = thicknessAt(s, i, j);
        if (h < FeedFloor) h = 0.0;
        const double dz = h * s.a;
        int c = Bcellb[b];
        while (Ccellt[c] > 0) c = Ccellt[c];
        for (int k = 1; k <= s.nf; ++k) sizeSource(k)[c] += s.fed[k] * dz * Barea[b] * Freal(26) * s.perStep;
        Bedmove[b] += dz;
        bookFedMass(s, b, dz);
        volume += dz * Barea[b];
    });
    return volume;
}

using Treatment = double (*)(const Step&);

// The treatment of an operation of the kind under the case's F 386 and F 37,
// nullptr when none applies or its arrays do not exist.
Treatment treatmentFor(int op, int family, int variant) {
    const int kind = BaggerKind[op];
    const bool layers = BSedDistrib && BlayerTop;
    if (kind == KindLevels) {
        if (!(family == 1 && layers)) return dredgeToLevels<false>;
        // The plain bed change (F 255 0) moves the grid points, the layer
        // levels' bed change (F 255 5) rebuilds them from the columns' layers;
        // the other variants and the path without a grid move keep their
        // column moves.
        if (Fint(68) == 2) return dredgeToLevels<true>;
        if (Fint(255) == 0) return dredgeGridPoints;
        if (Fint(255) == 5) return dredgeInnerColumns;
        return dredgeToLevels<true>;
    }
    if (op >= fieldSlots()) return nullptr;
    const bool change = Bbedchange != nullptr;
    if (kind == KindUniform) {
        if (family == 1) return layers ? feedUniform : nullptr;
        if (family == 2 && variant == 3) return change ? bedChangeUniform : nullptr;
        return nullptr;
    }
    if (kind != KindThickness) return nullptr;
    if (family == 1) return layers ? feedByThickness : nullptr;
    if ((family == 2 || family == 3) && variant == 2 && Bsource)
        return family == 2 ? bedSourceRow<false> : bedSourceRow<true>;
    if ((family == 2 || family == 3) && variant == 3 && change)
        return family == 2 ? bedChangeByThickness<false> : bedChangeByThickness<true>;
    if (family == 4 && variant > 0) {
        for (int k = 1; k <= nfractions; ++k)
            if (!sizeSource(k)) return nullptr;
        return dumpAtSurface;
    }
    return nullptr;
}

void logVolume(double t, double volume) {
    OutputFile volumes(VolumeFile, "a");
    std::FILE* out = volumes.get();
    if (!out) fatalLog(-10, "Could not open 'bag_res' file\n");
    std::fprintf(out, "%lf, %lf\n", t, volume);
    volumes.close();
}

}  // namespace

void dredging() {
    if (LastBaggerT == -1) readOperations();

    const double t = stimet, dt = Freal(17);
    const int family = F386::Flag, variant = Fint(37);
    const int nf = std::min(std::max(nfractions, 0), MaxSedimentFractions);
    const double fedDensity = Freal(11, 1) * WaterDensity * Freal(26);
    const double perStep = dt > 0.0 ? WaterDensity / dt : 0.0;
    CNumericScope numeric;
    for (int op = 0; op <= LastBaggerT && op < MaxBaggerOperations; ++op) {
        const double t1 = BaggerTimes[op][0], t2 = BaggerTimes[op][1];
        if (!(t1 < t && t < t2)) continue;
        const Treatment treat = treatmentFor(op, family, variant);
        if (!treat) continue;
        const Step s{op,
                     t,
                     t1,
                     t2,
                     dt,
                     stepShare(t, t1, t2, dt),
                     t - t1 <= dt,
                     op < fieldSlots() ? BaggerFractions[op] : nullptr,
                     nf,
                     fedDensity,
                     perStep};
        logVolume(t, treat(s));
    }
}
