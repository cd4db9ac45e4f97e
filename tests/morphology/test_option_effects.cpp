// Options a sediment run's combination leaves without effect: which settings
// read F 11's Shields parameter and F 103 2, checked against the reference
// concentration itself on the box grid, and the log lines at the run's start
// and end, said where the option is unused and never where it acts.
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"
#include "core/morphology/option_effects.h"
#include "core/sediment/bed_concentration.h"
#include "core/sediment/bed_forms.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The agreement test runs each reference row against this value as well as the row's own. The row
// with -0.09 is below 0 too, so both of its runs use the curve and must come out equal.
constexpr double DefaultShields = -0.047;  // the reader's default: the Shields curve

// Rows fill this struct by position, so a new field anywhere but at the end shifts the values of
// the long rows. A short row keeps the defaults for the rest: {"Wu (F 84 3)", 3} means F 10 R, one
// size, a Shields value of 0.3 and an expected reach of Read.
struct Settings {
    const char* what;
    int f84 = 0;
    char f10 = 'R';
    int f111 = 0, f90 = 0, f536 = 0, f182 = 0, f476 = 0;
    int f78 = 0;
    double f78Lateral = 0.6;
    int f37 = 2, nf = 1, f144 = 0;
    double shields = 0.3;
    OptionReach expected = OptionReach::Read;
};

// Writes every field, zeros included, so that no row inherits a setting from the row before. The
// agreement test depends on this, as it doesn't reset the case between rows.
void apply(const Settings& s) {
    Fint(84) = s.f84;
    Fletter(10) = s.f10;
    Fint(111) = s.f111;
    Fint(90) = s.f90;
    Fint(536, 1) = s.f536;
    Fint(182) = s.f182;
    Fint(476) = s.f476;
    Fint(78, 1) = s.f78;
    Freal(78, 2) = s.f78Lateral;
    Fint(37) = s.f37;
    // The reference rows all keep one size, the number build() sets before it makes the grid; two
    // sizes occur just in otherRows(), which is never run on a grid.
    nfractions = s.nf;
    Fint(144, 1) = s.f144;
    // This value and the next are the same for all rows, so a difference in reach between two rows
    // comes from their own fields.
    Fint(134) = 2;
    Fint(4, 2) = 10;
    Freal(11, 2) = s.shields;
}

// Gives the failure message a word instead of a number. Whatever is neither Read nor HeightsOnly
// comes out as "Nothing", so a further enumerator needs a branch here or it would compare equal to
// Nothing.
const char* name(OptionReach r) {
    return r == OptionReach::Read ? "Read" : r == OptionReach::HeightsOnly ? "HeightsOnly" : "Nothing";
}

using Reach = OptionReach;

// Every row the reference concentration computes (F 10 R, F 111 0, no reader
// outside it): checked below against concRijn itself.
const std::vector<Settings>& referenceRows() {
    // Built once and returned by reference, so the first test can take the address of both tables
    // and loop over them.
    static const std::vector<Settings> rows = {
        {"van Rijn (F 84 0)", 0},
        {"van Rijn's bed load (F 84 1)", 1},
        {"both van Rijn rows (F 84 2)", 2},
        {"Wu (F 84 3)", 3},
        {"linear stage law (F 84 4)", 4},
        {"Meyer-Peter and Mueller (F 84 5)", 5},
        {"Engelund-Hansen (F 84 6)", 6, 'R', 0, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3, Reach::HeightsOnly},
        {"Engelund-Hansen with F 90 5's spread", 6, 'R', 0, 5, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3, Reach::Read},
        {"Engelund-Hansen with F 536's taper", 6, 'R', 0, 0, 1, 0, 0, 0, 0.6, 2, 1, 0, 0.3, Reach::Read},
        {"Engelund-Hansen, Froude bed forms (F 476 2)", 6, 'R', 0, 0, 0, 0, 2, 0, 0.6, 2, 1, 0, 0.3,
         Reach::Nothing},
        {"Engelund-Hansen, Froude bed forms (F 476 3)", 6, 'R', 0, 4, 0, 0, 3, 0, 0.6, 2, 1, 0, 0.3,
         Reach::Nothing},
        {"Engelund-Hansen, van Rijn's dunes (F 476 1)", 6, 'R', 0, 0, 0, 0, 1, 0, 0.6, 2, 1, 0, 0.3,
         Reach::HeightsOnly},
        {"Hillebrand (F 84 7)", 7, 'R', 0, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3, Reach::Nothing},
        {"Hillebrand on a bed-slope factor (F 182 3)", 7, 'R', 0, 0, 0, 3, 0, 0, 0.6, 2, 1, 0, 0.3, Reach::Read},
        {"Engelund-Hansen below the threshold (F 84 8)", 8},
        {"Engelund-Hansen for d50 below the threshold (F 84 9)", 9},
        {"F 84 10 without deflection (F 78's second value 0)", 10, 'R', 0, 0, 0, 0, 0, 0, 0.0, 2, 1, 0, 0.3,
         Reach::HeightsOnly},
        {"Engelund-Hansen for d50 (F 84 11)", 11, 'R', 0, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3, Reach::HeightsOnly},
        {"Engelund-Hansen with the threshold of F 84 12", 12},
        {"a formula number without a formula (F 84 14)", 14, 'R', 0, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3,
         Reach::HeightsOnly},
        {"van Rijn on the Shields curve (value below 0)", 0, 'R', 0, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, -0.09,
         Reach::Nothing},
    };
    return rows;
}

