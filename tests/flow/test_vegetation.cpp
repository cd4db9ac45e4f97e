// Vegetation from "vegdata" on the box channel: profiles over the height and
// in time, the scour-driven time axis, wash-out, the drag of the velocity
// equations, the turbulence at the edge of a partial-height layer, and the
// damaged files that end the run.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/flow/flow_sources.h"
#include "core/flow/vegetation.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using ::testing::ExitedWithCode;

// Two columns of four cells 0.5 m high: columns (2,2) with cells 1-4 and
// (3,2) with cells 5-8, centres at 0.25, 0.75, 1.25 and 1.75 m; ni 4, nj 3.
const BoxGridShape TwoColumns{2, 0, 1, 4, 1.0, 1.0, 0.5};

class Vegetation : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetVegetation();
        resetEquationContext();
        stimet = 0.0;
        ScourDepth = 0.0;
    }
    void TearDown() override {
        resetVegetation();
        CaseFolderTest::TearDown();
    }

    // A fresh case with F 115 and F 201 as given, then the box grid (which
    // allocates the vegetation arrays with them).
    void build(int f115, int variables, int levels, int steps, const BoxGridShape& s = TwoColumns) {
        resetCaseState();
        resetVegetation();
        Fint(115) = f115;
        Fint(201, 1) = variables;
        Fint(201, 2) = levels;
        Fint(201, 3) = steps;
        MaxCeller = MaxPoints = 500;  // small capacities: the death tests rebuild often
        MaxFlater = 2000;
        buildBoxGrid(s);
        ScourDepth = 0.0;
        stimet = 0.0;
    }

    // "vegdata" with the U record of the F 201 in force, then the records.
    void writeVegdata(const std::string& records) {
        writeFile("vegdata", "U " + std::to_string(Fint(201, 1)) + " " + std::to_string(Fint(201, 2)) + " " +
                                 std::to_string(Fint(201, 3)) + "\n" + records);
    }

    std::vector<double> porosity() const { return std::vector<double>(Cporosity + 1, Cporosity + NoCells + 1); }

    // Porosity values only: no equation in the context.
    void valuesAt(double t) {
        Equation = 0;
        stimet = t;
        vegetationParameters();
    }
};

TEST_F(Vegetation, ProfileValuesOverTheHeightReadOnce) {
    build(1, 1, 4, 1);
    Fletter(1) = 'D';
    // Column (4,2) holds no cells: read and skipped.
    writeFile("vegdata",
              "V 4 2 0 1 2 3 9 9 9 9\n"
              "V 2 2 0.5 0.75 1.75 3.0 10 20 30 40\n"
              "V 3 2 -1 0 0.5 1.25 5 6 7 8\n");
    valuesAt(0.0);
    // Below the lowest level: the first value; at an inner level: its value;
    // at or above the highest level: 0; between: linear.
    const std::vector<double> want = {10, 20, 25, 30, 6.5, 7.0 * 2 / 3 + 8.0 / 3, 0, 0};
    const std::vector<double> got = porosity();
    for (size_t c = 0; c < want.size(); ++c) EXPECT_NEAR(got[c], want[c], 1e-12) << "cell " << c + 1;
    EXPECT_TRUE(endsWith(log(), "Have read 3 data sets from vegdata file\nLast parameters: V 3 2\n")) << log();

    // The file is read once per program run.
    writeFile("vegdata", "V 2 2 0 1 2 3 1 1 1 1\n");
    valuesAt(0.0);
    EXPECT_EQ(porosity(), got);
}

TEST_F(Vegetation, ScaledNandCRecordsFillTheirVariables) {
    build(1, 2, 2, 1);
    Freal(514, 3) = 2.0;
    writeFile("vegdata",
              "U 2 2 1\n"
              "C 2 2 0 10 1 1 5 5\n"
              "N 3 2 0 10 3 3\n");
    valuesAt(0.0);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(Cporosity[c], 2.0) << c;
    for (int c = 5; c <= 8; ++c) EXPECT_EQ(Cporosity[c], 6.0) << c;
    EXPECT_EQ(VegData[1][0][0][1], 20.0);
    EXPECT_EQ(VegData[1][0][2][0], 10.0);
}

