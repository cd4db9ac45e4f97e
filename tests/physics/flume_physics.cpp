/*
 * The friction law is solved for a slope, bisected for a normal depth and stepped upstream for a
 * backwater curve, without touching case state. Running a flume does touch it: the state is reset,
 * the two input files are written, initial() is called, and the results are then copied from the
 * global cell arrays into a FlumeRun that no longer depends on them. The continuity table parser
 * works only on the log text its caller passes in.
 */
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

double lawFrictionSlope(double u, double r, double ks) {
    // This is the law solved for u*, a shear velocity in m/s; the slope then follows from u*^2 = g
    // R S.
    const double ratio = u / (5.75 * std::log10(12.2 * r / ks));
    return ratio * ratio / (Gravity * r);
}

namespace {

// The wetted perimeter counts the bed and both walls but not the surface: 2 m by 0.4 m gives 0.8 /
// 2.8 = 0.286 m.
double radius(double width, double h) { return width * h / (width + 2 * h); }

}  // namespace

double lawNormalDepth(double q, double width, double slope, double ks) {
    double lo = 1e-3, hi = 100.0;
    for (int k = 0; k < 200; ++k) {
        // Friction slope falls as depth grows, so a value above the target means the trial is too
        // shallow and raises lo.
        const double h = 0.5 * (lo + hi);
        (lawFrictionSlope(q / (width * h), radius(width, h), ks) > slope ? lo : hi) = h;
    }
    return 0.5 * (lo + hi);
}

std::vector<double> standardStepDepths(const FlumeShape& s, double ks, double x0, double h0, double frictionScale) {
    auto head = [&](double x, double h) {
        const double u = s.discharge / (s.width * h);
        return s.bed(x) + h + u * u / (2 * Gravity);
    };
    auto friction = [&](double h) {
        return frictionScale * lawFrictionSlope(s.discharge / (s.width * h), radius(s.width, h), ks);
    };
    // Above this depth the head rises with depth, so the bisection has one root to find. For 0.5
    // m3/s over 2 m it is cbrt(0.25^2 / 9.81) = 0.185 m.
    const double critical = std::cbrt(std::pow(s.discharge / s.width, 2) / Gravity);
    // The 1e-9 keeps a quotient rounded just below a whole number from losing a line. With x0 =
    // 38.5 and dx = 1 there are 39 lines, x = 0 to 38.
    const int lines = static_cast<int>(x0 / s.dx() + 1e-9) + 1;
    std::vector<double> depth(lines);
    double x = x0, h = h0;
    for (int line = lines - 1; line >= 0; --line) {
        const double target = line * s.dx();
        // Position and depth carry over from line to line, and the last step is cut short to end
        // on the line. If x0 lies on a line, that line simply gets h0.
        while (x > target + 1e-12) {
            // One step upstream: energy balance with the mean friction slope
            // of its two ends, solved by bisection on the subcritical branch.
            const double step = std::fmin(0.05, x - target), xu = x - step, hd = h, e = head(x, hd);
            double lo = critical, hi = hd + 10.0;
            for (int k = 0; k < 100; ++k) {
                const double m = 0.5 * (lo + hi);
                (head(xu, m) - 0.5 * (friction(m) + friction(hd)) * step > e ? hi : lo) = m;
            }
            h = 0.5 * (lo + hi);
            x = xu;
        }
        depth[line] = h;
    }
    return depth;
}

