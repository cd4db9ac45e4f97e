// Discharge through the cross-sections of block 1 forced towards group 1's
// discharge (F 413: the face fluxes, the U equation, the corrected
// velocities), and the P 17 velocity filter of the main window.
#include "support/box_grid.h"
#include "support/case_folder.h"
#include "support/text_search.h"

#include "core/flow/section_discharge.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>
#include <string>
#include <vector>

namespace {
namespace section_discharge_test {

namespace {

std::vector<double> copyOf(const double* a) { return std::vector<double>(a, a + NoCells + 1); }
std::vector<double> fluxes() { return std::vector<double>(Fflux, Fflux + NoSurfaces + 1); }

class SectionDischarge : public CaseFolderTest {
protected:
    BoxGridShape spec{4, 0, 3, 2};  // block 1: sections i = 2..5, columns j = 2..4, 2 cells each

    void build(bool transient = false) {
        if (transient) Freal(17) = 1.0;
        buildBoxGrid(spec);
        ensureDischargeGroups();
        resetSectionDischargeNote();
        // Every face some flux, so that faces outside the rule show any change.
        for (int f = 1; f <= NoSurfaces; ++f) Fflux[f] = 0.5 + 0.01 * f;
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = 10.0 + c;
            Csource[c] = 2.0 * c;
            Cxvel[c] = 0.3 + 0.01 * c;
        }
    }
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
    }

