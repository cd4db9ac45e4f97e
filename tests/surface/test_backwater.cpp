// The backwater profile along block 1 and the section Froude number, on box
// channels: block 1 has the columns i 2..nx1+1 and the grid lines i 1..nx1+1
// (the downstream end at the last), j 1..ny+1 across. Bed levels per grid
// point are set by hand (rectangular or V-shaped sections) and every cell is
// given the length dx, so that the step of a line is exactly dx S_f.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/reference_state.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/surface/backwater.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double G = 9.81;

class Backwater : public CaseFolderTest {
protected:
    BoxGridShape spec;
    int istart = 0, iend = 0, jstart = 0, jend = 0;

    // A channel of nx columns along x (dx 1 m) and ny across a width of 1 m,
    // bed slope s0; bedAcross(y) is added to the bed of every grid line.
    void channel(int nx, int ny, double s0, const std::function<double(double)>& bedAcross = nullptr) {
        spec.nx1 = nx;
        spec.ny = ny;
        spec.nz = 2;
        spec.dx = 1.0;
        spec.dy = 1.0 / ny;
        spec.dz = 0.5;
        spec.slope = s0;
        buildBoxGrid(spec);
        G26Flag[1] = 1;
        const BlockRecord& r = BlockTable[1];
        istart = r.istart;
        iend = r.iend;
        jstart = r.jstart;
        jend = r.jend;
        for (int c = 1; c <= NoCells; ++c) Cidist[c] = 0.5 * spec.dx;
        if (bedAcross)
            for (int i = istart - 1; i <= iend; ++i)
                for (int j = jstart - 1; j <= jend; ++j) zval[i][j][1] += bedAcross(Ygrid[i][j]);
        GlobZRef = -1e11;  // not set: W 1 gives the downstream level
        GroupDischarge[1] = 0;
    }
    double bed(int i, int j) const { return zval[i][j][1]; }
    double level(int i, int j) const { return zval[i][j][nk]; }
};

// Area and bed perimeter of the rectangular (flat) section of line i at level e.
struct Section {
    double area, perimeter;
};
Section rectangle(double e, double bed, double width) {
    const double h = std::max(e - bed, 0.0);
    return {width * h, h > 0 ? width : 0.0};
}
// The V of two segments of half-width a rising by `rise` to the banks: wet
// length l = a h / rise on each side.
Section vee(double e, double bottom, double a, double rise) {
    const double h = e - bottom;
    if (h <= 0) return {0, 0};
    const double l = h >= rise ? a : a * h / rise;
    if (h >= rise) return {2 * a * (h + h - rise) / 2, 2 * std::sqrt(a * a + rise * rise)};
    return {l * h, 2 * std::sqrt(l * l + h * h)};
}

double frictionSlope(double q, double m, const Section& s) {
    const double v = q / s.area, r = s.area / s.perimeter;
    return v * v / (m * m * std::pow(r, 1.33333));
}

// Normal depth of the wide-bed law V^2 / (M^2 h^1.33333) = S0, by bisection.
double normalDepth(double q, double width, double m, double s0) {
    double lo = 1e-4, hi = 10;
    for (int n = 0; n < 200; ++n) {
        const double h = 0.5 * (lo + hi);
        const double v = q / (width * h);
        (v * v / (m * m * std::pow(h, 1.33333)) > s0 ? lo : hi) = h;
    }
    return 0.5 * (lo + hi);
}

}  // namespace

