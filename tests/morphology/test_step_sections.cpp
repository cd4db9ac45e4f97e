// The sections of block 1 after the flow of each step of a sediment run
// under the depth-averaged drivers: a step whose sections carry less than
// 0.96 or more than 1.04 of the inflow's discharge is named once in the log,
// with the section and the remedy, and the end of the run counts such steps
// and names the furthest; steps within the band say nothing. A box of 4 x 2
// columns, 2 cells deep, its three inner sections given their fluxes by hand
// (the last section's east faces are the outlet's, which carry none). The
// flow a run writes at its end is held to the same band.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/step_sections.h"

#include <string>
#include <vector>

namespace step_sections_test {

class StepSections : public CaseFolderTest {
protected:
    BoxGridShape shape;
    static constexpr double Discharge = 2000.0;  // kg/s

    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 4;
        shape.ny = 2;
        shape.nz = 2;
        buildBoxGrid(shape);
        ensureDischargeGroups();
        DischargeGroups[1].discharge = Discharge;
        GroupDischarge[1] = Discharge;
    }
    // The inner sections carry the given shares of the discharge, spread over their cells.
    void carry(const std::vector<double>& shares) {
        for (int ix = 0; ix < shape.nx1; ++ix)
            for (int iy = 0; iy < shape.ny; ++iy)
                for (int iz = 0; iz < shape.nz; ++iz) {
                    const int c = boxCell(shape, ix, iy, iz);
                    const double share = ix < static_cast<int>(shares.size()) ? shares[ix] : 0.0;
                    Fflux[Csurfe[c]] = share * Discharge / (shape.ny * shape.nz);
                }
    }
};

TEST_F(StepSections, AStepOutsideTheBandIsNamedAndTheStepsCounted) {
    struct Step {
        std::vector<double> shares;
        bool outside;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* warning;  // the step and section named, or nullptr
        const char* end;      // the end line, or nullptr
    };
    const Case cases[] = {
        {"every step within", {{{1.0, 0.97, 1.03}, false}, {{0.999, 1.0, 1.001}, false}}, nullptr, nullptr},
        {"a section short in step 2",
         {{{1.0, 1.0, 1.0}, false}, {{1.0, 0.83, 1.0}, true}, {{1.0, 0.9, 1.0}, true}},
         "Warning: step 2: the sections of block 1 carry 0.830 to 1.000 times the inflow's discharge (section i = 3: "
         "0.830), outside 0.96 to 1.04",
         "Sections of the sediment steps: in 2 of 3 steps a section of block 1 carried a share of the inflow's "
         "discharge outside 0.96 to 1.04, the furthest 0.830 (step 2, section i = 3)\n"},
        {"a section over the discharge, then one further",
         {{{1.066, 1.0, 1.0}, true}, {{1.0, 1.0, 1.2}, true}},
         "Warning: step 1: the sections of block 1 carry 1.000 to 1.066 times the inflow's discharge (section i = 2: "
         "1.066)",
         "the furthest 1.200 (step 2, section i = 4)\n"},
        // A section whose water runs back carries less than none, not the
        // share of its size (counted by size, -1.0 passed as 1.0).
        {"a section running back",
         {{{1.0, -1.0, 1.0}, true}},
         "Warning: step 1: the sections of block 1 carry -1.000 to 1.000 times the inflow's discharge (section i = 3: "
         "-1.000)",
         "the furthest -1.000 (step 1, section i = 3)\n"},
        // A block whose water runs to falling i carries its discharge so.
        {"a reach running to falling i", {{{-1.0, -0.99, -1.01}, false}}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        StepSectionWatch watch;
        int outside = 0;
        for (std::size_t n = 0; n < c.steps.size(); ++n) {
            carry(c.steps[n].shares);
            watch.afterFlow(static_cast<int>(n) + 1);
            outside += c.steps[n].outside;
        }
        watch.endRun();
        EXPECT_EQ(watch.watchedSteps(), static_cast<int>(c.steps.size()));
        EXPECT_EQ(watch.outsideSteps(), outside);
        const std::string text = log();
        if (c.warning) {
            EXPECT_EQ(occurrences(text, "Warning: step "), 1) << text;
            EXPECT_TRUE(contains(text, c.warning)) << text;
            EXPECT_TRUE(contains(text, "F 413 1 holds every section at the discharge for the sand")) << text;
            EXPECT_TRUE(contains(text, c.end)) << text;
        } else {
            EXPECT_FALSE(contains(text, "Warning: step ")) << text;
            EXPECT_FALSE(contains(text, "Sections of the sediment steps")) << text;
        }
    }
}

// The flow a run writes is its last step's, carried onto the grid that step's
// bed change left. Where the bed or the surface moved far, a section can
// carry much less than the discharge there (a column fallen dry), and a
// result that looks like a flow is none: the run says so, under every driver,
// and says nothing where the sections keep the band.
TEST_F(StepSections, TheWrittenFlowIsNamedWhereItsSectionsLeaveTheBand) {
    struct Case {
        const char* name;
        std::vector<double> shares;
        int lastStep;
        const char* warning;  // nullptr: nothing said
    };
    const Case cases[] = {
        {"within", {1.0, 0.97, 1.03}, 20, nullptr},
        {"a section nearly closed", {1.0, 1.0, 0.694}, 20,
         "Warning: the flow written at the end, that of step 20, was carried onto the grid the step's bed change "
         "left without being solved on it: there its sections of block 1 carry 0.694 to 1.000 times the inflow's "
         "discharge (section i = 4: 0.694), outside 0.96 to 1.04"},
        {"a section over", {1.0, 1.1, 1.0}, 7, "that of step 7, was carried"},
        {"no step ran", {1.0, 0.5, 1.0}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("ravavu");
        carry(c.shares);
        StepSectionWatch().writtenFlow(c.lastStep);
        const std::string text = log();
        if (c.warning) {
            EXPECT_EQ(occurrences(text, "Warning: the flow written at the end"), 1) << text;
            EXPECT_TRUE(contains(text, c.warning)) << text;
            EXPECT_TRUE(contains(text, "a run continued from these files solves the flow on that grid at its first step")) << text;
        } else {
            EXPECT_FALSE(contains(text, "flow written")) << text;
        }
    }
}

}  // namespace step_sections_test