TEST_F(Vegetation, ProfilesBlendBetweenTimes) {
    build(1, 1, 2, 3);
    writeFile("vegdata",
              "U 1 2 3\n"
              "T 0   V 2 2 0 10 1 1  V 3 2 0 10 1 1\n"
              "T 100 V 2 2 0 10 3 3  V 3 2 0 10 3 3\n"
              "T 200 V 2 2 0 10 7 7  V 3 2 0 10 7 7\n");
    const struct {
        double t, want;
    } cases[] = {{-5, 1}, {0, 1}, {50, 2}, {100, 3}, {150, 5}, {200, 7}, {1000, 7}};
    for (const auto& k : cases) {
        valuesAt(k.t);
        for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cporosity[c], k.want, 1e-12) << "t " << k.t << " cell " << c;
    }

    // One time step: that profile at any time.
    build(1, 1, 2, 1);
    writeFile("vegdata", "U 1 2 1 T 500 V 2 2 0 10 4 4 V 3 2 0 10 4 4\n");
    valuesAt(0.0);
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Cporosity[c], 4.0) << c;
}

// F 514 1: the profiles follow the scour depth at the column whose lowest
// cell is lowest among those with more than 100 (the first on a tie).
TEST_F(Vegetation, ScourDepthDrivesTheTimeAxis) {
    const std::string file =
        "U 1 2 2\n"
        "T 0   V 2 2 -10 10 200 200 V 3 2 -10 10 200 200\n"
        "T 0.5 V 2 2 -10 10 400 400 V 3 2 -10 10 400 400\n";
    // Scour depth H + 0.1 of column (2,2): 0.4; of column (3,2): 0.35 + its bed drop.
    for (double slope : {0.0, 0.02}) {
        BoxGridShape s = TwoColumns;
        s.slope = slope;  // 0: a tie, the first column counts; else column (3,2) lies lower
        build(1, 1, 2, 2, s);
        Fint(514, 1) = 1;
        Freal(514, 2) = 0.1;
        writeFile("vegdata", file);
        Surfaces[0][2][2] = zval[2][2][1] + 0.3;
        Surfaces[0][3][2] = 0.25;
        valuesAt(0.0);  // nothing above 100 yet: depth 0, the first profile
        EXPECT_EQ(ScourDepth, 0.0);
        EXPECT_NEAR(Cporosity[1], 200.0, 1e-12);
        valuesAt(0.0);
        const double want = slope == 0 ? 0.4 : 0.25 - zval[3][2][1] + 0.1;
        EXPECT_NEAR(ScourDepth, want, 1e-12) << slope;
        const double w = want / 0.5;
        EXPECT_NEAR(Cporosity[5], w * 400 + (1 - w) * 200, 1e-9) << slope;
        // The depth only grows.
        Surfaces[0][2][2] = Surfaces[0][3][2] = -5.0;
        valuesAt(0.0);
        EXPECT_NEAR(ScourDepth, want, 1e-12) << slope;
    }

    // A grid line j outside the grid selects no column; noted once per run.
    build(1, 1, 2, 2);
    Fint(514, 1) = 31;
    Freal(514, 2) = 0.1;
    writeFile("vegdata", file);
    Surfaces[0][2][2] = 0.3;
    valuesAt(0.0);
    valuesAt(0.0);
    EXPECT_EQ(ScourDepth, 0.0);
    EXPECT_EQ(occurrences(log(), "Warning: F 514 31 names grid line j = 31 outside 2 to 4"), 1) << log();
}

