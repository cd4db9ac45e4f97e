// Per-face wall laws (F 305 1 and 2): the factor of each F 15, the laws
// against their velocity profiles, one shear per wall face and one k or
// epsilon term per pair of sides, the bed-form distribution of the bed shear,
// the lid that F 305 2 ignores, the laminar limits, and chunks on threads.
#include "flow/wall_law_box.h"

#include "core/flow/assembly_bodies.h"
#include "core/flow/per_face_wall_laws.h"

#include <cmath>
#include <cstring>
#include <omp.h>
#include <string>
#include <vector>

using namespace wallbox;

namespace {

constexpr double KTerm = 164.31676725154983;  // 1000 x 0.09^0.75
constexpr double EpsilonTerm = 0.1643;        // 0.09^0.75 as the routines round it

class PerFaceWallLaws : public WallLawBox {
protected:
    // The per-face shear of a wall at distance y, for the law of F 15.
    double shear(int c, double y, double area) const {
        const double yplus = ustarOf(Ckinen[c]) * y * 1e6;
        return rOf(Ckinen[c]) * area / logLawFactor(yplus, y / Croughness[c]);
    }
    int occurrences(const std::string& text, const std::string& part) const {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

double blend(double yplus, double ksplus) {
    const double lk = std::log(ksplus);
    return 2.5 * std::log(yplus) + 5.5 + (3.0 - 2.5 * lk) * std::sin((lk - 0.811) * 0.4258);
}

}  // namespace

TEST_F(PerFaceWallLaws, LogLawFactorOfEachLaw) {
    struct Case {
        const char* name;
        int law;
        double yplus, eta, expected;
    };
    const Case cases[] = {
        {"rough", 0, 1000.0, 10.0, 2.5 * std::log(300.0)},
        {"rough within ks / 30: the first F 139 value", 0, 1000.0, 0.02, 1.3},
        {"smooth sublayer", 5, 5.0, 10.0, 5.0},
        {"smooth just below 11.63", 5, 11.62, 10.0, 11.62},
        {"smooth log layer", 5, 100.0, 10.0, 2.5 * std::log(900.0)},
        {"transitional, ks+ 10", 8, 100.0, 10.0, blend(100.0, 10.0)},
        {"transitional, ks+ exactly 2.25", 8, 225.0, 100.0, blend(225.0, 2.25)},
        {"transitional, ks+ exactly 90", 8, 900.0, 10.0, blend(900.0, 90.0)},
        {"transitional, smooth (ks+ 1)", 8, 100.0, 100.0, 2.5 * std::log(900.0)},
        {"transitional, rough (ks+ 100)", 8, 100.0, 1.0, 2.5 * std::log(30.0)},
        {"transitional below y+ 11.7: y+ itself in the log, scaled", 8, 5.0, 10.0,
         2.5 * std::log(45.0) * 5.0 / 11.7},
        {"transitional at y+ 0: the floor", 8, 0.0, 0.0, 0.025},
        {"transitional deep in the roughness: the floor", 8, 20.0, 0.01, 0.025},
    };
    build(1, 1, 1);
    Freal(139, 1) = 1.3;
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Fint(15) = t.law;
        const double f = logLawFactor(t.yplus, t.eta);
        ASSERT_TRUE(std::isfinite(f));
        EXPECT_NEAR(f, t.expected, 1e-12 * t.expected);
    }
}

// The profile of each law at the cell centre gives tau = rho u*^2 on the
// wall and a balanced k; epsilon is that of the log layer at the nearest
// wall. Croughness on every face.
TEST_F(PerFaceWallLaws, EachLawFollowsItsVelocityProfile) {
    const double ustar = 0.05;
    struct Law {
        int f15;
        double ks;
        const char* name;
    };
    const Law laws[] = {{0, 0.01, "rough"}, {5, 0.01, "smooth"}, {8, 1e-7, "transitional, smooth wall"},
                        {8, 0.01, "transitional, rough wall"}};
    struct Wall {
        const char* name;
        int ix, iy, iz, along, face;
        bool lid;
    };
    const Wall walls[] = {{"bed", 1, 1, 0, 1, 2, false}, {"west", 0, 1, 1, 2, 0, false},
                          {"north", 1, 2, 1, 1, 1, false}, {"lid", 1, 1, 2, 1, 2, true}};
    for (const Law& l : laws) {
        for (const Wall& t : walls) {
            SCOPED_TRACE(l.name);
            SCOPED_TRACE(t.name);
            build(3, 3, 3);
            Fint(305) = 1;
            Fint(15) = l.f15;
            setRoughness(l.ks);
            setK(kOf(ustar));
            const int c = cell(t.ix, t.iy, t.iz);
            if (t.lid) Fflagflow[Csurft[c]] = -1;
            const double y = t.face == 0 ? Cidist[c] : t.face == 1 ? Cjdist[c] : Ckdist[c];
            const bool smooth = l.f15 == 5 || l.ks < 1e-6;
            const double speed =
                ustar / Kappa * (smooth ? std::log(9.0 * ustar * y * 1e6) : std::log(30.0 * y / l.ks));
            (t.along == 1 ? Cxvel : Cyvel)[c] = speed;
            int wall = 0;
            for (int f : {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c], Csurft[c], Csurfb[c]})
                if (Fflagflow[f] == -1) wall = f;
            run(t.along);
            EXPECT_NEAR(Cap[c] * speed / (1000.0 * ustar * ustar * Fareas[wall]), 1.0, 1e-4);
            EXPECT_EQ(Csource[c], 0.0);
            run(5);
            EXPECT_NEAR(Csource[c] / (Cap[c] * Ckinen[c]), 1.0, 2e-4);
            run(6);
            const double nearest = t.face == 2 ? y : std::min(y, Czcenter[c]);
            EXPECT_NEAR(pinned(c) / (ustar * ustar * ustar / (Kappa * nearest)), 1.0, 2e-4);
        }
    }
}

