// Rows of the control-file reader's table: F1 data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"
#include "core/model/value_ranges.h"
#include "core/model/grain_sizes.h"
#include "core/model/log.h"
#include "core/model/run_state.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {
// One character of a text value; a Windows line end (CR LF) counts as one
// line end, so that a file saved on either system gives the same text, and a
// tab is a blank ("F<tab>2<tab>YWX" as a spreadsheet saves it).
int textChar(ControlReader& in) {
    // A '\r' needs one character of lookahead. When something other than '\n' follows, it is
    // pushed back for the next call and the '\r' is returned as it is; since '\r' is not
    // printable, it ends the text in both readers below.
    const int c = in.getChar();
    if (c == '\t') return ' ';
    if (c != '\r') return c;
    const int next = in.getChar();
    if (next == '\n') return '\n';
    if (next != EOF) in.ungetChar(next);
    return c;
}

// Accepts 0x20 to 0x7E. The test takes the int from textChar, not the narrowed char, so bytes from
// 0x80 up count as non-printable whatever the sign of char. A tab has already become a blank by
// then and does not end a text.
bool printable(int c) { return c >= 0x20 && c < 0x7F; }

// F 2: characters directly after the number into positions 0 .. 19; the first
// non-printable character (normally the line end) is stored and ends the text.
// The run takes the capital letters among the first ten characters.
constexpr int RunLetterPositions = 10;

void readRunLetters(ControlReader& in, const DataSetRow&) {
    // Taken before any character is consumed: by the time the warning is written, the loop may
    // have read past the line end, and the line number and text must be those of this data set.
    const long start = std::ftell(in.file);
    // Positions after a short text stay blank, and a second F 2 leaves nothing of the first. The
    // terminator stands at index RunLettersSize, so the array must hold one element more than
    // that.
    std::memset(RunLetters, ' ', RunLettersSize);
    RunLetters[RunLettersSize] = '\0';
    int stored = 0;
    for (int p = 0; p < RunLettersSize; ++p) {
        const int c = textChar(in);
        if (c == EOF) break;
        RunLetters[p] = static_cast<char>(c);
        if (!printable(c)) break;
        // Counts printable characters only; the line end is stored but not counted. For "F 2 WR"
        // the blank goes to position 0, W to 1, R to 2 and the line end to 3, and stored is 3.
        stored = p + 1;
    }
    // Letters typed after the tenth character are never run: say so.
    std::string late;
    // Does nothing when at most ten characters were stored. With eleven, only position 10 is
    // looked at, and small letters, digits and blanks there are passed over in silence.
    for (int p = RunLetterPositions; p < stored; ++p)
        if (RunLetters[p] >= 'A' && RunLetters[p] <= 'Z') late += RunLetters[p];
    if (!late.empty()) {
        const FileLine line = fileLineAt(in.file, start);
        logPrintf("Warning: line %ld of the control file, \"%s\": the run letters after its tenth character (%s) "
                  "are not run; F 2 runs the capital letters among its first ten characters, the blank after the 2 "
                  "the first of them\n",
                  line.number, line.text.c_str(), late.c_str());
    }
}

// F 7: characters directly after the number into positions 1 .. 8, each acted
// on as it is stored.
void readRunOptions(ControlReader& in, const DataSetRow&) {
    // Positions count from 1 and index 0 is left untouched, so the terminator at RunOptionsSize +
    // 1 needs an array of RunOptionsSize + 2 elements.
    std::memset(RunOptions + 1, ' ', RunOptionsSize);
    RunOptions[RunOptionsSize + 1] = '\0';
    for (int p = 1; p <= RunOptionsSize; ++p) {
        const int c = textChar(in);
        if (c == EOF) break;
        RunOptions[p] = static_cast<char>(c);
        // The letters act in the order typed. P and G write the same flag, so the later one
        // decides: "PG" leaves 2 and "GP" leaves 1. B and E are independent of them and of each
        // other.
        switch (c) {
        case 'B': Fint(182) = 1; break;
        case 'E': Fint(550) = 1; break;
        case 'P': F7LetterPG = 1; break;
        case 'G': F7LetterPG = 2; break;
        case 'S':
        case 'F':
            rejectDataSet(InputErrorExit, "Error for F 7 data set in control file\n"
                              "Use 10 spaces after the letters on the F 7 data set\n");
        default: break;
        }
        if (!printable(c)) break;
    }
}
}  // namespace

