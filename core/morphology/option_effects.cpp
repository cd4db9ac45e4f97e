// Options of a sediment run that its combination leaves without effect
// (option_effects.h). The readers of F 11's second value are followed through
// the code once here, so that the line is never said where the value acts.
#include "core/morphology/option_effects.h"

#include "core/input/dataset_table.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/sediment/bed_forms.h"

#include <cstdio>

namespace {

template <typename Value>
std::string format(const char* pattern, Value value) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The value the reader gives a position when the control file leaves it out.
double defaultOf(char letter, int number, int position) {
    ensureRowsDefined();
    const DataSetRow* row = findRow(letter, number);
    if (!row || position < 1 || static_cast<std::size_t>(position) > row->defaults.size()) return 0.0;
    return row->defaults[static_cast<std::size_t>(position) - 1];
}

// The sideways bed load of the concentration solution takes the critical
// shear of each size: F 78 1 in its second pass, F 78 3 half-way, in the
// solution variants that carry it (one size with F 37 1 carries none, one
// size with F 37 2 only F 78 3's, F 37 3 only F 78 1's).
bool sidewaysBedLoad(int f78, int f37, int nf, int passes) {
    const bool first = f78 == 1 && passes >= 2, half = f78 == 3 && passes >= 1;
    if (f37 == 3) return first;
    if (f37 != 1 && f37 != 2) return false;
    if (nf == 1) return f37 == 2 && half;
    return first || half;
}

// Readers of the parameter's size, whatever its sign: the near-bed
// deflection (F 78 1 with one size, F 84 10), the sideways bed load and the
// slope flattening of F 144 6. A lateral coefficient of 0 turns nothing.
bool sizeRead() {
    if (Freal(78, 2) != 0.0) {
        if ((Fint(78, 1) == 1 && nfractions == 1) || Fint(84) == 10) return true;
        if (sidewaysBedLoad(Fint(78, 1), Fint(37), nfractions, Fint(4, 2))) return true;
    }
    return Fint(144, 1) == 6 && Fint(134) >= 1;
}

// What the reference concentration of F 84 does with the critical shear of
// a constant Shields parameter. Read: it is taken (the formula, its
// threshold, F 90 5's spread or F 536's taper); otherwise why tells what the
// formula does instead, and stage whether its transport stage still comes
// from the parameter.
struct FormulaUse {
    bool read = true;
    bool stage = false;
    std::string why;
};

FormulaUse referenceFormulaUse() {
    FormulaUse u;
    const int f84 = Fint(84);
    const bool spreadOrTaper = Fint(90) == 5 || Fint(536, 1) == 1;
    switch (f84) {
    case 6:
    case 11:
        if (spreadOrTaper) return u;
        u.why = f84 == 6 ? "Engelund-Hansen's formula (F 84 6) carries sand at any shear"
                         : "Engelund-Hansen's formula for d50 (F 84 11) carries sand at any shear";
        u.stage = true;
        break;
    case 7:
        // Only where the bed slope lowers the critical shear does Hillebrand's
        // size loop take the parameter; its stage is of its own critical shear.
        if (Fint(182) >= 1 && Fint(182) <= 10) return u;
        u.why = "Hillebrand's formulas (F 84 7) take the critical shear of d50 from the Shields curve";
        break;
    case 10:
        u.why = "F 84 10 computes no reference concentration, and its near-bed deflection turns nothing (F 78's "
                "second value 0)";
        u.stage = true;
        break;
    default:
        if (f84 >= 0 && f84 <= 12) return u;  // 0 to 5, 8, 9, 12 take it
        u.why = format("F 84 %d has no transport formula", f84);
        u.stage = true;
        break;
    }
    u.read = false;
    return u;
}

bool stageRule(int f476) { return f476 != 2 && f476 != 3; }

// The tail of a line that ends with the stage: whether a bed-form rule reads it.
OptionUse withStage(std::string why, bool stage, bool referenceRules) {
    OptionUse use;
    use.why = std::move(why);
    if (!stage) {
        use.reach = OptionReach::Nothing;
        return use;
    }
    if (referenceRules && !stageRule(Fint(476))) {
        use.reach = OptionReach::Nothing;
        use.why += format(", and no bed-form rule reads the transport stage (F 476 %d takes the Froude number)",
                          Fint(476));
        return use;
    }
    use.reach = OptionReach::HeightsOnly;
    return use;
}

}  // namespace

OptionUse criticalShieldsUse() {
    OptionUse read;
    if (sizeRead()) return read;
    if (Fint(111) != 0)
        return withStage(format("the reference concentration is not computed by this program (F 111 %d)", Fint(111)),
                         false, false);
    if (!(Freal(11, 2) > 0.0))
        return withStage("at 0 or below it leaves the critical shear of the formulas to the Shields curve, as the "
                         "default does, and no near-bed deflection or sideways bed load (F 78 1 or 3, F 84 10) or "
                         "slope flattening (F 144 6) reads its size",
                         false, false);
    if (Fletter(10) != 'R') {
        // The total-load formulas: Meyer-Peter and Mueller's takes the excess
        // shear, the others none; every one's stage sets the bed-form height.
        if (Fletter(10) == 'M') return read;
        return withStage(std::string("the total-load formula of F 10 ") + Fletter(10) + " takes no critical shear",
                         true, false);
    }
    const FormulaUse formula = referenceFormulaUse();
    if (formula.read) return read;
    return withStage(formula.why, formula.stage, true);
}

