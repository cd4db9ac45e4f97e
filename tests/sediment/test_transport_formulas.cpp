// Bed concentration from the transport formulas of F 10 on a box of three
// columns of two cells, 0.5 m high (depth 1 m, lowest-cell half height
// 0.25 m). Lowest cells flow at 0.8 m/s, top cells at 1.2 m/s (depth-mean
// 1 m/s); k = 0.01 gives a bed shear of 3 Pa. The Rouse weight of the top
// cell is (1/9)^(ws / (0.4 u*)).
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/transport_formulas.h"
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {
namespace transport_formulas_test {

using ::testing::ExitedWithCode;

namespace {

constexpr double Untouched = 0.777;

class TransportFormula : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void build(int nf = 1) {
        nfractions = nf;
        shape.nx1 = 3;
        shape.ny = 1;
        buildBoxGrid(shape);
        BlockTable[1].active = 1;
        for (int k = 1; k <= nf; ++k) {
            Diameter[k] = 0.001;
            FallVelocity[k] = 0.01;
        }
        flow(0.8, 1.2, 0.01);
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = 1;
            for (int l = 0; l < 2; ++l) {
                BSedDistrib[l][0][b] = 0.5;
                for (int k = 1; k <= nf; ++k) BSedDistrib[l][k][b] = k == 1 ? 1.0 : 0.0;
            }
            for (int k = 0; k <= nf; ++k) Bconc[k][b] = -1;
            Bd90[b] = Bformheight[b] = Broughness[b] = Untouched;
        }
    }

    // Speeds of the lowest and the top cells along x, and k of every cell.
    void flow(double lowest, double top, double k) {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = Ccellb[c] ? top : lowest;
            Cyvel[c] = 0;
            Ckinen[c] = k;
            Croughness[c] = 0.01;
        }
    }
};

}  // namespace

TEST_F(TransportFormula, FormulaTableAgainstHandComputation) {
    struct Case {
        const char* what;
        char letter;
        double D, ws, k, lowest, top;
        double expected;
    };
    const Case cases[] = {
        {"Meyer-Peter and Mueller", 'M', 0.001, 0.01, 0.01, 0.8, 1.2, 9.203168576199862e-05},
        {"Meyer-Peter and Mueller below the critical shear", 'M', 0.001, 0.01, 0.001, 0.8, 1.2, 0},
        {"Engelund and Hansen", 'E', 0.001, 0.01, 0.01, 0.8, 1.2, 5.056976851446886e-05},
        {"Einstein", 'I', 0.001, 0.01, 0.01, 0.8, 1.2, 6.242612431541358e-05},
        {"Ackers and White, Dgr 25", 'A', 0.001, 0.01, 0.01, 0.8, 1.2, 9.123852849277151e-05},
        {"Ackers and White, Dgr 60: transitional", 'A', 0.0023719651125522004, 0.01, 0.01, 0.8, 1.2,
         3.0612104885825784e-05},
        {"Ackers and White, Dgr 60.001: coarse", 'A', 0.0023720046453040763, 0.01, 0.01, 0.8, 1.2,
         3.0227952747980533e-05},
        {"Ackers and White, mobility below A", 'A', 0.001, 0.01, 0.0005, 0.2, 0.3, 0},
        {"Shen and Hung", 'S', 0.001, 0.01, 0.01, 0.8, 1.2, 0.0003292475039525711},
        {"Yang", 'Y', 0.001, 0.01, 0.01, 0.8, 1.2, 0.000678989606572387},
        {"Yang, Re* 69.99: critical velocity 2.06 ws", 'Y', 0.0012778367266595525, 0.01, 0.01, 0.8, 1.2,
         0.0007384549732092774},
        {"Yang, Re* 70: critical velocity 2.05 ws", 'Y', 0.0012780193008453875, 0.01, 0.01, 0.8, 1.2,
         0.0007385791580517841},
        {"Yang below the critical velocity", 'Y', 0.001, 0.5, 0.01, 0.8, 1.2, 0},
    };
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fletter(10) = c.letter;
        Diameter[1] = c.D;
        FallVelocity[1] = c.ws;
        flow(c.lowest, c.top, c.k);
        Bconc[1][1] = -1;
        transportFormula();
        EXPECT_NEAR(Bconc[1][1], c.expected, 1e-12 * c.expected);
    }
    EXPECT_EQ(log().find("not valid"), std::string::npos);
}

