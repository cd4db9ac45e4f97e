// Parallel assembly bodies: the coefficient stage (eddy viscosity, cleared
// coefficients, turbulence sources and wall laws, preset) and the relaxation
// stage of the pressure, turbulence and momentum equations give the bits of
// the serial stage for any chunk and thread count; their own rules; the
// G 50 switches; the fatal stops inside a region.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/assembly_bodies.h"
#include "core/flow/coefficient_treatments.h"
#include "core/flow/eddy_viscosity.h"
#include "core/flow/turbulence_sources.h"
#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/linsolve/residuals.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <omp.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Copies of every array a body writes.
struct Snapshot {
    // One copy for each entry of writtenArrays, in the same order, with cells 0 to NoCells; an
    // array that is not allocated is kept as an empty vector so that the positions still match.
    std::vector<std::vector<double>> arrays;
};

// Reads the global pointers anew at each call, so a grid rebuilt by build() and the current target
// of Cf are picked up. The list is static: a second call overwrites what the first returned. Cf
// usually points to an array of its own equation, and where that is Ckinen or Cepsilon the same
// cells are listed twice, which is harmless for saving and restoring.
double** writtenArrays(int& n) {
    static double* list[24];
    double* const a[] = {Cgamma, Cgammaz, Cap, Csource, CinvAp, CinvAp2, Cae, Caw, Can, Cas, Cat, Cab,
                         Caee,   Caww,    Cann, Cass, Catt,   Cabb,    Cf,  Ckinen, Cepsilon};
    n = 0;
    for (double* p : a) list[n++] = p;
    return list;
}

// Must stay in the order of the list in writtenArrays, since a failure message takes the name by
// position.
const char* const ArrayNames[] = {"Cgamma", "Cgammaz", "Cap",  "Csource", "CinvAp", "CinvAp2", "Cae",
                                  "Caw",    "Can",     "Cas",  "Cat",     "Cab",    "Caee",    "Caww",
                                  "Cann",   "Cass",    "Catt", "Cabb",    "Cf",     "Ckinen",  "Cepsilon"};

struct Threads {
    // chunks goes into F 206 and decides how the cells are split; threads is the OpenMP thread
    // count that works on the chunks.
    int chunks, threads;
};
// The pairs 4 on 3 and 3 on 2 have more chunks than threads, so the result must not depend on one
// thread per chunk.
const Threads ThreadCases[] = {{1, 1}, {2, 2}, {4, 4}, {4, 3}, {3, 2}};