// F 543: a steep pressure gradient clears the lowest cell of a column with
// four horizontal neighbours, nothing above it; the default never clears.
TEST_F(Vegetation, WashOutClearsOnlyTheLowestCell) {
    const BoxGridShape s{3, 0, 3, 2, 1.0, 1.0, 0.5};
    const int c0 = boxCell(s, 1, 1, 0);  // column (3,3), the middle one
    const struct {
        double limit;
        bool alongX;
        bool cleared;
    } cases[] = {{-1, true, false}, {4.9, true, true}, {5.1, true, false}, {4.9, false, true}, {5.1, false, false}};
    for (const auto& k : cases) {
        build(1, 1, 2, 1, s);
        Freal(543) = k.limit;
        writeVegdata("V 3 3 -10 10 5 5\n");
        for (int c = 0; c <= NoCells; ++c) Cpres[c] = 0.0;
        // A difference of 10 Pa over 4 x 0.5 m: a gradient of 5.
        Cpres[k.alongX ? Ccellw[c0] : Ccelln[c0]] = 10.0;
        valuesAt(0.0);
        EXPECT_EQ(Cporosity[c0], k.cleared ? 0.0 : 5.0) << k.limit << " " << k.alongX;
        EXPECT_EQ(Cporosity[c0 + 1], 5.0) << k.limit;
    }
}

// The drag of the velocity equations, by the first rule that applies, on a
// uniform parameter p = 2 and a velocity that differs from cell to cell.
TEST_F(Vegetation, DragOfTheVelocityEquations) {
    enum class Want { None, CapKdist, SourceKdist, CapVolume, SourceForce };
    struct Case {
        const char* name;
        int f115;
        char letter;
        int equation;
        double f513;
        Want want;
        bool bottomArea;
    };
    const Case cases[] = {
        {"F 115 1, V: |u| into Cap", 1, 'V', 1, 0, Want::CapKdist, false},
        {"F 115 1, A only: times the bottom area", 1, 'A', 2, 0, Want::CapKdist, true},
        {"F 115 1, W", 1, 'V', 3, 0, Want::CapKdist, false},
        {"F 115 2, V: u|u| against the flow in Csource", 2, 'V', 1, 0, Want::SourceKdist, false},
        {"F 115 2, C only: times the bottom area", 2, 'C', 2, 0, Want::SourceKdist, true},
        {"F 115 2: nothing for W", 2, 'V', 3, 0, Want::None, false},
        {"N records: volume drag, not F 115 1", 1, 'N', 2, 0, Want::CapVolume, false},
        {"N records: volume drag, not F 115 2", 2, 'N', 1, 0, Want::CapVolume, false},
        {"F 115 101: the F 513 force by Cvol p", 101, 'V', 1, 5.0, Want::SourceForce, false},
        {"F 115 101 and N, V equation: volume drag", 101, 'N', 2, 5.0, Want::CapVolume, false},
        {"F 115 101 without F 513", 101, 'V', 1, 0.0, Want::None, false},
        {"k equation: no drag", 1, 'V', 5, 0, Want::None, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        build(k.f115, 1, 2, 1);
        Freal(513) = k.f513;
        const std::string values = " -10 10 2 2\n";  // p = 2 in every cell
        writeVegdata(std::string(1, k.letter) + " 2 2" + values + k.letter + " 3 2" + values);
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.5 - 0.15 * c;
            Cyvel[c] = -0.3 + 0.1 * c;
            Czvel[c] = 0.2 - 0.05 * c;
            Cap[c] = 1.0;
            Csource[c] = 0.5;
        }
        Equation = k.equation;
        vegetationParameters();
        const double* v = k.equation == 1 ? Cxvel : k.equation == 2 ? Cyvel : Czvel;
        double volumeSum = 0, sourceSum = 0;
        for (int c = 1; c <= NoCells; ++c) volumeSum += Cvol[c] * 2.0;
        for (int c = 1; c <= NoCells; ++c) {
            const double area = k.bottomArea ? Fareas[Csurfb[c]] : 1.0;
            double cap = 1.0, source = 0.5;
            switch (k.want) {
            case Want::None: break;
            case Want::CapKdist: cap += 1000.0 * Ckdist[c] * std::fabs(v[c]) * 2.0 * area; break;
            case Want::SourceKdist: source -= 1000.0 * Ckdist[c] * v[c] * std::fabs(v[c]) * 2.0 * area; break;
            case Want::CapVolume: cap += 1000.0 * Cvol[c] * 2.0; break;
            case Want::SourceForce: source += 1000.0 * k.f513 * Cvol[c] * 2.0 / volumeSum; break;
            }
            EXPECT_NEAR(Cap[c], cap, 1e-12 * cap) << c;
            EXPECT_NEAR(Csource[c], source, 1e-12 * std::fabs(source)) << c;
            sourceSum += Csource[c] - 0.5;
        }
        if (k.want == Want::SourceForce) {
            EXPECT_NEAR(sourceSum, 1000.0 * k.f513, 1e-9);
        }
    }

    // F 513 with nothing vegetated: no division by zero, nothing added, noted once.
    build(101, 1, 2, 1);
    Freal(513) = 5.0;
    writeVegdata("V 2 2 -10 10 0 0\n");
    for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.5;
    Equation = 1;
    vegetationParameters();
    vegetationParameters();
    for (int c = 1; c <= NoCells; ++c) EXPECT_EQ(Csource[c], 0.5) << c;
    EXPECT_EQ(occurrences(log(), "Warning: no vegetation to carry the F 513 force"), 1) << log();
}