TEST_F(Backwater, SectionFroudeNumberOfWetAndPartlyWetSegments) {
    // Rectangular: V / sqrt(g h).
    channel(4, 4, 0.0);
    const double q = 0.3, h = 0.25;
    const double bedMid = 0.5 * (bed(3, 2) + bed(2, 2));
    const double v = q / (1.0 * h);
    EXPECT_NEAR(sectionHydraulics(3, q, bedMid + h), v / std::sqrt(G * h), 1e-9);

    // A V of two 0.5 m segments rising 0.4 m: at 0.2 m half of each is wet.
    releaseCaseArrays();
    resetCaseState();
    channel(4, 2, 0.0, [](double y) { return 0.8 * std::fabs(y - 0.5); });
    {
        const double a = 0.5 * 0.5 * 0.2 * 2 / 2, b = 0.5;  // two triangles 0.25 m wide, 0.2 m deep
        EXPECT_NEAR(sectionHydraulics(3, q, 0.2), q / a / std::sqrt(G * a / b), 1e-9);
    }

    // A bench exactly at the level is dry: bed 0.3 at the first three points,
    // 0 at the last two of a 1 m section in four segments; counted wet, the
    // bench would add 0.5 m of width.
    releaseCaseArrays();
    resetCaseState();
    channel(4, 4, 0.0, [](double y) { return y < 0.6 ? 0.3 : 0.0; });
    {
        const double a = 0.25 * 0.3 / 2 + 0.25 * 0.3, b = 0.5;  // a triangle and one full segment
        EXPECT_NEAR(sectionHydraulics(3, q, 0.3), q / a / std::sqrt(G * a / b), 1e-9);
    }
    // Beyond the grid: no section.
    EXPECT_EQ(sectionHydraulics(0, q, 0.3), 0.0);
    EXPECT_EQ(sectionHydraulics(ni + 2, q, 0.3), 0.0);
}

TEST_F(Backwater, NormalDepthIsKeptAlongTheChannel) {
    const double q = 0.1, m = 50, s0 = 0.001;
    channel(10, 4, s0);
    Wreal(1, 1) = m;
    Wreal(1, 2) = q;
    Fint(36) = 30;
    const double hn = normalDepth(q, 1.0, m, s0);
    EXPECT_NEAR(hn, 0.1908, 5e-5);
    const double h0 = hn + s0 * spec.dx;  // the section of a line is taken at the level downstream
    Wreal(1, 3) = bed(iend, 3) + h0;
    backwaterLevels();
    for (int i = istart; i <= iend; ++i)
        for (int j = jstart - 1; j <= jend; ++j) {
            EXPECT_NEAR(level(i, j) - bed(i, j), h0, 1e-9) << i << " " << j;
            EXPECT_EQ(zval[i][j][nk + 1], level(i, j));
        }
    for (int j = jstart - 1; j <= jend; ++j) EXPECT_EQ(level(istart - 1, j), level(istart, j));
    EXPECT_NEAR(BackwaterLevelDrop, (iend - istart) * s0 * spec.dx, 1e-9);
}

TEST_F(Backwater, StandardStepFromAnyDownstreamLevel) {
    const double q = 0.1, m = 40, s0 = 0.002;
    struct Case {
        const char* name;
        bool v;
        double downstreamDepth;
    };
    const Case cases[] = {
        {"M1 rectangle", false, 0.35}, {"M2 rectangle", false, 0.13},
        {"M1 V", true, 0.30},          {"V over its banks", true, 0.55},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        releaseCaseArrays();
        resetCaseState();
        const double rise = 0.4, a = 0.5;
        if (k.v) channel(12, 2, s0, [&](double y) { return 2 * rise * std::fabs(y - 0.5); });
        else channel(12, 4, s0);
        Wreal(1, 1) = m;
        Wreal(1, 2) = q;
        Fint(36) = 30;
        const double e0 = bed(iend, jstart) + k.downstreamDepth;
        Wreal(1, 3) = e0;
        backwaterLevels();

        double e = e0;
        for (int i = iend - 1; i >= istart; --i) {
            const double bottom = bed(i, k.v ? 2 : 1);
            const Section s = k.v ? vee(e, bottom, a, rise) : rectangle(e, bottom, 1.0);
            e += spec.dx * frictionSlope(q, m, s);
            EXPECT_NEAR(level(i, 2), e, 1e-12) << i;
        }
        EXPECT_NEAR(level(istart - 1, 2), e, 1e-12);
        EXPECT_NEAR(BackwaterLevelDrop, e - e0, 1e-12);
        // Each column's lowest cell holds the mean level of its corners.
        for (int i = istart; i <= iend; ++i)
            for (int j = jstart; j <= jend; ++j)
                EXPECT_NEAR(Cf[static_cast<int>(zval[i][j][0])],
                            0.25 * (level(i, j) + level(i - 1, j) + level(i, j - 1) + level(i - 1, j - 1)), 1e-12);
    }
}