class AssemblyBodies : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        resetCoefficientTreatments();
        stimet = 0.0;
        // The OpenMP thread count belongs to the process, not to the test, so it is remembered
        // here and put back in TearDown.
        threadsBefore_ = omp_get_max_threads();
    }
    void TearDown() override {
        omp_set_num_threads(threadsBefore_);
        CaseFolderTest::TearDown();
    }

    // 5 x 3 columns of 4 cells: with F 206 = 4 the even chunk ends (15, 30,
    // 45) lie inside columns and move up to their tops.
    void build(BoxGridShape s = BoxGridShape{5, 0, 3, 4, 1.0, 1.0, 0.5}) {
        spec_ = s;
        // These settings hold only while the grid is built, so that the optional arrays are there;
        // they are switched off again below, and a case turns on just what it tests.
        Fint(63) = 1;       // second-neighbour coefficients
        Fint(171) = 1;      // CinvAp2
        Freal(17) = 1.0;    // old fields
        Fint(236, 1) = 2;   // slide arrays
        buildBoxGrid(s);
        Fint(63) = 0;
        Fint(171) = 0;
        // Lies below the 1e-8 limit of the serial stages, so there is no transient term unless a
        // case sets a larger value such as 0.5.
        Freal(17) = 1e-20;
        Fint(236, 1) = 0;
        fillState();
    }
    // The values change from cell to cell, so that a cell skipped, handled twice or given its
    // neighbour's value shows up in the bits. Turbulence values stay positive: k between 0.007 and
    // 0.013, epsilon between 0.0016 and 0.0024.
    void fillState() {
        for (int c = 1; c <= NoCells; ++c) {
            Ckinen[c] = 0.01 * (1.0 + 0.3 * std::sin(c));
            Cepsilon[c] = 0.002 * (1.0 + 0.2 * std::cos(c));
            Cxvel[c] = 0.5 + 0.1 * std::sin(0.7 * c);
            Cyvel[c] = 0.1 * std::cos(1.3 * c);
            Czvel[c] = 0.01 * std::sin(2.1 * c);
            Cpcorr[c] = 0.2 * std::sin(0.3 * c);
            Cgamma[c] = 1.0 + 0.01 * c;
            Cgammaz[c] = 2.0;
            Cap[c] = 1.0 + 0.1 * (c % 7);
            Csource[c] = 0.3 * std::sin(1.7 * c);
            CinvAp[c] = 0.001;
            CinvAp2[c] = 0.0;
            Croughness[c] = 0.05;
            Cxvel_old[c] = Cxvel[c] * 0.9;
            Ckinen_old[c] = Ckinen[c] * 1.1;
            Cepsilon_old[c] = Cepsilon[c] * 0.95;
            double* const nb[] = {Cae, Caw, Can, Cas, Cat, Cab, Caee, Caww, Cann, Cass, Catt, Cabb};
            // Gives 0.2 to 0.5 in steps of 0.05; cell 1 has Cae = 0.2 + 0.05 * 3 = 0.35. For k = 4
            // and k = 11 the factor is 7 and 14, so Cat and Cabb are 0.2 in every cell.
            for (int k = 0; k < 12; ++k) nb[k][c] = 0.2 + 0.05 * ((c * (k + 3)) % 7);
        }
        for (int b = 1; b <= NoBedCells; ++b) {
            Bformheight[b] = 0.3;
            Bfroude[b] = 0.4 + 0.01 * b;
        }
        // A scale of zero stops the residual computation, as MissingResidualReferenceStopsOnce
        // shows, so each equation gets a nonzero one.
        for (int e = 1; e <= 6; ++e) ResidualScale[e] = 2.5;
        VelocityRelaxation = 0.7;
        // Must remain the reciprocal of VelocityRelaxation: the momentum stage scales Cap with
        // this value and the old-value source with the other.
        InvRelaxU = 1.0 / 0.7;
        KinenRelaxation = 0.6;
        EpsilonRelaxation = 0.5;
    }
    void setThreads(const Threads& t) {
        Fint(206) = t.chunks;
        omp_set_num_threads(t.threads);
    }
    Snapshot save() const {
        int n;
        double** a = writtenArrays(n);
        Snapshot s;
        for (int k = 0; k < n; ++k)
            s.arrays.push_back(a[k] ? std::vector<double>(a[k], a[k] + NoCells + 1) : std::vector<double>());
        return s;
    }
    // Fits only the grid the snapshot was taken from, and Cf must point to the same array as then,
    // because the copies go back by position and with their saved length.
    void restore(const Snapshot& s) const {
        int n;
        double** a = writtenArrays(n);
        for (int k = 0; k < n; ++k)
            if (a[k]) std::memcpy(a[k], s.arrays[k].data(), s.arrays[k].size() * sizeof(double));
    }
    // Bitwise equality of every written array.
    static void expectSameBits(const Snapshot& want, const Snapshot& got, const std::string& what) {
        // Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 count as different,
        // while two NaN with the same bits count as equal. The copies start at cell 0, so the
        // index of the first difference is the cell number.
        for (std::size_t k = 0; k < want.arrays.size(); ++k) {
            const std::vector<double>& a = want.arrays[k];
            const std::vector<double>& b = got.arrays[k];
            if (a.size() != b.size() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) != 0) {
                std::size_t i = 0;
                while (i < a.size() && i < b.size() && std::memcmp(&a[i], &b[i], sizeof(double)) == 0) ++i;
                ADD_FAILURE() << what << ": " << ArrayNames[k] << " differs first at cell " << i << ": "
                              << (i < a.size() ? a[i] : 0.0) << " / " << (i < b.size() ? b[i] : 0.0);
            }
        }
    }

    // --- the serial stages, as the flow steps run them ---
    static void clearCoefficients(int scheme) {
        // The second-neighbour arrays are cleared only for scheme 1. With another scheme they keep
        // their values, and the chunked stage must leave them alone too.
        for (int c = CellFirst; c <= CellLast; ++c) {
            Cat[c] = Cab[c] = Caw[c] = Cae[c] = Cas[c] = Can[c] = 0.0;
            if (scheme == 1) Catt[c] = Cabb[c] = Caww[c] = Caee[c] = Cass[c] = Cann[c] = 0.0;
        }
    }
    // The reference for the coefficient launches. For momentum the scheme of equation 1 decides
    // the clearing, whichever velocity component follows, and the preset runs only there and only
    // with F 223 set.
    static void serialCoefficients(bool turbulence) {
        eddyViscosity(CellFirst, CellLast);
        clearCoefficients(equationScheme(turbulence ? Equation : 1));
        if (turbulence) {
            turbulenceSources(CellFirst, CellLast);
            wallLaws(CellFirst, CellLast);
        } else if (Fint(223) > 0) {
            presetCoefficients(CellFirst, CellLast);
        }
    }
    // Adds to Cap instead of replacing it, so whatever an earlier step put there, such as a
    // pinning value of 1e30, stays part of the sum.
    static void neighbourSums() {
        const bool second = equationScheme(Equation) == 1;
        for (int c = CellFirst; c <= CellLast; ++c) {
            Cap[c] += Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
            if (second) Cap[c] += Cann[c] + Cass[c] + Caee[c] + Caww[c] + Catt[c] + Cabb[c];
        }
    }
    // Returns the residual.
    static double serialPressure(bool waterSolve) {
        // Unlike the other equations, pressure builds Cap from the neighbour sum alone and drops
        // what was in it.
        for (int c = CellFirst; c <= CellLast; ++c) {
            const double s = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c];
            Cap[c] = s < 1e-30 ? 1.0 : std::max(s, 1e-10);
            if (waterSolve && Fint(373) == 1) {
                // The floor is taken from Cap before any side is raised, so the result does not
                // depend on the order of the four sides; Cap is then summed again to agree with
                // the raised coefficients.
                const double g = 0.05 * Cap[c];
                if (Ccellw[c] > 0) Caw[c] = std::max(Caw[c], g);
                if (Ccells[c] > 0) Cas[c] = std::max(Cas[c], g);
                if (Ccelle[c] > 0) Cae[c] = std::max(Cae[c], g);
                if (Ccelln[c] > 0) Can[c] = std::max(Can[c], g);
                Cap[c] = std::max(Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c], 1e-10);
            }
        }
        if (!waterSolve && Fint(36) >= 13 && Fint(36) <= 19) topCellTreatment(CellFirst, CellLast);
        if (waterSolve) {
            if (Fint(181) > 0) topCellTreatment(CellFirst, CellLast);
            if (SlideMode == 1 && BlockTable[NoBlocks].slide > 0 && BlockTable[NoBlocks].cellstart < CellLast)
                topCellTreatment(CellFirst, CellLast);
        }
        // The order counts: the residual is computed while Cf still holds the previous
        // corrections, and only then are they cleared for the next solution.
        const double r = computeResidualPart(CellFirst, CellLast);
        for (int c = CellFirst; c <= CellLast; ++c) Cf[c] = 0.0;
        return r;
    }
    static double serialTurbulence(double alpha, const double* phi, bool skipPinned) {
        if (Freal(17) > 1e-8) transientTerm(CellFirst, CellLast);
        neighbourSums();
        for (int c = CellFirst; c <= CellLast; ++c) {
            // Only the epsilon stage of WaterSolve skips pinned cells; the k stage and
            // turbulenceEquation relax them like the others.
            if (skipPinned && Cap[c] >= 1e20) continue;
            Cap[c] = Cap[c] / alpha;
            // Uses Cap after the division. With alpha 0.8 and Cap 4, Cap becomes 5 and the source
            // grows by 0.2 * phi * 5 = phi.
            Csource[c] += (1.0 - alpha) * phi[c] * Cap[c];
        }
        return computeResidualPart(CellFirst, CellLast);
    }
    static double serialMomentum() {
        const double* phi = Equation == 1 ? Cxvel : Equation == 2 ? Cyvel : Czvel;
        if (Freal(17) > 1e-8) transientTerm(CellFirst, CellLast);
        // Has to come before neighbourSums, because CinvAp2 is formed from Cap without the
        // neighbour coefficients, whereas CinvAp below takes the final, relaxed Cap.
        if (Fint(171) == 1 && Equation == 1)
            for (int c = CellFirst; c <= CellLast; ++c) CinvAp2[c] = VelocityRelaxation / Cap[c];
        neighbourSums();
        if (Fint(382) > 0) cornerCellDiagonal(CellFirst, CellLast);
        for (int c = CellFirst; c <= CellLast; ++c) {
            Cap[c] = Cap[c] * InvRelaxU;
            Csource[c] += (1.0 - VelocityRelaxation) * phi[c] * Cap[c];
            if (Equation == 1) CinvAp[c] = 1.0 / Cap[c];
        }
        return computeResidualPart(CellFirst, CellLast);
    }

    int cell(int ix, int iy, int iz) const { return boxCell(spec_, ix, iy, iz); }

    BoxGridShape spec_;
    int threadsBefore_ = 1;
};

