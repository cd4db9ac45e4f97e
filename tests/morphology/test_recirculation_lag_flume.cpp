// A recirculated run feeds each step the sand the step before let out, so
// that sand is out of the reach for a step. Where it is a fair share of the
// sand in suspension (a step long against the water's passage through the
// reach), the load follows the time step: the gravel reach of the driver
// table with 0.1 mm sand let out 770, 532 and 234 tonnes in 2 h with steps of
// 30, 60 and 120 s, and said nothing. The end of the run now says so, with the
// step's sand, its share and the passage; a short step or a clear inflow says
// nothing.
#include "support/case_folder.h"
#include "support/driver_reaches.h"

#include <string>

namespace recirculation_lag_flume {

using RecirculationLag = CaseFolderTest;

TEST_F(RecirculationLag, SandOnItsWayBackIsSaidWhereTheStepIsLongAgainstThePassage) {
    const DriverReach reach = gravelReach();
    std::string log;
    ASSERT_TRUE(runDriverFlowStage(reach, 0, false, &log)) << log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
    const DriverSand& fine = driverSands()[0];  // 0.1 mm, well in suspension
    const struct {
        double dt;
        int steps;
        bool recirculated, said;
    } cases[] = {
        {240, 10, true, true},    // about the passage of the reach
        {30, 20, true, false},    // an eighth of it
        {240, 10, false, false},  // a clear inflow feeds nothing back
    };
    for (const auto& c : cases) {
        const DriverRow row{0, 0, &fine, 1, c.recirculated};
        const DriverOutcome o = runDriverRow(reach, row, c.steps, c.dt);
        ASSERT_TRUE(o.ran) << o.log.substr(o.log.size() > 2000 ? o.log.size() - 2000 : 0);
        const std::size_t at = o.log.find("Recirculation: each step feeds back the sand the step before let out");
        EXPECT_EQ(at != std::string::npos, c.said) << "F 33 " << c.dt << (c.recirculated ? ", recirculated" : "")
                                                   << "\n" << o.log.substr(o.log.size() > 2000 ? o.log.size() - 2000 : 0);
        if (at == std::string::npos || !c.said) continue;
        const std::string line = o.log.substr(at, o.log.find('\n', at) - at);
        EXPECT_TRUE(line.find("step " + std::to_string(c.steps) + " carried ") != std::string::npos) << line;
        EXPECT_TRUE(line.find("depend on the time step (F 33, 240 s)") != std::string::npos) << line;
        // 200 m x 12 m, a metre deep, 10.2 m3/s: about 235 s.
        const std::size_t about = line.find("passage through the reach (about ");
        ASSERT_NE(about, std::string::npos) << line;
        const double passage = std::stod(line.substr(about + 33));
        EXPECT_GT(passage, 220) << line;
        EXPECT_LT(passage, 260) << line;
    }
}

// Where no sand leaves the reach (gravel below its threshold), recirculation
// has nothing to feed back and the run is the clear inflow's: the end of the
// run says so, naming F 174, and says nothing of it where sand left or where
// the inflow is clear.
TEST_F(RecirculationLag, ARecirculatedRunThatLetsNoSandOutSaysSo) {
    const DriverReach reach = gravelReach();
    std::string log;
    ASSERT_TRUE(runDriverFlowStage(reach, 0, false, &log)) << log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
    const struct {
        const DriverSand* sand;
        bool recirculated, said;
    } cases[] = {
        {&driverSands()[2], true, true},    // 8 mm below its threshold: none out
        {&driverSands()[2], false, false},  // the same with a clear inflow
        {&driverSands()[0], true, false},   // 0.1 mm: sand leaves and comes back
    };
    for (const auto& c : cases) {
        const DriverRow row{0, 2, c.sand, 1, c.recirculated};
        const DriverOutcome o = runDriverRow(reach, row, 10, 60);
        ASSERT_TRUE(o.ran) << o.log.substr(o.log.size() > 2000 ? o.log.size() - 2000 : 0);
        const bool said = o.log.find("Recirculation: no sand left the reach in this run, so F 174 fed none back") !=
                          std::string::npos;
        EXPECT_EQ(said, c.said) << c.sand->name << (c.recirculated ? ", recirculated" : ", clear") << ", out "
                                << o.out << " kg\n"
                                << o.log.substr(o.log.size() > 2000 ? o.log.size() - 2000 : 0);
        if (c.said) {
            EXPECT_EQ(o.out, 0.0);
        }
    }
}

}  // namespace recirculation_lag_flume
