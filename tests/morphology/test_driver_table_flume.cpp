// A sediment run under the depth-averaged drivers (F 68 1 hydrostatic, 3
// depth-averaged) closes its books, carries the discharge through its
// sections at every step, feeds back what left and keeps its outlet where
// the 3D flow (F 68 0) keeps it, with a load in the band docs/limits.md
// gives: part of the table of bench/sediment/kobru_drivers (which runs the
// whole of it), on the two reaches of tests/support/driver_reaches.h, each
// driver on its own flow stage, 60 steps of 60 s:
//   F 68 0, 1, 3 x F 90 0, 2, 4 and 6 (4 and 6 with F 103 2) x 0.1 mm, 2 mm
//   and 8 mm (bed load) x F 37 1 and 2, the load recirculated; and a clear
//   inflow for F 90 0 under every sand and F 37;
//   F 90 1 (a bedrough file, letter U) under F 68 0 (under F 68 1 and 3 the
//   grid read by letter U has no depth-averaged layer yet: those rows wait).
// No surface update is due in these runs (K 1 without a second value).
// Before (bench/sediment/kobru_drivers on the same reaches): the
// depth-averaged flow put water through the sloping faces between the cells
// of every column and its layer met walls at the inflow and outflow (outlets
// 14 mm below to 16 mm above the 3D flow's), the hydrostatic sections
// carried 0.90 to 1.00 of the discharge (2 mm sand at 0.56 to 0.76 of the 3D
// flow's load), a step fed back several per cent more or less than the step
// before let out, and the books of fine sand under F 68 3 ended 0.19 % open.
#include "support/case_folder.h"
#include "support/driver_reaches.h"

#include <cstdio>
#include <string>
#include <vector>

namespace driver_table_flume {

struct ReachCase {
    const char* name;
    DriverReach (*reach)();
};

void PrintTo(const ReachCase& r, std::ostream* os) { *os << r.name; }

class DriverTable : public CaseFolderTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(DriverTable, DepthAveragedDriversKeepTheBooksSectionsFeedAndOutletOfThe3DFlow) {
    const DriverReach reach = GetParam().reach();
    constexpr int Steps = 60;
    constexpr double Dt = 60;
    for (int f68 : {0, 1, 3}) {
        std::string log;
        ASSERT_TRUE(runDriverFlowStage(reach, f68, false, &log))
            << "F 68 " << f68 << ": the flow stage did not converge\n" << log.substr(log.size() - 1500);
    }
    std::string log;
    ASSERT_TRUE(runDriverFlowStage(reach, 0, true, &log)) << log.substr(log.size() - 1500);

    struct Rows {
        int f90, f37;
        bool recirculated;
    };
    std::vector<Rows> rows;
    for (int f90 : {0, 2, 4, 6})
        for (int f37 : {1, 2}) rows.push_back({f90, f37, true});
    for (int f37 : {1, 2}) rows.push_back({0, f37, false});
    rows.push_back({1, 2, true});

    const DriverBands bands = driverBands();
    int measured = 0;
    for (const Rows& r : rows)
        for (const DriverSand& sand : driverSands()) {
            DriverOutcome main;
            for (int f68 : {0, 1, 3}) {
                const DriverRow row{f68, r.f90, &sand, r.f37, r.recirculated};
                const std::string name = rowName(reach, row);
                SCOPED_TRACE(name);
                const DriverOutcome o = runDriverRow(reach, row, Steps, Dt);
                if (f68 == 0) main = o;
                if (!o.pending.empty()) {
                    EXPECT_EQ(r.f90, 1) << "only the bedrough rows of the depth-averaged drivers wait: " << o.pending;
                    continue;
                }
                std::printf("%s: %.4g kg out (%.3f of F 68 0's), books %.2g %%, sections %.4f to %.4f, outlet "
                            "%+.1f %+.1f mm (F 68 0 %+.1f %+.1f), feed gap %.2g %%\n",
                            name.c_str(), o.out, main.out > 0 ? o.out / main.out : 0.0, 100 * o.books,
                            o.sectionLow, o.sectionHigh, 1000 * o.outlet[0], 1000 * o.outlet[1],
                            1000 * main.outlet[0], 1000 * main.outlet[1], 100 * o.feedGap);
                ASSERT_TRUE(o.ran) << o.log.substr(o.log.size() > 2000 ? o.log.size() - 2000 : 0);
                for (const std::string& f : rowFailures(bands, row, o, main)) ADD_FAILURE() << f;
                if (f68 != 0 && main.out >= bands.measurableLoad) ++measured;
            }
        }
    EXPECT_GT(measured, 20) << "too few rows where the 3D flow moves a measurable load";
}

INSTANTIATE_TEST_SUITE_P(Reaches, DriverTable,
                         ::testing::Values(ReachCase{"SandRiver", sandRiver}, ReachCase{"GravelReach", gravelReach}),
                         [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

}  // namespace driver_table_flume
