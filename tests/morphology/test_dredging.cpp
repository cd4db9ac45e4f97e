// Dredging and dumping: reading "bagger", the share of each step, dredging to
// levels, the feeding, source and dumping treatments with their mass booking,
// the layer mixing of fed material, and the failures of a bad file.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"
#include "support/typed_values.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_f3.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/bed_layers.h"
#include "core/morphology/dredging.h"
#include "core/morphology/sediment_continuity.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace dredging_test {

using ::testing::ExitedWithCode;

namespace {

constexpr double Density = 2.65 * 1000 * 0.5;  // kg per m3 of fed bed (F 11, F 26)

std::string withCrlf(std::string text) {
    for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 2)) text.insert(p, "\r");
    return text;
}

// A box of 4 x 3 columns of 1 m2 (columns i = 2..5, j = 2..4; grid points
// i = 1..5, j = 1..4), bed at 0, two sizes, a two-layer bed: layer 1 0.3 m
// of half and half over layer 0 2 m of 0.2 / 0.8. Steps of 30 s.
class Dredging : public CaseFolderTest {
protected:
    void TearDown() override {
        stimet = 0;
        CaseFolderTest::TearDown();
    }

    void build(int family, int variant, int layers = 2, int nx = 4, int ny = 3, double width = 1.0) {
        nfractions = 2;
        Fint(134) = layers - 1;
        Fint(37) = 3;  // allocates the per-size bed change too
        F386::Flag = family;
        F386::MaxNo = 2;
        Freal(17) = 30.0;
        Freal(11, 1) = 2.65;
        Freal(26) = 0.5;
        BoxGridShape s;
        s.nx1 = nx;
        s.ny = ny;
        s.dx = s.dy = width;
        buildBoxGrid(s);
        Fint(37) = variant;
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) Surfaces[0][i][j] = zval[i][j][1];
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = layers - 1;
            setLayer(b, 0, 2.0, 0.2);
            if (layers > 1) setLayer(b, 1, 0.3, 0.5);
        }
        for (int k = 0; k < BalanceSlots; ++k) FractionInflowMass[k] = 0;
    }

    static void setLayer(int b, int l, double thickness, double share1) {
        BSedDistrib[l][0][b] = thickness;
        BSedDistrib[l][1][b] = share1;
        BSedDistrib[l][2][b] = 1 - share1;
    }

    // Reads the file without treating anything.
    void read(const std::string& text) {
        writeFile("bagger", text);
        stimet = -1e9;
        dredging();
    }

    void at(double t) {
        stimet = t;
        dredging();
    }

    // The "t, volume" lines of "bag_res".
    std::vector<std::pair<double, double>> volumes() const {
        std::vector<std::pair<double, double>> lines;
        std::istringstream in(readFile("bag_res"));
        std::string line;
        while (std::getline(in, line)) {
            double t, v;
            if (std::sscanf(line.c_str(), "%lf, %lf", &t, &v) == 2) lines.push_back({t, v});
        }
        return lines;
    }

    static int bed(int i, int j) { return pointbed[i][j]; }

    static double bedmoveSum() {
        double sum = 0;
        for (int b = 1; b <= NoBedCells; ++b) sum += Bedmove[b] * Barea[b];
        return sum;
    }

    // Content of size k in the stack of bed cell b (thickness times share).
    static double content(int b, int k) {
        double sum = 0;
        for (int l = 0; l <= BlayerTop[b]; ++l) sum += BSedDistrib[l][0][b] * BSedDistrib[l][k][b];
        return sum;
    }
};

// ---- reading ---------------------------------------------------------------

TEST_F(Dredging, ReadsEveryRecordKindWithEitherLineEnd) {
    const std::string text = "first operation: dredging\n"
                             "T 0 100\n"
                             "N 2 3 2 4\n"
                             "K 2 2 10.0 20.0 -0.8\n"
                             "K 3 4 10.0 20.0 1.0\n"
                             "L 2.5\n"
                             "T 100 200\n"
                             "D 1 1 0 0 0.2 D 5 4 0 0 0.3\n"
                             "E 2 3 0 0 0.4\n"
                             "F 0.25 0.75\n"
                             "Z 0.7\n"
                             "T 300 300\n";
    for (const std::string& file : {text, withCrlf(text)}) {
        resetCaseState();
        build(1, 3);
        BaggerLevel[1][ni + 1][nj + 1] = 9.0;  // left by an earlier read, outside block 1
        BaggerKind[2] = 4;
        read(file);
        EXPECT_EQ(LastBaggerT, 2);
        EXPECT_EQ(BaggerTimes[0][0], 0.0);
        EXPECT_EQ(BaggerTimes[1][1], 200.0);
        EXPECT_EQ(BaggerTimes[2][0], 300.0);
        EXPECT_EQ(BaggerKind[0], 0);
        EXPECT_EQ(BaggerKind[1], 2);  // the last of D, E and Z decides
        EXPECT_EQ(BaggerKind[2], 0);
        ASSERT_EQ(BaggerWindowCount[0], 1);
        EXPECT_EQ(std::vector<int>(BaggerWindows[0][0], BaggerWindows[0][0] + 4), (std::vector<int>{2, 3, 2, 4}));
        EXPECT_EQ(BaggerWindowCount[1], 0);
        EXPECT_EQ(BaggerLevel[0][2][2], -0.8);
        EXPECT_EQ(BaggerLevel[0][3][4], 1.0);
        EXPECT_EQ(BaggerLValue[0], 2.5);
        EXPECT_EQ(BaggerLevel[1][1][1], 0.2);
        EXPECT_EQ(BaggerLevel[1][5][4], 0.3);
        EXPECT_EQ(BaggerLevel[1][2][3], 0.4);
        EXPECT_EQ(BaggerLevel[1][ni + 1][nj + 1], 0.0);
        EXPECT_EQ(BaggerFractions[1][1], 0.25);
        EXPECT_EQ(BaggerFractions[1][2], 0.75);
        EXPECT_EQ(BaggerAreaValue[1], 0.7);
        EXPECT_EQ(readFile("bag_res"), "Time [sec], Volume [m3]\n\n"
                                       "Have read 3 T data sets and 7 D/E/F/N/K data sets from bagger file\n");
    }
}

