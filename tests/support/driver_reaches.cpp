#include "support/driver_reaches.h"

#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/sediment_balance.h"
#include "core/model/sediment_inflow_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/utsc.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace {

std::string format(const char* pattern, double a) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a);
    return text;
}

// Bed and water levels of the grid points, grid lines i = 1 .. columnsX + 1
// along the reach; the water starts on a line falling at 0.9 of the bed's
// slope, which the flow stage's surface updates then move.
std::string reachKoosurf(const DriverReach& r) {
    std::ostringstream k;
    char line[160];
    for (int i = 1; i <= r.columnsX + 1; ++i)
        for (int j = 1; j <= r.columnsY + 1; ++j) {
            const double x = r.length * (i - 1) / r.columnsX, y = r.width * (j - 1) / r.columnsY;
            const double fall = r.slope * (r.length - x);
            std::snprintf(line, sizeof line, "%d %d %.3f %.3f %.5f %.5f\n", i, j, x, y, fall,
                          r.depth + 0.9 * fall);
            k << line;
        }
    return k.str();
}

// The flow stage: the pressure rule on its G 6 schedule, the reference
// column in the middle of the outlet.
std::string reachControl(const DriverReach& r, int f68, const char* letters) {
    std::ostringstream c;
    c << "T Reach of the driver table\n"
      << "F 2 " << letters << "\n"
      << "G 1 " << r.columnsX + 3 << ' ' << r.columnsY + 3 << ' ' << r.layers + 2 << " 1\n"
      << "W 1 " << r.strickler << ' ' << r.discharge << ' ' << r.depth << "\n"
      << "F 36 0\nF 64 11\nF 68 " << f68 << "\nF 314 1 1\n"
      << "F 237 1 " << r.discharge << "\nF 237 2 " << r.discharge << "\n"
      << "K 1 4000 100\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n"
      << "G 6 1 0 0 0.3 1.0\n"
      << "F 91 " << r.columnsX + 1 << ' ' << r.columnsY / 2 + 2 << "\nG 26 1 1\n";
    return c.str();
}

// A rougher middle third of the reach (its columns, "B i j ks").
std::string reachBedrough(const DriverReach& r) {
    std::ostringstream b;
    for (int i = 2; i <= r.columnsX + 1; ++i)
        for (int j = 2; j <= r.columnsY + 1; ++j) {
            const bool middle = 3 * (i - 1) > r.columnsX && 3 * (i - 1) <= 2 * r.columnsX;
            b << "B " << i << ' ' << j << ' ' << (middle ? 0.15 : 0.06) << "\n";
        }
    return b.str();
}

std::string stageName(int f68, bool bedrough) { return "f68_" + std::to_string(f68) + (bedrough ? "r" : ""); }

void keep(const char* from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

bool exists(const std::string& name) { return std::filesystem::exists(name); }

// The bed level of every grid point of a koosurf file, by (i, j).
std::map<std::pair<int, int>, double> koosurfBed(const std::string& text) {
    std::map<std::pair<int, int>, double> bed;
    std::istringstream in(text);
    int i, j;
    double x, y, zb, zw;
    while (in >> i >> j >> x >> y >> zb >> zw) bed[{i, j}] = zb;
    return bed;
}

// What the steps of one run leave behind, gathered at each step's outflow
// booking (the face fluxes the sand of the step moved by).
struct StepWatch {
    int columnsY = 0;
    double discharge = 0;  // kg/s
    double low = 1, high = 1;
    bool any = false;
    double lastIn = 0, lastOut = 0, previousOut = 0;  // cumulative kg, and the step before's out
    int steps = 0;
    double feedGap = 0;
};
StepWatch* Watch = nullptr;

// The share of the discharge through the interior east faces of the cells of
// grid columns i (block 1's sections).
double sectionShare(int i, double discharge, int columnsY) {
    double flux = 0;
    bool faces = false;
    for (int j = 2; j <= columnsY + 1; ++j)
        for (int c = static_cast<int>(zval[i][j][0]); c >= 1 && c <= NoCells; c = Ccellt[c]) {
            const int f = Csurfe[c];
            if (f < 1 || f > NoSurfaces || Fcell1[f] == 0 || Fcell2[f] == 0) continue;
            flux += Fcell1[f] == c ? Fflux[f] : -Fflux[f];
            faces = true;
        }
    return faces ? std::fabs(flux) / discharge : -1;
}

void atStage(const char* stage) {
    if (!Watch || std::string(stage) != "groupDischargesAndOutflow") return;
    StepWatch& w = *Watch;
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart; i <= b.iend; ++i) {
        const double share = sectionShare(i, w.discharge, w.columnsY);
        if (share < 0) continue;
        if (!w.any || share < w.low) w.low = share;
        if (!w.any || share > w.high) w.high = share;
        w.any = true;
    }
    const double in = FractionInflowMass[1], out = FractionOutflowMass[1];
    ++w.steps;
    if (w.steps >= 2) {
        // A step's sand is the difference of the run's sums: judged where it
        // is more than their rounding (a millionth of the sum).
        const double fed = in - w.lastIn, left = w.lastOut - w.previousOut;
        if (left > 1e-6 * w.lastOut) w.feedGap = std::max(w.feedGap, std::fabs(fed - left) / left);
    }
    w.previousOut = w.lastOut;
    w.lastIn = in;
    w.lastOut = out;
}

