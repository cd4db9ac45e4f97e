// Does a steady run whose water surface moves end on a settled surface? Runs
// a case as kobru_run does (letters Y, W and H), then, when it converged,
//   - carries it on for MORE further outer iterations with the verdict held
//     (the surface updates on their schedule, the run not allowed to stop)
//     and prints how far that moves the wet grid points;
//   - continues it RESTARTS times from its own koosurf.t and result.end
//     (letters Y, R, W, H in a folder of its own, the guide's recipe) and
//     prints how far each continuation moves them, and where the reference
//     column's top (the mean of its four corner points, the level the
//     outlet holds) ends against the level the first koosurf gives it.
// Every run prints how it ended and the verdict's lines of the log.
//
//     build/bench/kobru_surface_settle [options] [data set ...]
//
// The case: --case DIR copies "control" and "koosurf" from DIR (the sample:
// examples/channel); without it a straight reach is written: --reach L B
// (200 20), --columns NX NY (40 10), --depth H at the outlet (1.0), --slope S
// of the bed (0.001), --start-slope S of the start surface (0: flat at the
// outlet level), --pivot reference (the start surface turns about the
// reference column's centre instead of the outlet line, so that its top
// stands at the depth H whatever the slope), --strickler M (35), --layers N
// (10), G 6 1 0 0 0.3 1.0 with the reference column one in from the outlet
// in the middle. --q Q
// sets the discharge of both groups (F 237 1 and 2); --iters N the K 1 limit
// (20000, the G 6 schedule 100); every further argument is a data set that
// replaces the case's data set of the same code ("F 36 9", "F 323 1").
// --more N (20000), --restarts N (2), --dir PATH (kept; by default a folder
// under the temp directory, removed at the end), --compare FILE (a koosurf.t
// of another run of the same grid: the largest difference of the first run's
// surface from it, as the runs of two starts are compared).
#include "bench/bench_case.h"
#include "bench/bench_folder.h"
#include "core/flow/surface_verdict.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/flow_outcome.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/run/run_control.h"
#include "core/run/run_letters.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Options {
    std::string caseDir, dir, compare;
    double length = 200, width = 20, depth = 1.0, slope = 0.001, strickler = 35, q = -1, startSlope = 0;
    bool referencePivot = false;
    int nx = 40, ny = 10, layers = 10, iters = 20000, more = 20000, restarts = 2;
    std::vector<std::string> lines;
};

bool parse(int argc, char** argv, Options& o) {
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        auto next = [&](int n) { return a + n < argc; };
        if (arg == "--case" && next(1)) o.caseDir = argv[++a];
        else if (arg == "--dir" && next(1)) o.dir = argv[++a];
        else if (arg == "--reach" && next(2)) o.length = std::atof(argv[++a]), o.width = std::atof(argv[++a]);
        else if (arg == "--columns" && next(2)) o.nx = std::atoi(argv[++a]), o.ny = std::atoi(argv[++a]);
        else if (arg == "--depth" && next(1)) o.depth = std::atof(argv[++a]);
        else if (arg == "--slope" && next(1)) o.slope = std::atof(argv[++a]);
        else if (arg == "--start-slope" && next(1)) o.startSlope = std::atof(argv[++a]);
        else if (arg == "--pivot" && next(1) && std::strcmp(argv[a + 1], "reference") == 0) o.referencePivot = true, ++a;
        else if (arg == "--compare" && next(1)) o.compare = argv[++a];
        else if (arg == "--strickler" && next(1)) o.strickler = std::atof(argv[++a]);
        else if (arg == "--layers" && next(1)) o.layers = std::atoi(argv[++a]);
        else if (arg == "--q" && next(1)) o.q = std::atof(argv[++a]);
        else if (arg == "--iters" && next(1)) o.iters = std::atoi(argv[++a]);
        else if (arg == "--more" && next(1)) o.more = std::atoi(argv[++a]);
        else if (arg == "--restarts" && next(1)) o.restarts = std::atoi(argv[++a]);
        else if (arg.rfind("--", 0) == 0) return false;
        else o.lines.push_back(arg);
    }
    return o.nx >= 2 && o.ny >= 1 && o.layers >= 1 && o.iters >= 1;
}