TEST_F(AssemblyBodies, ChunksEndAtColumnTops) {
    build();
    struct Case {
        int f206, first, last;
        std::vector<int> ends;
    };
    // The grid has column tops at multiples of 4. Cells 3 to 58 in four chunks have even ends at
    // 16, 30 and 44, of which only 30 lies inside a column and moves to 32. The first entry is the
    // cell before the range, and the last is CellLast itself even though 58 is not a top.
    const Case cases[] = {
        {4, 1, 60, {0, 16, 32, 48, 60}},
        {2, 1, 60, {0, 32, 60}},
        {1, 1, 60, {0, 60}},
        {4, 3, 58, {2, 16, 32, 44, 58}},
        {0, 1, 60, {0, 60}},  // at least one chunk
    };
    for (const Case& t : cases) {
        Fint(206) = t.f206;
        CellFirst = t.first;
        CellLast = t.last;
        AssemblyChunks chunks;
        buildAssemblyChunks(chunks);
        // Stops the test on a wrong count, since the loop below would otherwise read past the
        // expected ends.
        ASSERT_EQ(chunks.count + 1, static_cast<int>(t.ends.size())) << t.f206;
        for (int k = 0; k <= chunks.count; ++k) EXPECT_EQ(chunks.ends[k], t.ends[k]) << t.f206 << " " << k;
    }
}