// Vegetation up to 1 m only (N records): the drag stays in the two lower
// cells; the bare cell just above the layer gets the edge turbulence.
TEST_F(Vegetation, PartialHeightLayerAndItsEdge) {
    const struct {
        double hFloor;  // second F 139 value
    } cases[] = {{1.0}, {20.0}};
    for (const auto& k : cases) {
        build(1, 1, 2, 1);
        Freal(16) = 0.05;
        Freal(139, 2) = k.hFloor;
        writeVegdata("N 2 2 0 1.0 50 50\nN 3 2 0 1.0 50 50\n");
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.4 + 0.01 * c;
            Cyvel[c] = 0.1;
            Czvel[c] = -0.02;
            Ckinen[c] = 0.002 * c;
            Cap[c] = 1.0;
            Csource[c] = 0.0;
        }
        Equation = 1;
        vegetationParameters();
        for (int c = 1; c <= NoCells; ++c) {
            const bool vegetated = (c - 1) % 4 < 2;
            EXPECT_EQ(Cporosity[c], vegetated ? 50.0 : 0.0) << c;
            EXPECT_NEAR(Cap[c], 1.0 + (vegetated ? 1000.0 * Cvol[c] * 50.0 : 0.0), 1e-9) << c;
        }

        for (int eq : {5, 6}) {
            for (int c = 1; c <= NoCells; ++c) {
                Cap[c] = 1.0;
                Csource[c] = 0.0;
            }
            Equation = eq;
            vegetationParameters();
            for (int c = 1; c <= NoCells; ++c) {
                const bool edge = (c - 1) % 4 == 2;  // third cell of each column
                if (!edge) {
                    EXPECT_EQ(Cap[c], 1.0) << eq << " " << c;
                    EXPECT_EQ(Csource[c], 0.0) << eq << " " << c;
                    continue;
                }
                const double y = Ckdist[c], kin = Ckinen[c];
                const double h = std::max(k.hFloor, 2.5 * std::log(30.0 * y / 0.05));
                if (eq == 5) {
                    const double u2 = Cxvel[c] * Cxvel[c] + 0.01 + 0.0004;
                    EXPECT_NEAR(Cap[c], 1.0 + 164.31676725154983 * std::sqrt(kin) * h / y * Cvol[c], 1e-9) << c;
                    EXPECT_NEAR(Csource[c], 31.62 * std::sqrt(300.0 * kin) / h * u2 / y * Cvol[c], 1e-9) << c;
                } else {
                    // epsilon pinned at 0.1643 k^1.5 / (0.4 y)
                    EXPECT_EQ(Cap[c], 1e30) << c;
                    EXPECT_NEAR(Csource[c] / Cap[c], 0.1643 * std::pow(kin, 1.5) / (0.4 * y), 1e-15) << c;
                }
            }
        }
    }
}