std::string readText(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// The code of a data-set line ("F 237").
std::string codeOf(const std::string& line) { return line.substr(0, line.find(' ', 2)); }

// The reach of the options, written as the guide's second case writes it.
void writeReach(const Options& o) {
    std::ofstream koosurf("koosurf");
    char line[160];
    // The start surface turns about the outlet line, or about the centre of
    // the reference column (column nx, between grid lines nx - 1 and nx).
    const double pivot = o.referencePivot ? o.length * (o.nx - 1.5) / o.nx : o.length;
    for (int i = 1; i <= o.nx + 1; ++i)
        for (int j = 1; j <= o.ny + 1; ++j) {
            const double x = o.length * (i - 1) / o.nx, y = o.width * (j - 1) / o.ny;
            std::snprintf(line, sizeof line, "%d %d %.4f %.4f %.5f %.5f\n", i, j, x, y,
                          o.slope * o.length * (o.nx + 1 - i) / o.nx, o.depth + o.startSlope * (pivot - x));
            koosurf << line;
        }
    const double q = o.q > 0 ? o.q : 20.0;
    std::ofstream control("control");
    control << "T Reach " << o.length << " m x " << o.width << " m\n"
            << "F 2 YWH\n"
            << "G 1 " << o.nx + 3 << " " << o.ny + 3 << " " << o.layers + 2 << " 1\n"
            << "W 1 " << o.strickler << " " << q << " " << o.depth << "\n"
            << "F 36 0\nF 64 11\nF 314 1 1\n"
            << "F 237 1 " << q << "\nF 237 2 " << q << "\n"
            << "K 1 20000 100\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n"
            << "G 6 1 0 0 0.3 1.0\n"
            << "F 91 " << o.nx << " " << o.ny / 2 + 1 << "\n"
            << "G 26 1 1\n";
}

// The control of the case with the run letters, the discharge, the K 1
// limit and the lines of the options (each replaces the data set of its code).
void writeControl(const Options& o, const std::string& letters) {
    std::vector<std::string> extra = o.lines;
    char k1[64];
    std::snprintf(k1, sizeof k1, "K 1 %d 100", o.iters);
    extra.insert(extra.begin(), k1);
    std::istringstream in(readText("control"));
    std::string text, line;
    while (std::getline(in, line)) {
        bool replaced = false;
        for (const std::string& e : extra) replaced = replaced || codeOf(e) == codeOf(line);
        if (replaced) continue;
        if (line.rfind("F 2 ", 0) == 0) line = "F 2 " + letters;
        if (o.q > 0 && line.rfind("F 237 ", 0) == 0) line = line.substr(0, 8) + std::to_string(o.q);
        text += line + "\n";
    }
    for (const std::string& e : extra)
        if (codeOf(e) != "K 1" || e == k1) text += e + "\n";
    std::ofstream("control", std::ios::trunc) << text;
}

// The surface of the grid in memory: level and wetness by grid point.
struct Surface {
    std::vector<double> level;
    std::vector<char> wet;
};

bool columnWet(int i, int j) { return i >= 0 && i <= ni + 1 && j >= 0 && j <= nj + 1 && zval[i][j][0] > 0; }

Surface surfaceNow() {
    Surface s;
    if (!zval) return s;
    for (int i = 0; i <= ni + 1; ++i)
        for (int j = 0; j <= nj + 1; ++j) {
            s.level.push_back(zval[i][j][nk]);
            s.wet.push_back(columnWet(i, j) || columnWet(i, j + 1) || columnWet(i + 1, j + 1) || columnWet(i + 1, j));
        }
    return s;
}

// Largest difference over the points wet in both, and where.
void printDifference(const char* what, const Surface& a, const Surface& b) {
    double d = -1;
    int at = -1;
    for (std::size_t p = 0; p < a.level.size() && p < b.level.size(); ++p)
        if (a.wet[p] && b.wet[p] && std::fabs(a.level[p] - b.level[p]) > d) {
            d = std::fabs(a.level[p] - b.level[p]);
            at = static_cast<int>(p);
        }
    if (at < 0) {
        std::printf("  %s: no wet grid point to compare\n", what);
        return;
    }
    std::printf("  %s: wet grid points moved by at most %.6f m (grid point %d %d)\n", what, d, at / (nj + 2),
                at % (nj + 2));
}

// The mean level of block 1's inflow grid line.
double inletLevel() {
    const BlockRecord& b = BlockTable[1];
    double sum = 0;
    int n = 0;
    for (int j = b.jstart - 1; j <= b.jend; ++j) sum += zval[b.istart - 1][j][nk], ++n;
    return n > 0 ? sum / n : 0;
}

// The top of the reference column: the mean of its four corner points.
double referenceTop() {
    const int i = Fint(91, 1), j = Fint(91, 2);
    if (i < 1 || j < 1 || i > ni + 1 || j > nj + 1) return NAN;
    return 0.25 * (zval[i - 1][j - 1][nk] + zval[i][j - 1][nk] + zval[i][j][nk] + zval[i - 1][j][nk]);
}

const char* outcomeName(FlowOutcome f) {
    switch (f) {
    case FlowOutcome::Converged: return "converged";
    case FlowOutcome::NotConverged: return "not converged";
    case FlowOutcome::Diverged: return "diverged";
    default: return "ended otherwise";
    }
}

// The log lines of the verdict the run wrote after `from` bytes of the log.
void printVerdictLines(std::size_t from) {
    const std::string log = readText("ravavu");
    std::istringstream in(log.size() > from ? log.substr(from) : "");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Surface settled", 0) == 0 || line.rfind("Solution", 0) == 0 ||
            line.rfind("The water surface", 0) == 0 || line.rfind("Surface tolerance", 0) == 0)
            std::printf("    %s\n", line.c_str());
}