TEST_F(Backwater, DownstreamLevelAndDischargeSources) {
    const double s0 = 0.001, m = 50;
    channel(6, 4, s0);
    Wreal(1, 1) = m;
    Fint(36) = 30;
    const double hn = normalDepth(0.1, 1.0, m, s0) + s0;
    struct Case {
        double globZRef, w13;  // GlobZRef, W 1 3rd (relative to the downstream bed)
        double group1, w12;    // GroupDischarge[1] (l/s), W 1 2nd
        double downstream;     // level expected at the downstream line (relative)
    };
    const Case cases[] = {
        {-1e11, hn, 0.0, 0.1, hn},        // nothing set: W 1
        {hn, 5.0, 0.0, 0.1, hn},          // the reference level
        {-1e11, hn, 100.0, 7.0, hn},      // group 1 carries 0.1 m3/s
        {-1e11, hn, 1e-8, 0.1, hn},       // below 1e-10 m3/s: W 1
    };
    const double zb = bed(iend, 2);
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.globZRef << " " << k.group1);
        GlobZRef = k.globZRef < -1000 ? k.globZRef : zb + k.globZRef;
        Wreal(1, 3) = zb + k.w13;
        GroupDischarge[1] = k.group1;
        Wreal(1, 2) = k.w12;
        backwaterLevels();
        EXPECT_NEAR(level(iend, 2), zb + k.downstream, 1e-12);
        // 0.1 m3/s at its normal depth: the depth stays.
        EXPECT_NEAR(level(istart, 2) - bed(istart, 2), hn, 1e-9);
        EXPECT_NEAR(BackwaterLevelDrop, (iend - istart) * s0, 1e-9);
    }
}

// The level a run holds is the top of its reference column (the mean of the
// four corner points), not the outflow line's: the profile keeps its steps
// and is lowered until that top stands at the reference level, wherever the
// reference column lies (a continuation from koosurf.t starts from that
// top). Outside block 1 the profile starts at the outflow line.
TEST_F(Backwater, ProfileHoldsTheReferenceColumnTopAtTheReferenceLevel) {
    const double s0 = 0.002, m = 40, q = 0.15;
    channel(10, 4, s0);
    Wreal(1, 1) = m;
    Wreal(1, 2) = q;
    Fint(36) = 30;
    const double reference = bed(iend, 2) + 0.3;
    auto top = [&](int i, int j) {
        return 0.25 * (level(i, j) + level(i - 1, j) + level(i, j - 1) + level(i - 1, j - 1));
    };
    // The profile from the outflow line alone.
    iPres = 0;
    GlobZRef = reference;
    backwaterLevels();
    std::vector<double> profile;
    for (int i = istart - 1; i <= iend; ++i) profile.push_back(level(i, 2));
    ASSERT_NEAR(profile.back(), reference, 1e-12);
    for (const int column : {iend, iend - 3, istart}) {
        SCOPED_TRACE(column);
        iPres = column;
        jPres = 3;
        GlobZRef = reference;
        backwaterLevels();
        EXPECT_NEAR(top(column, 3), reference, 1e-12);
        const double shift = level(iend, 2) - profile.back();
        EXPECT_LT(shift, 0.0) << "the top stood above the outflow line's level";
        for (int i = istart - 1; i <= iend; ++i) EXPECT_NEAR(level(i, 2), profile[i - istart + 1] + shift, 1e-12) << i;
        EXPECT_NEAR(Cf[static_cast<int>(zval[column][3][0])], reference, 1e-12) << "the column's level field";
    }
}