double lineChange(const std::map<std::pair<int, int>, double>& bed, int i, int columnsY) {
    double sum = 0;
    for (int j = 1; j <= columnsY + 1; ++j) sum += zval[i][j][1] - bed.at({i, j});
    return sum / (columnsY + 1);
}

// The surface updates the log's summary of the sediment steps counts.
void readSurfaceSummary(DriverOutcome& o) {
    const std::string summary = "Flow of the sediment steps: ";
    const size_t line = o.log.rfind(summary);
    if (line == std::string::npos) return;
    const std::string text = o.log.substr(line, o.log.find('\n', line) - line);
    const std::string made = "the water surface was updated in ";
    const size_t at = text.find(made);
    if (at != std::string::npos) {
        int m, n;
        if (std::sscanf(text.c_str() + at + made.size(), "%d of the %d steps an update was due", &m, &n) == 2) {
            o.surfaceMade = m;
            o.surfaceDue = n;
        }
    } else if (text.find("no update of the water surface was due") != std::string::npos) {
        o.surfaceMade = o.surfaceDue = 0;
    }
    o.neverMovedSaid =
        o.log.find("Solution not converged: the water surface of the sediment run never moved") != std::string::npos;
    o.notSettledSaid =
        o.log.find("Solution not converged: the flow of the sediment run did not come back below") !=
            std::string::npos ||
        o.log.find("Solution not converged: the sand of ") != std::string::npos;
}

}  // namespace

// The sand river's sediment runs take the surface lines of its flow stage
// with an update due every 30 steps (two in an hour of 60 s steps), started
// on the flow stage's converged surface, as the sediment guide says for a
// sediment run whose surface moves.
DriverReach sandRiver() { return {"SandRiver", 320.0, 20.0, 32, 4, 6, 0.0005, 2.0, 40.0, 32.0, 30}; }
DriverReach gravelReach() { return {"GravelReach", 200.0, 12.0, 20, 3, 5, 0.0008, 1.0, 10.2, 30.0, 0}; }

const std::vector<DriverSand>& driverSands() {
    static const std::vector<DriverSand> sands = {
        {"0.1 mm", 0.0001, 0.0075, false}, {"2 mm", 0.002, 0.196, false}, {"8 mm bed load", 0.008, 0.41, true}};
    return sands;
}

std::string rowName(const DriverReach& reach, const DriverRow& row) {
    std::ostringstream n;
    n << reach.name << ", F 68 " << row.f68 << ", F 90 " << row.f90 << ", " << row.sand->name << ", F 37 " << row.f37
      << (row.recirculated ? ", recirculated" : ", clear inflow");
    return n.str();
}