// Rows whose reader lies outside the reference concentration.
const std::vector<Settings>& otherRows() {
    // Many rows set F 476 to 2, which takes away the bed-form reader: Engelund-Hansen with F 476 2
    // alone is Nothing in referenceRows(). A Read in such a row therefore comes from the option it
    // names, as with F 144 6.
    static const std::vector<Settings> rows = {
        {"deflection, one size (F 78 1)", 6, 'R', 0, 0, 0, 0, 0, 1, 0.6, 2, 1, 0, 0.3, Reach::Read},
        {"deflection of F 84 10", 10, 'R', 0, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3, Reach::Read},
        {"deflection on the Shields curve", 6, 'R', 0, 0, 0, 0, 0, 1, 0.6, 2, 1, 0, -0.09, Reach::Read},
        {"F 78 1 turning nothing (second value 0)", 6, 'R', 0, 0, 0, 0, 2, 1, 0.0, 2, 1, 0, 0.3, Reach::Nothing},
        {"sideways bed load, one size, F 37 2 (F 78 3)", 6, 'R', 0, 0, 0, 0, 2, 3, 0.6, 2, 1, 0, 0.3, Reach::Read},
        {"no sideways bed load, one size, F 37 1 (F 78 3)", 6, 'R', 0, 0, 0, 0, 2, 3, 0.6, 1, 1, 0, 0.3,
         Reach::Nothing},
        {"sideways bed load, two sizes, F 37 1 (F 78 1)", 6, 'R', 0, 0, 0, 0, 2, 1, 0.6, 1, 2, 0, 0.3, Reach::Read},
        {"sideways bed load, F 37 3 (F 78 1)", 6, 'R', 0, 0, 0, 0, 2, 1, 0.6, 3, 2, 0, 0.3, Reach::Read},
        {"no sideways bed load, F 37 3 (F 78 3)", 6, 'R', 0, 0, 0, 0, 2, 3, 0.6, 3, 2, 0, 0.3, Reach::Nothing},
        {"slope flattening (F 144 6)", 6, 'R', 0, 0, 0, 0, 2, 0, 0.6, 2, 1, 6, 0.3, Reach::Read},
        {"reference concentration from outside (F 111 1)", 0, 'R', 1, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3,
         Reach::Nothing},
        {"total load of Meyer-Peter and Mueller (F 10 M)", 0, 'M', 0, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3, Reach::Read},
        {"total load of Engelund-Hansen (F 10 E)", 0, 'E', 0, 0, 0, 0, 2, 0, 0.6, 2, 1, 0, 0.3,
         Reach::HeightsOnly},
        {"total load of Ackers and White (F 10 A)", 0, 'A', 0, 0, 0, 0, 0, 0, 0.6, 2, 1, 0, 0.3,
         Reach::HeightsOnly},
    };
    return rows;
}

// The tests work on the program's global parameters and arrays. The agreement test alone needs a
// grid and calls build(); the others set parameters or a tally and look at the answer or the log.
class OptionEffects : public CaseFolderTest {
protected:
    BoxGridShape shape;