// The rows that give a concentration by weight (A, S, Y) turn it into a load
// with the water the column carries (U h = 0.7 m2/s here, 0.5 mm sand falling
// at 0.06 m/s, bed shear 1.5 Pa), so that all four total-load rows give bed
// concentrations of one order for one flow. Hand values from the formulas in
// their own units: ppm x 1e-6 / s x U h / (Rouse-weighted flux).
TEST_F(TransportFormula, TotalLoadRowsAgreeInOrderOnOneFlow) {
    struct Case {
        char letter;
        double expected;
    };
    const Case cases[] = {{'A', 4.9394e-05}, {'E', 3.6207e-05}, {'S', 9.7392e-06}, {'Y', 2.8442e-05}};
    build();
    Diameter[1] = 0.0005;
    FallVelocity[1] = 0.06;
    flow(0.6, 0.8, 0.005);
    double smallest = 1e30, largest = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        Fletter(10) = c.letter;
        Bconc[1][1] = -1;
        transportFormula();
        EXPECT_NEAR(Bconc[1][1], c.expected, 0.02 * c.expected);
        smallest = std::min(smallest, Bconc[1][1]);
        largest = std::max(largest, Bconc[1][1]);
    }
    EXPECT_LT(largest, 10 * smallest);
}

TEST_F(TransportFormula, ColumnWithoutFlowCarriesNothing) {
    build();
    flow(0, 0, 0.01);
    for (char letter : {'A', 'E', 'I', 'M', 'S', 'Y'}) {
        Fletter(10) = letter;
        Bconc[1][1] = -1;
        transportFormula();
        EXPECT_EQ(Bconc[1][1], 0) << letter;
    }
}

// F 11 0.05: w = 0.05 (s - 1) 9810 D for every size; -0.047: the Shields curve
// (its polynomial), whatever F 251 says. Seen through Meyer-Peter and Mueller.
TEST_F(TransportFormula, CriticalShearConstantOrShieldsCurve) {
    struct Case {
        double f11;
        int f251;
        double coarse, fine;  // D 2 mm and 0.5 mm
    };
    const Case cases[] = {
        {0.05, 0, 4.090718070472558e-05, 0.00010535004223565578},
        {-0.047, 2, 4.8057350314890036e-05, 0.00011292366734423645},
    };
    build(2);
    Diameter[1] = 0.002;
    Diameter[2] = 0.0005;
    Fletter(10) = 'M';
    for (const Case& c : cases) {
        Freal(11, 2) = c.f11;
        Fint(251) = c.f251;
        transportFormula();
        EXPECT_NEAR(Bconc[1][1], c.coarse, 1e-12 * c.coarse) << c.f11;
        EXPECT_NEAR(Bconc[2][1], c.fine, 1e-12 * c.fine) << c.f11;
    }
}

// Two sizes, 60 % of 2 mm and 40 % of 0.5 mm: d90 2 mm, dm 1.4 mm, mean stage
// 5.35; the cover (1 m) does not limit the dunes. Bed cell 2 is dry, bed cell 3
// outside the range.
TEST_F(TransportFormula, BedFormsAfterTheSizesAndCellsLeftAlone) {
    build(2);
    Diameter[1] = 0.002;
    Diameter[2] = 0.0005;
    for (int b = 1; b <= NoBedCells; ++b)
        for (int l = 0; l < 2; ++l) {
            BSedDistrib[l][1][b] = 0.6;
            BSedDistrib[l][2][b] = 0.4;
        }
    Bcellb[2] = 0;
    BedCellLast = 2;
    Fletter(10) = 'M';
    Fint(90) = 3;
    transportFormula();
    EXPECT_EQ(Bd90[1], 0.002);
    EXPECT_NEAR(Bformheight[1], 0.28027510537874, 1e-12);
    EXPECT_NEAR(Broughness[1], 0.19623758660488352, 1e-12);
    for (int b : {2, 3}) {
        EXPECT_EQ(Bconc[1][b], -1) << b;
        EXPECT_EQ(Bconc[2][b], -1) << b;
        EXPECT_EQ(Bd90[b], Untouched) << b;
        EXPECT_EQ(Bformheight[b], Untouched) << b;
        EXPECT_EQ(Broughness[b], Untouched) << b;
    }
}