TEST_F(Backwater, LevelsAreWrittenOnlyForTheBackwaterMethods) {
    struct Case {
        int f36, f343;
        bool written;
    };
    const Case cases[] = {{30, 0, true}, {4, 30, true}, {0, 0, false}, {4, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "F 36 " << k.f36 << " F 343 " << k.f343);
        releaseCaseArrays();
        resetCaseState();
        channel(5, 4, 0.001);
        Fint(36) = k.f36;
        Fint(343) = k.f343;
        Wreal(1, 1) = 30;
        Wreal(1, 2) = 0.2;
        Wreal(1, 3) = 0.4;
        const double before = level(istart, 2);
        const double cellBefore = Cf[static_cast<int>(zval[istart][2][0])];
        backwaterLevels();
        EXPECT_GT(BackwaterLevelDrop, 0.0);
        EXPECT_EQ(level(istart, 2) != before, k.written);
        EXPECT_EQ(level(iend, 2) == 0.4, k.written);
        EXPECT_EQ(Cf[static_cast<int>(zval[istart][2][0])] != cellBefore, k.written);
    }
}

TEST_F(Backwater, D90FromTheLayerFractions) {
    const double d[] = {0, 0.04, 0.02, 0.01};  // coarsest first
    struct Case {
        const char* name;
        double shares[4];
        double expected;
    };
    const Case cases[] = {
        {"interpolated below the coarsest", {0, 0.15, 0.25, 0.6}, 0.125 * 0.02 + 0.875 * 0.04},
        {"interpolated between the finer two", {0, 0.05, 0.05, 0.9}, 0.0},  // filled below
        {"all fractions passed", {0, 0.3, 0.2, 0.5}, 0.04},
        {"first half-share already past 0.9", {0, 0.0, 0.1, 1.9}, 0.01},
        {"one fraction", {0, 1.0, 0, 0}, 0.04},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int n = std::string(k.name) == "one fraction" ? 1 : 3;
        double expected = k.expected;
        if (expected == 0.0) {
            // finest: 0.45, 0.9; middle: 0.925 > 0.9 at fraction 2
            const double t = 2 * (0.925 - 0.9) / (0.9 + 0.05);
            expected = t * 0.01 + (1 - t) * 0.02;
        }
        EXPECT_NEAR(d90FromFractions(k.shares, d, n), expected, 1e-14);
    }
}

TEST_F(Backwater, StricklerFromD90AndBedForms) {
    const double q = 0.1, s0 = 0.001;
    nfractions = 3;
    Fint(134) = 2;
    channel(6, 4, s0);
    Diameter[1] = 0.04;
    Diameter[2] = 0.02;
    Diameter[3] = 0.01;
    const double shares[4] = {0, 0.15, 0.25, 0.6};
    const double d90 = 0.125 * 0.02 + 0.875 * 0.04;
    for (int b = 1; b <= NoBedCells; ++b) {
        for (int k = 1; k <= 3; ++k) BSedDistrib[1][k][b] = shares[k];
        Bformheight[b] = 0.1;
    }
    Wreal(1, 1) = 1000;  // not used
    Wreal(1, 2) = q;
    Fint(36) = 30;

    // F 475 1 at the first iteration: d90 from layer 1, M = 26 / d90^(1/6).
    Fint(475) = 1;
    Iter = 1;
    const double m1 = 26 / std::pow(d90, 0.166666667);
    const double h1 = normalDepth(q, 1.0, m1, s0) + s0;
    Wreal(1, 3) = bed(iend, 2) + h1;
    backwaterLevels();
    for (int b = BlockTable[1].bedstart; b <= BlockTable[1].bedend; ++b) EXPECT_NEAR(Bd90[b], d90, 1e-15);
    EXPECT_NEAR(level(istart, 2) - bed(istart, 2), h1, 1e-9);
    EXPECT_EQ(Bformheight[1], 0.1);  // only F 475 2 flattens the bed forms

    // Later iterations keep Bd90; a d90 below the finest diameter counts as it.
    Iter = 5;
    for (int b = 1; b <= NoBedCells; ++b) Bd90[b] = 0.001;
    const double hFinest = normalDepth(q, 1.0, 26 / std::pow(0.01, 0.166666667), s0) + s0;
    Wreal(1, 3) = bed(iend, 2) + hFinest;
    backwaterLevels();
    EXPECT_EQ(Bd90[1], 0.001);
    EXPECT_NEAR(level(istart, 2) - bed(istart, 2), hFinest, 1e-9);

    // F 475 2 with bed forms 0.1 m high: one step with k = d90 + 0.367 H (1 - exp(...)).
    Fint(475) = 2;
    for (int b = 1; b <= NoBedCells; ++b) Bd90[b] = d90;
    const double e0 = bed(iend, 2) + 0.3;
    Wreal(1, 3) = e0;
    backwaterLevels();
    const double depth = e0 - bed(iend - 1, 2);
    const double ks = d90 + 0.33333333 * 1.1 * 0.1 * (1 - std::exp(-6.8493150684931505 * 0.1 / (2 * depth)));
    const double m2 = 26 / std::pow(ks, 0.166666667);
    EXPECT_NEAR(level(iend - 1, 2) - e0, spec.dx * frictionSlope(q, m2, rectangle(e0, bed(iend - 1, 2), 1.0)), 1e-12);

    // ... and at the first iteration flattens them first.
    Iter = 0;
    backwaterLevels();
    for (int b = BlockTable[1].bedstart; b <= BlockTable[1].bedend; ++b) EXPECT_EQ(Bformheight[b], 0.0);
}