FlumeRun runFlume(const std::string& control, const std::string& koosurf, const FlumeShape& s, int profileColumn) {
    resetCaseState();
    {
        // Each temporary stream closes at the end of its statement, so both files are complete
        // before initial() runs.
        std::ofstream("control") << control;
        std::ofstream("koosurf") << koosurf;
    }
    initial();

    FlumeRun r;
    std::stringstream text;
    text << std::ifstream("ravavu").rdbuf();
    const std::string log = text.str();
    r.converged = log.find("Solution converged\n") != std::string::npos;
    r.logTail = log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    // Without cells the vectors stay empty, so callers must check converged before indexing them.
    if (NoCells <= 0) return r;

    const int lastColumn = s.columnsX + 1, lastRow = s.columnsY + 1;
    r.cellsPerColumn = static_cast<int>(columnCells(2, 2).size());
    r.sectionFlux.assign(lastColumn + 1, 0.0);
    r.pressure.assign(lastColumn + 1, 0.0);
    for (int i = 2; i <= lastColumn; ++i) {
        r.sectionFlux[i] = sectionFlux(i);
        r.pressure[i] = sectionPressure(i);
    }
    r.depth.assign(lastColumn + 1, 0.0);
    r.level.assign(lastColumn + 1, 0.0);
    for (int i = 1; i <= lastColumn; ++i) {
        r.depth[i] = lineDepth(i);
        r.level[i] = lineLevel(i);
    }
    for (int i = 3; i < lastColumn; ++i)
        for (int j = 2; j <= lastRow; ++j)
            for (int c : columnCells(i, j)) r.worstCellDefect = std::fmax(r.worstCellDefect, std::fabs(cellOutflow(c)));

    // Centre line: the mean of the two columns beside it (even count) or the
    // middle column.
    const int ja = (s.columnsY + 1) / 2 + 1, jb = s.columnsY + 3 - ja;  // mirror columns (the same when odd)
    // Columns are numbered from 2: 8 across give ja = 5 and jb = 6, while 5 across give 4 for
    // both.
    const std::vector<int> a = columnCells(profileColumn, ja), b = columnCells(profileColumn, jb);
    if (!a.empty() && a.size() == b.size()) {
        const double bed = 0.5 * (Czcenter[a[0]] - Ckdist[a[0]] + Czcenter[b[0]] - Ckdist[b[0]]);
        for (size_t k = 0; k < a.size(); ++k) {
            r.centreZ.push_back(0.5 * (Czcenter[a[k]] + Czcenter[b[k]]) - bed);
            r.centreU.push_back(0.5 * (Cxvel[a[k]] + Cxvel[b[k]]));
            r.centreK.push_back(0.5 * (Ckinen[a[k]] + Ckinen[b[k]]));
            r.centreEpsilon.push_back(0.5 * (Cepsilon[a[k]] + Cepsilon[b[k]]));
        }
        // Bed shear of the log law in the two bed cells: tau / rho =
        // C_mu^0.25 sqrt(k) kappa U / ln(30 y / ks).
        double sum = 0;
        for (int c : {a[0], b[0]})
            sum += std::sqrt(0.3 * Ckinen[c]) * 0.4 * Cxvel[c] / std::log(30.0 * Ckdist[c] / Croughness[c]);
        // The shear is averaged before the root is taken, so this is not the mean of the two u*
        // values.
        r.centreBedUstar = std::sqrt(0.5 * sum);
        r.centreBedK = 0.5 * (Ckinen[a[0]] + Ckinen[b[0]]);
    }

    for (int i = 2; i <= lastColumn; ++i)
        for (int j = 2; j <= lastRow; ++j) {
            const std::vector<int> p = columnCells(i, j), m = columnCells(i, s.columnsY + 3 - j);
            for (size_t k = 0; k < p.size() && k < m.size(); ++k) {
                r.worstAsymmetry = std::fmax(r.worstAsymmetry, std::fabs(Cxvel[p[k]] - Cxvel[m[k]]));
                // Mirroring reverses the cross-channel velocity, so symmetric flow makes this sum
                // vanish, not the difference.
                r.worstAsymmetry = std::fmax(r.worstAsymmetry, std::fabs(Cyvel[p[k]] + Cyvel[m[k]]));
                r.worstAsymmetry = std::fmax(r.worstAsymmetry, std::fabs(Czvel[p[k]] - Czvel[m[k]]));
            }
        }
    return r;
}

double ContinuityRow::largestTerm(double suspension0) const {
    return std::max({std::fabs(in), std::fabs(out), std::fabs(suspension - suspension0), std::fabs(bedLayerChange)});
}

std::vector<ContinuityRow> continuityRows(const std::string& log) {
    static const std::string header = "Size  Inflow (kg)";
    std::vector<ContinuityRow> rows;
    for (std::size_t at = log.find(header); at != std::string::npos; at = log.find(header, at + 1)) {
        const std::size_t line = log.find('\n', at);
        if (line == std::string::npos) break;
        ContinuityRow r;
        // Only the first row after each header is tried, and it counts only if all ten numbers
        // parse.
        if (std::sscanf(log.c_str() + line + 1, "%d %lf %lf %lf %lf %lf %lf %lf %lf %lf", &r.size, &r.in, &r.out,
                        &r.suspension, &r.bedLayerChange, &r.bedChange, &r.defect, &r.defect2, &r.percent,
                        &r.percent2) == 10 &&
            r.size == 1)
            rows.push_back(r);
    }
    return rows;
}