// A value typed as no finite number, left empty, typed with a blank inside
// ("1 000") or cut off by the end of the file: refused with the record's line
// and the record's own message (the bagger's "nan" used to be refused as
// "level=0.000000", the line unnamed); whole numbers in any form read as typed.
TEST_F(Dredging, AValueThatIsNotAFiniteNumberIsRefusedWithItsLine) {
    const struct Form {
        const char* content;  // '@' on line `line`
        int line;
        const char* lineText;
        int code;
    } forms[] = {
        {"T 0 100\nN 2 3 2 4\nK 2 2 10.0 20.0 @\nZ 0.7\n", 3, "K 2 2 10.0 20.0 @", -6},
        {"T 0 @\nN 2 3 2 4\n", 1, "T 0 @", -5},
    };
    build(1, 3);
    for (const Form& f : forms) {
        for (const NotWhollyANumber& v : notWhollyNumbers()) {
            const std::string line = typedInto(f.lineText, v.typed);
            SCOPED_TRACE(line);
            LastBaggerT = -1;
            writeFile("bagger", typedInto(f.content, v.typed));
            std::remove("ravavu");
            stimet = -1e9;
            EXPECT_EXIT(dredging(), ExitedWithCode(exitStatus(f.code)), "");
            EXPECT_TRUE(refusesLine(log(), "bagger", f.line, line,
                                    "the value \"" + shownInLog(v.typed) + "\" is not a number"))
                << log();
        }
        for (const LineDamage& d : lineDamages()) {
            const DamagedText damaged = damagedAt(f.content, d);
            SCOPED_TRACE(damaged.line + ", " + d.name);
            LastBaggerT = -1;
            writeFile("bagger", damaged.content);
            std::remove("ravavu");
            stimet = -1e9;
            EXPECT_EXIT(dredging(), ExitedWithCode(exitStatus(f.code)), "");
            EXPECT_TRUE(refusesLine(log(), "bagger", f.line, damaged.line, d.says)) << log();
        }
    }
    for (const WholeNumber& v : numbersReadAsTyped()) {
        SCOPED_TRACE(v.typed);
        LastBaggerT = -1;
        read(typedInto(forms[0].content, v.typed));
        EXPECT_EQ(BaggerLevel[0][2][2], v.value);
        EXPECT_EQ(BaggerAreaValue[0], 0.7);
    }
}

// A file without records leaves nothing to treat and is read again at the
// next call.
TEST_F(Dredging, EmptyFileIsReadAgainAtTheNextCall) {
    build(2, 3);
    read("no records here\n");
    EXPECT_EQ(LastBaggerT, -1);
    EXPECT_EQ(readFile("bag_res"),
              "Time [sec], Volume [m3]\n\nHave read 0 T data sets and 0 D/E/F/N/K data sets from bagger file\n");
    writeFile("bagger", "T 0 100 N 2 2 2 2 Z 1 F 0.5 0.5\n");
    at(30);
    EXPECT_EQ(LastBaggerT, 0);
    EXPECT_EQ(volumes().size(), 1u);
    // Once read, the file is not read again.
    writeFile("bagger", "");
    at(60);
    EXPECT_EQ(LastBaggerT, 0);
    EXPECT_EQ(volumes().size(), 2u);
}

// ---- the share of a step -----------------------------------------------------