bool runDriverFlowStage(const DriverReach& reach, int f68, bool bedrough, std::string* log) {
    resetSedimentInflowState();
    std::string control = reachControl(reach, f68, "YWMH");
    if (bedrough) {
        // Letter Y reads the bed roughness of F 90 1 from "bedrough".
        std::ofstream("bedrough") << reachBedrough(reach);
        control += "F 90 1\n";
    }
    runCaseInFolder(control, reachKoosurf(reach));
    if (bedrough) std::filesystem::remove("bedrough");
    const std::string text = readFolderFile("ravavu");
    if (log) *log = text;
    if (text.find("Solution converged\n") == std::string::npos || !exists("result.end") || !exists("koosurf.t"))
        return false;
    const std::string name = stageName(f68, bedrough);
    keep("result.end", "result." + name);
    keep("koosurf.t", "koosurf." + name);
    return true;
}

DriverOutcome runDriverRow(const DriverReach& reach, const DriverRow& row, int steps, double dt,
                           const std::string& extraLines) {
    DriverOutcome o;
    const bool bedrough = row.f90 == 1;
    const std::string name = stageName(row.f68, bedrough);
    if (!exists("result." + name)) return o;  // its flow stage did not converge
    keep(("result." + name).c_str(), "result");
    const std::string koosurf = readFolderFile("koosurf." + name);
    if (bedrough) std::ofstream("bedrough") << reachBedrough(reach);
    std::string control = reachControl(reach, row.f68, "YRSH");
    std::string k1 = "K 1 " + std::to_string(steps);
    if (reach.surfaceEvery > 0) k1 += " " + std::to_string(reach.surfaceEvery);
    control.replace(control.find("K 1 4000 100"), 12, k1);
    o.surfaceExpected = reach.surfaceEvery > 0 ? steps / reach.surfaceEvery : 0;
    const DriverSand& s = *row.sand;
    control += "S 1 " + format("%g", s.diameter) + " " + format("%g", s.fall) + "\n";
    if (s.bedLoad) control += "F 84 5\n";
    control += "N 0 1 1.0\nF 33 " + format("%g", dt) + " 3\nF 26 0.6\nF 1 D\nF 263 2 1\n";
    control += "F 37 " + std::to_string(row.f37) + "\nF 90 " + std::to_string(row.f90) + "\n";
    if (row.f90 >= 3) control += "F 103 2\n";
    if (row.recirculated) control += "F 174 0 1\n";
    control += extraLines;

    StepWatch watch;
    watch.columnsY = reach.columnsY;
    watch.discharge = 1000 * reach.discharge;
    Watch = &watch;
    setMorphologyTscStageObserver(atStage);
    resetSedimentInflowState();
    runCaseInFolder(control, koosurf);
    setMorphologyTscStageObserver(nullptr);
    Watch = nullptr;
    if (bedrough) std::filesystem::remove("bedrough");

    o.status = startupRunStatus();
    o.log = readFolderFile("ravavu");
    readSurfaceSummary(o);
    o.layerBound = o.log.find("the sediment of the active layer limited the erosion") != std::string::npos;
    o.ran = o.log.find("Total change in bed levels") != std::string::npos;
    if (!o.ran) return o;
    const double in = FractionInflowMass[1] + FractionDumpedMass[1], out = FractionOutflowMass[1];
    const double defect = in - FractionDredgedMass[1] - out - (FractionSuspendedMass[1] - InitialSuspendedMass[1]) -
                          FractionBedLayerChange[1];
    o.out = out;
    o.moved = std::max(std::fabs(in), std::fabs(out));
    o.books = o.moved > 0 ? std::fabs(defect) / o.moved : 0;
    o.sectionLow = watch.low;
    o.sectionHigh = watch.high;
    o.feedGap = watch.feedGap;
    const auto bed = koosurfBed(koosurf);
    o.outlet[0] = lineChange(bed, reach.columnsX, reach.columnsY);
    o.outlet[1] = lineChange(bed, reach.columnsX + 1, reach.columnsY);
    o.inlet = lineChange(bed, 1, reach.columnsY);
    return o;
}

