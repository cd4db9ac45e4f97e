// The sediment runs of the depth-averaged drivers (F 68 1, 3) against the 3D
// flow (F 68 0), the whole table of docs/limits.md: two reaches of our own (a
// sand river 320 m x 20 m whose sediment runs have a surface update due every
// 30 steps, and a gravel reach near the threshold of its 8 mm gravel under a
// rigid lid; tests/support/driver_reaches.h) x F 68 0, 1, 3 x F 90 0 to 6 (1
// with a bedrough file, which letter Y reads) x 0.1 mm, 2 mm and 8 mm (bed
// load) x F 37 1, 2 x the load recirculated or a clear inflow. Each driver
// runs its own flow stage; each row prints the surface updates made of those
// due and the run's exit status, the sand out and its share of the 3D flow's, the books at
// the end, the sections' discharge over every step, the bed change of the
// inlet and the last two grid lines, and the largest gap between a step's
// recirculated feed and what the step before let out; then the bands over
// the rows (with their counts) and the rows outside the table's measures.
//
//     build/bench/kobru_drivers                      # both reaches, 120 steps of 60 s
//     build/bench/kobru_drivers --reach gravel --steps 60
//
// Options: --reach sand|gravel|both, --steps N, --dt S, --f90 LIST (e.g.
// 0,4), --extra LINE (a control line added to every sediment run, e.g.
// "F 106 0.01"), --dir PATH (keeps the case folder), --check (exit status 1
// when a row is outside the measures). A row whose log says the active
// layer bounded the erosion of a step is marked "active layer bound": its
// erosion follows the time step.
#include "bench/bench_folder.h"

#include "support/case_folder.h"
#include "support/driver_reaches.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct Options {
    std::vector<DriverReach> reaches{sandRiver(), gravelReach()};
    int steps = 120;
    double dt = 60;
    std::vector<int> f90{0, 1, 2, 3, 4, 5, 6};
    std::string extra;
    std::string dir;
    bool check = false;
};

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "kobru_drivers: %s\nusage: kobru_drivers [--reach sand|gravel|both] [--steps N] [--dt S] "
                         "[--f90 0,4] [--extra LINE] [--dir PATH] [--check]\n", why);
    std::exit(64);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        auto value = [&]() -> std::string {
            if (a + 1 >= argc) usage(("missing value after " + arg).c_str());
            return argv[++a];
        };
        if (arg == "--reach") {
            const std::string v = value();
            if (v == "sand") o.reaches = {sandRiver()};
            else if (v == "gravel") o.reaches = {gravelReach()};
            else if (v != "both") usage("--reach takes sand, gravel or both");
        } else if (arg == "--steps") {
            o.steps = std::atoi(value().c_str());
            if (o.steps < 1) usage("--steps needs a positive count");
        } else if (arg == "--dt") {
            o.dt = std::atof(value().c_str());
            if (!(o.dt > 0)) usage("--dt needs a positive time step");
        } else if (arg == "--f90") {
            o.f90.clear();
            const std::string v = value();
            for (const char* p = v.c_str(); *p;) {
                char* end = nullptr;
                const long n = std::strtol(p, &end, 10);
                if (end == p || n < 0 || n > 6) usage("--f90 takes values 0 to 6 separated by commas");
                o.f90.push_back(static_cast<int>(n));
                p = *end == ',' ? end + 1 : end;
            }
        } else if (arg == "--extra") {
            o.extra += value() + "\n";
        } else if (arg == "--dir") {
            o.dir = value();
        } else if (arg == "--check") {
            o.check = true;
        } else {
            usage(("unknown argument " + arg).c_str());
        }
    }
    return o;
}