TEST_F(Dredging, EachStepTakesItsShareStrictlyInsideTheOperation) {
    struct Case {
        const char* name;
        double t1, t2;
        std::vector<double> times, shares;
    };
    const Case cases[] = {
        {"T 0 100", 0, 100, {0, 30, 60, 90, 100, 120}, {0, 0.3, 0.3, 0.4, 0, 0}},
        {"starts inside a step", 10, 100, {0, 30, 60, 90, 120}, {0, 20.0 / 90, 30.0 / 90, 40.0 / 90, 0}},
        {"shorter than two steps", 0, 40, {30, 60}, {1, 0}},
        // the step ending at t2 is outside, so the one before takes its part
        {"times on step ends", 30, 120, {30, 60, 90, 120, 150}, {0, 1.0 / 3, 2.0 / 3, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(2, 3);  // uniform bed change of the one window column (2, 2)
        char file[100];
        std::snprintf(file, sizeof file, "T %g %g N 2 2 2 2 Z 1.0 F 0.5 0.5\n", c.t1, c.t2);
        read(file);
        const int b = bed(2, 2);
        double total = 0;
        std::vector<std::pair<double, double>> expected;
        for (std::size_t n = 0; n < c.times.size(); ++n) {
            Bedmove[b] = 0;
            at(c.times[n]);
            EXPECT_NEAR(Bedmove[b], c.shares[n], 1e-12) << "t = " << c.times[n];
            total += Bedmove[b];
            if (c.shares[n] > 0) expected.push_back({c.times[n], c.shares[n]});
        }
        EXPECT_NEAR(total, 1.0, 1e-12);
        const auto lines = volumes();
        ASSERT_EQ(lines.size(), expected.size());
        for (std::size_t n = 0; n < lines.size(); ++n) {
            EXPECT_EQ(lines[n].first, expected[n].first);
            EXPECT_NEAR(lines[n].second, expected[n].second, 1e-6);
        }
    }
}

// ---- dredging to levels -----------------------------------------------------

// Window 1 (points 2..3 x 2..4) holds columns (3, 3) and (3, 4); K levels put
// (3, 3) at -0.5 and (3, 4) above the bed. Window 2 (points 4..5 x 2..3, the
// column (5, 3)) has no K record: target 0 under a bed raised to 0.4.
TEST_F(Dredging, LowersTheBedTowardsTheLevelsOnly) {
    build(1, 1);
    Fint(255) = 1;  // a bed-change variant that takes the dredging as column moves
    for (int i = 4; i <= 5; ++i)
        for (int j = 2; j <= 3; ++j) zval[i][j][1] = 0.4;
    read("T 0 100 N 2 3 2 4\n"
         "K 2 2 0 0 -0.8 K 3 2 0 0 -0.8 K 2 3 0 0 -0.2 K 3 3 0 0 -0.2 K 2 4 0 0 1.0 K 3 4 0 0 1.0\n"
         "N 4 5 2 3\n");
    struct Step {
        double t, r;
    };
    for (const Step& s : {Step{30, 0.3}, Step{60, 0.6}, Step{90, 1.0}}) {
        SCOPED_TRACE(s.t);
        for (int b = 1; b <= NoBedCells; ++b) Bedmove[b] = 0;
        at(s.t);
        for (int i = 2; i <= 5; ++i)
            for (int j = 2; j <= 4; ++j) {
                double expect = 0;
                if (i == 3 && j == 3) expect = -0.5 * s.r;
                if (i == 5 && j == 3) expect = -0.4 * s.r;
                EXPECT_NEAR(Bedmove[bed(i, j)], expect, 1e-12) << i << " " << j;
            }
        ASSERT_FALSE(volumes().empty());
        EXPECT_NEAR(volumes().back().second, -0.9 * s.r, 1e-6);
    }
}

// ---- the rows of the treatments ------------------------------------------------

// D thickness 0.2 at the grid points i <= 3 and 0.03 at i >= 4: column (3, 3)
// takes 0.2, column (5, 3) 0.03; window 2..3 x 2..3 for Z 0.2. At t = 30 of
// T 0 100 the share is 0.3; the fed material is 0.25 / 0.75.
TEST_F(Dredging, EachRowChangesWhatItSays) {
    enum Target { None, Layers, Source, Change, Surface };
    struct Case {
        const char* name;
        int family, variant;
        const char* record;  // Z, D or E
        double probe, thin;  // Bedmove of columns (3, 3) and (5, 3)
        Target target;
        double perSize;      // change of the target per unit share of a size at (3, 3)
        bool booked;         // the fed mass goes into the inflow column
    };
    const double source = 0.06 * 0.5 * 1000 / 30;
    const Case cases[] = {
        {"uniform feeding", 1, 2, "Z", 0.06, 0, Layers, 0, false},
        {"feeding by thickness", 1, 3, "D", 0.06, 0, Layers, 0, false},
        {"bed source", 2, 2, "D", 0.06, 0.009, Source, -source, true},
        {"bed source up to the plan", 3, 2, "D", 0.06, 0.009, Source, -source, true},
        {"uniform bed change", 2, 3, "Z", 0.06, 0, Change, 0.06, true},
        {"bed change by thickness", 2, 3, "D", 0.06, 0, Change, 0.06, true},
        {"bed change up to the plan", 3, 3, "D", 0.06, 0.009, Change, 0.06, true},
        {"dumping at the surface, F 37 2", 4, 2, "D", 0.06, 0, Surface, source, true},
        {"dumping at the surface, F 37 3", 4, 3, "D", 0.06, 0, Surface, source, true},
        {"Z under F 386 4", 4, 3, "Z", 0, 0, None, 0, false},
        {"Z under F 386 3", 3, 3, "Z", 0, 0, None, 0, false},
        {"Z under F 37 2", 2, 2, "Z", 0, 0, None, 0, false},
        {"D under F 37 1", 2, 1, "D", 0, 0, None, 0, false},
        {"E record", 2, 3, "E", 0, 0, None, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        build(c.family, c.variant);
        std::string file = "T 0 100 N 2 3 2 3 F 0.25 0.75\n";
        if (c.record[0] == 'Z') {
            file += "Z 0.2\n";
        } else {
            for (int i = 1; i <= 5; ++i)
                for (int j = 1; j <= 4; ++j)
                    file += std::string(c.record) + " " + std::to_string(i) + " " + std::to_string(j) + " 0 0 " +
                            (i <= 3 ? "0.2" : "0.03") + "\n";
        }
        read(file);
        const int probe = bed(3, 3), thin = bed(5, 3);
        const int top = Ccellt[Bcellb[probe]];
        for (int k = 1; k <= 2; ++k) Bsource[k][probe] = Bbedchange[k][probe] = Csourcem[k][top] = 1.0;
        const double before1 = content(probe, 1), before2 = content(probe, 2);
        at(30);
        EXPECT_NEAR(Bedmove[probe], c.probe, 1e-12);
        EXPECT_NEAR(Bedmove[thin], c.thin, 1e-12);
        const double fed[3] = {0, 0.25, 0.75};
        for (int k = 1; k <= 2; ++k) {
            SCOPED_TRACE(k);
            EXPECT_NEAR(Bsource[k][probe], 1 + (c.target == Source ? fed[k] * c.perSize : 0), 1e-12);
            EXPECT_NEAR(Bbedchange[k][probe], 1 + (c.target == Change ? fed[k] * c.perSize : 0), 1e-12);
            EXPECT_NEAR(Csourcem[k][top], 1 + (c.target == Surface ? fed[k] * c.perSize : 0), 1e-12);
            EXPECT_EQ(Csourcem[k][Bcellb[probe]], 0.0);
            const double fedSize = fed[k] * (c.target == Layers ? c.probe : 0);
            EXPECT_NEAR(content(probe, k) - (k == 1 ? before1 : before2), fedSize, 1e-12);
            EXPECT_NEAR(FractionInflowMass[k], c.booked ? fed[k] * bedmoveSum() * Density : 0, 1e-9);
        }
        const auto lines = volumes();
        if (c.target == None) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(bedmoveSum(), 0.0);
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_NEAR(lines[0].second, bedmoveSum(), 1e-6);
        }
    }
}

// The bed source takes from the water, over the step, the mass that the run
// books as inflow: fed plainly (F 386 2) or up to the plan (F 386 3) on the
// same plan, with the same units.
TEST_F(Dredging, BedSourceFeedsTheMassItBooks) {
    for (int family : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "F 386 " << family);
        resetCaseState();
        build(family, 2);
        std::string file = "T 0 100 F 0.25 0.75\n";
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 4; ++j) file += "D " + std::to_string(i) + " " + std::to_string(j) + " 0 0 0.2\n";
        read(file);
        at(30);
        for (int k = 1; k <= 2; ++k) {
            double rate = 0;  // kg/s of water-flux scale taken as source
            for (int b = 1; b <= NoBedCells; ++b) rate -= Bsource[k][b];
            const double mass = rate * Freal(17) * Freal(11, 1);
            EXPECT_GT(mass, 0.0) << k;
            EXPECT_NEAR(mass, FractionInflowMass[k], 1e-9 * FractionInflowMass[k]) << k;
        }
    }
}