    void TearDown() override {
        // The notes and the tally are dropped before the base class tears down, so that the counts
        // one test sets can't decide the end lines of another.
        resetConcRijnNotes();
        setBedFormTally({});
        CaseFolderTest::TearDown();
    }

    // The box of the reference-concentration tests: bed shear 3 Pa, 1 mm
    // sand, a cover of 1 m, depth 1 m; the stage on the Shields curve is
    // about 4, where van Rijn's dunes follow it.
    void build() {
        nfractions = 1;
        Fint(134) = 2;
        buildBoxGrid(shape);
        BlockTable[1].active = 1;
        Diameter[1] = 0.001;
        FallVelocity[1] = 0.01;
        for (int c = 1; c <= NoCells; ++c) {
            // This gives the 3 Pa named above by the rule shear = 300 k: 300 x 0.01 = 3.
            Ckinen[c] = 0.01;
            Cxvel[c] = Ccellb[c] ? 1.2 : 0.8;
            Croughness[c] = 0.012;
        }
        Freal(83, 1) = 1;
        Freal(256) = 1e6;
    }

    // Holds one entry per bed cell in the order of the cell numbers, so two outcomes can be
    // compared as whole vectors.
    struct Outcome {
        std::vector<double> conc, heights;
    };

    // Runs concRijn once with the given Shields value. The bed and the results are set back first,
    // so two calls under the same settings differ in that value and not in what the first call
    // left behind.
    Outcome reference(double shields) {
        Freal(11, 2) = shields;
        for (int b = 1; b <= NoBedCells; ++b) {
            BlayerTop[b] = 1;
            for (int l = 0; l < 2; ++l) {
                // Both bed layers get the same mixture, with size 1 at a fraction of 1.
                BSedDistrib[l][0][b] = 0.5;
                BSedDistrib[l][1][b] = 1.0;
            }
            // No concentration is negative, so a cell that concRijn passes over shows up as -1 and
            // not as a value left from the previous call.
            Bconc[1][b] = -1;
            // The height starts from 0 in both runs; otherwise the second would start from the
            // dunes of the first.
            Bformheight[b] = 0;
        }
        concRijn();
        Outcome o;
        for (int b = 1; b <= NoBedCells; ++b) {
            o.conc.push_back(Bconc[1][b]);
            o.heights.push_back(Bformheight[b]);
        }
        return o;
    }
};

}  // namespace

// Checks the answer from the parameters alone, without a grid, for the rows of both tables.
TEST_F(OptionEffects, ShieldsReachByCombination) {
    for (const auto* rows : {&referenceRows(), &otherRows()})
        for (const Settings& s : *rows) {
            // Clears the parameters that apply() doesn't write.
            resetCaseState();
            apply(s);
            const OptionUse use = criticalShieldsUse();
            // One side is made a std::string so that the texts are compared and not two pointers.
            EXPECT_EQ(name(use.reach), std::string(name(s.expected))) << s.what;
            // An option that isn't fully read needs a reason, because the log lines give one after
            // their colon.
            if (use.reach != OptionReach::Read) {
                EXPECT_FALSE(use.why.empty()) << s.what;
            }
        }
}

// What the reach says, concRijn does: against the reader's default (the
// Shields curve) the user's value changes the reference concentration where
// it is read, only the bed-form heights where they alone take it, and
// nothing where nothing reads it.
TEST_F(OptionEffects, ShieldsReachAgreesWithTheReferenceConcentration) {
    // One grid serves all rows. There is no resetCaseState in the loop, which would also clear the
    // settings made in build().
    build();
    for (const Settings& s : referenceRows()) {
        apply(s);
        // Asked while F 11 still holds the row's own value: reference() overwrites it with -0.047
        // on the next line, and the answer depends on that value.
        const OptionReach reach = criticalShieldsUse().reach;
        const Outcome twin = reference(DefaultShields);
        const Outcome user = reference(s.shields);
        switch (reach) {
        // One differing bed cell is enough for the vectors to be unequal.
        case OptionReach::Read: EXPECT_NE(user.conc, twin.conc) << s.what; break;
        // Both halves count: an equal concentration shows that the transport doesn't take the
        // value, and unequal heights show that the bed forms do.
        case OptionReach::HeightsOnly:
            EXPECT_EQ(user.conc, twin.conc) << s.what;
            EXPECT_NE(user.heights, twin.heights) << s.what;
            break;
        case OptionReach::Nothing:
            // Exact equality without a tolerance is right here, since a value that nothing reads
            // leaves the arithmetic the same to the last bit.
            EXPECT_EQ(user.conc, twin.conc) << s.what;
            EXPECT_EQ(user.heights, twin.heights) << s.what;
            break;
        }
    }
}