// Two opposite walls: two shears, one k term and one epsilon pin; the
// constants are those of C_mu 0.09 whatever F 24 says.
TEST_F(PerFaceWallLaws, OppositeWallsGiveTwoShearsAndOnePairTerm) {
    for (int model : {0, 1}) {
        SCOPED_TRACE(model);
        build(1, 3, 3, 0.5);  // one cell wide: east and west walls 0.25 m away
        Fint(305) = 1;
        Fint(24) = model;
        const double k = 0.003, y = 0.25;
        const int c = cell(0, 1, 1);
        Cyvel[c] = 0.6;
        Cxvel[c] = 0.1;  // towards the east wall: the normal parts of both walls
        run(2);
        const std::vector<double> cap(Cap, Cap + NoCells + 1), src(Csource, Csource + NoCells + 1);
        const double t = rOf(k) * Fareas[Csurfe[c]] / (2.5 * std::log(30.0 * y / 0.05));
        EXPECT_NEAR(Cap[c] / (2.0 * t), 1.0, 1e-12);
        // The same as two wallShear calls on a cleared cell.
        Cap[c] = Csource[c] = 0.0;
        wallShear(c, Csurfe, Cidist);
        wallShear(c, Csurfw, Cidist);
        EXPECT_EQ(Cap[c], cap[c]);
        EXPECT_EQ(Csource[c], src[c]);

        run(5);
        const double f = 2.5 * std::log(30.0 * y / 0.05);
        EXPECT_NEAR(Cap[c], KTerm * std::sqrt(k) * f / y * Cvol[c], 1e-12 * Cap[c]);
        EXPECT_NEAR(Csource[c], 31.62 * std::sqrt(300.0 * k) / f * 0.37 / y * Cvol[c], 1e-12 * Csource[c]);
        run(6);
        EXPECT_EQ(Cap[c], 1e30);
        EXPECT_NEAR(Csource[c], k * std::sqrt(k) * 1.643e29 / (0.4 * y), 1e-12 * Csource[c]);
    }
}

