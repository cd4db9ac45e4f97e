// End to end: the Froude-number bed-form rules (F 476 2 and 3) in a sediment
// run over fine sand in a straight flume (20 m x 2 m, 0.5 m deep, 0.5 m/s).
// The rule must see the flow's own Froude number, that of the depth-mean
// speed (about 0.23 here), and so grow dunes of the height it gives for the
// column's depth, shear and grain size.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/utsc.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {
namespace bed_forms_end_to_end_test {

namespace {

// The flume of fineSandFlume: its depth, width and grain size.
constexpr double Depth = 0.5, Discharge = 0.5, Width = 2.0, Grain = 0.0005;
constexpr int ColumnI = 6, ColumnJ = 2;  // mid-flume

// A column's state when its reference concentration has just been computed.
struct ColumnState {
    double depth = 0, meanSpeed = 0, shear = 0, height = -1;
};
ColumnState Last;

void observe(const char* stage) {
    if (std::strcmp(stage, "concRijn") != 0) return;
    const int b = pointbed[ColumnI][ColumnJ], bottom = Bcellb[b];
    double half = 0, speedSum = 0;
    for (int c = bottom; c > 0; c = Ccellt[c]) {
        half += Ckdist[c];
        speedSum += std::sqrt(Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c]) * Ckdist[c];
    }
    Last.depth = 2 * half;
    Last.meanSpeed = speedSum / half;
    Last.shear = 300 * Ckinen[bottom];  // the default bed shear, 300 k of the bottom cell
    Last.height = Bformheight[b];
}

class BedFormRun : public CaseFolderTest, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        setMorphologyTscStageObserver(nullptr);
        CaseFolderTest::TearDown();
    }
};

}  // namespace

TEST_P(BedFormRun, FroudeRuleSeesTheDepthMeanSpeed) {
    const int rule = GetParam();
    const double kappa = rule == 2 ? 0.085 : 0.47;
    const FlumeShape f = fineSandFlume(Discharge, 3);
    const std::string control = fineSandControl(f, "F 476 " + std::to_string(rule) + "\n");
    Last = ColumnState();
    setMorphologyTscStageObserver(observe);
    runCaseInFolder(control, flumeKoosurf(f, [](double) { return Depth; }));
    ASSERT_TRUE(contains(log(), "Total change in bed levels")) << log();

    // The rule's Froude number is the flume's: Q / (B h) over sqrt(g h).
    const double h = Last.depth;
    const double froude = Last.meanSpeed / std::sqrt(9.81 * h);
    EXPECT_NEAR(froude, Discharge / (Width * Depth) / std::sqrt(9.81 * Depth), 0.1 * froude);
    // Dunes grow, of the height the rule gives at that Froude number.
    const double f2 = froude * froude;
    const double excess = Last.shear / (9810 * h) - 0.0168 * std::pow(Grain / h, 0.33) * f2;
    ASSERT_GT(excess, 0) << "shear " << Last.shear;
    const double expected = std::min(std::pow(std::pow(6.28 * f2, 1.2) * excess / (kappa * f2), 0.73), 2.0) * h;
    EXPECT_GT(Last.height, 1e-3 * h);
    EXPECT_NEAR(Last.height, expected, 1e-9 * h);
}

INSTANTIATE_TEST_SUITE_P(Rules, BedFormRun, ::testing::Values(2, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return "F476_" + std::to_string(i.param); });

}  // namespace bed_forms_end_to_end_test
}  // namespace
