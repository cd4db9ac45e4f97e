// Slide labelling, the slide list and each slide's geometry and forces, on
// the slide block of the box channel with hand-set tops, sliding levels and
// held columns.
#include "slide_box.h"

#include "core/model/log.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double HeldCap = 1e20;

class SlideSetup : public SlideBoxTest {
protected:
    // Marks the columns: in numbering order, 'x' free (unstable), '.' held,
    // 'o' held but labelled by an earlier call.
    void columns(const std::string& pattern) {
        ASSERT_EQ(static_cast<int>(pattern.size()), nx() * ny());
        for (int n = 0; n < nx() * ny(); ++n) {
            const int l = firstBed() + n;
            const int c = Bcellb[l];
            Cap[c] = pattern[n] == 'x' ? 1.0 : HeldCap;
            Bslideflag[l] = pattern[n] == 'o' ? 1 : 0;
        }
    }
    // Labels in numbering order, as positions in the slide block counted from 1 (0: none).
    std::vector<int> labels() const {
        std::vector<int> out;
        for (int n = 0; n < nx() * ny(); ++n) {
            const int v = Bslideflag[firstBed() + n];
            out.push_back(v == 0 ? 0 : v - firstBed() + 1);
        }
        return out;
    }
    std::vector<int> list() const {
        std::vector<int> out;
        for (int k = 0; k < MaxSlideMarkers && BVal[k] > 0; ++k) out.push_back(BVal[k] - firstBed() + 1);
        return out;
    }
};

// --- Labelling -------------------------------------------------------------

