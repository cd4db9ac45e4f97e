// The dune analysis along one grid line of a box channel: a bed profile set
// along j0 under hand-set fluxes, velocities and gamma, checked against hand
// figures of the dune height, length, speed and coefficients.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/dune_state.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/dune_model.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace dune_model_test {

namespace {

using ::testing::ExitedWithCode;

constexpr double Pi = 3.14159265358979323846;

std::vector<std::vector<double>> rows(const std::string& text, bool skipHeader) {
    std::istringstream in(text);
    std::string line;
    std::vector<std::vector<double>> out;
    if (skipHeader) std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<double> v;
        double x;
        while (l >> x) v.push_back(x);
        out.push_back(v);
    }
    return out;
}

// Profiles i = 2..21 (columns of the box, 1 m apart), two cells of 0.5 m
// per column; line j0 = 3; every top face carries 100 kg/s over 1 m2, every
// cell u = 0.5 m/s and gamma 2 Pa s; the water surface falls 0.001 per metre.
class DuneLine : public CaseFolderTest {
protected:
    static constexpr int J0 = 3, First = 2, Last = 21;
    BoxGridShape shape;

    void SetUp() override {
        CaseFolderTest::SetUp();
        shape.nx1 = 20;
        shape.ny = 3;
        shape.nz = 2;
        buildBoxGrid(shape);
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 100.0;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.5;
            Cgamma[c] = 2.0;
        }
        for (int i = 0; i <= ni + 1; ++i) zval[i][J0][nk] = 1.0 - 0.001 * Xgrid[i][J0];
        options(5, First, Last, 2);
        Freal(17) = 10.0;
    }

    void options(int every, int first, int last, int w) {
        Fint(370, 1) = every;
        Fint(370, 2) = first;
        Fint(370, 3) = last;
        Fint(370, 4) = J0;
        Fint(370, 5) = w;
    }

    // Bed of amplitude a and wavelength of `length` profiles, crests at
    // `crest` + m * length; the initial bed is 0, so the change is the bed.
    void waves(double a, int length, int crest) {
        for (int i = 0; i <= ni + 1; ++i) {
            zval[i][J0][1] = a * std::cos(2 * Pi * (i - crest) / length);
            Surfaces[0][i][J0] = 0.0;
        }
    }

    void bed(const std::vector<double>& z) {
        for (int i = 0; i <= ni + 1; ++i) zval[i][J0][1] = 0.0;
        for (std::size_t n = 0; n < z.size(); ++n) zval[First + n][J0][1] = z[n];
    }

    std::vector<std::vector<double>> diffLines() const { return rows(readFile("dunediff"), true); }
    std::vector<std::vector<double>> duneLines() const { return rows(readFile("dune"), true); }
};

// Hand figures of one dune of this line: depth 1 m, q_k = 100 * 0.001 * 0.25.
constexpr double Depth = 1.0, Velocity = 0.5, Gamma = 2.0, Q = 0.025;