// The format has one letter per value, c for a character, d for an integer and f for a real, with
// the defaults in the same order. The positions given to the limits count from 1 across the whole
// row whatever the types: in F 56 "df", position 1 is the integer and position 2 the real. Several
// rows write values of other rows, so the order of data sets in the control file can matter.
void defineRowsF1() {
    defineRow('F', 1, "c", {'N'});
    // The format is empty because readRunLetters takes the characters itself; there a blank is a
    // position of its own.
    defineRow('F', 2, "", {}).readBy(readRunLetters);
    defineRow('F', 3, "f", {0.000001});
    defineRow('F', 4, "fdf", {0.5, 50, 0.01});
    // Only the sine of the angle is kept.
    defineRow('F', 5, "f", {1}).then([](DataSetValues& v, int nread) {
        // An angle of 30 is stored as 0.5. Without a value read, the 1 must stay as it is: it is
        // already a sine, and converting it would give about 0.017.
        if (nread >= 1) v.r[1] = std::sin(v.r[1] * 3.1415926535897 / 180);
    });
    defineRow('F', 6, "fff", {0.015, 1.5, 0.3});
    defineRow('F', 7, "", {}).readBy(readRunOptions);
    defineRow('F', 8, "f", {0.1}).range(1, 0, 1);
    defineRow('F', 9, "f", {1}).range(1, 0.1, 10);
    // The test for '\0' is needed because strchr also finds the terminator of its string and would
    // accept an empty value.
    defineRow('F', 10, "c", {'R'}).check([](const DataSetValues& v, int) {
        return v.c[1] != '\0' && std::strchr("AEIMRSY", v.c[1]) != nullptr;
    });
    defineRow('F', 11, "ff", {2.65, -0.047}).range(1, 1, 10).atMost(2, 1);
    defineRow('F', 12, "f", {1}).above(1, 0).atMost(1, 5);
    defineRow('F', 13, "f", {0}).range(1, 0, 5);
    defineRow('F', 14, "f", {0}).range(1, 0, 5e10);
    defineRow('F', 15, "d", {0}).range(1, 0, 20);
    // Negative values are legal: uniformRoughness takes -M as a Strickler value and replaces F 16
    // by the height it gives. It does not touch this copy in F 202.
    defineRow('F', 16, "f", {-2}).range(1, -3, 10).then([](DataSetValues& v, int) { Freal(202, 2) = v.r[1]; });
    defineRow('F', 17, "f", {1e-20}).range(1, 1e-10, ranges::TimeStep.hi);
    // The default 0 lies below the accepted range, so a 0 typed in the file is not accepted
    // although it is the value without the data set.
    defineRow('F', 18, "f", {0}).range(1, 0.0001, 100);
    defineRow('F', 19, "f", {0}).range(1, 0, 10);
    defineRow('F', 20, "d", {1}).above(1, 0);
    defineRow('F', 21, "f", {1}).range(1, -1, 20);
    // F 22 gives the first two values of F 25, and F 25 those of F 22.
    defineRow('F', 22, "ff", {0.35, 2}).range(1, 0.001, 1).range(2, -1, 10).then([](DataSetValues& v, int) {
        Freal(25, 1) = v.r[1];
        Freal(25, 2) = v.r[2];
    });
    defineRow('F', 23, "ff", {0, 0}).range(1, 0, 1).atLeast(2, 0);
    defineRow('F', 24, "d", {0}).range(1, 0, 20);
    defineRow('F', 25, "ffffd", {0.35, 2, 0.5, 0.8, 5})
        .range(1, 0.001, 1).range(3, 0.001, 1).range(4, 0.001, 1).range(5, 0, 7).range(2, -1, 10)
        .then([](DataSetValues& v, int) {
            Freal(22, 1) = v.r[1];
            Freal(22, 2) = v.r[2];
        });
    // A solid fraction near 0 makes every deposit enormous (the bed change
    // is divided by it), one above 1 packs more sand than the volume holds.
    defineRow('F', 26, "f", {0.5})
        .range(1, LowestSolidFraction, HighestSolidFraction)
        .orElse([](const DataSetValues& v, int) {
            return formatMessage("Error for F 26 in control: the solid volume fraction of the deposited bed is %g; it "
                                 "must lie between %g and %g\n",
                                 v.r[1], LowestSolidFraction, HighestSolidFraction);
        });
    defineRow('F', 27, "d", {0}).range(1, 0, 10).then([](DataSetValues&, int) {
        logPrintf("Using SOU scheme for sediment calculations\n");
    });
    defineRow('F', 28, "dddf", {1, 2, 0, 1}).range(1, 0, 1).atLeast(2, 0).atLeast(3, 0).range(4, 0, 100);
    defineRow('F', 30, "dddddd", {0, 0, 0, 0, 0, 0})
        .range(1, 0, 6).range(2, 0, 6).range(3, 0, 6).range(4, 0, 6).range(5, 0, 6).range(6, 0, 6);
    defineRow('F', 31, "ff", {0.8, 0.8}).range(1, 0, 10).range(2, 0, 10);
    defineRow('F', 32, "f", {0}).range(1, 0, 1000);
    // Works one way: F 33 overwrites the time step of F 17, but F 17 does not write back to F 33.
    // The lower limit here is 1e-20, while F 17 itself takes no less than 1e-10.
    defineRow('F', 33, "fd", {1e-20, 1})
        .atLeast(1, 1e-20).atMost(1, ranges::TimeStep.hi).atLeast(2, 0)
        .allRead().orElse("Two numbers are required on F 33 data set\n")
        .then([](DataSetValues& v, int) { Freal(17) = v.r[1]; });
    defineRow('F', 34, "f", {0}).atLeast(1, 0);
    defineRow('F', 35, "f", {0.5}).range(1, 0, 1);
    // F 36 11 sets both F 181 and F 157, F 36 15 only F 181, and F 36 2 neither. Nothing is set
    // back, so F 181 keeps what it held when the value is not one of these.
    defineRow('F', 36, "d", {0}).range(1, 0, 200).then([](DataSetValues& v, int) {
        const int a = v.i[1];
        if (a == 1 || (a >= 11 && a <= 19)) Fint(181) = 1;
        if (a == 11) Fint(157) = 30;
    });
    defineRow('F', 37, "d", {0}).range(1, 0, 3);
    defineRow('F', 38, "f", {1e12}).atLeast(1, 0);
    defineRow('F', 39, "f", {1}).atLeast(1, 0);
    defineRow('F', 40, "f", {0}).range(1, 0, 10);
    // F 41 and F 42 share this choice, and the one read last holds it.
    defineRow('F', 41, "f", {0}).range(1, 0, 10000).then([](DataSetValues&, int) { F4142Choice = 41; });
    defineRow('F', 42, "f", {0}).range(1, -10000, 10000).then([](DataSetValues&, int) { F4142Choice = 42; });
    defineRow('F', 47, "ff", {0.05, 1e10}).atLeast(1, 0);
    defineRow('F', 48, "d", {0}).range(1, 0, 100);
    defineRow('F', 50, "d", {0}).range(1, 0, 10);
    // The flags follow from the data set being given, not from the size of its value: F 51 0 sets
    // them too.
    defineRow('F', 51, "f", {0}).absAtMost(1, 2).then([](DataSetValues&, int) {
        F51Flag = 1;
        CoriolisOn = 1;
    });
    // The second and third values are limited together: 1.5 and -0.4 sum to 1.9 in absolute value
    // and pass, 1.5 and 0.6 sum to 2.1 and are refused.
    defineRow('F', 52, "fff", {0, 0, 0})
        .allRead()
        .check([](const DataSetValues& v, int) { return std::fabs(v.r[2]) + std::fabs(v.r[3]) <= 2; })
        .range(1, 1e-7, 1000);
    defineRow('F', 53, "dddd", {100, 100, 1, 1}).allRead().above(1, 0).above(3, 0).above(4, 0);
    defineRow('F', 54, "f", {0.002}).atLeast(1, 0);
    // The values 202 to 205 need F 37 3, and the check sees F 37 as it stands at that moment. F 37
    // must therefore come before F 56 in the control file.
    defineRow('F', 56, "df", {0, 1})
        .allRead().atLeast(1, 0).range(2, 0.01, 50)
        .check([](const DataSetValues& v, int) { return v.i[1] < 202 || v.i[1] > 205 || Fint(37) == 3; })
        .orElse([](const DataSetValues& v, int) {
            // Name the value given: 202 and 203 are refused as 204 and 205 are.
            return formatMessage("Error for F 56/F 37 data sets: F 56 %d should only be used with F 37 3\n\n", v.i[1]);
        });
    defineRow('F', 58, "ddddffffff", {1, 0, 0, 1, 0.02, 2, 2, 0, 1, 0})
        .range(1, 0, 1).range(2, 0, 1).range(3, 0, 1).range(4, 0, 1)
        .atLeast(5, 0).range(6, 0, 5).range(7, 0, 5).range(8, -0.0001, 5).range(9, -0.0001, 5).atLeast(10, 0);
    defineRow('F', 60, "dd", {0, 0}).allRead().range(1, 0, 10).range(2, 0, 10);
    defineRow('F', 61, "f", {0}).allRead().range(1, 0, 1);
    defineRow('F', 62, "d", {0}).range(1, 0, 1);
    // Entry 7 is set only if F 37 is already above 0, so F 37 has to come first. After F 37 1, F
    // 63 1 sets entries 7, 8 and 9 to 1, while F 63 5 sets entry 7 alone to 5.
    defineRow('F', 63, "d", {0}).range(1, 0, 100).then([](DataSetValues& v, int) {
        if (v.i[1] == 1) {
            K6Scheme[8] = 1;
            K6Scheme[9] = 1;
        }
        if (Fint(37) > 0) K6Scheme[7] = v.i[1];
    });
    defineRow('F', 64, "d", {11}).allRead().range(1, 0, 500).then([](DataSetValues& v, int) {
        F64Flag = f64FlagOf(v.i[1]);
    });
    // Only the first three values can be refused as too low. The last two are raised to 2 without
    // a message, so a typed 0 becomes 2.
    defineRow('F', 65, "ddddd", {50000, 80000, 50000, 10000, 1000})
        .above(1, 0).above(2, 5).above(3, 5)
        .fails("Error for F 65 in control: too low numbers")
        .allRead().orElse("Error for F 65 in control: Have only read %d numbers.")
        .then([](DataSetValues& v, int) {
            if (v.i[4] < 2) v.i[4] = 2;
            if (v.i[5] < 2) v.i[5] = 2;
        });
    defineRow('F', 66, "f", {0}).range(1, 0, 1);
    // Only the value 1 acts. F 50 is raised to 1 when lower and a larger number read earlier
    // stays, but an F 50 that follows in the file overwrites it.
    defineRow('F', 67, "d", {0}).range(1, 0, 1).then([](DataSetValues& v, int) {
        if (v.i[1] != 1) return;
        std::snprintf(ConstituentName[0], sizeof ConstituentName[0], "%s", "Temperature        ");
        if (Fint(50) < 1) Fint(50) = 1;
    });
    defineRow('F', 68, "d", {0}).allRead().range(1, 0, 10);
    defineRow('F', 69, "ddddddd", {0, 0, 0, 0, 0, 0, 0}).allRead();
    defineRow('F', 70, "d", {0}).allRead().range(1, 0, 100);
    defineRow('F', 71, "d", {0}).allRead().range(1, 0, 100);
    defineRow('F', 72, "f", {0.001}).allRead().range(1, 0, 100);
    defineRow('F', 73, "d", {0}).allRead().range(1, 0, 100);
    defineRow('F', 74, "d", {0}).allRead().range(1, 0, 2);
    defineRow('F', 75, "f", {0}).allRead().range(1, -0.5, 40).then([](DataSetValues&, int) { F75Flag = 1; });
    defineRow('F', 76, "fff", {1, 1, 0}).allRead().range(1, 0, 1000).range(2, 0, 1000).range(3, 0, 1);
    defineRow('F', 77, "ff", {1, 1}).allRead().atLeast(1, 0).atLeast(2, 0);
    defineRow('F', 78, "df", {0, 0.6}).allRead().atLeast(1, 0);
    // The second value is the number of sediment fractions.
    defineRow('F', 79, "dd", {0, 1}).allRead().range(1, 0, 10).range(2, 0, 50).then([](DataSetValues& v, int) {
        nfractions = v.i[2];
    });
    // The first value also becomes F 51, under the same limit of 2 in absolute value and with the
    // same flags, so of F 51 and F 80 the later one decides it.
    defineRow('F', 80, "ff", {0, 0}).allRead().atLeast(2, 0).absAtMost(1, 2).then([](DataSetValues& v, int) {
        Freal(51) = v.r[1];
        F51Flag = 1;
        CoriolisOn = 1;
    });
    defineRow('F', 81, "d", {200}).allRead().above(1, 0);
    defineRow('F', 82, "fffff", {-0.5, 10, -1.5, 3.33, 0.000001})
        .allRead().atMost(1, 0).atLeast(2, 0).atMost(3, 0).atLeast(4, 0).atLeast(5, 0)
        .fails("Error for F 82 in control, have read %d of 5 floating point numbers,");
    defineRow('F', 83, "ffff", {0.053, 2.1, 0.3, 1.5}).allRead();
    defineRow('F', 84, "d", {0}).allRead().atLeast(1, 0);
    defineRow('F', 85, "d", {0}).allRead().atLeast(1, 0);
    // F 86 0.004 gives F 94 the values 0.001 and 0.004.
    defineRow('F', 86, "f", {0.001}).allRead().range(1, 0, 10).then([](DataSetValues& v, int) {
        Freal(94, 1) = 0.25 * v.r[1];
        Freal(94, 2) = v.r[1];
    });
    defineRow('F', 87, "f", {0.6}).allRead().range(1, 0, 10);
    defineRow('F', 88, "f", {1000}).allRead().atLeast(1, 0);
    defineRow('F', 89, "f", {0.5}).allRead().range(1, 0.001, 1);
    defineRow('F', 90, "d", {0}).allRead().range(1, 0, 10);
    defineRow('F', 91, "dd", {0, 0}).allRead().atLeast(1, 0).atLeast(2, 0);
    defineRow('F', 92, "d", {0}).allRead().atLeast(1, 0);
    defineRow('F', 93, "f", {1}).allRead().range(1, 0, 1000).then([](DataSetValues&, int) { F93Flag = 1; });
    // Only the second value goes back to F 86. The first has no limit, its default being negative,
    // and need not be a quarter of the second once F 94 is given.
    defineRow('F', 94, "ff", {-0.001, 0.01}).allRead().atLeast(2, 0).then([](DataSetValues& v, int) {
        Freal(86) = v.r[2];
    });
    // F 92 is changed only while it is 0: a choice read earlier is kept, and one read later
    // replaces the 2.
    defineRow('F', 95, "ff", {0.5, 0.2}).allRead().atLeast(1, 0).atLeast(2, 0).then([](DataSetValues&, int) {
        if (Fint(92) == 0) Fint(92) = 2;
    });
    defineRow('F', 96, "d", {0}).allRead().atLeast(1, 0);
    defineRow('F', 98, "d", {0}).allRead().atLeast(1, 0);
    defineRow('F', 99, "d", {1}).allRead().above(1, 0);
}
