// A sediment run under the depth-averaged drivers (F 68 1 hydrostatic, 3
// depth-averaged) makes the surface updates its lines make due, closes its
// books, carries the discharge through its sections at every step, feeds
// back what left and keeps its outlet where the 3D flow (F 68 0) keeps it,
// with a load in the band docs/limits.md gives: part of the table of
// bench/sediment/kobru_drivers (which runs the whole of it), on the two
// reaches of tests/support/driver_reaches.h, each driver on its own flow
// stage, 60 steps of 60 s:
//   F 68 0, 1, 3 x F 90 0, 2, 4 and 6 (4 and 6 with F 103 2) x 0.1 mm, 2 mm
//   and 8 mm (bed load) x F 37 1 and 2, the load recirculated; a clear
//   inflow for F 90 0 under every sand and F 37; and F 90 1 (a bedrough
//   file, which letter Y reads) under every driver and sand, F 37 2,
//   recirculated: 198 rows.
// The sand river's sediment runs keep the surface lines of its flow stage
// (F 36 0 with G 6, G 26, F 91) with an update due every 30 steps, started
// on the flow stage's koosurf.t: the log's summary must count as due the
// two its K 1 makes due, a run that made none of them must end 3 and say
// the surface never moved, one that made some must end 0 (or 3 where its
// end line says its flow did not settle after the update). The gravel
// reach runs under a rigid lid ("no update of the water surface was due").
// The whole table (bench/sediment/kobru_drivers, 504 rows of 2 h, 17
// December 2026, the layer reading its wall law at h / e): every due update
// made (336 of 336 under each driver, no run ended 3); sections 0.9999 to
// 1.0002 Q under F 68 1 and 3 (336 rows each); the sand out over F 68 0's,
// 0.1 and 2 mm (112 rows), 0.963 to 1.052 under F 68 1 and 0.988 to 1.635
// under F 68 3, 8 mm near its threshold (8 rows, where F 68 0 moves 10 kg
// or more) 0.273 to 0.949 and 0.706 to 1.333; the last two grid lines less
// F 68 0's -0.9 to +1.5 mm (F 68 1) and -1.6 to +2.6 mm (F 68 3) over F 90
// 0 and 2 to 6 (288), -0.1 to +2.8 and -0.3 to +7.8 mm with F 90 1 (48);
// the books within 0.039 % (F 68 1, 120 rows) and 0.066 % (F 68 3, 120).
// The load bands below take in this test's shorter rows as well (F 68 1's
// gravel 0.951, F 68 3's 1.34). Outside them, reported rather than
// widened: the gravel reach under F 68 3, F 90 1, 0.1 mm, F 37 1,
// recirculated (outlet -2.7 and -1.8 mm against F 68 0's -10.5 and -9.4
// mm); this test's shorter runs of F 90 1 (F 37 2 only) hold.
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
    for (int f68 : {0, 1, 3})
        for (bool bedrough : {false, true}) {
            std::string log;
            ASSERT_TRUE(runDriverFlowStage(reach, f68, bedrough, &log))
                << "F 68 " << f68 << (bedrough ? ", bedrough" : "") << ": the flow stage did not converge\n"
                << log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
        }

    struct Rows {
        int f90, f37;
        bool recirculated;
    };
    std::vector<Rows> rows;
    for (int f90 : {0, 2, 4, 6})
        for (int f37 : {1, 2}) rows.push_back({f90, f37, true});
    for (int f37 : {1, 2}) rows.push_back({0, f37, false});
    rows.push_back({1, 2, true});  // with a bedrough file, under every driver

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
                std::printf("%s: surface updated in %d of %d due, exit %d; %.4g kg out (%.3f of F 68 0's), books "
                            "%.2g %%, sections %.4f to %.4f, outlet %+.1f %+.1f mm (F 68 0 %+.1f %+.1f)",
                            name.c_str(), o.surfaceMade, o.surfaceDue, o.status, o.out,
                            main.out > 0 ? o.out / main.out : 0.0, 100 * o.books, o.sectionLow, o.sectionHigh,
                            1000 * o.outlet[0], 1000 * o.outlet[1], 1000 * main.outlet[0], 1000 * main.outlet[1]);
                if (r.recirculated) std::printf(", feed gap %.2g %%", 100 * o.feedGap);
                std::printf("\n");
                ASSERT_TRUE(o.ran) << o.log.substr(o.log.size() > 2000 ? o.log.size() - 2000 : 0);
                if (reach.surfaceEvery > 0) {
                    // The reach that moves its surface must make updates due.
                    EXPECT_EQ(o.surfaceExpected, Steps / reach.surfaceEvery);
                    EXPECT_GT(o.surfaceExpected, 0);
                }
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