TEST_F(Backwater, FroudeLimitRaisesFastLinesTowardsTheLimit) {
    // A steep channel: the flow at the downstream level is supercritical.
    const double q = 0.3, s0 = 0.02;
    channel(6, 4, s0);
    Wreal(1, 1) = 60;
    Wreal(1, 2) = q;
    Fint(36) = 30;
    const double e0 = bed(iend, 2) + 0.1;
    Wreal(1, 3) = e0;
    Freal(351, 2) = 1.0;

    Fint(351, 1) = 0;
    backwaterLevels();
    std::vector<double> free(iend + 1);
    for (int i = istart - 1; i <= iend; ++i) free[i] = level(i, 2);
    const double frFree = sectionHydraulics(iend - 1, q, free[iend - 1]);
    ASSERT_GT(frFree, 1.1);

    Fint(351, 1) = 1;
    backwaterLevels();
    const double frLimited = sectionHydraulics(iend - 1, q, level(iend - 1, 2));
    EXPECT_GT(level(iend - 1, 2), free[iend - 1]);
    EXPECT_LT(frLimited, frFree);
    EXPECT_LT(std::fabs(frLimited - 1.0), 0.2 * (frFree - 1.0));
    EXPECT_EQ(level(istart - 1, 2), level(istart, 2));

    // Below the limit nothing changes.
    Freal(351, 2) = 50;
    backwaterLevels();
    for (int i = istart - 1; i <= iend; ++i) EXPECT_EQ(level(i, 2), free[i]) << i;
}

TEST_F(Backwater, DryCrossSectionCarriesTheLevelOver) {
    channel(8, 4, 0.0);
    Wreal(1, 1) = 50;
    Wreal(1, 2) = 0.1;
    Wreal(1, 3) = 0.3;
    Fint(36) = 30;
    // Two lines of a sill above the water.
    for (int i : {5, 6})
        for (int j = jstart - 1; j <= jend; ++j) zval[i][j][1] = 0.5;
    backwaterLevels();
    for (int i = istart - 1; i <= iend; ++i) EXPECT_TRUE(std::isfinite(level(i, 2))) << i;
    EXPECT_TRUE(std::isfinite(BackwaterLevelDrop));
    EXPECT_EQ(level(5, 2), level(6, 2));
    EXPECT_EQ(level(6, 2), level(7, 2));
    EXPECT_GT(level(istart, 2), level(7, 2));  // the steps go on upstream of the sill
    const std::string warning = "Warning: backwater profile: cross-section 6 is dry at level ";
    const std::string text = log();
    ASSERT_NE(text.find(warning), std::string::npos);
    EXPECT_EQ(text.find("cross-section 5 is dry"), std::string::npos);  // once per profile
    // Once per profile, not once per run.
    backwaterLevels();
    const std::string again = log();
    EXPECT_NE(again.find(warning, again.find(warning) + 1), std::string::npos);
}