TEST_F(DuneLine, SinusoidalBedGivesHeightLengthAndCoefficientsOfEachDune) {
    waves(0.1, 8, 3);  // crests 3, 11, 19; troughs 7, 15
    stimet = 50.0;
    duneModel();

    const auto diff = diffLines();
    ASSERT_EQ(diff.size(), 2u);  // the crest at 19 reaches i_last before another crest
    const double slope = 0.001;
    const double ustar = std::sqrt(1000 * slope * 9.81 * Depth * 0.001);
    const double height = 0.2;
    for (std::size_t d = 0; d < diff.size(); ++d) {
        SCOPED_TRACE(d);
        const std::vector<double>& v = diff[d];
        ASSERT_EQ(v.size(), 10u);
        EXPECT_NEAR(v[0], Q / (Velocity * height), 1e-6);              // K_A
        EXPECT_NEAR(v[1], 0.001 * Gamma / (ustar * Depth), 1e-6);      // a_diff
        EXPECT_NEAR(v[2], Gamma, 1e-6);
        EXPECT_NEAR(v[3], Velocity / std::sqrt(9.81 * Depth), 1e-6);  // Froude
        EXPECT_NEAR(v[4], Velocity, 1e-6);
        EXPECT_NEAR(v[5], height, 1e-6);
        EXPECT_NEAR(v[6], 8.0, 1e-6);
        EXPECT_NEAR(v[7], Depth, 1e-6);
        EXPECT_EQ(v[8], 50.0);
        EXPECT_EQ(v[9], d + 1.0);
    }
    const auto dune = duneLines();
    ASSERT_EQ(dune.size(), 1u);
    const std::vector<double> expected = {50.0, Depth, height, 8.0, 0.0, Q / (Velocity * height),
                                          0.001 * Gamma / (ustar * Depth)};
    ASSERT_EQ(dune[0].size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(dune[0][k], expected[k], 1e-6) << k;
    // Per level q_k / u summed over a dune, / (height * profiles), averaged over the dunes.
    EXPECT_EQ(readFile("dunevert"),
              "\nVertical distribution of diffusion parameter [-]:\n1 2.500000e-01\n2 2.500000e-01\n");
    EXPECT_EQ(DuneTotal, 2);
}

TEST_F(DuneLine, ShiftedBedBetweenTwoAnalysesGivesTheCrestSpeed) {
    struct Case {
        const char* name;
        int secondCrest;  // crests of the second analysis at this + 8 m
        double speed;
    };
    const Case cases[] = {
        // Crests 5, 13, 21: three matched crests of 2 m over the two dunes of
        // the analysis, n_out 5 x 10 s.
        {"moved 2 profiles", 5, (3 * 2.0 / 2) / (5 * 10.0)},
        // A crest now is searched only up to the next former crest.
        {"standing bed", 3, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDuneState();
        waves(0.1, 8, 3);  // crests 3, 11, 19
        stimet = 50.0;
        duneModel();
        waves(0.1, 8, c.secondCrest);
        stimet = 100.0;
        duneModel();

        const auto dune = duneLines();
        ASSERT_EQ(dune.size(), 2u);
        EXPECT_EQ(dune[0][4], 0.0);  // no former crests at the first analysis
        EXPECT_NEAR(dune[1][4], c.speed, 1e-6);
        EXPECT_EQ(dune[1][0], 100.0);
        EXPECT_EQ(diffLines().size(), 4u);  // appended, header once
        EXPECT_EQ(readFile("dune").rfind("Time,"), 0u);
        // Four dunes of the same shape: the accumulated mean is unchanged.
        EXPECT_EQ(DuneTotal, 4);
        EXPECT_EQ(readFile("dunevert"),
                  "\nVertical distribution of diffusion parameter [-]:\n1 2.500000e-01\n2 2.500000e-01\n");
    }
}

TEST_F(DuneLine, HeadersAndTheTwoBedChangeColumns) {
    struct Case {
        int f439;
        const char* header;
        std::size_t values;
    };
    const Case cases[] = {
        {0, "Time,  depth,  duneheight, dunelength, dunespeed, K_A, alpha_diff\n", 7},
        {1, "Time,   depth,  duneheigh,  dunelength, dunespeed, K_A, alpha_diff, bech1, bech2\n", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f439);
        resetDuneState();
        Fint(439) = c.f439;
        MeanBedChangeUpstream = 0.25;
        MeanBedChangeDownstream = 0.125;
        waves(0.1, 8, 3);
        duneModel();
        const std::string dune = readFile("dune");
        EXPECT_EQ(dune.rfind(c.header, 0), 0u) << dune;
        const auto lines = duneLines();
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_EQ(lines[0].size(), c.values);
        if (c.f439 > 0) {
            EXPECT_EQ(lines[0][7], 0.25);
            EXPECT_EQ(lines[0][8], 0.125);
        }
        EXPECT_EQ(readFile("dunediff").rfind("K_A [-], a_diff [-], gamma [Pa s], Froude [-], velocity [m/s], "
                                             "duneheight [m], dunelength [m], waterdepth [m], stimet [s], duneno [-]\n",
                                             0),
                  0u);
    }
}

TEST_F(DuneLine, SlopeFromTheWaterSurfaceNeverBelowTheFloor) {
    struct Case {
        const char* name;
        double fall;  // water-surface fall per metre
        double slope;
    };
    const Case cases[] = {
        {"falling surface", 0.004, 0.004},
        {"level surface", 0.0, 1e-8},
        {"rising surface", -0.001, 1e-8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDuneState();
        for (int i = 0; i <= ni + 1; ++i) zval[i][J0][nk] = 1.0 - c.fall * Xgrid[i][J0];
        waves(0.1, 8, 3);
        duneModel();
        const auto diff = diffLines();
        ASSERT_FALSE(diff.empty());
        const double ustar = std::sqrt(1000 * c.slope * 9.81 * Depth * 0.001);
        EXPECT_NEAR(diff[0][1], 0.001 * Gamma / (ustar * Depth), 1e-6);
    }
}

// A line without two successive crests: no dune, means of 0, no distribution.
TEST_F(DuneLine, LineWithoutTwoCrestsWritesNoDune) {
    const std::vector<std::vector<double>> beds = {
        {},                       // flat: every profile is a trough
        {0, 0, 0, 0, 0, 0.3},     // one crest
        {0.3, 0, 0, 0, 0, 0, 0},  // one crest at i_first
    };
    for (const auto& z : beds) {
        SCOPED_TRACE(z.size());
        resetDuneState();
        stimet = 7.0;
        bed(z);
        duneModel();
        EXPECT_TRUE(diffLines().empty());
        const auto dune = duneLines();
        ASSERT_EQ(dune.size(), 1u);
        EXPECT_EQ(dune[0], (std::vector<double>{7, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(DuneTotal, 0);
        EXPECT_EQ(readFile("dunevert"), "\nVertical distribution of diffusion parameter [-]:\n");
    }
}

// The crest and trough tests are strict, over the window w = 2; the
// profiles listed start at i = 2, the flags are those of i = 4 .. n - 1.
TEST_F(DuneLine, CrestAndTroughFlags) {
    struct Case {
        const char* name;
        std::vector<double> z;
        std::vector<int> flags;
    };
    const Case cases[] = {
        {"equal neighbours within the window are both crests", {0, 0, 0, 0.5, 0.5, 0, 0, 0}, {-1, 1, 1, -1}},
        {"an equal neighbour does not stop a trough", {0.6, 0.4, 0.2, 0.1, 0.1, 0.2, 0.4, 0.6}, {0, -1, -1, 0}},
        {"a profile in a flat window ends as a trough", {0, 0, 0, 0, 0, 0, 0, 0}, {-1, -1, -1, -1}},
        {"a higher profile just beyond the window", {0, 0, 0.3, 0, 0, 0.5, 0, 0}, {1, -1, -1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDuneState();
        bed(c.z);
        options(5, First + 2, First + static_cast<int>(c.z.size()) - 3, 2);
        duneModel();
        for (std::size_t n = 0; n < c.flags.size(); ++n) EXPECT_EQ(DuneFlag[First + 2 + n], c.flags[n]) << n;
    }
}

// The windows stop at the grid rows 1..ni: the rows beyond are not compared.
TEST_F(DuneLine, WindowsStopAtTheGridRows) {
    bed({});
    zval[0][J0][1] = zval[ni + 1][J0][1] = 9.0;
    zval[2][J0][1] = zval[ni - 1][J0][1] = 0.5;
    options(5, 2, ni - 1, 2);
    duneModel();
    EXPECT_EQ(DuneFlag[2], 1);
    EXPECT_EQ(DuneFlag[ni - 1], 1);
}

// Dunes that cannot be measured are left out: no line, not counted.
TEST_F(DuneLine, DuneWithoutTroughOrWithADryProfileIsLeftOut) {
    struct Case {
        const char* name;
        std::function<void()> change;
        int dunes;
        double firstLength;
    };
    const Case cases[] = {
        {"a dry profile in the first dune", [] { zval[6][J0][0] = 0; }, 1, 8.0},
        {"a crest plateau makes a dune without trough",
         [] {
             zval[12][J0][1] = zval[11][J0][1];  // crests 11 and 12
         },
         2, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetDuneState();
        std::filesystem::remove("dunediff");
        buildBoxGrid(shape);
        waves(0.1, 8, 3);
        c.change();
        duneModel();
        const auto diff = diffLines();
        ASSERT_EQ(static_cast<int>(diff.size()), c.dunes);
        EXPECT_NEAR(diff[0][6], c.firstLength, 1e-9);
        EXPECT_EQ(diff.back()[9], c.dunes);
        EXPECT_EQ(DuneTotal, c.dunes);
    }
}

// Failures end the run with the message in the log.
TEST_F(DuneLine, FailuresEndTheRun) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"line beyond the profile table", [] { Fint(370, 3) = 8999; }, -1,
         "Error in F 370 data set. Recompile if the grid has more than 9000 profiles\n"},
        {"line beyond the grid", [] { Fint(370, 3) = ni + 1; }, -1,
         "Error in F 370 data set: last profile 23 lies beyond the grid\n"},
        {"dune", [] { std::filesystem::create_directory("dune"); }, -1, "Error in opening dune file\n\n"},
        {"dunediff", [] { std::filesystem::create_directory("dunediff"); }, -1, "Error in opening dunediff file\n\n"},
        {"dunevert", [] { std::filesystem::create_directory("dunevert"); }, -1, "Error in opening dunevert file\n\n"},
        {"log", [] {
             std::filesystem::create_directory("dune");
             std::filesystem::remove("ravavu");
             std::filesystem::create_directory("ravavu");
         },
         -3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("dune");
        std::filesystem::remove_all("dunediff");
        std::filesystem::remove_all("dunevert");
        std::filesystem::remove_all("ravavu");
        waves(0.1, 8, 3);
        EXPECT_EXIT(
            {
                c.setUp();
                duneModel();
            },
            ExitedWithCode(exitStatus(c.code)), "");
        if (c.code == -1) {
            EXPECT_EQ(log(), asLogEnd(c.message));
        }
    }
    std::filesystem::remove_all("ravavu");
}

}  // namespace

}  // namespace dune_model_test
}  // namespace
