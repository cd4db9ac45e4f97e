// End to end: the sample channel (examples/channel: 100 m x 10 m, 10 m3/s,
// about 1 m deep) with its surface moved by the column level equation of
// F 36 9 instead of the pressure rule F 36 0. The equation solves a change
// of each column's level, so the surface stays near the pressure rule's
// instead of drying the channel at the first update. The level equations are
// scheduled by F 105: 100, the sample's interval for F 36 0. It does not
// settle there: its moves fall to about 0.17 mm per update and then grow
// again at the outlet corners, so the run ends at its K 1 limit "not
// converged", naming how far the surface stands from the level the flow's
// pressure asks for.
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class SampleSurfaceMethods : public CaseFolderTest {
protected:
    // Runs the sample with its surface method replaced by `f36` (and no X
    // letter, so the fields stay); the surface levels of block 1.
    std::vector<double> run(const std::string& f36, bool converges) {
        resetCaseState();
        std::ifstream in(std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel" / "control");
        std::string control, line;
        while (std::getline(in, line)) {
            if (line.rfind("F 2 ", 0) == 0) line = "F 2 YW";
            if (line.rfind("F 36 ", 0) == 0) line = f36;
            control += line + "\n";
        }
        writeFile("control", control);
        std::filesystem::copy_file(std::filesystem::path(KOBRU_EXAMPLES_DIR) / "channel" / "koosurf", "koosurf",
                                   std::filesystem::copy_options::overwrite_existing);
        initial();
        const std::string text = log();
        const std::string tail = text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
        if (converges) {
            EXPECT_NE(text.find("Solution converged\n"), std::string::npos) << tail;
        } else {
            EXPECT_EQ(text.find("Solution converged\n"), std::string::npos) << tail;
            EXPECT_NE(text.find("Solution not converged after 10000 iterations: the flow converged"), std::string::npos)
                << tail;
            EXPECT_NE(text.find("but the water surface (F 36 9) stands "), std::string::npos) << tail;
            EXPECT_NE(text.find(" from the level the flow's pressure asks for at grid point ("), std::string::npos)
                << tail;
        }
        EXPECT_EQ(text.find("is dry"), std::string::npos);
        std::vector<double> levels;
        const BlockRecord& b = BlockTable[1];
        for (int i = b.istart - 1; i <= b.iend; ++i)
            for (int j = b.jstart - 1; j <= b.jend; ++j) levels.push_back(zval[i][j][nk]);
        return levels;
    }
};

}  // namespace

// Water about 1 m deep falling 0.10 m along the channel: after the sample's
// 10,000 iterations the F 36 9 surface lies within 2 cm of the pressure
// rule's at every grid point (its columns solve their corrections one by
// one, so the surface is rougher near the reference column and the outlet)
// and within 6 mm on average, and the run says it has not settled.
TEST_F(SampleSurfaceMethods, LevelEquationOfMethod9StaysNearThePressureRuleSurface) {
    const std::vector<double> reference = run("F 36 0", true);
    const std::vector<double> method9 = run("F 36 9\nF 105 100", false);
    ASSERT_EQ(method9.size(), reference.size());
    double worst = 0, mean = 0;
    for (size_t p = 0; p < reference.size(); ++p) {
        worst = std::max(worst, std::fabs(method9[p] - reference[p]));
        mean += std::fabs(method9[p] - reference[p]) / reference.size();
    }
    std::printf("F 36 9 against F 36 0: level difference %.2e m at most, %.2e m on average\n", worst, mean);
    EXPECT_LT(worst, 0.02);
    EXPECT_LT(mean, 0.006);
}