// ------------------------------------------------------- coefficient stage

TEST_F(AssemblyBodies, CoefficientStageMatchesSerialStage) {
    build();
    struct Config {
        const char* name;
        int equation;  // 1 momentum, 5 k, 6 epsilon
        // Runs after build(), which would overwrite some of these switches, and before the input
        // snapshot.
        std::function<void()> set;
        bool subRange;
    };
    const Config configs[] = {
        {"k-epsilon k", 5, [] {}, false},
        {"k-epsilon epsilon", 6, [] {}, false},
        {"second-neighbour clearing", 5, [] { K6Scheme[5] = 1; }, false},
        {"U with preset", 1, [] { Fint(223) = 2; K6Scheme[1] = 1; }, false},
        {"wind per column", 1, [] { TurbulenceModel = 7; Freal(52, 1) = 6.0; }, false},
        {"wind from the first top cell", 1, [] { TurbulenceModel = 5; Freal(52, 1) = 6.0; }, true},
        {"low-Re damping", 5, [] { TurbulenceModel = 8; }, true},
        {"shallow damping", 1, [] { TurbulenceModel = 10; }, false},
        {"bed-form viscosity", 1, [] { Fint(281, 1) = 1; }, false},
        {"corner columns", 5, [] { Freal(440) = 2.0; }, false},
        {"bed-form factor", 1, [] { Freal(290, 1) = 5.0; }, true},
        {"roughness zone", 6, [] { Fint(189, 1) = 12; Freal(189, 2) = 3.0; }, false},
        {"realizable", 5, [] { TurbulenceModel = 17; }, false},
        {"relaxed with the old value", 5, [] { Fint(235) = 24; }, false},
        {"block 1 value reaching outside the range", 1,
         [] { Fint(236, 1) = 1; Freal(236, 2) = 4.0; TurbulenceModel = 9; }, true},
        {"soil body between barriers", 5,
         [] { Fint(236, 1) = 2; Freal(236, 2) = 5.0; BlockTable[1].slide = 1; Fint(189, 1) = 14; Freal(189, 2) = 1.0; },
         false},
    };
    for (const Config& cfg : configs) {
        SCOPED_TRACE(cfg.name);
        // The settings of one configuration must not reach the next, so each starts from a reset
        // case and a newly built grid.
        resetCaseState();
        resetEquationContext();
        build();
        cfg.set();
        Equation = cfg.equation;
        if (cfg.subRange) {
            // With 60 cells the range is 3 to 58, which begins and ends inside a column; the cells
            // outside it must come through as the serial stage leaves them.
            CellFirst = 3;
            CellLast = NoCells - 2;
        }
        const bool turbulence = cfg.equation != 1;
        const Snapshot input = save();
        serialCoefficients(turbulence);
        const Snapshot serial = save();
        for (const Threads& t : ThreadCases) {
            // The stage overwrites some of its own input, so each launch needs the starting values
            // back before it can be compared.
            restore(input);
            setThreads(t);
            bool ran;
            if (turbulence) {
                ran = launchTurbulenceCoefficientChunks();
                expectSameBits(serial, save(), "turbulenceEquation");
                restore(input);
                // The second launch is skipped when the first one refused to run; ran then stays
                // false and the check below reports it.
                ran = ran && (cfg.equation == 5 ? launchWaterSolveKCoefficientChunks()
                                                : launchWaterSolveEpsilonCoefficientChunks());
            } else {
                ran = launchMomentumCoefficientChunks();
                expectSameBits(serial, save(), "momentumEquations");
                restore(input);
                ran = ran && launchWaterSolveMomentumCoefficientChunks();
            }
            EXPECT_TRUE(ran);
            expectSameBits(serial, save(), "WaterSolve " + std::to_string(t.chunks) + " chunks");
        }
    }
}