// F 305 2: the bed shear goes to the cells whose centres lie within the
// bed-form height (at least the bed cell), its normal part to the bed cell.
TEST_F(PerFaceWallLaws, BedShearSpreadOverTheBedFormHeight) {
    struct Case {
        double height;
        int receivers;  // cells from the bed up
    };
    // Centres at 0.25, 0.75 and 1.25 m; depth 1.5 m.
    const Case cases[] = {{0.0, 1}, {0.2, 1}, {0.75, 2}, {0.8, 2}, {5.0, 3}};
    for (const Case& t : cases) {
        SCOPED_TRACE(t.height);
        build(3, 3, 3);
        Fint(305) = 2;
        const int bed = cell(1, 1, 0);
        Bformheight[Cbedcell[bed]] = t.height;
        Czvel[bed] = -0.2;
        Cxvel[bed] = 0.5;
        run(3, 7.0, 8.0);
        const double tau = shear(bed, 0.25, Fareas[Csurfb[bed]]);
        for (int iz = 0; iz < 3; ++iz) {
            const int m = cell(1, 1, iz);
            const double base = iz == 0 ? 0.0 : 7.0;  // the bed cell is cleared, the others keep theirs
            EXPECT_NEAR(Cap[m], base + (iz < t.receivers ? tau / t.receivers : 0.0), 1e-12) << "level " << iz;
            EXPECT_NEAR(Csource[m], iz == 0 ? tau * -0.2 : 8.0, 1e-12) << "level " << iz;
        }
    }
}

// F 305 2 never treats a top face as a wall; F 305 1 does.
TEST_F(PerFaceWallLaws, NoTopLeavesALidAlone) {
    for (int f305 : {1, 2}) {
        SCOPED_TRACE(f305);
        build(3, 3, 3);
        Fint(305) = f305;
        const int top = cell(1, 1, 2), corner = cell(0, 1, 2);
        Fflagflow[Csurft[top]] = Fflagflow[Csurft[corner]] = -1;
        Cxvel[top] = Cyvel[corner] = 0.5;
        for (int eq : {1, 5, 6}) {
            SCOPED_TRACE(eq);
            run(eq, 7.0, 8.0);
            if (f305 == 2) {
                EXPECT_EQ(Cap[top], 7.0);  // its only wall is the lid: not even cleared
                EXPECT_EQ(Csource[top], 8.0);
            } else {
                EXPECT_NE(Cap[top], 7.0);
                EXPECT_GT(Cap[top], 0.0);
            }
        }
        // The west-wall cell under a lid: its epsilon takes the lid's
        // distance (0.25) as nearest wall only when the lid is a wall.
        run(6);
        const double k = 0.003;
        EXPECT_NEAR(pinned(corner) / (k * std::sqrt(k) * EpsilonTerm / (0.4 * (f305 == 1 ? 0.25 : 1.0))), 1.0, 1e-12);
    }
}

// Equations without a wall law: F 305 2 does nothing, not even the reset;
// F 305 1 clears the wall cells.
TEST_F(PerFaceWallLaws, EquationsWithoutAWallLaw) {
    for (int f305 : {1, 2}) {
        for (int eq : {4, 7}) {
            SCOPED_TRACE(f305);
            SCOPED_TRACE(eq);
            build(3, 3, 3);
            Fint(305) = f305;
            run(eq, 7.0, 8.0);
            const int wall = cell(1, 1, 0), inner = cell(1, 1, 1);
            EXPECT_EQ(Cap[wall], f305 == 1 ? 0.0 : 7.0);
            EXPECT_EQ(Csource[wall], f305 == 1 ? 0.0 : 8.0);
            EXPECT_EQ(Cap[inner], 7.0);
        }
    }
}

// Epsilon by turbulence model: none for 14 and 15, 1 / (0.21908 y) for 16,
// the log-law value otherwise.
TEST_F(PerFaceWallLaws, EpsilonByTurbulenceModel) {
    const double k = 0.003, k15 = k * std::sqrt(k);
    struct Case {
        int model;
        double expected;  // 0: cleared
    };
    const Case cases[] = {{14, 0.0}, {15, 0.0}, {16, k15 / (0.21908 * 0.25)}, {0, k15 * EpsilonTerm / (0.4 * 0.25)},
                          {3, k15 * EpsilonTerm / (0.4 * 0.25)}};
    for (int f305 : {1, 2}) {
        for (const Case& t : cases) {
            SCOPED_TRACE(f305);
            SCOPED_TRACE(t.model);
            build(3, 3, 3);
            Fint(305) = f305;
            Fint(24) = t.model;
            const int bed = cell(1, 1, 0);
            run(6, 5.0, 6.0);
            if (t.expected == 0.0) {
                EXPECT_EQ(Cap[bed], 0.0);
                EXPECT_EQ(Csource[bed], 0.0);
            } else {
                EXPECT_NEAR(pinned(bed) / t.expected, 1.0, 1e-12);
            }
        }
    }
}