// Smallest and largest of a measure over the rows, with their count.
struct Band {
    double low = 0, high = 0;
    int count = 0;
    void take(double v) {
        if (count == 0 || v < low) low = v;
        if (count == 0 || v > high) high = v;
        ++count;
    }
    void print(const char* what) const {
        if (count > 0) std::printf("  %s: %.5g to %.5g (%d)\n", what, low, high, count);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    omp_set_num_threads(1);
    ScratchFolder scratch;
    if (o.dir.empty()) {
        if (!enterBenchFolder(("kobru_drivers_" + std::to_string(getpid())).c_str())) usage("cannot make a folder");
        scratch.path = std::filesystem::current_path();
    } else {
        std::error_code error;
        std::filesystem::create_directories(o.dir, error);
        if (chdir(o.dir.c_str()) != 0) usage(("cannot enter " + o.dir).c_str());
    }
    std::printf("case folder %s%s\n%d steps of %g s\n", std::filesystem::current_path().c_str(),
                o.dir.empty() ? " (removed at the end; --dir keeps one)" : "", o.steps, o.dt);
    if (!o.extra.empty()) std::printf("every sediment run adds:\n%s", o.extra.c_str());

    const DriverBands bands = driverBands();
    int failed = 0, rows = 0;
    std::map<std::string, Band> measured;
    // Per driver: the surface updates due and made over the rows, and the
    // rows that made all, some and none of theirs.
    struct Updates {
        int due = 0, made = 0, all = 0, some = 0, none = 0;
    };
    std::map<int, Updates> updates;
    for (const DriverReach& reach : o.reaches) {
        for (int f68 : {0, 1, 3})
            for (bool bedrough : {false, true}) {
                if (bedrough && std::find(o.f90.begin(), o.f90.end(), 1) == o.f90.end()) continue;
                std::string log;
                if (!runDriverFlowStage(reach, f68, bedrough, &log)) {
                    std::printf("%s, F 68 %d%s: the flow stage did not converge\n", reach.name, f68,
                                bedrough ? ", bedrough" : "");
                    ++failed;
                }
            }
        for (int f90 : o.f90)
            for (const DriverSand& sand : driverSands())
                for (int f37 : {1, 2})
                    for (bool recirculated : {true, false}) {
                        DriverOutcome main;
                        for (int f68 : {0, 1, 3}) {
                            const DriverRow row{f68, f90, &sand, f37, recirculated};
                            const DriverOutcome r = runDriverRow(reach, row, o.steps, o.dt, o.extra);
                            if (f68 == 0) main = r;
                            const std::string name = rowName(reach, row);
                            ++rows;
                            std::printf("%s: surface updated in %d of %d due, exit %d; ", name.c_str(), r.surfaceMade,
                                        r.surfaceDue, r.status);
                            if (r.surfaceDue > 0) {
                                Updates& u = updates[f68];
                                u.due += r.surfaceDue;
                                u.made += std::max(r.surfaceMade, 0);
                                ++(r.surfaceMade == r.surfaceDue ? u.all : r.surfaceMade > 0 ? u.some : u.none);
                            }
                            const double ratio = f68 != 0 && main.ran && main.out > 0 ? r.out / main.out : 1.0;
                            std::printf("%.4g kg out (%.3f of F 68 0's), books %.2g %%, sections %.4f to %.4f, "
                                        "inlet %+.1f mm, outlet %+.1f %+.1f mm",
                                        r.out, ratio, 100 * r.books, r.sectionLow, r.sectionHigh,
                                        1000 * r.inlet, 1000 * r.outlet[0], 1000 * r.outlet[1]);
                            if (recirculated) std::printf(", feed gap %.2g %%", 100 * r.feedGap);
                            if (r.layerBound) std::printf(", active layer bound");
                            std::printf("\n");
                            for (const std::string& f : rowFailures(bands, row, r, main)) {
                                std::printf("  OUTSIDE: %s\n", f.c_str());
                                ++failed;
                            }
                            if (!r.ran) continue;
                            const std::string driver = "F 68 " + std::to_string(f68);
                            // The books of a run that moves grams are its rounding.
                            if (r.moved >= bands.measurableLoad)
                                measured[driver + " books (%), rows moving 10 kg or more"].take(100 * r.books);
                            if (f68 != 0) {
                                measured[driver + " sections (Q), lowest and highest of each row"].take(r.sectionLow);
                                measured[driver + " sections (Q), lowest and highest of each row"].take(r.sectionHigh);
                                if (main.ran && main.out >= bands.measurableLoad)
                                    measured[driver + " load over F 68 0's, " + sand.name].take(ratio);
                                for (int k = 0; k < 2; ++k)
                                    measured[driver + " outlet line minus F 68 0's (mm), two a row"].take(
                                        1000 * (r.outlet[k] - main.outlet[k]));
                            }
                            if (recirculated) measured[driver + " feed gap (%)"].take(100 * r.feedGap);
                            std::fflush(stdout);
                        }
                    }
    }
    std::printf("bands over the rows (count):\n");
    for (const auto& m : measured) m.second.print(m.first.c_str());
    for (const auto& u : updates)
        std::printf("  F 68 %d surface updates: %d made of %d due (rows: %d all made, %d some, %d none)\n", u.first,
                    u.second.made, u.second.due, u.second.all, u.second.some, u.second.none);
    std::printf("%d rows, %d outside the table's measures\n", rows, failed);
    if (failed > 0 && !scratch.path.empty()) {
        std::printf("the case folder is kept for the rows outside\n");
        scratch.path.clear();
    }
    return o.check && failed > 0 ? 1 : 0;
}