// Copies the control, the surface and the flow a run left into a new folder,
// as the guide's continuation recipe does (koosurf.t becomes koosurf,
// result.end becomes result), with the run letters Y, R, W, H.
bool prepareContinuation(const fs::path& from, const fs::path& to, const Options& o) {
    std::error_code error;
    fs::create_directories(to, error);
    fs::copy_file(from / "control", to / "control", fs::copy_options::overwrite_existing, error);
    if (!error) fs::copy_file(from / "koosurf.t", to / "koosurf", fs::copy_options::overwrite_existing, error);
    if (!error) fs::copy_file(from / "result.end", to / "result", fs::copy_options::overwrite_existing, error);
    if (error || chdir(to.c_str()) != 0) return false;
    Options next = o;
    next.lines.clear();
    next.q = -1;
    writeControl(next, "YRWH");
    return chdir(from.c_str()) == 0;
}

// The largest difference of the surface in memory from the levels of a
// koosurf.t of the same grid, over the grid points wet here.
void compareWith(const std::string& file) {
    std::ifstream in(file);
    if (!in) {
        std::printf("  cannot read %s to compare\n", file.c_str());
        return;
    }
    const Surface now = surfaceNow();
    double d = -1, x, y, bed, level;
    int i, j, at = -1;
    while (in >> i >> j >> x >> y >> bed >> level) {
        if (i < 0 || j < 0 || i > ni + 1 || j > nj + 1) continue;
        const std::size_t p = static_cast<std::size_t>(i) * (nj + 2) + j;
        if (p < now.level.size() && now.wet[p] && std::fabs(now.level[p] - level) > d) {
            d = std::fabs(now.level[p] - level);
            at = static_cast<int>(p);
        }
    }
    if (at < 0) std::printf("  no wet grid point to compare with %s\n", file.c_str());
    else
        std::printf("  against %s: wet grid points differ by at most %.6f m (grid point %d %d)\n", file.c_str(), d,
                    at / (nj + 2), at % (nj + 2));
}