// Without turbulence the smooth law's factor is y+ = 0: the shear and the k
// production take the laminar limits.
TEST_F(PerFaceWallLaws, SmoothLawWithoutTurbulenceTakesTheLaminarLimits) {
    for (int f305 : {1, 2}) {
        SCOPED_TRACE(f305);
        build(3, 3, 3);
        Fint(305) = f305;
        Fint(15) = 5;
        setK(0.0);
        const int bed = cell(1, 1, 0), west = cell(0, 1, 1);
        Cxvel[bed] = 0.4;
        Cyvel[west] = 0.5;
        run(1);
        EXPECT_NEAR(Cap[bed], 0.001 * 2.0 / 0.25, 1e-15);
        run(2);
        EXPECT_NEAR(Cap[west], 0.001 * 0.5 / 1.0, 1e-15);
        run(5);
        EXPECT_EQ(Cap[west], 0.0);
        EXPECT_NEAR(Csource[west], 0.001 / 1.0 * 0.25 / 1.0 * Cvol[west], 1e-15);
        for (int eq : {1, 2, 3, 5, 6}) {
            run(eq);
            for (int c = 1; c <= NoCells; ++c)
                ASSERT_TRUE(std::isfinite(Cap[c]) && std::isfinite(Csource[c])) << "equation " << eq << " cell " << c;
        }
    }
}

// An F 15 without a per-face form (F 15 after F 305 in the control file)
// takes the rough law and says so once per flow run.
TEST_F(PerFaceWallLaws, LawWithoutPerFaceFormTakesTheRoughLaw) {
    build(3, 3, 3);
    Fint(305) = 1;
    const int bed = cell(1, 1, 0);
    run(1);
    const double rough = Cap[bed];
    resetPerFaceWallLawNote();
    Fint(15) = 11;
    for (int eq : {1, 5, 1}) run(eq);
    EXPECT_EQ(Cap[bed], rough);
    const std::string warning = "Warning: F 15 = 11 has no per-face wall law (F 305), the rough log law is used\n";
    EXPECT_EQ(occurrences(log(), warning), 1) << log();
    resetPerFaceWallLawNote();
    run(1);
    EXPECT_EQ(occurrences(log(), warning), 2);
}

// Chunks of the assembly (column-aligned, F 206 4) on threads give the bits
// of one serial call, the bed-form walk up the columns included.
TEST_F(PerFaceWallLaws, ChunksOnThreadsMatchTheSerialCall) {
    for (int f305 : {1, 2}) {
        SCOPED_TRACE(f305);
        build(3, 4, 3);
        Fint(305) = f305;
        Fint(15) = 8;
        Fint(206) = 4;
        CellFirst = 1;
        CellLast = NoCells;
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 0.3 + 0.01 * c;
            Cyvel[c] = -0.2 + 0.005 * c;
            Czvel[c] = 0.01 * (c % 3) - 0.01;
            Ckinen[c] = 0.001 + 1e-4 * c;
            Croughness[c] = 0.002 * (1 + c % 5);
        }
        for (int b = 1; b <= NoBedCells; ++b) Bformheight[b] = 0.4 * (b % 4);
        AssemblyChunks chunks;
        buildAssemblyChunks(chunks);
        ASSERT_GT(chunks.count, 1);
        for (int eq : {1, 2, 3, 5, 6}) {
            SCOPED_TRACE(eq);
            run(eq, 1.0, 2.0);
            const std::vector<double> cap(Cap, Cap + NoCells + 1), src(Csource, Csource + NoCells + 1);
            preset(1.0, 2.0);
#pragma omp parallel for schedule(static) num_threads(4)
            for (int k = 1; k <= chunks.count; ++k) wallLaws(chunks.ends[k - 1] + 1, chunks.ends[k]);
            EXPECT_EQ(std::memcmp(cap.data(), Cap, cap.size() * sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(src.data(), Csource, src.size() * sizeof(double)), 0);
        }
    }
}