TEST_F(OptionEffects, RelaxationReachByCombination) {
    struct Case {
        const char* what;
        char f10;
        int f111, f90;
        OptionReach expected;
    };
    // F 90 decides just for the total loads: F 90 1 gives Nothing with F 10 E but still
    // HeightsOnly with F 10 R, where the reference concentration works out the heights itself.
    const Case cases[] = {
        {"reference concentration, bed-form roughness", 'R', 0, 4, OptionReach::HeightsOnly},
        {"reference concentration, roughness from bedrough", 'R', 0, 1, OptionReach::HeightsOnly},
        {"total load, F 103 picks the roughness row", 'E', 0, 4, OptionReach::Read},
        {"total load, grain roughness", 'A', 0, 2, OptionReach::Read},
        {"total load, no roughness rule", 'E', 0, 1, OptionReach::Nothing},
        {"reference concentration from outside", 'R', 1, 4, OptionReach::Nothing},
    };
    for (const Case& c : cases) {
        Fletter(10) = c.f10;
        Fint(111) = c.f111;
        Fint(90) = c.f90;
        // The relaxation is switched on in every case, so the reach depends on the three settings
        // above.
        Fint(103) = 2;
        const OptionUse use = formRelaxationUse();
        EXPECT_EQ(name(use.reach), std::string(name(c.expected))) << c.what;
    }
}

// The start line: said for a value away from the default that nothing reads,
// not for the default, not where the value is read, not where the tally decides.
TEST_F(OptionEffects, StartLineOnlyWhereNothingReadsTheUsersValue) {
    struct Case {
        const char* what;
        int f84, f476, f111;
        double shields;
        int f103;
        bool shieldsLine, relaxationLine;
    };
    // The first two rows differ in the Shields value alone, which shows that the default is never
    // reported. In the last row F 103 2 reaches the heights, so the start of the run can't tell
    // yet and stays silent.
    const Case cases[] = {
        {"Engelund-Hansen, Froude bed forms", 6, 2, 0, 0.0531, 0, true, false},
        {"the same at the default", 6, 2, 0, DefaultShields, 0, false, false},
        {"van Rijn reads it", 0, 2, 0, 0.0531, 0, false, false},
        {"dunes decide at the end", 6, 0, 0, 0.0531, 0, false, false},
        {"outside formula: both unused", 0, 0, 1, 0.0531, 2, true, true},
        {"F 103 2 left to the tally", 0, 0, 0, DefaultShields, 2, false, false},
    };
    for (const Case& c : cases) {
        resetCaseState();
        Fint(84) = c.f84;
        Fint(476) = c.f476;
        Fint(111) = c.f111;
        Freal(11, 2) = c.shields;
        Fint(103) = c.f103;
        // Empties the log so that the text read below comes from this case's call alone.
        writeFile("ravavu", "");
        logOptionsReadByNothing();
        const std::string text = log();
        // Comparing the search result with the flag checks both directions: the line is there when
        // expected and missing otherwise.
        EXPECT_EQ(text.find("F 11: the critical Shields parameter 0.0531 (its second value) is used by nothing in "
                            "this run: ") != std::string::npos,
                  c.shieldsLine)
            << c.what << "\n" << text;
        EXPECT_EQ(text.find("F 103 2: the relaxation of the bed-form height in time is used by nothing in this run: ") !=
                      std::string::npos,
                  c.relaxationLine)
            << c.what << "\n" << text;
        // Stricter than the search above: no other wording about F 11 may appear either. The
        // search also matches "F 111", so the log of these cases can't name that data set.
        if (!c.shieldsLine) {
            EXPECT_EQ(text.find("F 11"), std::string::npos) << c.what;
        }
    }
    resetCaseState();
    Fint(84) = 6;
    Fint(476) = 2;
    Freal(11, 2) = 0.0531;
    writeFile("ravavu", "");
    logOptionsReadByNothing();
    // Pins one whole line down to its newline, with the reason made up of the formula and the
    // bed-form rule in use.
    EXPECT_NE(log().find("F 11: the critical Shields parameter 0.0531 (its second value) is used by nothing in this "
                         "run: Engelund-Hansen's formula (F 84 6) carries sand at any shear, and no bed-form rule "
                         "reads the transport stage (F 476 2 takes the Froude number)\n"),
              std::string::npos)
        << log();
}