void printRun(const char* name, double heldLevel) {
    std::printf("%s: %s after %d iterations, inlet level %.5f m, reference column top %.5f m (%+.6f m from the "
                "level koosurf gives it)\n",
                name, outcomeName(lastFlowOutcome()), Iter.load(), inletLevel(), referenceTop(),
                referenceTop() - heldLevel);
    printVerdictLines(0);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: kobru_surface_settle [--case DIR] [--reach L B] [--columns NX NY] [--depth H] "
                     "[--slope S] [--start-slope S] [--pivot reference] [--strickler M] [--layers N] [--q Q] [--iters N] "
                     "[--more N] [--restarts N] [--dir PATH] [--compare FILE] [data set ...]\n");
        return 2;
    }
    const fs::path caseDir = o.caseDir.empty() ? fs::path() : fs::absolute(o.caseDir);
    ScratchFolder scratch;
    if (o.dir.empty()) {
        if (!enterBenchFolder(("kobru_surface_settle_" + std::to_string(getpid())).c_str())) return 2;
        scratch.path = fs::current_path();
    } else {
        std::error_code error;
        fs::create_directories(o.dir, error);
        if (chdir(o.dir.c_str()) != 0) {
            std::fprintf(stderr, "kobru_surface_settle: cannot enter %s\n", o.dir.c_str());
            return 2;
        }
    }
    std::printf("case folder %s%s\n", fs::current_path().c_str(),
                o.dir.empty() ? " (removed at the end; --dir keeps one)" : "");
    if (caseDir.empty()) {
        writeReach(o);
    } else {
        std::error_code error;
        fs::copy_file(caseDir / "control", "control", fs::copy_options::overwrite_existing, error);
        fs::copy_file(caseDir / "koosurf", "koosurf", fs::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "kobru_surface_settle: no control and koosurf in %s\n", caseDir.c_str());
            return 2;
        }
    }
    writeControl(o, "YWH");
    for (const std::string& l : o.lines) std::printf("line %s\n", l.c_str());

    // The level koosurf gives the reference column: the mean of its four
    // corner levels.
    double held = NAN;
    {
        std::ifstream control("control");
        std::string line;
        int ri = 0, rj = 0;
        while (std::getline(control, line))
            if (line.rfind("F 91 ", 0) == 0) std::sscanf(line.c_str() + 5, "%d %d", &ri, &rj);
        std::ifstream in("koosurf");
        double sum = 0, x, y, bed, level;
        int n = 0, i, j;
        while (in >> i >> j >> x >> y >> bed >> level)
            if ((i == ri || i == ri - 1) && (j == rj || j == rj - 1)) sum += level, ++n;
        if (n == 4) held = sum / 4;
    }

    const fs::path top = fs::current_path();
    fs::create_directories(top / "run");
    fs::rename(top / "control", top / "run" / "control");
    fs::rename(top / "koosurf", top / "run" / "koosurf");
    if (chdir((top / "run").c_str()) != 0) return 2;
    resetBenchCase();
    initial();
    printRun("run", held);
    if (!o.compare.empty()) compareWith(o.compare);
    if (lastFlowOutcome() != FlowOutcome::Converged) return 0;
    const Surface settled = surfaceNow();
    if (o.restarts > 0 && !prepareContinuation(top / "run", top / "continuation1", o)) {
        std::fprintf(stderr, "kobru_surface_settle: cannot make %s\n", (top / "continuation1").c_str());
        return 1;
    }

    if (o.more > 0) {
        Kint(1, 1) = o.more;
        holdSurfaceVerdict(true);
        runLetter('W');
        holdSurfaceVerdict(false);
        std::printf("carried on for %d iterations (the verdict held):\n", o.more);
        printDifference("from the converged surface", settled, surfaceNow());
        std::printf("  inlet level %.5f m, reference column top %.5f m\n", inletLevel(), referenceTop());
    }

    Surface last = settled;
    for (int k = 1; k <= o.restarts; ++k) {
        const fs::path folder = top / ("continuation" + std::to_string(k));
        if (chdir(folder.c_str()) != 0) return 1;
        resetBenchCase();
        initial();
        char name[40];
        std::snprintf(name, sizeof name, "continuation %d", k);
        printRun(name, held);
        const Surface now = surfaceNow();
        printDifference("from the surface it started from", last, now);
        last = now;
        if (lastFlowOutcome() != FlowOutcome::Converged) break;
        if (k < o.restarts && !prepareContinuation(folder, top / ("continuation" + std::to_string(k + 1)), o)) return 1;
    }
    if (chdir(top.c_str()) != 0) return 1;
    return 0;
}
