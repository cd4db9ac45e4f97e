// Rows of the control-file reader's table: F 101 to F 299.
//
// Every data set of this range needs all its values, except where a value is
// optional (F 174, F 200, F 218, F 273, F 287). The rejection message of most
// rows ends the line; the rows listed in `messageWithoutLineEnd` keep the
// plain "Error for F 106 in control".
#include "core/input/dataset_table.h"
#include "core/model/value_ranges.h"
#include "core/input/kread.h"
#include "core/model/log.h"
#include "core/model/output_file.h"

#include <cstdio>
#include <omp.h>
#include <string>

namespace {

// Tells rowNoCount which numbers get no message through fails(). The numbers here are the ones
// whose rejection text has no newline, so F 106 stays on the plain form while F 134 gets the text
// of lineEndMessage. A row that calls fails() or orElse() itself still shows that text.
bool messageWithoutLineEnd(int n) {
    if (n >= 101 && n <= 130) return true;
    if (n >= 200 && n <= 204) return true;
    if (n >= 221 && n <= 227) return true;
    if (n >= 229 && n <= 233) return true;
    return n == 206 || n == 209 || n == 210 || n == 218 || n == 219 || n == 270;
}

// "Error for F 134 in control\n"; the texts live as long as the rows.
const char* lineEndMessage(int n) {
    // One string per number keeps every pointer from c_str() usable after further rows are
    // defined. A single shared string would be overwritten by the next row. A string must not be
    // changed once its row holds the pointer, and n has to lie within 0..MaxFNumber.
    static std::string texts[MaxFNumber + 1];
    texts[n] = "Error for F " + std::to_string(n) + " in control\n";
    return texts[n].c_str();
}

// A row of this range with the message of its group.
DataSetRow& rowNoCount(int n, const char* kinds, std::initializer_list<double> defaults) {
    DataSetRow& r = defineRow('F', n, kinds, defaults);
    // Set before the caller adds anything, so a fails() further down the chain, as for F 159 or F
    // 205, takes the place of this text.
    if (!messageWithoutLineEnd(n)) r.fails(lineEndMessage(n));
    return r;
}

// ... and the count test, made before the others.
DataSetRow& row(int n, const char* kinds, std::initializer_list<double> defaults) {
    // Because the count test is the first check of the row, an orElse() written straight after
    // row() names the text for missing values, as F 256 does. Rows that need a count rule of their
    // own start from rowNoCount instead.
    return rowNoCount(n, kinds, defaults).allRead();
}

// One-integer rows that only need their value read, or read and not negative.
void intRows(std::initializer_list<int> numbers) {
    // A negative integer passes here, since conversion is the only test. Numbers that must not go
    // below 0 belong in nonNegativeIntRows.
    for (int n : numbers) row(n, "d", {0});
}
void nonNegativeIntRows(std::initializer_list<int> numbers) {
    for (int n : numbers) row(n, "d", {0}).atLeast(1, 0);
}

// Reading for rows with rules of their own: one value into its position.
bool readAt(ControlReader& in, DataSetValues& v, char kind, int pos) {
    // Positions count from 1 over the whole data set, and the kind picks the array: in F 200 the
    // integer is v.i[1] and the first real is v.r[2], not v.r[1]. A kind other than 'd' is read as
    // a real.
    return kind == 'd' ? in.readInt(v.i[pos]) : in.readReal(v.r[pos]);
}

// Gives the special readers the same text and exit code that the row carries. F 200 gets no
// message from rowNoCount, so it ends in defaultRowMessage. Since the function does not return,
// callers go on after it without a return of their own. The text is passed through "%s" so that it
// is not taken as a format.
[[noreturn]] void rejectRow(const DataSetRow& row) {
    if (row.message) rejectDataSet(row.exitCode, "%s", row.message);
    rejectDataSet(row.exitCode, "%s", defaultRowMessage(row).c_str());
}

// Only logs; the value 4 stays accepted. Fint(37) is looked at when F 114 is handled, so an F 37
// data set further down the control file does not bring up this line.
void warnSlideAlgorithm(DataSetValues& v, int) {
    if (v.i[1] == 4 && Fint(37) > 0)
        logPrintf("Warning: F 114 4 is based on a special algorithm for slides, and may give instabilities\n\n");
}

// F 206: the runtime's thread count, never more than the runtime allows.
void setThreads(DataSetValues& v, int) {
    const int maxThreads = omp_get_max_threads();
    logPrintf("Max. number of threads: %d, value F 206: %d\n", maxThreads, v.i[1]);
    // With 8 threads allowed, F 206 16 is stored as 8, while F 206 0 is stored as 0 and runs with
    // one thread. Other rows test the stored value, for example F 261, which warns when it is
    // above 0.
    if (v.i[1] > maxThreads) v.i[1] = maxThreads;
    // The runtime needs a count of at least one; the stored value stays as read.
    omp_set_num_threads(v.i[1] > 1 ? v.i[1] : 1);
    // Turns off the runtime's dynamic adjustment, which could otherwise give a parallel region
    // fewer threads than were asked for.
    omp_set_dynamic(0);
}

// F 247: derived elastic constants. A Poisson ratio that zeroes a divisor
// keeps the earlier value of that constant.
void deriveElasticConstants(DataSetValues& v, int) {
    const double e = v.r[1], nu = v.r[2];
    // The F 247 row lets the ratio run from 0 to 0.5 with both ends included, and each end zeroes
    // one of these divisors: 0 gives d1 = 0 and 0.5 gives d2 = 0. With the defaults, d2 = 0.2 *
    // 1.4 = 0.28, so the second constant is 6.5e7 * 0.4 / 0.28, about 9.29e7.
    const double d1 = nu * (nu + 1.0), d2 = (1.0 - 2.0 * nu) * (1.0 + nu);
    if (d1 != 0.0) F247Flag = e / d1;
    if (d2 != 0.0) F247SecondDerived = e * nu / d2;
    if (d1 == 0.0 || d2 == 0.0)
        logPrintf("Warning: F 247: Poisson ratio %lf gives no value for a derived elastic constant; "
                  "the earlier value is kept\n",
                  nu);
}

// F 293: the residual file starts anew with its header line.
void createResidualFile(DataSetValues&, int) {
    // Mode "w" empties an existing file, so residuals of an earlier run are lost as soon as F 293
    // is accepted. The value of the data set is not looked at: F 293 0 creates the file too.
    OutputFile out("zembar", "w");
    std::FILE* f = out.get();
    // Ends the process with -4, unlike the input errors in the readers of this range, which use 1
    // or the exit code of the row.
    if (!f) rejectDataSet(-4, "Error, cannot open file 'zembar'\n");
    std::fprintf(f, "Iteration, Residuals: Ux, Uy, Uz, Continuity, k, epsilon\n");
    out.close();
}

// F 174: integer, an optional integer (missing counts as 0), and a real when
// the second is 5.
void readF174(ControlReader& in, const DataSetRow& row) {
    // A readBy function is handed only the row, so it fetches the stored values by number and
    // writes them in place. Positions it does not read keep what they held.
    DataSetValues& v = *dataSetValues('F', row.number);
    if (!in.readInt(v.i[1])) rejectDataSet(1, "Error for F 174 in control\n");
    // A second value that does not convert is no error here: it becomes 0 and reading stops, so F
    // 174 3 gives 3 and 0.
    if (!in.readInt(v.i[2])) {
        v.i[2] = 0;
        return;
    }
    // For a second integer other than 5 the real is not read, and position 3 keeps its earlier
    // content, 0.1 by default.
    if (v.i[2] != 5) return;
    // The read stands first in the condition, so the limits are tested only on a value that was
    // really converted. Both 0 and 1 are accepted.
    if (!in.readReal(v.r[3]) || v.r[3] < 0.0 || v.r[3] > 1.0) rejectDataSet(1, "Error for F 174 x 5 in control\n");
}

// F 200: integer and two reals; two more reals when the integer is 2.
void readF200(ControlReader& in, const DataSetRow& row) {
    DataSetValues& v = *dataSetValues('F', row.number);
    // Positions start at 1 but the kinds string at 0, hence p - 1: for "dffff", p = 1 takes 'd'
    // and p = 2 and 3 take 'f'.
    for (int p = 1; p <= 3; ++p)
        if (!readAt(in, v, row.kinds[p - 1], p)) rejectRow(row);
    if (v.i[1] < 1 || v.r[2] < 0.0 || v.r[3] < 0.0) rejectRow(row);
    // F 200 1 0.001 0.001 ends here, and positions 4 and 5 keep their earlier values, 0.001 each
    // by default. With 2 as the first integer both further reals must be present and not negative.
    if (v.i[1] != 2) return;
    for (int p = 4; p <= 5; ++p)
        if (!readAt(in, v, 'f', p) || v.r[p] < 0.0) rejectRow(row);
}

// F 273: integer; a real when the integer is 2.
void readF273(ControlReader& in, const DataSetRow& row) {
    DataSetValues& v = *dataSetValues('F', row.number);
    if (!in.readInt(v.i[1]) || v.i[1] < 0) rejectDataSet(1, "Error for F 273 in control\n");
    // Any other option leaves position 2 as it was, 1 by default, and a real written after such an
    // option is not read.
    if (v.i[1] != 2) return;
    if (!in.readReal(v.r[2]) || v.r[2] < 0.0)
        rejectDataSet(1, "Error for 2nd parameter on F 273 data set in control file\n");
}

// F 287: integer; two reals when the integer is 6.
void readF287(ControlReader& in, const DataSetRow& row) {
    DataSetValues& v = *dataSetValues('F', row.number);
    if (!in.readInt(v.i[1]) || v.i[1] < 0) rejectDataSet(1, "Error for F 287 in control\n");
    if (v.i[1] != 6) return;
    // Both reals have to be read before they are compared. Testing the first against 0 and against
    // the second also keeps the second from being negative: 0.5 2 passes, 2 0.5 is rejected.
    if (!in.readReal(v.r[2]) || !in.readReal(v.r[3]) || v.r[2] < 0.0 || v.r[2] > v.r[3])
        rejectDataSet(1, "Error for F 287 6 in control\n");
}

void defineRows100to199() {
    // Keeps the smallest positive value of the four: 0 3 0 2 gives 2. Zero and negative entries
    // are skipped, and when none is positive F101Smallest ends up as 1000000.
    row(101, "dddd", {0, 0, 0, 0}).then([](DataSetValues& v, int) {
        int smallest = 1000000;
        for (int p = 1; p <= 4; ++p)
            if (v.i[p] > 0 && v.i[p] < smallest) smallest = v.i[p];
        F101Smallest = smallest;
    });
    nonNegativeIntRows({102, 103, 104});
    row(105, "d", {10}).above(1, 0);
    // The limits hold for the absolute value, so a negative number such as the default -1 is
    // accepted, while 0 is rejected.
    row(106, "f", {-1}).absRange(1, 1e-10, 100000);
    row(109, "fff", {1.23, 0.78, 0.2}).atLeast(1, 0).atLeast(2, 0).atLeast(3, 0).atMost(3, 1);
    // Fint(60) must already be 1 when this row is tested, so an F 60 data set that sets it has to
    // come first in the control file.
    row(110, "ff", {2, 0.01})
        .check([](const DataSetValues&, int) { return Fint(60) == 1; })
        .atLeast(1, 0).range(2, 0, 1);
    // The value is tested and then put back to 0: F 111 1 is accepted, but 0 is what remains
    // stored.
    row(111, "d", {0}).range(1, 0, 1).then([](DataSetValues& v, int) { v.i[1] = 0; });
    row(112, "d", {0}).range(1, 0, 100);
    row(113, "d", {0}).range(1, 0, 100).then([](DataSetValues& v, int) { F113Copy = v.i[1]; });
    row(114, "d", {0}).range(1, 0, 100).then(warnSlideAlgorithm);
    row(115, "d", {0}).range(1, 0, 500);
    nonNegativeIntRows({116});
    // Fint(15) becomes 1000 whatever the value is, F 120 0 included.
    row(120, "d", {0}).atLeast(1, 0).then([](DataSetValues&, int) { Fint(15) = 1000; });
    nonNegativeIntRows({121, 125, 126});
    intRows({128});
    nonNegativeIntRows({129});
    // Two index ranges, the first against ni and the second against nj. Each must start at 2 or
    // higher and not run backwards. ni and nj are taken as they stand when the data set is tested,
    // so they have to be set by then.
    row(130, "dddd", {0, 0, 0, 0}).check([](const DataSetValues& v, int) {
        return 1 < v.i[1] && v.i[1] <= v.i[2] && v.i[2] <= ni && 1 < v.i[3] && v.i[3] <= v.i[4] && v.i[4] <= nj;
    });
    // The index test also guards the table: the action writes CohesionTable at that index without
    // a check of its own. Repeated F 131 data sets fill one entry each, and entry 0 cannot be set
    // from here.
    row(131, "df", {0, 0})
        .range(1, 1, MaxCohesionEntries).immediate().orElse("Error for F 131 in control - index\n")
        .atLeast(2, 0).immediate().orElse("Error for F 131 in control - negative cohesion\n")
        .then([](DataSetValues& v, int) { CohesionTable[v.i[1]] = v.r[2]; });
    row(132, "f", {0}).atLeast(1, 0).orElse("Error for F 132 in control - negative value\n");
    // 2 is accepted on its own; 3 to 5000 need Fint(37) to be 3 already.
    row(134, "d", {2}).range(1, 2, 5000).check([](const DataSetValues& v, int) { return v.i[1] == 2 || Fint(37) == 3; });
    nonNegativeIntRows({135});
    row(136, "f", {0}).atLeast(1, 0);
    nonNegativeIntRows({137});
    row(138, "f", {1e-20}).atLeast(1, 0);
    row(139, "ff", {1, 1})
        .atLeast(1, 0).immediate().orElse("Error for F 139 in control, 1st. parameter\n")
        .atLeast(2, 0).immediate().orElse("Error for F 139 in control, 2nd. parameter\n");
    nonNegativeIntRows({140});
    row(141, "f", {100}).atLeast(1, 0);
    nonNegativeIntRows({143});
    row(144, "df", {0, 0}).atLeast(1, 0);
    row(147, "dddfff", {20, 2, 2, 0.2, 1, 1}).atLeast(1, 0).atLeast(4, 0).atLeast(5, 0).atLeast(6, 0);
    // The default -0.1 fails the row's own test, so a control file cannot give this value back.
    // The same holds for F 263, whose defaults 0 and -1 both lie outside what is accepted.
    row(148, "f", {-0.1}).atLeast(1, 0);
    row(149, "ff", {1, 1}).atLeast(1, 0).atLeast(2, 0);
    row(152, "d", {0}).range(1, 0, 10);
    row(153, "d", {1}).range(1, 0, 10);
    row(154, "df", {0, 0}).above(1, 0);
    nonNegativeIntRows({156, 157});
    // The message repeats the defaults in words, so the two must be changed together. The action
    // copies only the 2nd and 5th values to globals of their own.
    row(159, "ddddd", {1, 0, 0, 1, 0})
        .atLeast(1, 0).atLeast(2, 0).atLeast(3, 0).atLeast(4, 0).atLeast(5, 0)
        .fails("Error for F 159 in control\nDefault F 159: 1 0 0 1 0\n")
        .then([](DataSetValues& v, int) {
            F159Flag = v.i[2];
            F159Fifth = v.i[5];
        });
    nonNegativeIntRows({160});
    row(162, "f", {0});
    intRows({163, 164, 165, 166});
    row(168, "d", {0}).then([](DataSetValues& v, int) { F168Flag = v.i[1]; });
    row(169, "df", {0, 0});
    intRows({170, 171});
    // The division is written with reals on purpose of value: 7 / 3 in integers would make the
    // default 2 instead of about 2.333.
    row(172, "dff", {0, 2, 7.0 / 3.0}).atLeast(1, 0);
    // Defined without the count test because the second and third values may be missing; readF174
    // decides what is needed.
    rowNoCount(174, "ddf", {0, 0, 0.1}).readBy(readF174);
    row(175, "f", {0.1});
    row(176, "df", {0, 0});
    intRows({177, 178});
    row(179, "dd", {1, 0});
    intRows({180, 181, 182, 183, 184});
    row(185, "df", {0, 0.43});
    intRows({186, 187, 188});
    row(189, "df", {0, 0});
    row(191, "f", {0.00001});
    row(192, "f", {1});
    row(193, "f", {1e-8});
    intRows({198});
}

void defineRows200to299() {
    rowNoCount(200, "dffff", {0, 0.0001, 0.0001, 0.001, 0.001}).readBy(readF200);
    row(201, "ddd", {1, 4, 1}).range(1, 1, 5).above(2, 0).above(3, 0);
    row(202, "df", {0, 0}).atLeast(1, 0).atLeast(2, 0);
    intRows({203});
    row(204, "f", {0});
    row(205, "df", {0, 2}).atLeast(2, 0)
        .fails("Error for F 205 in control\nTwo parameters are needed, one integer and one float\n"
               "The float should be larger than 0.0\n");
    row(206, "d", {0}).then(setThreads);
    intRows({208});
    row(209, "f", {-1});
    intRows({210});
    nonNegativeIntRows({212});
    row(213, "df", {0, 0}).atLeast(1, 0);
    row(214, "dffff", {0, 0, 0, 0, 0}).atLeast(1, 0);
    row(215, "df", {0, 0}).atLeast(1, 0);
    row(216, "df", {0, 0}).atLeast(1, 0);
    row(217, "dff", {0, 0, 0}).atLeast(1, 0);
    // The second integer may be left out. It is then set to 0, so that a value from an earlier F
    // 218 does not stay behind.
    row(218, "dd", {-10, 0}).optionalFrom(2).then([](DataSetValues& v, int nread) {
        if (nread < 2) v.i[2] = 0;
    });
    intRows({219, 221});
    row(222, "d", {1});
    intRows({223});
    row(224, "f", {100});
    row(225, "ff", {1, 0});
    intRows({226});
    // The value is also copied into position 4 of F 58, where code that looks at F 58 finds it.
    row(227, "d", {1}).then([](DataSetValues& v, int) { Fint(58, 4) = v.i[1]; });
    intRows({229, 230, 231});
    row(232, "ddf", {1, 0, 0});
    intRows({233, 234});
    // 1, 5, 10 and 21 pass silently. Any other value, 0 included, is logged but still accepted.
    row(235, "d", {0}).then([](DataSetValues& v, int) {
        const int k = v.i[1];
        if (k != 1 && k != 5 && k != 10 && k != 21)
            logPrintf("Warning: The F 235 %d data set will only work when\n"
                      "not used in combination with the F 206 data set\n\n",
                      k);
    });
    row(236, "dfff", {0, 0, 0, 0.8});
    // The group range protects the write to F237Discharge. A negative discharge fails atLeast with
    // the general line; a value from 0 up to just below 1e-20 fails the check after it, whose
    // message names the group. Each F 237 data set fills the entry of one group.
    row(237, "df", {0, -1})
        .range(1, 1, MaxF237Groups).atLeast(2, 0).atMost(2, ranges::Discharge.hi)
        .check([](const DataSetValues& v, int) { return v.r[2] >= 1e-20; })
        .orElse([](const DataSetValues& v, int) {
            return formatMessage("Error for F 237, group %d: discharge is too low\n", v.i[1]);
        })
        .then([](DataSetValues& v, int) { F237Discharge[v.i[1]] = v.r[2]; });
    // Count and values share one check so that a single message function can look at nread and add
    // its hint. The count is tested first, so positions that were not read are not judged.
    rowNoCount(238, "df", {0, -20000})
        .check([](const DataSetValues& v, int nread) { return nread >= 2 && v.i[1] >= 0 && v.r[2] >= -20000; })
        .orElse([](const DataSetValues&, int nread) {
            return std::string("Error for F 238 in control\n") +
                   (nread < 2 ? "You have to give in two numbers: an integer and a float\n\n" : "");
        });
    row(239, "dd", {50, 350}).atLeast(1, 0).atLeast(2, 0);
    nonNegativeIntRows({241});
    rowNoCount(242, "d", {100})
        .check([](const DataSetValues& v, int nread) { return nread >= 1 && v.i[1] > 0; })
        .orElse([](const DataSetValues& v, int nread) {
            if (nread < 1) return std::string("Error for F 242 in control\nHave not read any integer\n");
            return formatMessage("Error for F 242 in control\nInvalid number on data set: %d\n", v.i[1]);
        });
    row(244, "ff", {0.5, 0.8}).range(1, 0, 1).range(2, 0, 1);
    // Fint(235) is written directly, so the warning attached to the F 235 row is not given.
    // Fint(383) is set only when the third value is 1 and is left alone otherwise.
    row(245, "ddd", {0, 0, 0}).then([](DataSetValues& v, int) {
        Fint(235) = v.i[1];
        if (v.i[3] == 1) Fint(383) = 1;
    });
    row(246, "dddf", {0, 0, 0, 100}).fails("Error for F 246 in control, not correct number of parameters\n");
    // The action runs after both range tests, so it divides only with a ratio within 0..0.5.
    row(247, "ff", {6.5e7, 0.4}).range(2, 0, 0.5).range(1, 1e5, 5e10).then(deriveElasticConstants);
    intRows({248, 249});
    nonNegativeIntRows({250, 251});
    row(252, "f", {0.9}).atLeast(1, 0);
    nonNegativeIntRows({253});
    row(254, "f", {0.5});
    nonNegativeIntRows({255});
    // The count test comes first: a missing number has a line of its own.
    row(256, "f", {0.1})
        .orElse("Error for F 256 in control\nHave not read any floating point number\n")
        .atLeast(1, 0);
    nonNegativeIntRows({257, 258});
    row(259, "d", {9}).atLeast(1, 0);
    // Despite its wording the text is only logged and the data set stays accepted. It depends on
    // Fint(37) at this moment, so F 37 has to come earlier in the control file.
    row(260, "d", {0}).atLeast(1, 0).then([](DataSetValues& v, int) {
        if (v.i[1] != 0 && Fint(37) <= 1)
            logPrintf("Error in control file. The F 260 data set will only work\n"
                      "when the F 37 data set is set to 2 or 3\n\n");
    });
    row(261, "df", {0, 0.5}).atLeast(1, 0).atLeast(2, 0).then([](DataSetValues& v, int) {
        if ((v.i[1] == 16 || v.i[1] == 18) && Fint(206) > 0)
            logPrintf("Warning: The combination of F 206 and F 261 data sets in the control file will\n"
                      "give incorrect residuals\n");
    });
    row(262, "df", {0, 0.0000053}).atLeast(1, 0).atLeast(2, 0);
    // Uses the same group limit as F 237, and the action relies on it when it indexes
    // F263ZeroGradient.
    row(263, "dd", {0, -1}).range(1, 1, MaxF237Groups).atLeast(2, 0).then([](DataSetValues& v, int) {
        F263ZeroGradient[v.i[1]] = v.i[2];
    });
    intRows({264});
    row(265, "f", {0.5}).range(1, 0.001, 0.999);
    row(266, "dff", {0, 0.65, 0}).atLeast(1, 0).atLeast(2, 0).atLeast(3, 0);
    nonNegativeIntRows({267, 268});
    // The hint about two integers appears when exactly one was read. With none read, or with a
    // negative value, only the first line is printed.
    rowNoCount(269, "dd", {1, 1})
        .check([](const DataSetValues& v, int nread) { return nread >= 2 && v.i[1] >= 0 && v.i[2] >= 0; })
        .orElse([](const DataSetValues&, int nread) {
            return std::string("Error for F 269 in control\n") +
                   (nread == 1 ? "The data set needs two integers. Default F 269 1 1\n" : "");
        });
    // Positions move on the way to F 56: the third value here becomes its second, while the second
    // value stays with F 270 alone.
    row(270, "dff", {0, 0, 1}).atLeast(1, 0).range(2, 0.01, 70).range(3, 0.01, 70).then([](DataSetValues& v, int) {
        Fint(56, 1) = v.i[1];
        Freal(56, 2) = v.r[3];
    });
    nonNegativeIntRows({271, 272});
    rowNoCount(273, "df", {0, 1}).readBy(readF273);
    nonNegativeIntRows({274});
    row(275, "ff", {1.44, 1.92}).atLeast(1, 0).atLeast(2, 0);
    row(276, "d", {1}).atLeast(1, 0);
    nonNegativeIntRows({277, 278, 279, 280});
    row(281, "df", {0, 1}).atLeast(1, 0).atLeast(2, 0);
    nonNegativeIntRows({282, 283, 284});
    row(285, "dd", {0, 0}).atLeast(1, 0).atLeast(2, 0);
    rowNoCount(287, "dff", {0, 0.5, 2}).readBy(readF287);
    // The message reports how many integers were converted: 4 7 and nothing more gives "there is
    // 2".
    rowNoCount(289, "dddd", {0, 0, 0, 0})
        .check([](const DataSetValues& v, int nread) {
            return nread >= 4 && v.i[1] >= 0 && v.i[2] >= 0 && v.i[3] >= 0 && v.i[4] >= 0;
        })
        .orElse([](const DataSetValues&, int nread) {
            if (nread >= 4) return std::string("Error for F 289 in control\n");
            return formatMessage("Error for F 289 in control\nThere should be four integers on the data set. Now "
                                 "there is %d\n",
                                 nread);
        });
    row(290, "ff", {0, 0}).atLeast(1, 0).atLeast(2, 0);
    row(291, "ddd", {0, 0, 0}).atLeast(1, 0).atLeast(2, 0).atLeast(3, 0).then([](DataSetValues&, int) {
        logPrintf("Warning: The F 291 data set parameters will mostly only work\n"
                  "with F 206 0\n\n");
    });
    // Ends the run although the text begins with "Warning": 1 is refused when Fint(168) and
    // Fint(102) are both at least 1. The integer 5 passes this check. Both other data sets must be
    // read earlier to be noticed.
    row(292, "df", {0, 0})
        .atLeast(1, 0).atLeast(2, 1e-20)
        .check([](const DataSetValues& v, int) { return !(v.i[1] == 1 && Fint(168) >= 1 && Fint(102) >= 1); })
        .orElse("Warning for F 292 and F 168 and F 102 in control file\n"
                "Combining these three data sets can lead to instabilities\n"
                "If you still want to do this, use an integer 5 instead of 1 on the F 292 data set\n\n");
    row(293, "d", {0}).atLeast(1, 0).then(createResidualFile);
    nonNegativeIntRows({294});
    row(295, "f", {1}).atLeast(1, 0);
    nonNegativeIntRows({296});
    row(297, "d", {3}).range(1, 2, 4);
    // The upper limit 2e20 leaves room for the default 1e20; the two reals have no lower limit.
    row(298, "dff", {0, 1e20, 1e20}).atLeast(1, 0).atMost(2, 2e20).atMost(3, 2e20);
    nonNegativeIntRows({299});
}

}  // namespace

// Only fills the table. The checks and actions attached to the rows run later, when a data set is
// read, which is why they see the values of data sets that came before.
void defineRowsF2() {
    defineRows100to199();
    defineRows200to299();
}
