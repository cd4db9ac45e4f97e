// The slide location on the slide block of the box channel: the local
// stability per column, the horizontal stiffness, the depth solution by
// F 325 and its acceptance, the stability check, the pause point and the
// first call against later calls.
//
// The band: 7 x 5 columns of one cell, tops 0 for i lines 0 and 1, falling
// 1.5 m per metre over lines 2 and 3, then -3; the lowest level -10; the edge
// columns held stable (F 408 1), so that every slide lies inside them.
#include "support/text_search.h"

#include "slide_box.h"

#include "core/model/log.h"
#include "core/model/pause.h"
#include "core/morphology/run_reports.h"
#include "core/run/run_letters.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace slide_location_test {

namespace {

using ::testing::ExitedWithCode;

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class SlideLocation : public SlideBoxTest {
protected:
    void band(double tanphi = 0.1, double cohesion = 0.0) {
        Freal(236, 3) = cohesion;
        Freal(236, 4) = tanphi;
        Fint(408) = 1;
        build(7, 5);
        shapeTop([](double x, double) { return x <= 2 ? 0.0 : x >= 4 ? -3.0 : -1.5 * (x - 2); });
    }
    bool labelled(int ix, int iy) const { return Bslideflag[bed(ix, iy)] != 0; }
    int listed() const {
        int n = 0;
        while (n < MaxSlideMarkers && BVal[n] > 0) ++n;
        return n;
    }
};

// --- Local stability ---------------------------------------------------------

TEST_F(SlideLocation, LocalFactorOfSafetyPerColumn) {
    struct Case {
        const char* name;
        double slopeJ, cohesion;
        int f262, f408;
        double centre, edge;  // factor of column (1, 1) and of column (0, 1)
    } cases[] = {
        {"friction only", 0, 0, 0, 0, 1.6, 1.6},                        // 0.8 / 0.5
        {"cohesion over 8 c / 17903.25", 0, 1000, 0, 0, 1.9291038602941177, 1.9291038602941177},
        {"slope along i and j", 0.25, 0, 0, 0, 1.4310835055998654, 1.4310835055998654},
        {"groundwater gradient", 0, 0, 1, 0, 1.2417256334170281, 1.6},  // only with both i neighbours
        {"held edges", 0, 0, 0, 1, 1.6, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        resetCaseState();
        resetSlideState();
        Fint(236, 1) = 2;
        Fint(262, 1) = k.f262;
        Fint(408) = k.f408;
        Freal(236, 3) = k.cohesion;
        build(3, 3);
        const double sj = k.slopeJ;
        shapeTop([sj](double x, double y) { return 0.5 * x + sj * y; });
        if (k.f262)
            for (int ix = 0; ix < 3; ++ix)
                for (int iy = 0; iy < 3; ++iy) Bgroundwater[bed(ix, iy)] = 0.2 * ix;
        ComputeSlideLocation();
        EXPECT_NEAR(factor(1, 1), k.centre, 1e-12);
        EXPECT_NEAR(factor(0, 1), k.edge, 1e-12);
        EXPECT_EQ(listed(), 0);
    }
}

// Two cells of 1 m per column: the height above the bottom cell is 1 m. Slid
// soil keeps the second F 334 value of its cohesion, but not at the first call.
TEST_F(SlideLocation, SlidSoilOfALayeredBlockCountsFromTheSecondCall) {
    Freal(236, 3) = 1000;
    build(3, 3, 2, 1.0, 1.0, -2.0);
    shapeTop([](double x, double) { return 0.5 * x; });
    for (int ix = 0; ix < 3; ++ix)
        for (int iy = 0; iy < 3; ++iy) {
            Bslide1[bed(ix, iy)] = top(ix, iy) - 1;
            Bwaterlevel[bed(ix, iy)] = top(ix, iy) - 0.5;
        }
    ComputeSlideLocation();
    EXPECT_NEAR(factor(1, 1), 1.7470588235294118, 1e-12);  // (1000 + 10880) / 6800
    ASSERT_EQ(SlideLocationStarted, 1);

    for (int ix = 0; ix < 3; ++ix)
        for (int iy = 0; iy < 3; ++iy) {
            Bslide1[bed(ix, iy)] = top(ix, iy) - 1;
            Bwaterlevel[bed(ix, iy)] = top(ix, iy) - (ix == 1 ? 0.5 : 0.995);
        }
    ComputeSlideLocation();
    EXPECT_NEAR(factor(1, 1), 1.6294117647058823, 1e-12);  // (0.2 x 1000 + 10880) / 6800
    EXPECT_NEAR(factor(0, 1), 1.7470588235294118, 1e-12);  // not 0.01 m below its deepest level
}

// dx 2, dy 1: the half widths are 1 along i and 0.5 along j.
TEST_F(SlideLocation, HorizontalStiffness) {
    struct Case {
        const char* control;
        double eastWest, southNorth;
        int warnings;
    } cases[] = {
        {"", 2 * 6.5e7 * 0.5, 2 * 6.5e7 * 1.0, 0},
        {"F 410 6.5e7 0.4 1\n", 2 * (6.5e7 / 2.8) * 0.5, 2 * 6.5e7 * 1.0, 0},
        {"F 410 6.5e7 0.4 2\n", 2 * 6.5e7 * 0.5, 2 * 6.5e7 * 1.0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.control);
        resetCaseState();
        resetSlideState();
        logTruncate();
        Fint(236, 1) = 2;
        feedDataSets(k.control);
        build(3, 3, 1, 2.0, 1.0);
        ComputeSlideLocation();
        ComputeSlideLocation();
        const int c = bottom(1, 1), corner = bottom(0, 0);
        EXPECT_DOUBLE_EQ(Cae[c], k.eastWest);
        EXPECT_DOUBLE_EQ(Caw[c], k.eastWest);
        EXPECT_DOUBLE_EQ(Can[c], k.southNorth);
        EXPECT_DOUBLE_EQ(Cas[c], k.southNorth);
        EXPECT_EQ(Caw[corner], 0.0);
        EXPECT_EQ(Cas[corner], 0.0);
        EXPECT_EQ(count(log(), "Warning: third value of F 410 is 2, stiffness E is used on all faces\n"), k.warnings);
    }
}

// --- Depth solution and acceptance ---------------------------------------------

TEST_F(SlideLocation, OneSlideOnTheSteepBandSinksBelowItsTops) {
    Fletter(1) = 'D';
    band();
    ComputeSlideLocation();
    ASSERT_EQ(listed(), 1);
    for (int iy = 0; iy < 5; ++iy) {
        if (iy == 0 || iy == 4) {
            for (int ix = 0; ix < 7; ++ix) EXPECT_FALSE(labelled(ix, iy));
            continue;
        }
        for (int ix : {2, 3}) {
            EXPECT_TRUE(labelled(ix, iy)) << ix << " " << iy;
            const int l = bed(ix, iy);
            EXPECT_LE(Bwaterlevel[l], top(ix, iy)) << ix << " " << iy;
            if (ix == 2) {
                EXPECT_LT(Bwaterlevel[l], top(ix, iy) - 0.1) << iy;
            }
            EXPECT_LE(Bslide1[l], Bwaterlevel[l]);
        }
        for (int ix : {0, 6}) {
            EXPECT_FALSE(labelled(ix, iy));
            EXPECT_EQ(Bwaterlevel[bed(ix, iy)], top(ix, iy));
        }
    }
    // F 325 0: one outer iteration, always taken over, no stability check.
    EXPECT_TRUE(contains(log(), "Sand slide data, noslides = 1, diffmax = 0.000000, diffav = 0.000000, sf1 = 10.000000\n"));
    EXPECT_EQ(SlideSafetyFactor[0], 1000.0);
    EXPECT_EQ(SlideSourceFactor[0], 1.2);
    EXPECT_EQ(ActivityText.get(), "End ComputeSlideLocation");
}

TEST_F(SlideLocation, TunedLoadReachesTheTargetAtTheCentre) {
    for (int option : {1, 6}) {
        SCOPED_TRACE(testing::Message() << "F 325 " << option);
        resetCaseState();
        resetSlideState();
        Fint(236, 1) = 2;
        Fint(325) = option;
        band();
        ComputeSlideLocation();
        ASSERT_EQ(listed(), 1);
        const int centre = BCen[0];
        ASSERT_GT(centre, 0);
        EXPECT_NEAR(Bwaterlevel[centre], SlideTargetLevel[0], 0.02 * SlideLength[0]);
        EXPECT_LT(SlideSafetyFactor[0], 1.0);  // the stability check keeps it
    }
}

// F 325 7 deepens the surface until its largest depth below the reference
// plane is the slide's depth ratio times its length (a plane slope here).
TEST_F(SlideLocation, PlaneDepthReachesItsShare) {
    Fint(325) = 7;
    band(0.1, 1000);
    shapeTop([](double x, double) { return -1.5 * x; });
    ComputeSlideLocation();
    ASSERT_EQ(listed(), 1);
    EXPECT_NEAR(SlidePlaneDepth[0], SlideLength[0] * SlideDepthRatio[0], 0.01);
    EXPECT_GT(SlidePlaneDepth[0], 0.0);
}

// F 325 5: one round of the factor search, always taken over; sf1 is the
// factor the slide had before it (1000 at the start of a call).
TEST_F(SlideLocation, FactorSearchMakesOneRound) {
    Fletter(1) = 'D';
    Fint(325) = 5;
    band();
    ComputeSlideLocation();
    EXPECT_TRUE(contains(log(), "diffav = 0.000000, sf1 = 1000.000000\n"));
    EXPECT_NEAR(SlideSourceFactor[0], 1.2, 1e-15);
    EXPECT_FALSE(contains(log(), "not converged"));
}

TEST_F(SlideLocation, AnUnconvergedSurfaceIsNotTakenOver) {
    Fletter(1) = 'D';
    Fint(325) = 2;
    Freal(418) = 0.5;
    Fint(465, 2) = 1;
    band();
    ComputeSlideLocation();
    EXPECT_TRUE(contains(log(), "Sand slide not converged, BVal = "));
    for (int ix = 0; ix < 7; ++ix)
        for (int iy = 0; iy < 5; ++iy) {
            EXPECT_EQ(Bwaterlevel[bed(ix, iy)], top(ix, iy));
            EXPECT_EQ(Bslide1[bed(ix, iy)], top(ix, iy));
        }
    // The check ran on the tops: no thickness, no resistance, still unstable.
    EXPECT_EQ(listed(), 1);
}

// --- Stability check -----------------------------------------------------------

TEST_F(SlideLocation, AStableSlideGoesBackToItsTops) {
    struct Case {
        int f236;
        int listedAfter;
    } cases[] = {{2, 0}, {3, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "F 236 " << k.f236);
        resetCaseState();
        resetSlideState();
        Fint(236, 1) = k.f236;
        Fint(325) = 1;
        Fletter(1) = 'S';
        band(0.1, 1e6);  // locally unstable (cohesion counts over at most 8 c / 17903.25), held by cohesion
        ComputeSlideLocation();
        EXPECT_EQ(listed(), k.listedAfter);
        for (int ix = 0; ix < 7; ++ix)
            for (int iy = 0; iy < 5; ++iy) {
                EXPECT_FALSE(labelled(ix, iy));
                EXPECT_EQ(Bwaterlevel[bed(ix, iy)], top(ix, iy));
            }
        if (k.f236 == 3) {
            EXPECT_GT(SlideSafetyFactor[0], 1.0);
            EXPECT_EQ(SlideGravityI[0], 0.0);
            EXPECT_EQ(SlideGroundwaterJ[0], 0.0);
            EXPECT_GT(SlideCohesion[0], 0.0);
        }
        const std::string text = log();
        const auto at = text.find("Slide no. 0, sf = ");
        ASSERT_NE(at, std::string::npos);
        EXPECT_LT(text.find(" Heights: ", at), text.find('\n', at));
    }
}

// Steep corners, level tops: a slide of length 0 gets no load and is dropped.
TEST_F(SlideLocation, ASlideOfOneLevelIsDropped) {
    Fint(325) = 1;
    band();
    for (int ix = 0; ix < 7; ++ix)
        for (int iy = 0; iy < 5; ++iy) setTop(ix, iy, 0.0);
    ComputeSlideLocation();
    EXPECT_EQ(listed(), 0);
    for (int ix = 0; ix < 7; ++ix)
        for (int iy = 0; iy < 5; ++iy) {
            EXPECT_FALSE(labelled(ix, iy));
            EXPECT_EQ(Bwaterlevel[bed(ix, iy)], 0.0);
        }
}

// --- First and later calls -------------------------------------------------------

TEST_F(SlideLocation, LaterCallsStartFromTheSlidingLevels) {
    for (bool later : {false, true}) {
        SCOPED_TRACE(later ? "later call" : "first call");
        resetCaseState();
        resetSlideState();
        Fint(236, 1) = 2;
        band();
        SlideLocationStarted = later ? 1 : 0;
        const int far = bed(6, 2);
        Bwaterlevel[far] = top(6, 2) - 0.3;
        Bslide1[far] = top(6, 2) - 0.3;
        ComputeSlideLocation();
        EXPECT_DOUBLE_EQ(Bwaterlevel[far], later ? top(6, 2) - 0.3 : top(6, 2));
        EXPECT_EQ(listed(), 1);
    }
}

// --- Pause point, timing, the calls without work ------------------------------------

TEST_F(SlideLocation, PausePointWaitsOnlyWithASlide) {
    struct Case {
        bool slide;
        int f37;
        int flagAfter;  // PauseFlag set to 101 before the call
    } cases[] = {{true, 0, 4}, {false, 0, 4}, {true, 1, 101}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << (k.slide ? "slide" : "no slide") << ", F 37 " << k.f37);
        resetCaseState();
        resetSlideState();
        Fint(236, 1) = 2;
        Fint(37) = k.f37;
        band();
        if (!k.slide) shapeTop([](double, double) { return 0.0; });
        PauseFlag = 49;
        std::thread run([] {
            ComputationThreadMark mark;
            ComputeSlideLocation();
        });
        if (k.slide) {
            EXPECT_TRUE(eventually([] { return computationHeld(); }));
            EXPECT_EQ(StatusText.get(), "End computeSlideLocation");
            EXPECT_NE(ActivityText.get(), "End ComputeSlideLocation");
            PauseFlag = 101;
        } else {
            EXPECT_TRUE(eventually([] { return ActivityText.get() == "End ComputeSlideLocation"; }));
        }
        run.join();
        EXPECT_EQ(PauseFlag.load(), k.slide ? k.flagAfter : 49);
        PauseFlag = 101;
        ComputeSlideLocation();  // not a computation thread: no wait
        EXPECT_EQ(PauseFlag.load(), k.flagAfter);
        PauseFlag = 0;
    }
}

TEST_F(SlideLocation, TimingLineAddsTheDepthSolverTime) {
    Fletter(1) = 'P';
    SlideVertTime = 0;
    band();
    ComputeSlideLocation();
    EXPECT_EQ(count(log(), "Slides time: Intro: "), 1);
    EXPECT_TRUE(contains(log(), " seconds\n"));
    EXPECT_GT(SlideVertTime, 0.0);
    SlideVertTime = 0;
}

TEST_F(SlideLocation, WithoutASlideBlockNothingChanges) {
    BoxGridShape s;
    s.nx1 = 2;
    s.ny = 2;
    buildBoxGrid(s);
    for (int c = 1; c <= NoCells; ++c) Cf[c] = Cap[c] = 7.0;
    ComputeSlideLocation();
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cf[c], 7.0);
        EXPECT_EQ(Cap[c], 7.0);
    }
    EXPECT_EQ(SlideLocationStarted, 0);
    EXPECT_EQ(log().find("ComputeSlideLocation"), std::string::npos);
}

TEST_F(SlideLocation, RunLetterNComputesTheSlideLocation) {
    Fint(248) = 2;
    band();
    EXPECT_EQ(runLetter('N'), 0);
    EXPECT_EQ(SlideLocationStarted, 1);
    EXPECT_EQ(listed(), 1);
}

TEST_F(SlideLocation, MakesTheBedCellsWhenThereAreNone) {
    band();
    NoBedCells = 0;
    ComputeSlideLocation();
    EXPECT_EQ(NoBedCells, 2 * 7 * 5);
    EXPECT_EQ(listed(), 1);
}

TEST_F(SlideLocation, TheSlideBlockMustBeBlockRecordTwo) {
    band();
    BlockTable[1].slide = 1;
    std::remove("ravavu");
    EXPECT_EXIT(ComputeSlideLocation(), ExitedWithCode(exitStatus(-4)), "");
    EXPECT_EQ(log(), "Error in ComputeSlideLocation: the slide block must be block record 2\n");
}

}  // namespace

}  // namespace slide_location_test
}  // namespace
