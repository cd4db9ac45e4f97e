// The bed roughness of the grid columns (F 16, the Strickler form, the file
// "bedrough") and the water levels from a volume-fraction field ("alpha1").
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/input/roughness_files.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using ::testing::ExitedWithCode;

namespace {

class Bedrough : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        readControl("G 1 13 8 11 1\n");
    }
};

TEST_F(Bedrough, UniformValueFromF16OrTheStricklerForm) {
    struct Case {
        double f16, m, expected;
    };
    const Case cases[] = {
        {0.05, 50, 0.05},
        {-2, 50, std::pow(26.0 / 50.0, 6)},
        {-2, 2600, 1e-5},  // (26 / 2600)^6 = 1e-12, raised to the least roughness
        {1e-7, 50, 1e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f16);
        Freal(16) = c.f16;
        Wreal(1, 1) = c.m;
        readBedrough();
        EXPECT_DOUBLE_EQ(Freal(16), c.expected);
        for (int i = 2; i <= ni; ++i)
            for (int j = 2; j <= nj; ++j) ASSERT_DOUBLE_EQ(roughnessij[i][j], c.expected) << i << " " << j;
        EXPECT_EQ(roughnessij[1][5], 0.0);
        EXPECT_EQ(StatusText.get(), "have not used bedrough file ");
    }
}

TEST_F(Bedrough, FileLinesInsideTheGridSetTheirColumns) {
    Freal(16) = 0.05;
    writeFile("bedrough", "B 1 5 0.1\nB 0 5 0.2\nB 13 5 0.3\nB 3 7 0.4\nX 4 4 0.5\nB 5 5 0.6\n");
    readBedrough();
    EXPECT_DOUBLE_EQ(roughnessij[1][5], 0.1);
    EXPECT_EQ(roughnessij[0][5], 0.0);
    EXPECT_DOUBLE_EQ(roughnessij[13][5], 0.05);
    EXPECT_DOUBLE_EQ(roughnessij[3][7], 0.4);
    EXPECT_DOUBLE_EQ(roughnessij[4][4], 0.05);  // the X line ends the file
    EXPECT_DOUBLE_EQ(roughnessij[5][5], 0.05);
    EXPECT_TRUE(contains(log(), "Have read 2 roughness points from bedrough file\n")) << log();

    // A partitioned run reads its own file.
    Fint(308) = 2;
    writeFile("bedrough.mpi2", "B 6 6 0.7\n");
    readBedrough();
    EXPECT_DOUBLE_EQ(roughnessij[6][6], 0.7);
    EXPECT_DOUBLE_EQ(roughnessij[3][7], 0.05);
}

TEST_F(Bedrough, MissingFileEndsTheRunWithF90) {
    Fint(90) = 1;
    EXPECT_EXIT(readBedrough(), ExitedWithCode(exitStatus(-5)), "");
    EXPECT_TRUE(contains(log(), "Error: bedrough file not found when using F 90 1\n")) << log();
}

// A box of 3 x 2 columns, 3 cells each, bed at 0.75 m and 0.5 m cells: the
// cell centres lie at 1.0, 1.5 and 2.0 m.
class Alpha1 : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        spec_.nx1 = 3;
        spec_.ny = 2;
        spec_.nz = 3;
        spec_.bed = 0.75;
        buildBoxGrid(spec_);
    }
    // The field file with the given fraction for the cells of each level.
    std::string field(const std::vector<double>& byLevel, int count = -1) const {
        std::string text = "FoamFile\n{\n    class volScalarField;\n}\ninternalField nonuniform List<scalar>\n";
        text += std::to_string(count < 0 ? NoCells : count) + "\n(\n";
        for (int c = 1; c <= NoCells; ++c) text += std::to_string(byLevel[(c - 1) % spec_.nz]) + "\n";
        return text + ")\n;\n";
    }
    BoxGridShape spec_;
};