// -------------------------------------------------------- relaxation stage

TEST_F(AssemblyBodies, RelaxationStageMatchesSerialStage) {
    build();
    // Selects both the serial reference and the launch function; K and Epsilon are the WaterSolve
    // stages with their own relaxation factors, Turbulence takes alpha as an argument.
    enum Kind { Pressure, WaterSolvePressure, Turbulence, K, Epsilon, Momentum };
    struct Config {
        const char* name;
        Kind kind;
        int equation;
        std::function<void()> set;
    };
    const Config configs[] = {
        {"pressure", Pressure, 4, [] {}},
        {"pressure, top cells", Pressure, 4, [] { Fint(36) = 15; Fint(357, 1) = -3; }},
        {"pressure of WaterSolve, F 373 and top cells", WaterSolvePressure, 4,
         [] { Fint(373) = 1; Fint(181) = 1; Fint(357, 1) = 3; Freal(357, 2) = 0.5; }},
        {"pressure of WaterSolve, slide block", WaterSolvePressure, 4,
         [] { SlideMode = 1; BlockTable[1].slide = 1; }},
        {"k of turbulenceEquation", Turbulence, 5, [] {}},
        {"epsilon of turbulenceEquation, second order, transient", Turbulence, 6,
         [] { K6Scheme[6] = 1; Freal(17) = 0.5; }},
        {"k of WaterSolve, transient", K, 5, [] { Freal(17) = 0.5; }},
        {"epsilon of WaterSolve with pinned cells", Epsilon, 6,
         [] {
             // Pins cells 1, 6, 11 and so on with a Cap above the 1e20 limit of the serial stage,
             // and a source that asks for the present epsilon.
             for (int c = 1; c <= NoCells; c += 5) {
                 Cap[c] = 1e30;
                 Csource[c] = 1e30 * Cepsilon[c];
             }
         }},
        {"U", Momentum, 1, [] {}},
        {"U with F 171, F 382, second order", Momentum, 1,
         [] { Fint(171) = 1; Fint(382) = 1; K6Scheme[1] = 1; }},
        {"U transient", Momentum, 1, [] { Freal(17) = 0.5; }},
        {"V with corner cells", Momentum, 2, [] { Fint(382) = 1; }},
        {"W", Momentum, 3, [] {}},
    };
    for (const Config& cfg : configs) {
        SCOPED_TRACE(cfg.name);
        resetCaseState();
        resetEquationContext();
        build();
        Equation = cfg.equation;
        cfg.set();
        // Cf has to be set before the snapshot below, because save() and restore() follow this
        // pointer.
        switch (cfg.kind) {
        case Pressure:
        case WaterSolvePressure: Cf = Cpcorr; break;
        case Turbulence:
        case K: Cf = Ckinen; break;
        case Epsilon: Cf = Cepsilon; break;
        case Momentum: Cf = Equation == 1 ? Cxvel : Equation == 2 ? Cyvel : Czvel; break;
        }
        if (cfg.kind == Turbulence && Equation == 6) Cf = Cepsilon;
        // The last choice also falls to pressure, V and W, where it has no effect: none of their
        // cases switches on the transient term.
        Cf_old = Equation == 1 ? Cxvel_old : Equation == 5 ? Ckinen_old : Cepsilon_old;
        const double alpha = 0.8;
        const Snapshot input = save();
        double residual = 0.0;
        switch (cfg.kind) {
        case Pressure: residual = serialPressure(false); break;
        case WaterSolvePressure: residual = serialPressure(true); break;
        case Turbulence: residual = serialTurbulence(alpha, Cf, false); break;
        case K: residual = serialTurbulence(KinenRelaxation, Ckinen, false); break;
        case Epsilon: residual = serialTurbulence(EpsilonRelaxation, Cepsilon, true); break;
        case Momentum: residual = serialMomentum(); break;
        }
        const Snapshot serial = save();
        for (const Threads& t : ThreadCases) {
            restore(input);
            setThreads(t);
            // A value left by the previous run would pass the residual check even if a launch
            // stored nothing, so a mark that cannot match is put there first.
            MaxResidual[Equation] = -1.0;
            bool ran = false;
            switch (cfg.kind) {
            case Pressure: ran = launchPressureCorrectionChunks(); break;
            case WaterSolvePressure: ran = launchWaterSolvePressureChunks(); break;
            case Turbulence: ran = launchTurbulenceEquationChunks(alpha); break;
            case K: ran = launchWaterSolveKChunks(); break;
            case Epsilon: ran = launchWaterSolveEpsilonChunks(); break;
            case Momentum: ran = launchMomentumEquationsChunks(); break;
            }
            ASSERT_TRUE(ran);
            const std::string what = std::to_string(t.chunks) + " chunks on " + std::to_string(t.threads);
            expectSameBits(serial, save(), what);
            // Cell values must agree bit for bit, but the residual only to a relative 1e-12, since
            // a floating-point sum depends on the order in which its parts are added.
            EXPECT_NEAR(MaxResidual[Equation], residual, 1e-12 * std::fabs(residual)) << what;
            if (cfg.kind == Momentum) {
                // Both momentum launches are held against the same serial result, so the input is
                // put back between them.
                restore(input);
                ASSERT_TRUE(launchWaterSolveMomentumChunks());
                expectSameBits(serial, save(), "WaterSolve " + what);
            }
        }
    }
}