// The rows up to the plan stop feeding a column whose bed has risen above
// the initial bed faster than planned: h (t - t1) / (t2 - t1), 0 in the
// operation's first step for the bed change.
TEST_F(Dredging, UpToThePlanStopsWhereTheBedRoseFaster) {
    struct Case {
        int variant;
        double t, rise;
        bool fed;
    };
    const Case cases[] = {
        {2, 60, 0.10, true},  {2, 60, 0.13, false}, {2, 30, 0.05, true}, {2, 30, 0.07, false},
        {3, 60, 0.10, true},  {3, 60, 0.13, false}, {3, 30, 0.0, true},  {3, 30, 0.001, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "F 37 " << c.variant << " t " << c.t << " rise " << c.rise);
        resetCaseState();
        build(3, c.variant);
        std::string file = "T 0 100 F 0.5 0.5\n";
        for (int i = 1; i <= 5; ++i)
            for (int j = 1; j <= 4; ++j) file += "D " + std::to_string(i) + " " + std::to_string(j) + " 0 0 0.2\n";
        read(file);
        for (int i = 2; i <= 3; ++i)
            for (int j = 2; j <= 3; ++j) zval[i][j][1] += c.rise;
        const int b = bed(3, 3);
        at(c.t);  // the share is 0.3 at t = 30 and 60
        EXPECT_NEAR(Bedmove[b], c.fed ? 0.06 : 0.0, 1e-12);
        EXPECT_NEAR(Bedmove[bed(5, 4)], 0.06, 1e-12);  // a column that did not rise
    }
}

// ---- layer mixing ----------------------------------------------------------