// The end line: said when the tally shows that the option changed no height,
// not when one height followed the stage or one relaxation moved a height.
TEST_F(OptionEffects, EndLineOnlyWhereTheTallyShowsNoChange) {
    struct Case {
        const char* what;
        double shields;
        int f103;
        BedFormTally tally;
        bool shieldsLine, relaxationLine;
    };
    // In the first three counts, 100 wet steps less 60 above 25 less 40 held by the cover leave 0
    // heights that followed the stage, so the line is said; with 39 held one is left and it isn't.
    // For the relaxation the fifth count decides: 0 moved heights give the line, 1 suppresses it,
    // whatever the sixth holds.
    const Case cases[] = {
        {"stage above 25 everywhere", 0.0531, 0, {100, 100, 0, 0, 0, 0, 0}, true, false},
        {"above 25 or held by the cover", 0.0531, 0, {100, 60, 40, 0, 0, 0, 0}, true, false},
        {"one height followed the stage", 0.0531, 0, {100, 60, 39, 0, 0, 0, 0}, false, false},
        {"default value", DefaultShields, 0, {100, 100, 0, 0, 0, 0, 0}, false, false},
        {"relaxation never moved a height", DefaultShields, 2, {100, 100, 0, 100, 0, 0, 100}, false, true},
        {"relaxation reached the heights", DefaultShields, 2, {100, 0, 0, 100, 0, 30, 0}, false, true},
        {"relaxation moved one height", DefaultShields, 2, {100, 100, 0, 100, 1, 0, 99}, false, false},
        {"both unchanged", 0.0531, 2, {100, 100, 0, 100, 0, 0, 100}, true, true},
    };
    for (const Case& c : cases) {
        resetCaseState();
        // With this formula the Shields value reaches just the heights (HeightsOnly above), the
        // case in which the tally has to decide.
        Fint(84) = 6;
        Freal(11, 2) = c.shields;
        Fint(103) = c.f103;
        // The tally takes the place of a finished run; no concentration is computed in this test.
        // It is set after the reset.
        setBedFormTally(c.tally);
        writeFile("ravavu", "");
        logOptionsThatChangedNothing();
        const std::string text = log();
        // The text searched for stops at "and", because what follows depends on the counts. The
        // run of 7440 steps below checks one such ending.
        EXPECT_EQ(text.find("F 11: the critical Shields parameter 0.0531 (its second value) changed nothing in this "
                            "run: Engelund-Hansen's formula (F 84 6) carries sand at any shear; it reaches only the "
                            "bed-form height (F 476 0), through the transport stage, and ") != std::string::npos,
                  c.shieldsLine)
            << c.what << "\n" << text;
        EXPECT_EQ(text.find("F 103 2: the relaxation of the bed-form height in time changed nothing in this run: ") !=
                      std::string::npos,
                  c.relaxationLine)
            << c.what << "\n" << text;
    }
    resetCaseState();
    Fint(84) = 6;
    Freal(11, 2) = 0.0531;
    Fint(103) = 2;
    // All counts that aren't zero are 7440, so both lines must speak of all wet steps and print
    // that number.
    setBedFormTally({7440, 7440, 0, 7440, 0, 0, 7440});
    writeFile("ravavu", "");
    logOptionsThatChangedNothing();
    EXPECT_NE(log().find("and in all 7440 wet bed-cell steps the stage was above 25 (no bed forms)\n"),
              std::string::npos)
        << log();
    EXPECT_NE(log().find("F 103 2: the relaxation of the bed-form height in time changed nothing in this run: in all "
                         "7440 wet bed-cell steps the new height was the old one, 0 m (no bed forms); the transport "
                         "stage was above 25 in every one\n"),
              std::string::npos)
        << log();
}