// The form the STL conversion writes ("vegdata.sl" of a solid from 0 to 1 m
// over both columns, ramps of 0.01 m): 1000 inside the solid, 0 above it.
TEST_F(Vegetation, ReadsTheProfilesOfAnStlSolid) {
    build(1, 1, 6, 1);
    const std::string levels = " -10.000000 -0.010000 0.000000 1.000000 1.010000 101.000000 0.0 0.0 1000.0 1000.0 0.0 0.0 \n";
    writeFile("vegdata", "U 1 6 1\nN 2 2" + levels + "N 3 2" + levels);
    valuesAt(0.0);
    const std::vector<double> want = {1000, 1000, 0, 0, 1000, 1000, 0, 0};
    EXPECT_EQ(porosity(), want);
}

TEST_F(Vegetation, OutOfRangeValuesAreReportedAndKept) {
    build(1, 1, 2, 1);
    Fletter(1) = 'D';
    writeVegdata("V 2 2 -10 10 2e6 2e6\n");
    valuesAt(0.0);
    EXPECT_EQ(Cporosity[1], 2e6);
    const std::string text = log();
    EXPECT_NE(text.find("Error in setting porosity: value (1) = 2.000000e+06 \n"
                        "i=2,j=2,b=1,nx=6,ny=5,iTime=0\n"
                        "midt = 1.000000e+00,\n"
                        "Bveg[b][iTime][0][0] = -1.000000e+01,Bveg[b][iTime][1][0] = 2.000000e+06\n"
                        "Bveg[b][iTime][0][1] = 1.000000e+01,Bveg[b][iTime][1][1] = 2.000000e+06\n"
                        "Error in setting porosity: value (2) = "),
              std::string::npos)
        << text;
    EXPECT_EQ(occurrences(text, "Error in setting porosity"), 4);
}

TEST_F(Vegetation, LevelRecordsThatAreReadOn) {
    // Levels 2e-10 apart rise enough.
    build(1, 1, 2, 1);
    writeVegdata("V 2 2 1.0 1.0000000002 5 5\n");
    valuesAt(0.0);
    EXPECT_EQ(Cporosity[1], 5.0);

    // Fewer levels than F 201 asks for: noted, the record skipped, the next one read.
    build(1, 1, 2, 1);
    writeVegdata("V 2 2 1.0 V 3 2 0 10 5 5\n");
    valuesAt(0.0);
    EXPECT_EQ(Cporosity[1], 0.0);
    EXPECT_EQ(Cporosity[5], 5.0);
    EXPECT_NE(log().find("Error for cell (2,2) at time 1\nHave not read sufficient number of levels\n"),
              std::string::npos)
        << log();
}

TEST_F(Vegetation, DamagedFilesEndTheRun) {
    struct Case {
        int variables, levels, steps;
        const char* content;  // nullptr: no file
        const char* logTail;
        int code;
    };
    const Case cases[] = {
        {1, 4, 1, nullptr, "Could not read 'vegdata' file\n\n", -4},
        {1, 4, 1, "T 0\nT 1\n",
         "Error in Vegdata file: number of time steps is larger than what is given on the F 201 data set\n", -4},
        {1, 4, 1, "U 1 4 2\n",
         "Error in Vegdata file: U data set does not correspond with F 201 data set in control file\n", -5},
        {1, 4, 1, "N 2 2 0 1 2 3 4 5 x 7\n",
         "Error in Vegdata file, line i=2, j=2, timestep=0, var=1, level=2\n", -7},
        {2, 2, 1, "U 2 2 1\nC 3 2 0 1 5 5 7\n", "Error in Vegdata file, line i=3, j=2, timestep=0, var=2, level=1\n",
         -7},
        {1, 4, 1, "V 2 2 1 2 3 4 10 20\n",
         "Error for cell (2,2) at time 1\nHave not read sufficient number of vegparam values\n", -8},
        {1, 2, 2, "U 1 2 2\nT 0\nT 5\nA 3 2 1.0 1.0 5 5\n",
         "Error for cell (3,2) at time 2\nLevels must be given in rising order\nLev[0] = 1.000000, Lev[1] = 1.000000\n",
         -8},
        {1, 4, 2, "T 0\nT 1\n", "Error in vegdata file, U data set is missing\n", -6},
        {1, 2, 3, "U 1 2 3\nT 0\nT 1\n",
         "Error in vegdata file: 2 time steps given, while the\n"
         "F 201 data set in the control file specifies 3 data sets\n",
         -8},
        {1, 2, 1, "N 6 2 0 1 5 5\n", "Error in Vegdata file: grid column i=6, j=2 is outside the grid\n", -4},
        {1, 2, 1, "C 2 -1 0 1 5 5\n", "Error in Vegdata file: grid column i=2, j=-1 is outside the grid\n", -4},
        {1, 2, 1, "V -1 2 0 1 5 5\n", "Error in Vegdata file: grid column i=-1, j=2 is outside the grid\n", -4},
        {1, 2, 1, "A 2 5 0 1 5 5\n", "Error in Vegdata file: grid column i=2, j=5 is outside the grid\n", -4},
        {1, 22, 1, "U 1 22 1\nV 2 2 1 2 3\n",
         "Error in Vegdata file: V and A records take at most 21 levels, F 201 gives 22\n", -8},
    };
    for (const Case& k : cases) {
        const std::string what = k.content ? k.content : "(no file)";
        build(1, k.variables, k.levels, k.steps);
        if (k.content) writeFile("vegdata", k.content);
        Equation = 1;
        EXPECT_EXIT(vegetationParameters(), ExitedWithCode(exitStatus(k.code)), "") << what;
        EXPECT_TRUE(endsWith(log(), asLogEnd(k.logTail))) << what << "\nlog:\n" << log();
    }
}