TEST_F(SlideSetup, LabelsConnectedColumnsWithTheirSmallestBedCell) {
    struct Case {
        const char* name;
        int f159, nx, ny;
        const char* pattern;
        std::vector<int> labels, list;
    } cases[] = {
        // Along the numbering: a gap between two marks is filled ...
        {"gap filled", 0, 1, 5, "x.x..", {1, 1, 1, 0, 0}, {1}},
        // ... a lone mark removed ...
        {"lone mark removed", 0, 1, 5, "..x..", {0, 0, 0, 0, 0}, {}},
        // ... and a group linked only through a north neighbour keeps two labels.
        {"one group, two labels", 0, 2, 5, "..xx." ".xxx.", {0, 0, 3, 3, 0, 0, 7, 3, 3, 0}, {3, 7}},
        // In plan: a group linked through a north neighbour takes one label;
        // a column with no labelled neighbour column is dropped.
        {"plan groups", 1, 3, 3, "..x" ".xx" "x..", {0, 0, 3, 0, 3, 3, 0, 0, 0}, {3}},
        {"two plan groups", 1, 3, 3, "xx." "..." ".xx", {1, 1, 0, 0, 0, 0, 0, 8, 8}, {1, 8}},
        // A held column stays a candidate when an earlier call labelled it.
        {"labelled before", 1, 1, 4, "xo.o", {1, 1, 0, 0}, {1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(236, 1) = 2;
        Fint(159) = k.f159;
        Fint(401) = 3;  // no lone-cell extension
        build(k.nx, k.ny);
        columns(k.pattern);
        slideSetup();
        EXPECT_EQ(labels(), k.labels);
        EXPECT_EQ(list(), k.list);
        // Every unlabelled column is held at its sliding level.
        for (int n = 0; n < k.nx * k.ny; ++n) {
            const int l = firstBed() + n;
            if (Bslideflag[l] == 0) {
                EXPECT_GE(Cap[Bcellb[l]], 1e10) << n;
            }
        }
    }
}

TEST_F(SlideSetup, ThinSoilIsNeverMarked) {
    Fint(401) = 3;
    build(1, 3);
    columns("xxx");
    // Erodible thickness 0.03 m: not above 1.5 x 0.02.
    for (int px = 0; px <= 1; ++px)
        for (int py = 0; py <= 3; ++py) Surfaces[3][px + 1][py + 1 + boxSlideShift(shape_)] = -0.03;
    slideSetup();
    EXPECT_EQ(labels(), (std::vector<int>{0, 0, 0}));
}

// A lone marked column in the middle row takes neighbours along the numbering.
TEST_F(SlideSetup, LoneColumnExtension) {
    struct Case {
        int f401, rule;
        std::vector<int> labels;
    } cases[] = {
        {0, 0, {4, 4, 4}},  // both neighbours
        {0, 1, {0, 5, 5}},  // the one with the more negative deficit
        {0, 2, {0, 0, 0}},  // neither: the lone column is dropped
        {3, 0, {0, 0, 0}},  // no extension
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 401 " << k.f401 << ", rule " << k.rule);
        resetCaseState();
        Fint(236, 1) = 2;
        Fint(401) = k.f401;
        Fint(289, 2) = k.rule;
        build(2, 3);
        columns("..." ".x.");
        Bslide2[firstBed() + 3] = -1.0;
        Bslide2[firstBed() + 5] = -2.0;
        slideSetup();
        const std::vector<int> all = labels();
        EXPECT_EQ(std::vector<int>(all.begin() + 3, all.end()), k.labels);
    }
}

TEST_F(SlideSetup, ListsAtMostTheListCapacityAndHoldsTheRest) {
    // Pairs of columns along j, every other i line empty: 50 x 61 slides.
    Fint(401) = 3;
    MaxCeller = 60000;
    MaxFlater = 250000;
    MaxPoints = 120000;
    build(100, 183);
    std::string pattern;
    for (int ix = 0; ix < 100; ++ix)
        for (int iy = 0; iy < 183; ++iy) pattern += ix % 2 == 0 && iy % 3 != 2 ? 'x' : '.';
    columns(pattern);
    slideSetup();
    int listed = 0;
    while (listed < MaxSlideMarkers && BVal[listed] > 0) ++listed;
    EXPECT_EQ(listed, MaxSlideMarkers - 1);
    EXPECT_EQ(BVal[MaxSlideMarkers - 1], 0);
    int labelled = 0;
    for (int l = BlockTable[2].bedstart; l <= BlockTable[2].bedend; ++l) {
        if (Bslideflag[l] == 0) {
            EXPECT_GE(Cap[Bcellb[l]], 1e10) << l;
            continue;
        }
        ++labelled;
        EXPECT_GE(slideListPosition(Bslideflag[l]), 0) << l;
    }
    EXPECT_EQ(labelled, 2 * (MaxSlideMarkers - 1));
    const std::string text = log();
    EXPECT_EQ(text.find("Warning: more than 2999 slides, the further ones are not computed\n"), text.rfind("Warning"));
    EXPECT_NE(text.find("Warning: more than 2999 slides"), std::string::npos);
}

// --- Geometry --------------------------------------------------------------

// Three columns along i with tops 0, 0.5 and 1 (dx 1, dy 4).
class SlideGeometry : public SlideSetup {
protected:
    void threeColumns(const std::vector<double>& tops) {
        Fint(401) = 3;
        build(3, 1, 1, 1.0, 4.0);
        for (int ix = 0; ix < 3; ++ix) setTop(ix, 0, tops[ix]);
        columns("xxx");
    }
};

TEST_F(SlideGeometry, HeightLengthTargetAndCentre) {
    struct Case {
        const char* name;
        int f159, f325;
        double f418, cohesion, length, ratio;
    } cases[] = {
        {"plan, default ratio", 1, 0, 0.2, 0, 3.0, 0.2},
        {"numbering: between centres", 0, 0, 0.2, 0, 2.0, 0.2},
        {"F 325 2", 1, 2, 0.3, 0, 3.0, 0.3},
        {"F 325 2, above 0.5", 1, 2, 0.8, 0, 3.0, 0.5},
        {"F 325 2, below 0.01", 1, 2, 0.001, 0, 3.0, 0.01},
        {"F 325 3", 1, 3, 0.2, 10.0, 3.0, 0.3},
        {"F 325 3, limited", 1, 3, 0.2, 1000.0, 3.0, 0.5},
        {"F 325 4", 1, 4, 0.2, 1790.325, 3.0, 0.2519659241431052},
        {"F 325 5", 1, 5, 0.2, 1790.325, 3.0, 0.2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(236, 1) = 2;
        Fint(159) = k.f159;
        Fint(325) = k.f325;
        Freal(418) = k.f418;
        Freal(236, 3) = k.cohesion;
        threeColumns({0.0, 0.5, 1.0});
        slideSetup();
        ASSERT_EQ(BVal[0], firstBed());
        EXPECT_EQ(BslideArea[0], 3);
        EXPECT_DOUBLE_EQ(SlideHeight[0], 1.0);
        EXPECT_NEAR(SlideLength[0], k.length, 1e-12);
        EXPECT_NEAR(SlideDepthRatio[0], k.ratio, 1e-12);
        EXPECT_NEAR(SlideTargetLevel[0], 0.5 - k.length * k.ratio, 1e-12);
        EXPECT_EQ(BCen[0], bed(1, 0));
    }
}

TEST_F(SlideGeometry, TargetNeverAboveTheCentreColumn) {
    // Tops 0, 0.3, 1: the centre (nearest to 0.5) stands at 0.3, below 0.5 - 3 x 0.01.
    Freal(418) = 0.001;
    Fint(325) = 2;
    threeColumns({0.0, 0.3, 1.0});
    slideSetup();
    EXPECT_EQ(BCen[0], bed(1, 0));
    EXPECT_DOUBLE_EQ(SlideTargetLevel[0], 0.3);
}

TEST_F(SlideGeometry, FirstHighestAndLowestColumnsSpanThePlane) {
    // Two lowest (0) and two highest (1) columns: the first of each counts.
    Fint(401) = 3;
    build(4, 1);
    const double tops[] = {1.0, 0.0, 1.0, 0.0};
    for (int ix = 0; ix < 4; ++ix) setTop(ix, 0, tops[ix]);
    columns("xxxx");
    slideSetup();
    const int w = bottom(0, 0), A = bottom(1, 0);
    EXPECT_NEAR(slidePlaneLevel(0, Cxcenter[A], Cycenter[A]), 0.0, 1e-9);
    EXPECT_NEAR(slidePlaneLevel(0, Cxcenter[w], Cycenter[w]), 1.0, 1e-9);
    // Constant across the line A-w, linear along it.
    EXPECT_NEAR(slidePlaneLevel(0, Cxcenter[w], Cycenter[w] + 3.0), 1.0, 1e-9);
    EXPECT_NEAR(slidePlaneLevel(0, 0.5 * (Cxcenter[w] + Cxcenter[A]), 7.0), 0.5, 1e-9);
    EXPECT_NEAR(slidePlaneLevel(0, Cxcenter[A] + 1.0, 0.0), -1.0, 1e-9);
}

TEST_F(SlideGeometry, OneColumnOrOneLevelHasNoGeometry) {
    struct Case {
        const char* name;
        std::vector<double> tops;
        const char* pattern;
        int area;
    } cases[] = {
        {"all tops at one level", {0.3, 0.3, 0.3}, "xxx", 3},
        // The first bed cell of the block is never dropped as a lone column.
        {"one column", {0.0, 0.5, 1.0}, "o..", 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        Fint(236, 1) = 2;
        threeColumns(k.tops);
        columns(k.pattern);
        slideSetup();
        ASSERT_EQ(BVal[0], firstBed());
        EXPECT_EQ(BVal[1], 0);
        EXPECT_EQ(BslideArea[0], k.area);
        EXPECT_EQ(SlideHeight[0], 0.0);
        EXPECT_EQ(SlideLength[0], 0.0);
        EXPECT_EQ(SlideTargetLevel[0], 0.0);
        EXPECT_EQ(BCen[0], 0);
    }
}

// --- Forces ----------------------------------------------------------------

// 3 x 3 slide, tops 0, sliding levels -1, -1.1, -1.2 along i, cohesion 1000 Pa.
class SlideForces : public SlideSetup {
protected:
    void slide(int slideNz) {
        build(3, 3, slideNz);
        Freal(236, 3) = 1000.0;
        Freal(236, 4) = 0.8;
        for (int ix = 0; ix < 3; ++ix)
            for (int iy = 0; iy < 3; ++iy) {
                const int l = bed(ix, iy);
                Bslideflag[l] = firstBed();
                Bwaterlevel[l] = -1.0 - 0.1 * ix;
                Bslide1[l] = Bwaterlevel[l];
            }
        BVal[0] = firstBed();
    }
};

TEST_F(SlideForces, DrySlideHandSums) {
    slide(1);
    const double sf = slideForces(0);
    // Driving: the middle line, 13600 x (-0.2 / 2) x 1.1 m x 1 m2, three times, over 9 m2.
    EXPECT_NEAR(SlideGravityI[0], -4488.0 / 9, 1e-9);
    EXPECT_NEAR(SlideGravityJ[0], 0.0, 1e-12);
    EXPECT_EQ(SlideGroundwaterI[0], 0.0);
    // Friction 0.8 x 1.36 x 9810 x mean thickness 1.1 m throughout.
    EXPECT_NEAR(SlideFriction[0], 11740.608, 1e-6);
    EXPECT_NEAR(SlideCohesion[0], 1000.0, 1e-9);
    EXPECT_NEAR(SlideThickness[0], 1.1, 1e-12);
    EXPECT_NEAR(SlideWetThickness[0], 0.0, 1e-12);
    EXPECT_NEAR(SlideDryThickness[0], 1.1, 1e-12);
    EXPECT_NEAR(sf, 25.54934759358289, 1e-9);
    EXPECT_EQ(SlideSafetyFactor[0], sf);
}

TEST_F(SlideForces, GroundwaterBuoysAndPushes) {
    resetCaseState();
    Fint(236, 1) = 2;
    Fint(262, 1) = 1;  // the groundwater levels are allocated
    slide(1);
    for (int ix = 0; ix < 3; ++ix)
        for (int iy = 0; iy < 3; ++iy) Bgroundwater[bed(ix, iy)] = -0.5 + 0.1 * iy;
    const double sf = slideForces(0);
    EXPECT_NEAR(SlideFriction[0], 8801.532, 1e-6);       // 0.825 x 9810 below, 1.36 x 9810 above
    EXPECT_NEAR(SlideGroundwaterJ[0], 359.7, 1e-9);      // 9810 x 0.1 x 3.3 m over 9 m2
    EXPECT_NEAR(SlideGroundwaterI[0], 0.0, 1e-12);
    EXPECT_NEAR(SlideWetThickness[0], 0.7, 1e-12);
    EXPECT_NEAR(SlideDryThickness[0], 0.4, 1e-12);
    EXPECT_NEAR(sf, 15.94108528205497, 1e-9);
}

TEST_F(SlideForces, SlidSoilOfALayeredBlockKeepsPartOfItsCohesion) {
    struct Case {
        int slideNz;
        double slidDepth, cohesion;
    } cases[] = {
        {2, 0.5, 0.2 * 1000},  // slid before: the second F 334 value
        {2, 0.005, 1000},      // not more than 0.01 m
        {1, 0.5, 1000},        // not layered
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.slideNz << " cells, slid " << k.slidDepth);
        resetCaseState();
        Fint(236, 1) = 2;
        slide(k.slideNz);
        for (int l = BlockTable[2].bedstart; l <= BlockTable[2].bedend; ++l) Bslide1[l] = Bwaterlevel[l] - k.slidDepth;
        slideForces(0);
        EXPECT_NEAR(SlideCohesion[0], k.cohesion, 1e-9);
    }
}

// --- The line solver -------------------------------------------------------

// Two coupled columns (1 at -2/3, 2 at -4/3 when solved), the others held at 0.
TEST_F(SlideSetup, LineSolverMakesThreeSweepPairs) {
    struct Case {
        const char* name;
        double cap, first, second;
    } cases[] = {
        {"uncapped", 0.0, -0.65625, -1.3125},
        {"capped", -0.7, -0.7, -1.35},
    };
    for (const char* pair : {"north-south", "east-west"}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << pair << ", " << k.name);
            resetCaseState();
            Fint(236, 1) = 2;
            build(2, 2);
            const bool ns = std::string(pair) == "north-south";
            const int a = bed(0, 0), b = ns ? bed(0, 1) : bed(1, 0);
            for (int l = BlockTable[2].bedstart; l <= BlockTable[2].bedend; ++l) {
                const int c = Bcellb[l];
                Cae[c] = Caw[c] = Can[c] = Cas[c] = 0;
                Cap[c] = 1;
                Csource[c] = 0;
                Bslide2[l] = 0;
            }
            const int ca = Bcellb[a], cb = Bcellb[b];
            Cap[ca] = Cap[cb] = 2;
            (ns ? Can : Cae)[ca] = 1;
            (ns ? Cas : Caw)[cb] = 1;
            Csource[cb] = -2;
            slideLineSolver(Bslide2, BlockTable[2].bedstart, BlockTable[2].bedend, k.cap);
            EXPECT_DOUBLE_EQ(Bslide2[a], k.first);
            EXPECT_DOUBLE_EQ(Bslide2[b], k.second);
            for (int l = BlockTable[2].bedstart; l <= BlockTable[2].bedend; ++l)
                if (l != a && l != b) {
                    EXPECT_EQ(Bslide2[l], std::min(0.0, k.cap));
                }
        }
    }
}

}  // namespace