OptionUse formRelaxationUse() {
    OptionUse use;
    if (Fint(111) != 0) {
        use.reach = OptionReach::Nothing;
        use.why = format("no bed-form height is computed with a reference concentration from outside this program "
                         "(F 111 %d)",
                         Fint(111));
        return use;
    }
    if (Fletter(10) != 'R') {
        // The total-load rules never relax the height; F 103 picks their
        // roughness row (only 0 and 1 have one) with F 90 2 to 6.
        if (Fint(90) >= 2 && Fint(90) <= 6) return use;
        use.reach = OptionReach::Nothing;
        use.why = std::string("the total-load formula of F 10 ") + Fletter(10) +
                  format(" sets the bed-form height without relaxing it, and F 90 %d takes no roughness rule",
                         Fint(90));
        return use;
    }
    use.reach = OptionReach::HeightsOnly;
    return use;
}

namespace {

bool shieldsSet() { return Freal(11, 2) != defaultOf('F', 11, 2); }
bool relaxationSet() { return Fint(103) == 2; }

}  // namespace

void logOptionsReadByNothing() {
    if (shieldsSet()) {
        const OptionUse use = criticalShieldsUse();
        if (use.reach == OptionReach::Nothing)
            logPrintf("F 11: the critical Shields parameter %g (its second value) is used by nothing in this run: %s\n",
                      Freal(11, 2), use.why.c_str());
    }
    if (relaxationSet()) {
        const OptionUse use = formRelaxationUse();
        if (use.reach == OptionReach::Nothing)
            logPrintf("F 103 2: the relaxation of the bed-form height in time is used by nothing in this run: %s\n",
                      use.why.c_str());
    }
}

namespace {

// "in all N" or "in A of the N".
std::string ofSteps(long part, long all) {
    char text[96];
    if (part == all) std::snprintf(text, sizeof text, "in all %ld", all);
    else std::snprintf(text, sizeof text, "in %ld of the %ld", part, all);
    return text;
}

// Why the stage changed no height: above 25, or held by the cover.
std::string stageWhy(const BedFormTally& t) {
    std::string why;
    if (t.stageAbove25 > 0)
        why += ofSteps(t.stageAbove25, t.stageHeights) + " wet bed-cell steps the stage was above 25 (no bed forms)";
    if (t.stageHeld > 0) {
        if (!why.empty()) why += ", ";
        why += ofSteps(t.stageHeld, t.stageHeights) +
               " the height was held by half the sediment cover or three depths";
    }
    return why;
}

void logShieldsEnd(const BedFormTally& t) {
    const OptionUse use = criticalShieldsUse();
    if (use.reach != OptionReach::HeightsOnly) return;
    if (t.stageAbove25 + t.stageHeld < t.stageHeights) return;
    const std::string how = t.stageHeights == 0 ? std::string("no bed-form height was computed") : stageWhy(t);
    const std::string rule =
        Fletter(10) == 'R' ? format("the bed-form height (F 476 %d)", Fint(476)) : "the bed-form height";
    logPrintf("F 11: the critical Shields parameter %g (its second value) changed nothing in this run: %s; it reaches "
              "only %s, through the transport stage, and %s\n",
              Freal(11, 2), use.why.c_str(), rule.c_str(), how.c_str());
}

void logRelaxationEnd(const BedFormTally& t) {
    if (formRelaxationUse().reach != OptionReach::HeightsOnly || t.relaxedMoved > 0) return;
    if (t.relaxations == 0) {
        logPrintf("F 103 2: the relaxation of the bed-form height in time changed nothing in this run: no bed-form "
                  "height was computed\n");
        return;
    }
    const long same = t.relaxedEqual + t.relaxedBothZero, reached = t.relaxations - same;
    std::string how;
    if (same > 0) {
        how = ofSteps(same, t.relaxations) + " wet bed-cell steps the new height was the old one";
        if (t.relaxedBothZero == same) how += ", 0 m (no bed forms)";
        else if (t.relaxedBothZero > 0) how += format(", 0 m in %ld of them", t.relaxedBothZero);
    }
    if (reached > 0) {
        if (!how.empty()) how += "; ";
        how += ofSteps(reached, t.relaxations) +
               " the relaxation reached the new height within the step (R = 2 z_c |u_c| dt c / (7.3 H h/2) at least 1)";
    }
    if (t.stageHeights == t.relaxations && t.stageAbove25 == t.stageHeights)
        how += "; the transport stage was above 25 in every one";
    logPrintf("F 103 2: the relaxation of the bed-form height in time changed nothing in this run: %s\n", how.c_str());
}

}  // namespace

void logOptionsThatChangedNothing() {
    const BedFormTally t = bedFormTally();
    if (shieldsSet()) logShieldsEnd(t);
    if (relaxationSet()) logRelaxationEnd(t);
}