// The top layer keeps its thickness, the layer below takes h more, and the
// content of every size grows by F_k h; a stack of one layer grows by h.
TEST_F(Dredging, FedMaterialMixesIntoTheTopLayers) {
    struct Case {
        const char* name;
        int layers;
        double top, h;
        const char* fed;
        const char* warning;
    };
    const Case cases[] = {
        {"top thicker than the feed", 2, 0.3, 0.06, "F 0.25 0.75", nullptr},
        {"feed thicker than the top", 2, 0.03, 0.06, "F 0.25 0.75", nullptr},
        {"one layer", 1, 0.0, 0.06, "F 0.25 0.75", nullptr},
        {"shares off", 2, 0.3, 0.06, "F 0.5 0.2", "Error in bagger algorithm: sum = 0.940000 for i=3, j=3\n"},
        {"feed over the top, shares off", 2, 0.03, 0.06, "F 0.5 0.2",
         "Error in bagger algorithm: sum = 0.700000 for i=3, j=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        std::filesystem::remove("ravavu");
        build(1, 3, c.layers);
        const int b = bed(3, 3);
        if (c.layers > 1) setLayer(b, 1, c.top, 0.5);
        read(std::string("T 0 100 N 3 3 3 3 Z ") + std::to_string(c.h / 0.3) + " " + c.fed + "\n");
        const double fed[3] = {0, std::atof(c.fed + 2), std::atof(c.fed + 6)};
        const double before[3] = {0, content(b, 1), content(b, 2)};
        const int u = c.layers - 1;
        const double topBefore = BSedDistrib[u][0][b], belowBefore = u > 0 ? BSedDistrib[u - 1][0][b] : 0;
        at(30);
        EXPECT_NEAR(Bedmove[b], c.h, 1e-12);
        if (u > 0) {
            EXPECT_NEAR(BSedDistrib[u][0][b], topBefore, 1e-12);
            EXPECT_NEAR(BSedDistrib[u - 1][0][b], belowBefore + c.h, 1e-12);
        } else {
            EXPECT_NEAR(BSedDistrib[0][0][b], topBefore + c.h, 1e-12);
        }
        for (int k = 1; k <= 2; ++k) EXPECT_NEAR(content(b, k) - before[k], fed[k] * c.h, 1e-12) << k;
        EXPECT_EQ(contains(log(), "Error in bagger algorithm"), c.warning != nullptr) << log();
        if (c.warning) {
            EXPECT_TRUE(contains(log(), c.warning)) << log();
        }
    }
}

// Feeding by thickness names the top layer in its warning, and only for a
// top layer thicker than 1e-7 m.
TEST_F(Dredging, FeedingByThicknessWarnsWithTheTopLayer) {
    build(1, 3);
    setLayer(bed(3, 3), 1, 0.0, 0.5);
    std::string file = "T 0 100 F 0.5 0.2\n";
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 4; ++j) file += "D " + std::to_string(i) + " " + std::to_string(j) + " 0 0 0.2\n";
    read(file);
    at(30);
    const std::string text = log();
    EXPECT_TRUE(contains(text, "Error in bagger algorithm: sum = 0.940000 for i=2, j=2, TopLayer = 0.300000 m\n"));
    EXPECT_FALSE(contains(text, "for i=3, j=3"));
}

// ---- the continuity account -------------------------------------------------

