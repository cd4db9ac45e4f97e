// Options of a sediment run that its combination of settings leaves without
// effect: the critical Shields parameter (F 11's second value) and the
// relaxation of the bed-form height in time (F 103 2). Where the settings
// show that nothing reads the option, the run says so beside its formula
// line; where only the bed-form heights could take it, the bed-form rules
// tally what they did (bed_forms.h) and the run says at its end when the
// option changed none of them. Only log lines: no result changes.
#pragma once

#include <string>

// How far F 11's second value reaches in the run's settings.
enum class OptionReach {
    Read,         // something the run computes takes it
    HeightsOnly,  // only the bed-form heights can take it: the run's tally decides
    Nothing,      // nothing the run computes reads it
};

struct OptionUse {
    OptionReach reach = OptionReach::Read;
    std::string why;  // for HeightsOnly and Nothing: why the rest of the run does without it
};

// The critical Shields parameter: the formulas of F 84 (or F 10), their
// thresholds (F 90 5, F 536, F 84 8, 9, 12), the near-bed deflection and
// sideways bed load (F 78, F 84 10), slope flattening (F 144 6) and the
// transport stage the bed-form rules read (F 476).
OptionUse criticalShieldsUse();

// F 103 2 (and any F 103 the reading took): the relaxation acts only in the
// bed-form rules of the reference concentration (F 10 R, F 111 0); F 103
// picks a roughness row only with F 90 2 to 6.
OptionUse formRelaxationUse();

// Run start, after the formula line: one line for each option set away from
// its default that nothing in the run reads.
void logOptionsReadByNothing();

// Run end: one line for each option set away from its default that only the
// bed-form heights could take and that, by the tally of the run, changed none.
void logOptionsThatChangedNothing();