TEST_F(TransportFormula, ReportsThatLetTheComputationGoOn) {
    build(2);
    // Ackers and White below Dgr 1 (size 2, D 0.03 mm): once per size and
    // bed cell, and the value with n = 1.
    Fletter(10) = 'A';
    Diameter[2] = 3e-5;
    FallVelocity[2] = 0.001;
    transportFormula();
    EXPECT_EQ(occurrences(log(), "Ackers/White formula not valid for this situation\n"), 3);
    EXPECT_NEAR(Bconc[2][1], 783.8397975423128, 1e-12 * 783.8397975423128);

    // Engelund and Hansen above 2.65 at 9000 Pa: three lines, the value stays.
    logTruncate();
    Fletter(10) = 'E';
    Diameter[2] = 0.001;
    FallVelocity[2] = 0.01;
    flow(0.8, 1.2, 30);
    BedCellLast = 1;
    transportFormula();
    EXPECT_NEAR(Bconc[1][1], 5.209326574587357, 1e-12 * 5.2);
    const std::string text = log();
    EXPECT_NE(text.find("Error Engelund Bconc(1,1) = 5.209327e+00\n"
                        "  engelund,konc,eqshear = 5.152617e+00 9.891138e-01 1.011538e+00\n"
                        "  velocity,slope,partfroude = 1.000000e+00 9.174312e-01 5.560189e+02\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(occurrences(text, "Error Engelund"), 2);  // both sizes
}

TEST_F(TransportFormula, StopsOfTheCall) {
    build();
    // Einstein with a still lowest cell under a flowing one.
    Fletter(10) = 'I';
    flow(0, 1.2, 0.01);
    EXPECT_EXIT(transportFormula(), ExitedWithCode(1), "");
    const std::string text = log();
    const std::string message = "Einsteins formula not valid for this situation\n";
    ASSERT_GE(text.size(), message.size());
    EXPECT_EQ(text.substr(text.size() - message.size()), message);

    // A log that cannot be opened.
    std::filesystem::remove("ravavu");
    std::filesystem::create_directory("ravavu");
    EXPECT_EXIT(transportFormula(), ExitedWithCode(exitStatus(-3)), "");
    std::filesystem::remove("ravavu");
}

TEST_F(TransportFormula, SuspinitAnnouncesAndComputes) {
    struct Case {
        char letter;
        const char* line;
    };
    const Case cases[] = {
        {'R', "Using van Rijn's method with parameters: 0.015000 1.500000 0.300000\n"},
        {'E', "Using Engelund-Hansen's total load formula\n"},
        {'I', "Using Einstein's beload formula\n"},
        {'S', "Using Shen and Hung's formula\n"},
        {'A', "Using Ackers and White's formula\n"},
        {'Y', "Using Yang's streampower formula\n"},
        {'M', "Using Mayer-Peter-Mueller's bedload formula\n"},
    };
    build();
    Freal(6, 1) = 0.015;
    Freal(6, 2) = 1.5;
    Freal(6, 3) = 0.3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        for (bool quiet : {false, true}) {
            logTruncate();
            StatusText.set("");
            ActivityText.set("");
            Fletter(1) = quiet ? 'N' : 'D';
            Fletter(10) = c.letter;
            Bconc[1][1] = -1;
            suspinit();
            const std::string after = "Have calculated bed sediment concentration\n";
            EXPECT_EQ(log(), quiet ? after : std::string(" In suspinit\n\n") + c.line + after);
            EXPECT_EQ(StatusText.get(), quiet ? "" : " Initializing sediment conc.");
            EXPECT_EQ(ActivityText.get(), quiet ? "" : " In suspinit                ");
            EXPECT_GT(Bconc[1][1], 0);
        }
    }
    // F 111: announced, not computed.
    logTruncate();
    Fletter(1) = 'D';
    Fint(111) = 1;
    Bconc[1][1] = -1;
    suspinit();
    EXPECT_EQ(Bconc[1][1], -1);
    EXPECT_EQ(log(), " In suspinit\n\nUsing Mayer-Peter-Mueller's bedload formula\n"
                     "Have calculated bed sediment concentration\n");
}

TEST_F(TransportFormula, SuspinitRefusesBadInput) {
    build(2);
    logTruncate();
    Fletter(1) = 'D';
    Fletter(10) = 'E';
    Diameter[2] = 0;
    suspinit();
    EXPECT_EQ(Bconc[1][1], -1);
    EXPECT_EQ(log(), " In suspinit\n\nUsing Engelund-Hansen's total load formula\n"
                     "Error, diameter for size 2 = 0.000000\n");

    logTruncate();
    Fletter(10) = 'Q';
    EXPECT_EXIT(suspinit(), ExitedWithCode(1), "");
    EXPECT_EQ(log(), " In suspinit\n\nError in bed concentration calling - suspinit\n");
    // Not an announcement: also with F 1 N.
    logTruncate();
    Fletter(1) = 'N';
    EXPECT_EXIT(suspinit(), ExitedWithCode(1), "");
    EXPECT_EQ(log(), "Error in bed concentration calling - suspinit\n");
}

}  // namespace transport_formulas_test
}  // namespace