// A level or a value typed as no finite number, left empty, typed with a
// blank inside ("1 000") or cut off by the end of the file: refused with the
// record's line and the record's own message (read on, the profile took the
// next record's numbers, or the column kept another record's levels).
TEST_F(Vegetation, AValueThatIsNotAFiniteNumberIsRefusedWithItsLine) {
    const struct Form {
        const char* content;  // '@' on line 2
        const char* lineText;
        int code;
    } forms[] = {
        {"U 1 4 1\nV 2 2 0.5 @ 1.75 3.0 10 20 30 40\nV 3 2 -1 0 0.5 1.25 5 6 7 8\n",
         "V 2 2 0.5 @ 1.75 3.0 10 20 30 40", -8},
        {"U 1 4 1\nV 2 2 0.5 0.75 1.75 3.0 10 @ 30 40\nV 3 2 -1 0 0.5 1.25 5 6 7 8\n",
         "V 2 2 0.5 0.75 1.75 3.0 10 @ 30 40", -8},
        {"U 1 4 1\nN 2 2 0 1 2 3 4 5 @ 7\n", "N 2 2 0 1 2 3 4 5 @ 7", -7},
    };
    for (const Form& f : forms) {
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string line = typedInto(f.lineText, v.typed);
            SCOPED_TRACE(line);
            build(1, 1, 4, 1);
            writeFile("vegdata", typedInto(f.content, v.typed));
            Equation = 1;
            EXPECT_EXIT(vegetationParameters(), ExitedWithCode(exitStatus(f.code)), "");
            EXPECT_TRUE(refusesLine(log(), "vegdata", 2, line,
                                    "the value \"" + shownInLog(v.typed) + "\" is not a number"))
                << log();
        }
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt(f.content, d);
            SCOPED_TRACE(damaged.line + ", " + d.name);
            build(1, 1, 4, 1);
            writeFile("vegdata", damaged.content);
            Equation = 1;
            EXPECT_EXIT(vegetationParameters(), ExitedWithCode(exitStatus(f.code)), "");
            EXPECT_TRUE(refusesLine(log(), "vegdata", 2, damaged.line, d.says)) << log();
        }
    }
    for (const WholeNumber& v : numbersReadAsTyped()) {
        SCOPED_TRACE(v.typed);
        build(1, 1, 4, 1);
        writeFile("vegdata", typedInto(forms[1].content, v.typed));
        valuesAt(0.0);
        EXPECT_EQ(VegData[1][0][1][1], v.value);
        EXPECT_EQ(VegData[2][0][1][3], 8.0);
    }
}

}  // namespace
