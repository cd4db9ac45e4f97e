// A constituent decaying at the first-order rate k in a straight flume: the
// flux-weighted concentration leaving the flume follows c0 exp(-k L / U)
// (plug flow at the mean velocity U over the length L), and the same k gives
// the same outlet concentration in transient runs of different time steps
// and inner iterations and in a steady run, on one converged flow field.
#include "physics/flume_physics.h"

#include "support/case_folder.h"

#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/components.h"

#include <cmath>
#include <vector>

namespace {

constexpr double Decay = 0.05;  // 1/s
constexpr double Inflow = 1.0;  // concentration of the inflow (M 1 0 1.0)

class WaterQualityPhysics : public CaseFolderTest {};

// Concentration of constituent 0 in the cells of grid columns i, weighted by
// the water flowing into them through their west faces.
double sectionConcentration(int i, const FlumeShape& s) {
    double flux = 0.0, carried = 0.0;
    for (int j = 2; j <= s.columnsY + 1; ++j)
        for (int c : columnCells(i, j)) {
            const double f = Fflux[Csurfw[c]];
            flux += f;
            carried += f * Cwq[0][c];
        }
    return carried / flux;
}

}  // namespace

TEST_F(WaterQualityPhysics, FirstOrderDecayIsTheSameInEveryRunAndFollowsTheFlow) {
    FlumeShape s;
    s.length = 20.0;
    s.width = 1.0;
    s.columnsX = 40;
    s.columnsY = 2;
    s.layers = 4;
    s.slope = 0.002;
    s.discharge = 0.5;
    s.iterations = 4000;
    s.interval = 100;
    const double depth = 0.5;
    const std::string control =
        flumeControl(s, depth, "F 36 0\nF 50 1\nM 1 0 1.0\nQ 2 0 0 -0.05\n");
    const FlumeRun run = runFlume(control, flumeKoosurf(s, [&](double) { return s.bed(0) + depth; }), s, 20);
    ASSERT_TRUE(run.converged) << run.logTail;

    // The travel time of the mean velocity Q / A of each column (the depth
    // varies along the flume), from the inlet to the centre of column i.
    const int outlet = s.columnsX + 1;
    std::vector<double> travel(outlet + 1, 0.0);
    double elapsed = 0.0;
    for (int i = 2; i <= outlet; ++i) {
        double area = 0.0;
        for (int j = 2; j <= s.columnsY + 1; ++j)
            for (int c : columnCells(i, j)) area += Fax[Csurfw[c]];
        const double halfStep = 0.5 * s.dx() * area / s.discharge;
        travel[i] = elapsed + halfStep;
        elapsed += 2 * halfStep;
    }
    const double plug = Inflow * std::exp(-Decay * travel[outlet]);
    const double U = s.length / elapsed;

    // The transient runs keep the previous step in Ccomp, which a steady
    // case does not allocate.
    std::vector<double> previous(NoCells + 1, 0.0);
    double* rows[1] = {previous.data()};
    struct Setting {
        const char* label;
        double dt;
        int inner, steps;
    };
    const Setting settings[] = {
        {"F 33 0.5 2", 0.5, 2, static_cast<int>(6 * elapsed / 0.5)},
        {"F 33 1 5", 1.0, 5, static_cast<int>(6 * elapsed / 1.0)},
        {"steady", 0.0, 300, 1},
    };
    std::vector<double> outletValues;
    for (const Setting& k : settings) {
        SCOPED_TRACE(k.label);
        Freal(17) = k.dt;
        Fint(33, 2) = k.inner;
        Kint(1, 1) = k.steps;
        Ccomp = k.dt > 0.0 ? rows : nullptr;
        QRecordsChecked = 0;
        ASSERT_EQ(computeComponents(), 0);
        Ccomp = nullptr;
        const double c = sectionConcentration(outlet, s);
        outletValues.push_back(c);
        EXPECT_NEAR(c, plug, 0.02 * plug) << "U " << U << " m/s";
        // Upstream the inflow concentration arrives undiluted.
        EXPECT_NEAR(sectionConcentration(3, s), Inflow * std::exp(-Decay * travel[3]), 0.02);
        EXPECT_NEAR(c, Inflow * std::exp(-Decay * s.length / U), 0.03 * c) << "the whole flume at the mean velocity";
    }
    for (double c : outletValues) EXPECT_NEAR(c, outletValues.back(), 0.01 * outletValues.back());
}
