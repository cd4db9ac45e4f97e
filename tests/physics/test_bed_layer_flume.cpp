// The bed-layer model (F 37 3 with the layer levels' bed change, F 255 5) on
// a flume fed with its own outflow: a step erodes no column by more than the
// active layer, whatever F 4's passes, and side by side columns keep
// together. A flume of the sweep (seed 1521: 27 m x 3.6 m, 0.24 m deep at
// 0.79 m/s, Strickler 63.5, 1.15 mm sand with van Rijn's bed load added,
// F 84 2, recirculated) under each flow driver on its own flow stage, an hour
// in steps of 60 s. Before, every pass measured the erosion it allowed from
// the level the pass before had reached: the step's erosion grew with the
// passes to 25 times the active layer, and the stacks of neighbouring columns
// parted, one eroding, the next filling, to 0.5 to 0.7 m below and above the
// bed in the hour; the grid points, each the mean of the columns around it,
// hid it from the flow.
#include "support/case_folder.h"

#include "core/model/arrays.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/morphology/bed_layers.h"
#include "core/run/run_control.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>

namespace {
namespace bed_layer_flume_test {

namespace fs = std::filesystem;

constexpr double ActiveLayer = 0.001151;  // the default: the largest diameter
constexpr int Steps = 60;

// Grid lines i 1..27 every 1.038 m, j 1..3 every 1.825 m; the bed falls at
// 0.00075 to the outlet, the start surface flat 0.243 m above its end.
std::string flumeKoosurf() {
    std::string text;
    char line[120];
    for (int i = 1; i <= 27; ++i)
        for (int j = 1; j <= 3; ++j) {
            const double x = 27.0 * (i - 1) / 26.0;
            std::snprintf(line, sizeof line, "%d %d %.3f %.3f %.4f %.4f\n", i, j, x, 1.825 * (j - 1),
                          0.00075 * (27.0 - x), 0.243);
            text += line;
        }
    return text;
}

std::string flumeControl(const char* letters, int f68) {
    return std::string("T Flume 27 m x 3.6 m, 0.68 m3/s\nF 2 ") + letters +
           "\nG 1 29 5 10 1\nW 1 63.50 0.6792 0.2430\nF 64 11\nF 314 1 1\nF 237 1 0.6792\nF 237 2 0.6792\n"
           "F 68 " + std::to_string(f68) +
           "\nK 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n";
}

std::string flowControl(int f68) {
    return flumeControl("YWH", f68) + "K 1 5000 100\nF 36 0\nG 6 1 0 0 0.5 1\nF 91 26 2\nG 26 1 1\n";
}

std::string sedimentControl(int f68, int steps, int passes) {
    return flumeControl("YROSH", f68) + "K 1 " + std::to_string(steps) +
           "\nS 1 0.001151 0.15015\nN 0 1 1.0\nF 33 60 3\nF 37 3\nF 255 5\nF 60 1 0\nF 90 4\nF 103 2\n"
           "F 11 2.65 0.0346\nF 26 0.6\nF 84 2\nF 174 0 1\nF 4 0.5 " +
           std::to_string(passes) + "\n";
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The level the layers give every wet column of block 1, by (i, j).
std::map<std::pair<int, int>, double> columnLayerLevels() {
    std::map<std::pair<int, int>, double> level;
    const BlockRecord& r = BlockTable[1];
    for (int i = r.istart; i <= r.iend; ++i)
        for (int j = r.jstart; j <= r.jend; ++j)
            if (const int b = wetColumnBedCell(i, j)) level[{i, j}] = layerLevel(b, i, j);
    return level;
}

struct Row {
    const char* name;
    int f68;
};

class BedLayerFlume : public SubfolderRunTest, public ::testing::WithParamInterface<Row> {
protected:
    // The sediment run from the flow stage's files; false when it did not end 0.
    bool sedimentRun(const std::string& name, int steps, int passes) {
        fs::create_directory(name);
        fs::copy_file("flow/result.end", fs::path(name) / "result");
        run(name, sedimentControl(GetParam().f68, steps, passes), fileText("flow/koosurf.t"));
        return startupRunStatus() == 0;
    }
};

TEST_P(BedLayerFlume, AStepErodesNoMoreThanTheActiveLayerAndColumnsKeepTogether) {
    const int f68 = GetParam().f68;
    run("flow", flowControl(f68), flumeKoosurf());
    ASSERT_TRUE(fs::exists("flow/result.end") && fs::exists("flow/koosurf.t")) << tail();

    // The stacks after the first step, which the later steps are measured from.
    ASSERT_TRUE(sedimentRun("first", 1, 50)) << tail();
    const auto first = columnLayerLevels();
    ASSERT_FALSE(first.empty());

    for (int passes : {10, 50}) {
        SCOPED_TRACE("F 4 passes " + std::to_string(passes));
        const std::string name = "hour" + std::to_string(passes);
        ASSERT_TRUE(sedimentRun(name, Steps, passes)) << tail();
        const auto end = columnLayerLevels();
        ASSERT_EQ(end.size(), first.size());
        double eroded = 0, apart = 0;
        for (const auto& [column, level] : end) {
            eroded = std::max(eroded, first.at(column) - level);
            const auto up = end.find({column.first - 1, column.second});
            const auto down = end.find({column.first + 1, column.second});
            if (up != end.end() && down != end.end())
                apart = std::max(apart, std::fabs(level - 0.5 * (up->second + down->second)));
        }
        std::printf("F 68 %d, F 4 passes %d: steps 2 to %d eroded a column by up to %.1f mm (the active layer's "
                    "bound %.1f mm); a column stands up to %.1f mm from the mean of its neighbours along the flow\n",
                    f68, passes, Steps, 1000 * eroded, 1000 * (Steps - 1) * ActiveLayer, 1000 * apart);
        EXPECT_LE(eroded, (Steps - 1) * ActiveLayer + 1e-9);
        // Before, 0.59 to 1.35 m; the 3D flow's outlet columns now alternate
        // by up to 65 mm, the bound four tenths of the depth.
        EXPECT_LT(apart, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Flume, BedLayerFlume,
                         ::testing::Values(Row{"Flow3D", 0}, Row{"Hydrostatic", 1}, Row{"DepthAveraged", 3}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace bed_layer_flume_test
}  // namespace