    // The cells of section i (grid line i of block 1), j outer, bed first.
    std::vector<int> sectionCells(int i) const {
        std::vector<int> cells;
        for (int iy = 0; iy < spec.ny; ++iy)
            for (int iz = 0; iz < spec.nz; ++iz) cells.push_back(boxCell(spec, i - 2, iy, iz));
        return cells;
    }
    // East-face fluxes of section i in proportion 1 : 2 : ... : 6, summing to s;
    // with s = 0 and `cancel`, +q and -q alternately.
    void setSection(int i, double s, bool cancel = false) {
        const std::vector<int> cells = sectionCells(i);
        for (size_t k = 0; k < cells.size(); ++k)
            Fflux[Csurfe[cells[k]]] = cancel ? (k % 2 ? -40.0 : 40.0) : s * (k + 1) / 21.0;
    }
    double sectionSum(int i) const {
        double sum = 0.0;
        for (int c : sectionCells(i)) sum += Fflux[Csurfe[c]];
        return sum;
    }
    bool inSection(int c, int i) const {
        for (int s : sectionCells(i))
            if (s == c) return true;
        return false;
    }
    static bool isEastFace(int f) {
        for (int c = 1; c <= NoCells; ++c)
            if (Csurfe[c] == f) return true;
        return false;
    }
};

const std::string NoNetLine = "carries no net discharge, not scaled\n";

// ---------------------------------------------------------------- face fluxes (F 413 1)

TEST_F(SectionDischarge, EverySectionCarriesTheGroupDischarge) {
    build();
    DischargeGroups[1].discharge = 1000.0;
    // One section flows backwards: it carries the discharge in its own
    // direction, scaled, not turned round.
    const double sums[] = {2000.0, 500.0, -300.0, 1e4};
    for (int i = 2; i <= 5; ++i) setSection(i, sums[i - 2]);
    const std::vector<double> before = fluxes();
    scaleSectionFluxes();
    for (int i = 2; i <= 5; ++i) {
        EXPECT_NEAR(sectionSum(i), std::copysign(1000.0, sums[i - 2]), 1e-9) << i;
        for (int c : sectionCells(i))
            EXPECT_NEAR(Fflux[Csurfe[c]], before[Csurfe[c]] * 1000.0 / std::fabs(sums[i - 2]), 1e-12) << c;
    }
    for (int f = 1; f <= NoSurfaces; ++f)
        if (!isEastFace(f)) {
            EXPECT_EQ(Fflux[f], before[f]) << f;
        }
    EXPECT_EQ(occurrences(log(), NoNetLine), 0);
}

TEST_F(SectionDischarge, SectionsWithoutNetFlowAreLeftAlone) {
    struct Case {
        const char* name;
        double q1, s;
        bool cancel;
        double factor;  // of the section's fluxes
        int warnings;
    };
    const Case cases[] = {
        {"no flux at all", 1000.0, 0.0, false, 1.0, 0},
        {"fluxes that cancel", 1000.0, 0.0, true, 1.0, 1},
        {"net flow below the threshold", 1000.0, 1e-4, false, 1.0, 1},
        {"no discharge given, flow in the section", 0.0, 800.0, false, 0.0, 0},
        {"small discharge, small flow", 0.5, 2e-6, false, 0.5 / 2e-6, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        build();
        DischargeGroups[1].discharge = t.q1;
        for (int i = 2; i <= 5; ++i) setSection(i, i == 3 || i == 4 ? t.s : 100.0, t.cancel && (i == 3 || i == 4));
        const std::vector<double> before = fluxes();
        const size_t logBefore = log().size();
        scaleSectionFluxes();
        scaleSectionFluxes();  // one warning per run, however many calls and sections
        for (int i : {3, 4})
            for (int c : sectionCells(i)) {
                const int f = Csurfe[c];
                const double expected = before[f] * t.factor;
                EXPECT_NEAR(Fflux[f], expected, 1e-12 * std::fabs(expected)) << c;
                EXPECT_TRUE(std::isfinite(Fflux[f])) << c;
            }
        const std::string text = log().substr(logBefore);
        EXPECT_EQ(occurrences(text, NoNetLine), t.warnings) << text;
        if (t.warnings) {
            EXPECT_NE(text.find("Warning: section i = 3 " + NoNetLine), std::string::npos) << text;
        }
    }
}

TEST_F(SectionDischarge, WarningComesAgainInTheNextRun) {
    build();
    DischargeGroups[1].discharge = 1000.0;
    setSection(2, 0.0, true);
    scaleSectionFluxes();
    resetSectionDischargeNote();
    scaleSectionFluxes();
    EXPECT_EQ(occurrences(log(), "Warning: section i = 2 " + NoNetLine), 2);
}

// ---------------------------------------------------------------- main flow loop (F 413 2, 3)

TEST_F(SectionDischarge, UEquationPushesTheSectionVelocitiesTowardsTheDischarge) {
    Fint(452, 3) = 4;
    Equation = 1;
    struct Section {
        int i;
        double s;
        bool cancel;
        double b;  // the solved velocities move towards b times the present ones
    };
    // b = |Q1| / |S| clamped to 1..3: never a reduction, a backwards section
    // pushed along its own direction; section 5 lies beyond F 452.
    const Section sections[] = {{2, 2000.0, false, 1.0}, {3, 500.0, false, 2.0}, {4, 100.0, false, 3.0},
                                {5, 250.0, false, 1.0}};
    const Section others[] = {{2, -500.0, false, 2.0}, {3, 0.0, false, 3.0}, {4, 0.0, true, 3.0}, {5, 1.0, false, 1.0}};
    for (const auto* set : {sections, others}) {
        build();
        DischargeGroups[1].discharge = 1000.0;
        for (int k = 0; k < 4; ++k) setSection(set[k].i, set[k].s, set[k].cancel);
        // A cell at rest and one flowing backwards in section 3.
        const std::vector<int> third = sectionCells(3);
        Cxvel[third[0]] = 0.0;
        Cxvel[third[1]] = -0.2;
        const std::vector<double> cap = copyOf(Cap), source = copyOf(Csource), u = copyOf(Cxvel), flux = fluxes();
        enforceSectionDischarge();
        // Cap u_new = Cap u + (b - 1) Cap u for an equation that held u: the
        // added source over Cap is the change of the velocity, (b - 1) u.
        for (int k = 0; k < 4; ++k)
            for (int c : sectionCells(set[k].i))
                EXPECT_NEAR((Csource[c] - source[c]) / cap[c], (set[k].b - 1.0) * u[c], 1e-12)
                    << set[k].i << " " << c;
        EXPECT_EQ(copyOf(Cap), cap);
        EXPECT_EQ(copyOf(Cxvel), u);
        EXPECT_EQ(fluxes(), flux);
    }
}

TEST_F(SectionDischarge, CorrectedVelocitiesScaledToTheGroupDischarge) {
    build();
    DischargeGroups[1].discharge = 1000.0;
    Fint(452, 3) = 4;
    Equation = 4;
    setSection(2, 2000.0);
    setSection(3, 0.0, true);  // recirculation: left alone
    setSection(4, -250.0);     // flowing backwards: scaled, not reversed
    setSection(5, 100.0);      // beyond F 452
    for (int c : sectionCells(4)) Cxvel[c] = -Cxvel[c];
    const std::vector<double> u = copyOf(Cxvel), source = copyOf(Csource), flux = fluxes();
    enforceSectionDischarge();
    const double factor[] = {0.5, 1.0, 4.0, 1.0};
    for (int i = 2; i <= 5; ++i)
        for (int c : sectionCells(i)) EXPECT_NEAR(Cxvel[c], u[c] * factor[i - 2], 1e-12) << i << " " << c;
    EXPECT_EQ(copyOf(Csource), source);
    EXPECT_EQ(fluxes(), flux);
    EXPECT_EQ(occurrences(log(), "Warning: section i = 3 " + NoNetLine), 1);

    // Q1 = 0 with flow: the section's velocities become 0.
    DischargeGroups[1].discharge = 0.0;
    enforceSectionDischarge();
    for (int c : sectionCells(2)) EXPECT_EQ(Cxvel[c], 0.0) << c;
}

TEST_F(SectionDischarge, OtherEquationsAndDefaultRangeBeyondTheGrid) {
    build();
    DischargeGroups[1].discharge = 1000.0;
    for (int i = 2; i <= 5; ++i) setSection(i, 500.0);
    for (int eq : {2, 3, 5, 6, 7}) {
        Equation = eq;
        const std::vector<double> cap = copyOf(Cap), source = copyOf(Csource), u = copyOf(Cxvel), flux = fluxes();
        enforceSectionDischarge();
        EXPECT_EQ(copyOf(Cap), cap) << eq;
        EXPECT_EQ(copyOf(Csource), source) << eq;
        EXPECT_EQ(copyOf(Cxvel), u) << eq;
        EXPECT_EQ(fluxes(), flux) << eq;
    }
    // The default third F 452 value (9) lies beyond block 1 and the plan
    // arrays (i up to 7 here): every section of block 1 is forced, nothing
    // outside is read.
    ASSERT_EQ(Fint(452, 3), 9);
    ASSERT_LT(ni + 1, 9);
    Equation = 4;
    const std::vector<double> u = copyOf(Cxvel);
    enforceSectionDischarge();
    for (int c = 1; c <= NoCells; ++c) EXPECT_NEAR(Cxvel[c], 2.0 * u[c], 1e-12) << c;
}

// ---------------------------------------------------------------- velocity filter (P 17)

class VelocityFilter : public SectionDischarge {
protected:
    void SetUp() override {
        SectionDischarge::SetUp();
        spec = BoxGridShape{4, 0, 3, 3};  // three cells per column
    }

public:
    void fillVelocities() {
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = 1.0 + c;
            Cyvel[c] = 100.0 + c;
            Czvel[c] = -0.5 * c;
        }
    }
    void addRecord(int i1, int i2, int istep, int j1, int j2, int jstep) {
        P17List[++P17Count] = P17Record{i1, i2, j1, j2, istep, jstep};
    }
    int column(int i, int j, int level) const { return boxCell(spec, i - 2, j - 2, level); }
};

TEST_F(VelocityFilter, KeepsBottomAndTopCellsOfTheListedColumns) {
    build(true);
    ASSERT_TRUE(Cxvel_old && Cyvel_old && Czvel_old);
    fillVelocities();
    const std::vector<double> u = copyOf(Cxvel), v = copyOf(Cyvel), w = copyOf(Czvel);
    addRecord(2, 5, 2, 2, 4, 2);  // columns (2, 2), (2, 4), (4, 2), (4, 4)
    filterVelocities();
    std::vector<bool> kept(NoCells + 1, false);
    for (int i : {2, 4})
        for (int j : {2, 4}) kept[column(i, j, 0)] = kept[column(i, j, spec.nz - 1)] = true;
    for (int c = 1; c <= NoCells; ++c) {
        EXPECT_EQ(Cxvel[c], kept[c] ? u[c] : 0.0) << c;
        EXPECT_EQ(Cyvel[c], kept[c] ? v[c] : 0.0) << c;
        EXPECT_EQ(Czvel[c], kept[c] ? w[c] : 0.0) << c;
        EXPECT_EQ(Cxvel_old[c], u[c]) << c;
        EXPECT_EQ(Cyvel_old[c], v[c]) << c;
        EXPECT_EQ(Czvel_old[c], w[c]) << c;
    }
    EXPECT_EQ(occurrences(log(), "Warning: P 17"), 0);
}

TEST_F(VelocityFilter, ColumnsAndRecordsThatRestoreNothing) {
    struct Case {
        const char* name;
        void (*prepare)(VelocityFilter&);
        std::string warning;
    };
    const Case cases[] = {
        {"a one-cell column", [](VelocityFilter& t) {
             zval[3][3][0] = t.column(3, 3, 2);  // the column starts at its top cell
             t.addRecord(3, 3, 1, 3, 3, 1);
         }, ""},
        {"a dry column", [](VelocityFilter& t) {
             zval[3][3][0] = 0;
             t.addRecord(3, 3, 1, 3, 3, 1);
         }, ""},
        {"a step of 0", [](VelocityFilter& t) { t.addRecord(3, 3, 0, 3, 3, 1); },
         "Warning: P 17 record 1 has a step of 0 or below and is ignored\n"},
        {"a j step below 0", [](VelocityFilter& t) { t.addRecord(3, 3, 1, 3, 3, -2); },
         "Warning: P 17 record 1 has a step of 0 or below and is ignored\n"},
        {"columns outside the grid", [](VelocityFilter& t) { t.addRecord(40, 2000000000, 1000000000, -7, -1, 1); },
         "Warning: P 17 record 1 reaches outside the grid; the columns outside it are ignored\n"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        P17Count = 0;
        build(true);
        fillVelocities();
        t.prepare(*this);
        addRecord(5, 5, 1, 4, 4, 1);  // a later record still acts
        const size_t logBefore = log().size();
        filterVelocities();
        const int bottom = column(5, 4, 0), top = column(5, 4, spec.nz - 1);
        for (int c = 1; c <= NoCells; ++c) {
            const bool kept = c == bottom || c == top;
            EXPECT_EQ(Cxvel[c], kept ? 1.0 + c : 0.0) << c;
        }
        const std::string text = log().substr(logBefore);
        if (t.warning.empty())
            EXPECT_EQ(occurrences(text, "Warning"), 0) << text;
        else
            EXPECT_EQ(occurrences(text, t.warning), 1) << text;
    }
}

TEST_F(VelocityFilter, SteadyCaseWithoutOldCopiesIsLeftAlone) {
    build(false);
    ASSERT_EQ(Cxvel_old, nullptr);
    fillVelocities();
    addRecord(2, 5, 1, 2, 4, 1);
    const std::vector<double> u = copyOf(Cxvel), v = copyOf(Cyvel), w = copyOf(Czvel);
    filterVelocities();
    EXPECT_EQ(copyOf(Cxvel), u);
    EXPECT_EQ(copyOf(Cyvel), v);
    EXPECT_EQ(copyOf(Czvel), w);
}

}  // namespace

}  // namespace section_discharge_test
}  // namespace