TEST_F(AssemblyBodies, ColumnMeanOfInverseCoefficientIsThreadIndependent) {
    build();
    Equation = 1;
    Cf = Cxvel;
    // serialMomentum has no step for this switch, so the run with one chunk on one thread serves
    // as the reference.
    Fint(327) = 1;
    const Snapshot input = save();
    setThreads({1, 1});
    ASSERT_TRUE(launchMomentumEquationsChunks());
    const Snapshot one = save();
    for (const Threads& t : ThreadCases) {
        restore(input);
        setThreads(t);
        ASSERT_TRUE(launchMomentumEquationsChunks());
        expectSameBits(one, save(), std::to_string(t.chunks) + " chunks");
    }
}

// ------------------------------------------------------------ body rules

TEST_F(AssemblyBodies, PressureCentralCoefficient) {
    build();
    Equation = 4;
    Cf = Cpcorr;
    setThreads({2, 2});
    const int tiny = cell(1, 1, 1), small = cell(3, 2, 2);
    double* const nb[] = {Cae, Caw, Can, Cas, Cat, Cab};
    // Six equal shares give sums of about 1e-31 and 1e-20. The first is below 1e-30 and counts as
    // no coefficients at all, giving Cap 1.0; the second is raised to the floor of 1e-10.
    for (double* a : nb) {
        a[tiny] = 1e-31 / 6;
        a[small] = 1e-20 / 6;
    }
    ASSERT_TRUE(launchPressureCorrectionChunks());
    EXPECT_DOUBLE_EQ(Cap[tiny], 1.0);
    EXPECT_DOUBLE_EQ(Cap[small], 1e-10);
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(Cf[c], 0.0) << c;

    // F 373 1 (WaterSolve): coefficients towards existing horizontal
    // neighbours are raised to 0.05 Cap; a side without neighbour keeps its own.
    Fint(373) = 1;
    const int c = cell(1, 0, 1);  // no south neighbour
    // The checks further down rely on this cell having a western neighbour and no southern one, so
    // the grid is tested first.
    ASSERT_GT(Ccellw[c], 0);
    ASSERT_EQ(Ccells[c], 0);
    // The six values add up to 10, so the floor is 0.5. Caw rises from 0.2 to 0.5, Cas keeps 0.1
    // for want of a neighbour, and Cap becomes 10.3.
    Can[c] = 2.0;
    Cae[c] = 3.0;
    Caw[c] = 0.2;
    Cas[c] = 0.1;
    Cat[c] = 3.9;
    Cab[c] = 0.8;
    ASSERT_TRUE(launchWaterSolvePressureChunks());
    EXPECT_NEAR(Caw[c], 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(Cas[c], 0.1);
    EXPECT_DOUBLE_EQ(Can[c], 2.0);
    EXPECT_NEAR(Cap[c], 10.3, 1e-12);
    // The pressure-correction step itself does not raise.
    Caw[c] = 0.2;
    // F 373 is still 1 here, so the difference comes from the launch function alone.
    ASSERT_TRUE(launchPressureCorrectionChunks());
    EXPECT_DOUBLE_EQ(Caw[c], 0.2);
}

TEST_F(AssemblyBodies, PinnedTurbulenceCells) {
    build();
    setThreads({4, 4});
    const int c = cell(2, 1, 0);
    for (const bool epsilon : {true, false}) {
        // The first pass has changed the coefficients and sources, so the second starts from fresh
        // values.
        fillState();
        Equation = epsilon ? 6 : 5;
        Cf = epsilon ? Cepsilon : Ckinen;
        Cap[c] = 1e30;
        Csource[c] = 1e30 * Cf[c];
        // Sums the neighbours first and adds Cap last, as the serial sum does, which allows an
        // exact comparison. The neighbours, about 2 in total, are lost in the rounding of 1e30.
        const double pinned = Can[c] + Cas[c] + Cae[c] + Caw[c] + Cat[c] + Cab[c] + Cap[c];
        ASSERT_TRUE(epsilon ? launchWaterSolveEpsilonChunks() : launchWaterSolveKChunks());
        if (epsilon) {
            EXPECT_EQ(Cap[c], pinned);
            EXPECT_EQ(Csource[c], 1e30 * Cepsilon[c]);
        } else {
            // The k stage has no exception for pinned cells, so Cap is still divided by the
            // relaxation factor.
            EXPECT_EQ(Cap[c], pinned / KinenRelaxation);
        }
    }
}

TEST_F(AssemblyBodies, MomentumInverseCoefficient) {
    // V leaves CinvAp alone.
    build();
    setThreads({2, 2});
    Equation = 2;
    Cf = Cyvel;
    ASSERT_TRUE(launchWaterSolveMomentumChunks());
    // 0.001 is the value from fillState; only U may replace it.
    for (int c = 1; c <= NoCells; ++c) ASSERT_EQ(CinvAp[c], 0.001) << c;

    // F 327 1: a flat column (Ckdist 0.005, bed area 1) whose cells end with
    // CinvAp 1, 2, 3 takes their mean in all three; a deep one keeps them.
    for (const double dz : {0.01, 0.5}) {
        resetCaseState();
        resetEquationContext();
        build(BoxGridShape{1, 0, 1, 3, 1.0, 1.0, dz});
        Equation = 1;
        Cf = Cxvel;
        // Without relaxation and with no neighbour coefficients, Cap stays 1 / c, so CinvAp comes
        // out as 1, 2 and 3 before a mean is taken.
        VelocityRelaxation = InvRelaxU = 1.0;
        for (int c = 1; c <= 3; ++c) {
            Cae[c] = Caw[c] = Can[c] = Cas[c] = Cat[c] = Cab[c] = 0.0;
            Cap[c] = 1.0 / c;
        }
        Fint(327) = 1;
        setThreads({2, 2});
        ASSERT_TRUE(launchMomentumEquationsChunks());
        for (int c = 1; c <= 3; ++c) EXPECT_DOUBLE_EQ(CinvAp[c], dz < 0.1 ? 2.0 : c) << dz << " " << c;
    }
}

TEST_F(AssemblyBodies, SerialSwitchesOfG50) {
    build();
    struct Case {
        const char* name;
        // integer is the position in the G 50 data set and value what is stored there; f206 is the
        // chunk setting, where 0 also rules out a parallel run.
        int f206, integer, value;
        std::function<bool()> launch;
        bool runs;
    };
    // The positions differ in what they accept: a 2 at the eighth still lets the WaterSolve
    // pressure run, and a 2 at the second the U coefficients, whereas a 2 at the third or tenth
    // refuses the launch. The sixth governs k and the joint turbulence launch but not the
    // WaterSolve epsilon coefficients, which follow the seventh.
    const Case cases[] = {
        {"turbulence, tenth 2", 4, 10, 2, [] { return launchTurbulenceEquationChunks(0.7); }, false},
        {"turbulence, tenth 1", 4, 10, 1, [] { return launchWaterSolveKChunks(); }, false},
        {"turbulence, tenth 0", 4, 10, 0, [] { return launchWaterSolveEpsilonChunks(); }, true},
        {"pressure, eighth 2", 4, 8, 2, [] { return launchWaterSolvePressureChunks(); }, true},
        {"pressure, eighth 1", 4, 8, 1, [] { return launchPressureCorrectionChunks(); }, false},
        {"momentum, third 2", 4, 3, 2, [] { return launchMomentumEquationsChunks(); }, false},
        {"momentum, third 0", 4, 3, 0, [] { return launchWaterSolveMomentumChunks(); }, true},
        {"no threads", 0, 3, 0, [] { return launchWaterSolveMomentumChunks(); }, false},
        {"no threads, pressure", 0, 8, 0, [] { return launchPressureCorrectionChunks(); }, false},
        {"U coefficients, second 1", 4, 2, 1, [] { return launchMomentumCoefficientChunks(); }, false},
        {"U coefficients, second 2", 4, 2, 2, [] { return launchWaterSolveMomentumCoefficientChunks(); }, true},
        {"k coefficients, sixth 1", 4, 6, 1, [] { return launchWaterSolveKCoefficientChunks(); }, false},
        {"turbulence coefficients, sixth 1", 4, 6, 1, [] { return launchTurbulenceCoefficientChunks(); }, false},
        {"epsilon coefficients, seventh 1", 4, 7, 1, [] { return launchWaterSolveEpsilonCoefficientChunks(); },
         false},
        {"epsilon coefficients, sixth 1", 4, 6, 1, [] { return launchWaterSolveEpsilonCoefficientChunks(); },
         true},
    };
    for (const Case& t : cases) {
        fillState();
        // All ten positions are cleared so that the one set next is the only possible cause of a
        // refusal.
        for (int i = 1; i <= 10; ++i) Gint(50, i) = 0;
        Gint(50, t.integer) = t.value;
        Fint(206) = t.f206;
        omp_set_num_threads(4);
        // Positions 6 and 10 give equation 5 even where the epsilon launch is called; for launches
        // that run, only the return value is checked.
        Equation = t.integer == 8 ? 4 : t.integer == 3 || t.integer == 2 ? 1 : t.integer == 7 ? 6 : 5;
        Cf = Equation == 4 ? Cpcorr : Equation == 1 ? Cxvel : Equation == 6 ? Cepsilon : Ckinen;
        MaxResidual[Equation] = -1.0;
        const Snapshot before = save();
        EXPECT_EQ(t.launch(), t.runs) << t.name;
        if (!t.runs) {
            // A refused launch must not have touched the arrays or the residual, so that a serial
            // stage can still start from the unchanged input.
            expectSameBits(before, save(), t.name);
            EXPECT_EQ(MaxResidual[Equation], -1.0) << t.name;
        }
    }
}

// ---------------------------------------------------------- fatal stops

TEST_F(AssemblyBodies, UnusableMomentumCoefficientStopsOnce) {
    // The block runs in a child process, so its grid and settings do not reach this one; what
    // remains to be checked afterwards is the exit status and the log.
    EXPECT_EXIT(
        {
            build();
            setThreads({4, 4});
            Equation = 1;
            Cf = Cxvel;
            for (int c : {2, 20, 40, 58}) {
                // With four chunks ending at 16, 32, 48 and 60, each chunk holds one of these
                // cells. Cap and all first neighbours are zero, so the sum stays zero and cannot
                // be inverted.
                Cap[c] = 0.0;
                Cae[c] = Caw[c] = Can[c] = Cas[c] = Cat[c] = Cab[c] = 0.0;
            }
            launchMomentumEquationsChunks();
        },
        ::testing::ExitedWithCode(exitStatus(-1)), "");
    // Several threads can meet such a cell at the same time, yet the message may appear only once.
    EXPECT_EQ(occurrences(log(), "Error 2, Cap("), 1);
}

TEST_F(AssemblyBodies, MissingResidualReferenceStopsOnce) {
    EXPECT_EXIT(
        {
            build();
            setThreads({4, 4});
            Equation = 5;
            Cf = Ckinen;
            ResidualScale[5] = 0.0;
            launchWaterSolveKChunks();
        },
        ::testing::ExitedWithCode(exitStatus(-1)), "");
    // The missing scale concerns every chunk, not one cell, so this also counts that a single
    // thread reports it.
    EXPECT_EQ(occurrences(log(), "Error residual not set for equation 5\n"), 1);
}

TEST_F(AssemblyBodies, MomentumBodyWithAnotherEquationStops) {
    EXPECT_EXIT(
        {
            build();
            setThreads({2, 2});
            Equation = 4;
            Cf = Cpcorr;
            launchMomentumEquationsChunks();
        },
        ::testing::ExitedWithCode(exitStatus(-1)), "");
    // Looks for the message with the offending equation number, without counting how often it was
    // written.
    EXPECT_NE(log().find("Error: momentum relaxation body called with Equation 4\n"), std::string::npos);
}

}  // namespace