// Dredging after the bed-layer update and feeding onto the bed move sediment
// in or out of the layers without the water: the table books both, and its
// Defect stays at rounding. Window 2..4 x 2..4 dredged to -0.1 at t = 30 of
// T 0 100 (share 0.3): on the grid points only the one point inside, (3, 3),
// drops 0.03 (0.03 m3); as column moves (F 255 1) the four columns drop 0.03
// each. Z 0.2 feeds 0.06 into nine columns. The layer model weighs the
// layers at their own solid fraction 0.6. Dredging before the layer update
// (F 386 2) only sets Bedmove, which the update sets afresh: nothing leaves
// the layers and nothing is booked.
TEST_F(Dredging, DredgedAndFedMassCloseTheContinuityTable) {
    struct Case {
        const char* name;
        int family, variant, f255;
        const char* plan;
        double dredged, fed;  // m3 of bed
    };
    const std::string levels = "T 0 100 N 2 4 2 4 K 2 2 0 0 -0.1 K 2 3 0 0 -0.1 K 2 4 0 0 -0.1 K 3 2 0 0 -0.1 "
                               "K 3 3 0 0 -0.1 K 3 4 0 0 -0.1 K 4 2 0 0 -0.1 K 4 3 0 0 -0.1 K 4 4 0 0 -0.1\n";
    const std::string feed = "T 0 100 N 2 4 2 4 Z 0.2 F 0.25 0.75\n";
    const Case cases[] = {
        {"dredging, two layers", 1, 1, 0, levels.c_str(), 0.03, 0},
        {"dredging, layer model", 1, 3, 0, levels.c_str(), 0.03, 0},
        {"dredging by columns, two layers", 1, 1, 1, levels.c_str(), 0.12, 0},
        {"dredging by columns, layer model", 1, 3, 1, levels.c_str(), 0.12, 0},
        {"feeding, layer model", 1, 3, 0, feed.c_str(), 0, 0.54},
        {"dredging before the layer update", 2, 3, 0, levels.c_str(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        std::filesystem::remove("ravavu");
        build(c.family, c.variant);
        Fint(255) = c.f255;
        const double solid = c.variant == 3 ? 0.6 : 0.5;
        if (Bsolidfraction)
            for (int b = 1; b <= NoBedCells; ++b)
                for (int l = 0; l <= 1; ++l) Bsolidfraction[l][b] = solid;
        BedCellFirst = 1;
        BedCellLast = NoBedCells;
        Fletter(1) = 'D';
        takeInitialBedLayerMass();
        const int outside = bed(5, 3);
        const double outside1 = content(outside, 1);
        read(c.plan);
        at(30);
        continuityAccount();

        const double perM3 = 2650 * solid;
        const double dredged = c.dredged * perM3, fed = c.fed * perM3;
        // Layer 1 (0.3 m, half and half) holds what a column loses.
        EXPECT_NEAR(FractionDredgedMass[1], 0.5 * dredged, 1e-9);
        EXPECT_NEAR(FractionDredgedMass[2], 0.5 * dredged, 1e-9);
        EXPECT_NEAR(FractionDumpedMass[1], 0.25 * fed, 1e-9);
        EXPECT_NEAR(FractionDumpedMass[2], 0.75 * fed, 1e-9);
        EXPECT_NEAR(FractionBedLayerChange[1] + FractionBedLayerChange[2], fed - dredged, 1e-9);
        EXPECT_EQ(content(outside, 1), outside1);
        EXPECT_LT(MaxMassDefect, 1e-9);
        EXPECT_EQ(contains(log(), "dredged from the bed"), c.dredged + c.fed > 0) << log();
        if (c.dredged > 0) {
            ASSERT_FALSE(volumes().empty());
            EXPECT_NEAR(-volumes().back().second * perM3, dredged, 1e-3);
        }
    }
}

// A dredger takes a window of 5 x 3 columns of 0.25 m2 (grid points 3..8 x
// 3..6) from a bed at 0 to -0.1 over T 0 100 in steps of 30 s, the grid
// points moved by the plain bed change. The points inside (4..7 x 4..5) reach
// -0.1 and stay there; the points the window shares with the columns around
// it hold, so no column outside changes and none inside goes below -0.1.
// The plan is the volume between the bed and the levels over the points
// that may move: 8 points of 0.25 m2, 0.2 m3. Before, every column's change
// was spread over its corners, so the edge columns stayed above their level,
// were dredged again at every step and dragged the columns around them down.
TEST_F(Dredging, DredgesTheWindowToItsLevelAndNoFurther) {
    Fint(277) = 1;  // the layer defect: the layers lose what the grid loses
    build(1, 1, 2, 10, 8, 0.5);
    std::string file = "T 0 100 N 3 8 3 6\n";
    for (int i = 3; i <= 8; ++i)
        for (int j = 3; j <= 6; ++j) file += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 -0.1\n";
    read(file);
    takeInitialBedLayerMass();
    double removed = 0;
    for (double t : {30.0, 60.0, 90.0, 99.0}) {
        Freal(17) = t == 99.0 ? 9.0 : 30.0;
        for (int b = 1; b <= NoBedCells; ++b) Bedmove[b] = 0;
        if (Bdefect)
            for (int b = 1; b <= NoBedCells; ++b) Bdefect[b] = 0;
        addLayersToDefect();
        at(t);
        removed -= volumes().back().second;
        for (int b = 1; b <= NoBedCells; ++b) EXPECT_EQ(Bedmove[b], 0.0);
    }
    EXPECT_NEAR(removed, 0.2, 0.002);
    double lowest = 0, grid = 0;
    for (int i = 2; i <= ni; ++i)
        for (int j = 2; j <= nj; ++j) {
            const double level = 0.25 * (zval[i - 1][j - 1][1] + zval[i][j - 1][1] + zval[i][j][1] + zval[i - 1][j][1]);
            const bool inside = i >= 4 && i <= 8 && j >= 4 && j <= 6;
            if (!inside) {
                EXPECT_EQ(level, 0.0) << i << " " << j;
            }
            lowest = std::min(lowest, level);
            grid -= level * 0.25;
        }
    for (int i = 1; i <= ni; ++i)
        for (int j = 1; j <= nj; ++j) {
            EXPECT_GE(zval[i][j][1], -0.1 - 1e-12) << i << " " << j;
            EXPECT_EQ(Surfaces[1][i][j], zval[i][j][1]);
        }
    EXPECT_NEAR(lowest, -0.1, 1e-12);
    EXPECT_NEAR(grid, removed, 1e-9);
    // The layers lost what the grid lost, and the table books it.
    BedCellFirst = 1;
    BedCellLast = NoBedCells;
    Fletter(1) = 'D';
    continuityAccount();
    const double mass = removed * Density;
    EXPECT_NEAR(FractionDredgedMass[1] + FractionDredgedMass[2], mass, 1e-9);
    EXPECT_NEAR(FractionBedLayerChange[1] + FractionBedLayerChange[2], -mass, 1e-9);
    EXPECT_LT(std::fabs(MaxMassDefect), 0.1);
    ASSERT_NE(Bdefect, nullptr);
    for (int b = 1; b <= NoBedCells; ++b) EXPECT_NEAR(Bdefect[b], 0.0, 1e-12) << b;
}

// With the layer levels' bed change (F 255 5, F 37 3) every grid point is
// rebuilt as the mean of the layer levels of its four columns. A window of
// 5 x 3 columns of 0.25 m2 (grid lines 3..8 x 3..6) dredged from 0 to -0.1
// over T 0 100: at t = 30 (share 0.3) only its columns whose eight
// neighbours lie in the window, (5..7, 5), give 0.03 m from their layers; so
// every grid point a column outside shares moves by nothing, and the grid
// loses what the layers lose (3 x 0.03 x 0.25 = 0.0225 m3). The log says that
// the window took 0.0225 of the 0.1125 m3 its K levels ask for (15 columns x
// 0.3 x 0.1 x 0.25), and says it again at the next step on the bed of that
// time. A window one column wide takes nothing and says so at every step.
// With the grid rebuilt from the layers after each step, the last step
// (t = 90) takes each inner column to its level and no deeper, though its
// grid level, held up by the undredged edge columns, stays above it.
TEST_F(Dredging, UnderLayerLevelsOnlyColumnsInsideTheWindowGive) {
    struct Case {
        const char* name;
        int j2;             // N 3 8 3 j2
        double took, plan;  // m3 at t = 30
    };
    for (const Case& c : {Case{"three columns wide", 6, 0.0225, 0.1125}, Case{"one column wide", 4, 0.0, 0.0375}}) {
        SCOPED_TRACE(c.name);
        resetCaseState();
        std::filesystem::remove("ravavu");
        build(1, 3, 2, 10, 8, 0.5);
        Fint(255) = 5;
        // The layers (2.3 m) reach the grid, as the layer levels' bed change keeps them.
        for (int i = 0; i <= ni + 1; ++i)
            for (int j = 0; j <= nj + 1; ++j) Surfaces[3][i][j] = zval[i][j][1] - 2.3;
        // Every grid point from the layer levels of its wet columns.
        auto rebuild = [] {
            for (int p = 1; p < ni; ++p)
                for (int q = 1; q < nj; ++q) {
                    double sum = 0;
                    int wet = 0;
                    for (int a = p; a <= p + 1; ++a)
                        for (int c = q; c <= q + 1; ++c)
                            if (const int b = bed(a, c)) sum += layerLevel(b, a, c), ++wet;
                    if (wet > 0) zval[p][q][1] = sum / wet;
                }
        };
        std::string file = "T 0 100 N 3 8 3 " + std::to_string(c.j2) + "\n";
        for (int i = 3; i <= 8; ++i)
            for (int j = 3; j <= c.j2; ++j) file += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 -0.1\n";
        read(file);
        std::vector<double> before(NoBedCells + 1);
        for (int b = 1; b <= NoBedCells; ++b) before[b] = BSedDistrib[0][0][b] + BSedDistrib[1][0][b];
        at(30);
        // The change of each column's layer level, and of each grid point by
        // the rule of the layer levels' bed change.
        auto change = [&](int i, int j) {
            const int b = bed(i, j);
            return b ? BSedDistrib[0][0][b] + BSedDistrib[1][0][b] - before[b] : 0.0;
        };
        auto point = [&](int p, int q) { return 0.25 * (change(p, q) + change(p + 1, q) + change(p, q + 1) + change(p + 1, q + 1)); };
        double grid = 0;
        for (int i = 2; i <= ni; ++i)
            for (int j = 2; j <= nj; ++j) {
                const bool inner = c.j2 == 6 && i >= 5 && i <= 7 && j == 5;
                EXPECT_NEAR(change(i, j), inner ? -0.03 : 0.0, 1e-12) << i << " " << j;
                EXPECT_NEAR(Bedmove[bed(i, j)], inner ? -0.03 : 0.0, 1e-12) << i << " " << j;
                const double level = 0.25 * (point(i - 1, j - 1) + point(i, j - 1) + point(i, j) + point(i - 1, j));
                const bool inside = i >= 4 && i <= 8 && j >= 4 && j <= c.j2;
                if (!inside) {
                    EXPECT_EQ(level, 0.0) << "column outside " << i << " " << j;
                }
                grid -= level * 0.25;
            }
        EXPECT_NEAR(-volumes().back().second, c.took, 1e-6);
        EXPECT_NEAR(grid, c.took, 1e-12);
        char line[200];
        std::snprintf(line, sizeof line, "took %.6lg m3 of the %.6lg m3 its K levels ask for at time 30.000000", c.took,
                      c.plan);
        EXPECT_EQ(occurrences(log(), line), 1) << log();
        rebuild();
        at(60);
        EXPECT_EQ(occurrences(log(), "Warning: dredging no. 1, window 1 "), 2) << "said at each step";
        EXPECT_TRUE(contains(log(), "at time 60.000000")) << log();
        rebuild();
        at(90);
        rebuild();
        for (int i = 2; i <= ni; ++i)
            for (int j = 2; j <= nj; ++j) {
                const bool inner = c.j2 == 6 && i >= 5 && i <= 7 && j == 5;
                EXPECT_NEAR(change(i, j), inner ? -0.1 : 0.0, 1e-12) << i << " " << j;
                const double grid = 0.25 * (zval[i - 1][j - 1][1] + zval[i][j - 1][1] + zval[i][j][1] + zval[i - 1][j][1]);
                if (inner) {
                    EXPECT_GT(grid, -0.1 + 1e-3) << "held up by the edge columns " << i << " " << j;
                }
            }
    }
}

// The plan a deposit makes during the operation is reported: a window one
// column wide (grid lines 3..8 x 3..4, 5 columns of 0.25 m2) held at 0 over
// T 0 100 on the grid points (F 255 0) asks for nothing while the bed lies
// at 0; once the sand has raised the bed by 0.04 m the step at t = 60 (share
// 0.6) asks for 5 x 0.6 x 0.04 x 0.25 = 0.03 m3, takes none of it (the
// window has no point it may lower) and says so.
TEST_F(Dredging, ShareIsFormedAgainstTheBedOfTheStep) {
    build(1, 1, 2, 10, 8, 0.5);
    std::string file = "T 0 100 N 3 8 3 4\n";
    for (int i = 3; i <= 8; ++i)
        for (int j = 3; j <= 4; ++j) file += "K " + std::to_string(i) + " " + std::to_string(j) + " 0 0 0.0\n";
    read(file);
    at(30);
    EXPECT_FALSE(contains(log(), "Warning: dredging")) << log();
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j) zval[i][j][1] += 0.04;
    at(60);
    EXPECT_EQ(occurrences(log(), "Warning: dredging no. 1, window 1 (grid lines i 3 to 8, j 3 to 4) took 0 m3 of the "
                                 "0.03 m3 its K levels ask for at time 60.000000 (0.0 %): "),
              1)
        << log();
    EXPECT_EQ(volumes().back().second, 0.0);
}

// ---- failures ------------------------------------------------------------------

TEST_F(Dredging, BadFilesEndTheRunWithTheirMessage) {
    enum Setup { File, NoFile, ResultDirectory, ResultDirectoryLater, LogDirectory };
    struct Case {
        Setup setup;
        std::string file;
        int code;
        std::string message;
    };
    std::string hundredAndOne;
    for (int n = 0; n < 101; ++n) hundredAndOne += "T 0 1\n";
    std::string twentyOne = "T 0 1\n";
    for (int n = 0; n < 21; ++n) twentyOne += "N 2 2 2 2\n";
    const Case cases[] = {
        {NoFile, "", -8, "Could not open 'baggger' file\n"},
        {ResultDirectory, "T 0 100\n", -9, "Could not open 'bag_res' file\n"},
        {ResultDirectoryLater, "T 0 100 N 2 2 2 2\n", -10, "Could not open 'bag_res' file\n"},
        {File, "T 0 x\n", -5,
         "In bagger, line 1: T 0 x: the value \"x\" is not a number\nError for T data set no. 1 in bagger file\n"},
        {File, "T 0 10 T 20 10\n", -5, "Error for T data set no. 2 in bagger file\n"},
        {File, hundredAndOne, -5, "Error for T data set no. 101 in bagger file\n"},
        {File, "T 0 10 N 1 3 2 3\n", -5, "Error for dredging no. 1, N data set no. 0, in bagger file\n"},
        {File, "T 0 10 N 2 3 2 3 N 2 7 2 3\n", -5, "Error for dredging no. 1, N data set no. 1, in bagger file\n"},
        {File, "N 2 3 2 3\n", -5, "Error for dredging no. 0, N data set no. 0, in bagger file\n"},
        {File, "T 0 1 T 0 1 T 0 1 N 2 3 2 3\n", -5, "Error for dredging no. 3, N data set no. 0, in bagger file\n"},
        {File, twentyOne, -5, "Error for dredging no. 1, N data set no. 20, in bagger file\n"},
        {File, "T 0 10 L x\n", -4,
         "In bagger, line 1: T 0 10 L x: the value \"x\" is not a number\nError for L data set no. 1 in bagger file\n"},
        {File, "L 3\n", -4, "Error for L data set no. 0 in bagger file\n"},
        {File, "T 0 10 N 2 3 2 3 K 4 3 0 0 -1\n", -6,
         "Error for K data set in bagger file: Dredging no. 1, area no. 1, i=4, j=3, level=-1.000000\n"},
        {File, "T 0 10 K 2 2 0 0 -1\n", -6,
         "Error for K data set in bagger file: Dredging no. 1, area no. 0, i=2, j=2, level=-1.000000\n"},
        {File, "T 0 10 D 6 2 0 0 0.2\n", -6,
         "Error for D data set in bagger file: Feeding no. 1, area no. 0, i=6, j=2, level=0.200000\n"},
        {File, "T 0 10 E 2 0 0 0 0.2\n", -6,
         "Error for E data set in bagger file: Feeding no. 1, area no. 0, i=2, j=0, level=0.200000\n"},
        {File, "D 2 2 0 0 0.2\n", -6,
         "Error for D data set in bagger file: Feeding no. 0, area no. 0, i=2, j=2, level=0.200000\n"},
        {File, "T 0 1 T 0 1 T 0 1 D 2 2 0 0 0.2\n", -6,
         "Error for D data set in bagger file: Feeding no. 3, area no. 0, i=2, j=2, level=0.200000\n"},
        {File, "T 0 10 Z x\n", -6,
         "In bagger, line 1: T 0 10 Z x: the value \"x\" is not a number\nError for Z data set in bagger file: Feeding "
         "no. 1, area no. 0, level=0.000000\n"},
        {File, "T 0 10 D 2 2 0 0 0.2 F 0.5 1.5\n", -6,
         "Error for F data set in bagger file: Feeding no. 1, area no. 0, i=2, j=2, size = 2, fraction=1.500000\n"},
        {File, "T 0 1 T 0 1 T 0 1 F 0.5 0.5\n", -6,
         "Error for F data set in bagger file: Feeding no. 3, area no. 0, i=0, j=0, size = 1, fraction=0.500000\n"},
        {LogDirectory, "", -3, ""},
    };
    build(2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.empty() ? c.file : c.message);
        LastBaggerT = -1;
        std::filesystem::remove_all("bagger");
        std::filesystem::remove_all("bag_res");
        if (c.setup != NoFile && c.setup != LogDirectory) writeFile("bagger", c.file);
        if (c.setup == ResultDirectory) std::filesystem::create_directory("bag_res");
        if (c.setup == ResultDirectoryLater) {
            at(0);  // reads, treats nothing
            std::filesystem::remove("bag_res");
            std::filesystem::create_directory("bag_res");
        }
        std::filesystem::remove_all("ravavu");
        if (c.setup == LogDirectory) std::filesystem::create_directory("ravavu");
        stimet = 30;
        EXPECT_EXIT(dredging(), ExitedWithCode(exitStatus(c.code)), "");
        if (c.setup == LogDirectory) {
            std::filesystem::remove_all("ravavu");
            continue;
        }
        EXPECT_EQ(log(), c.message);
    }
    std::filesystem::remove_all("bag_res");
}

}  // namespace

}  // namespace dredging_test
}  // namespace
