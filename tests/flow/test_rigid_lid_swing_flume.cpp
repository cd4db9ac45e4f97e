// End to end in this process: a rigid-lid flume of long thin cells (50 m x
// 3 m, 0.25 m deep, 50 x 12 columns of 14 layers: cells 56 times as long as
// high) with k and epsilon relaxed by 0.9 swings between two states; its
// residuals rise every 2 iterations. No step of the run comes on that
// schedule (its surface stands), so the not-converged end line says the flow
// swings by itself and gives K 3 with k and epsilon at 0.8, worked out from
// the case's own line, and the run with that line converges (the user
// guide's long thin cells).
#include "support/case_folder.h"
#include "support/flume_case.h"

#include "core/model/flow_outcome.h"
#include "core/run/run_control.h"

#include <fstream>
#include <iterator>
#include <string>

namespace {
namespace rigid_lid_swing_flume_test {

std::string readText(const char* name) {
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using RigidLidSwing = CaseFolderTest;

TEST_F(RigidLidSwing, TheEndLineGivesTheRelaxationThatConverges) {
    FlumeShape shape;
    shape.length = 50;
    shape.width = 3;
    shape.columnsX = 50;
    shape.columnsY = 12;
    shape.layers = 14;
    shape.discharge = 0.375;  // 0.5 m/s
    shape.strickler = 50;
    shape.roughness = 0.03125;
    shape.iterations = 400;
    shape.interval = 50;
    const std::string lines = "F 36 0\nF 65 11720 29001 11442 10000 1000\nK 4 2 2 2 4 3 3\nK 5 0 0 0 1 0 0\n"
                              "F 168 4\nF 541 0\nG 18 0.5 0 0 0 0.00341 0.00477\n";
    const struct {
        const char* k3;
        FlowOutcome outcome;
    } runs[] = {{"K 3 0.9 0.9 0.9 0.2 0.9 0.9\n", FlowOutcome::NotConverged},
                {"K 3 0.9 0.9 0.9 0.2 0.8 0.8\n", FlowOutcome::Converged}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.k3);
        resetCaseState();
        writeFile("koosurf", flumeKoosurf(shape, [](double) { return 0.25; }));
        writeFile("control", flumeControl(shape, 0.25, lines + r.k3));
        initial();
        const std::string log = readText("ravavu");
        ASSERT_EQ(lastFlowOutcome(), r.outcome) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        if (r.outcome != FlowOutcome::NotConverged) continue;
        std::string last = log;
        while (!last.empty() && last.back() == '\n') last.pop_back();
        last = last.substr(last.rfind('\n') + 1);
        EXPECT_NE(last.find("The residuals rise every 2 iterations"), std::string::npos) << last;
        EXPECT_NE(last.find("no step of this run comes on that schedule (its water surface stands where it is)"),
                  std::string::npos)
            << last;
        EXPECT_NE(last.find("relax them by 0.8, K 3 0.9 0.9 0.9 0.2 0.8 0.8"), std::string::npos) << last;
        EXPECT_EQ(last.find("the step that comes on that schedule keeps"), std::string::npos) << last;
    }
}

}  // namespace rigid_lid_swing_flume_test
}  // namespace