TEST_F(Alpha1, LevelWhereTheFractionPassesOneHalf) {
    ASSERT_DOUBLE_EQ(Czcenter[boxCell(spec_, 0, 0, 0)], 1.0);
    ASSERT_DOUBLE_EQ(Czcenter[boxCell(spec_, 0, 0, 2)], 2.0);
    writeFile("alpha1", field({0.9, 0.7, 0.4}));
    readAlpha1();
    const double level = 1.5 + (0.7 - 0.5) / (0.7 - 0.4) * 0.5;
    const BlockRecord& b = BlockTable[1];
    for (int i = b.istart - 1; i <= b.iend; ++i)
        for (int j = b.jstart - 1; j <= b.jend; ++j) {
            ASSERT_NEAR(zval[i][j][nk], level, 1e-12) << i << " " << j;
            ASSERT_NEAR(zval[i][j][nk + 1], level, 1e-12) << i << " " << j;
        }
    EXPECT_DOUBLE_EQ(Cconc[0][2], 0.7);
}

TEST_F(Alpha1, DryColumnsTakeTheBedAndFullColumnsKeepTheirLevel) {
    const BlockRecord& b = BlockTable[1];
    // Full columns: no crossing, each keeps its level: 10 m along j = jstart,
    // 12 m along j = jend.
    for (int i = b.istart; i <= b.iend; ++i) {
        zval[i][b.jstart][nk] = 10.0;
        zval[i][b.jend][nk] = 12.0;
    }
    writeFile("alpha1", field({1.0, 1.0, 1.0}));
    readAlpha1();
    EXPECT_DOUBLE_EQ(zval[b.istart][b.jstart][nk], 11.0);  // an inner point between 10, 10, 12, 12
    EXPECT_DOUBLE_EQ(zval[b.istart - 1][b.jstart - 1][nk], 10.0);
    EXPECT_DOUBLE_EQ(zval[b.iend][b.jend][nk], 12.0);

    writeFile("alpha1", field({0.3, 0.2, 0.1}));
    readAlpha1();
    EXPECT_DOUBLE_EQ(zval[b.istart][b.jstart][nk], 0.75);
}

TEST_F(Alpha1, F354LogsOneColumnAndLeavesTheGridPoints) {
    const BlockRecord& b = BlockTable[1];
    Fint(354, 1) = b.istart + 1;
    Fint(354, 2) = b.jstart;
    const double before = zval[b.istart][b.jstart][nk];
    writeFile("alpha1", field({0.9, 0.7, 0.4}));
    readAlpha1();
    char line[100];
    std::snprintf(line, sizeof line, "water level alpha1(%d,%d): 1.833333\n", b.istart + 1, b.jstart);
    EXPECT_TRUE(contains(log(), line)) << log();
    EXPECT_EQ(zval[b.istart][b.jstart][nk], before);
}

TEST_F(Alpha1, DamagedFilesEndTheRun) {
    struct Case {
        const char* name;
        std::string text;
        int code;
        const char* message;
    };
    std::string shortValues = field({0.9, 0.7, 0.4});
    shortValues.resize(shortValues.find("(\n") + 2 + 4 * 9);  // four values of 18
    const Case cases[] = {
        {"no file", "", -88, "Error: can not open alpha1 file\n"},
        {"no count", "FoamFile { } List<scalar>\n(\n", -89, "Error in reading number of cells from alpha 1 file\n"},
        {"a count for another grid", field({0.9, 0.7, 0.4}, 17), -89,
         "Error in reading alpha 1 file: number of cells is 17, not 18\n"},
        {"values missing", shortValues, -90, "Error in reading alpha 1 file at cell no. 5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove("alpha1");
        if (!c.text.empty()) writeFile("alpha1", c.text);
        std::remove("ravavu");
        EXPECT_EXIT(readAlpha1(), ExitedWithCode(exitStatus(c.code)), "");
        EXPECT_TRUE(contains(log(), c.message)) << log();
    }
}

}  // namespace