DriverBands driverBands() {
    DriverBands b;
    // The bands of docs/limits.md ("Bed processes"), measured over the whole
    // table (bench/sediment/kobru_drivers), the measured ends rounded outward
    // to two decimals; a band is widened only where the whole table, measured
    // again, reaches past it. Measured again since the layer reads its wall
    // law at h / e (the gravel near its threshold moves under F 68 3: 0.71 to
    // 1.33 of F 68 0's load, 0 to 0.16 before) and since F 68 3's columns mix
    // with the depth mean of the 3D flow's eddy viscosity: its 2 mm sand runs
    // up to 1.49 (1.64 before), its 0.1 mm sand on the gravel reach down to
    // 0.83 (0.98), its 8 mm gravel on the sand river up to 1.45 (1.33); F 68 1's
    // 8 mm gravel there no lower than 0.34 (0.27).
    b.loadLow[1][0] = 0.96;
    b.loadHigh[1][0] = 1.06;
    b.loadLow[1][1] = 0.33;
    b.loadHigh[1][1] = 0.96;
    b.loadLow[3][0] = 0.82;
    b.loadHigh[3][0] = 1.49;
    b.loadLow[3][1] = 0.70;
    b.loadHigh[3][1] = 1.45;
    return b;
}

std::vector<std::string> rowFailures(const DriverBands& b, const DriverRow& row, const DriverOutcome& o,
                                     const DriverOutcome& main) {
    std::vector<std::string> failures;
    auto fail = [&](const std::string& what) { failures.push_back(what); };
    char text[240];
    // Every due update made or counted: the summary counts as due what the
    // row's K 1 makes due; a run that made none of them ends not converged
    // and says so, one that made some ends as a run whose surface moved (0),
    // or not converged where it says its flow did not settle otherwise.
    if (o.surfaceDue != o.surfaceExpected || o.surfaceMade < 0 || o.surfaceMade > o.surfaceDue) {
        std::snprintf(text, sizeof text,
                      "the summary counts %d surface updates made of %d due where K 1 makes %d due (-1: not said)",
                      o.surfaceMade, o.surfaceDue, o.surfaceExpected);
        fail(text);
    } else if (o.surfaceDue > 0 && o.surfaceMade == 0) {
        if (o.status != 3 || !o.neverMovedSaid) {
            std::snprintf(text, sizeof text,
                          "no update of %d due was made, and the run ended %d%s", o.surfaceDue, o.status,
                          o.neverMovedSaid ? "" : " without saying the surface never moved");
            fail(text);
        }
    } else if ((o.status != 0 && !(o.status == 3 && o.notSettledSaid)) || o.neverMovedSaid) {
        std::snprintf(text, sizeof text, "the run made %d of %d due surface updates and ended %d%s", o.surfaceMade,
                      o.surfaceDue, o.status, o.neverMovedSaid ? ", saying the surface never moved" : "");
        fail(text);
    }
    if (!o.ran) {
        fail("the run did not reach its end report");
        return failures;
    }
    if (o.moved >= b.measurableLoad && !(o.books <= b.booksShare)) {
        std::snprintf(text, sizeof text, "books open by %.3g %% of the sand moved at the end", 100 * o.books);
        fail(text);
    }
    if (row.f68 != 0 && !(o.sectionLow >= b.sectionLow && o.sectionHigh <= b.sectionHigh)) {
        std::snprintf(text, sizeof text, "sections carry %.3f to %.3f Q", o.sectionLow, o.sectionHigh);
        fail(text);
    }
    if (row.recirculated && !(o.feedGap <= b.feedShare)) {
        std::snprintf(text, sizeof text, "a step fed %.3g %% more or less than the step before let out",
                      100 * o.feedGap);
        fail(text);
    }
    if (row.f68 == 0 || !main.ran) return failures;
    for (int k = 0; k < 2; ++k) {
        const double allowed = std::max(b.outletMillimetres / 1000, b.outletShare * std::fabs(main.outlet[k]));
        if (!(std::fabs(o.outlet[k] - main.outlet[k]) <= allowed)) {
            std::snprintf(text, sizeof text, "outlet line %d moved %+.1f mm where the 3D flow's moved %+.1f mm",
                          k + 1, 1000 * o.outlet[k], 1000 * main.outlet[k]);
            fail(text);
        }
    }
    if (main.out >= b.measurableLoad) {
        const double ratio = o.out / main.out;
        const int kind = row.sand->bedLoad ? 1 : 0;
        const double low = b.loadLow[row.f68][kind], high = b.loadHigh[row.f68][kind];
        if (!(ratio >= low && ratio <= high)) {
            std::snprintf(text, sizeof text, "load %.3g of the 3D flow's, outside %.2f to %.2f", ratio, low, high);
            fail(text);
        }
    }
    return failures;
}
