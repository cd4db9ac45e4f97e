// Rows of the control-file reader's table: F 301 to F 551.
//
// In this range every data set must have all its values converted, except
// F 411 to F 418 (tested on what the parameters hold after reading), F 329
// (never rejected) and the rows that say otherwise. A rejection ends the
// process with exit code 1 unless the row gives another.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"
#include "core/model/log.h"

#include <cmath>
#include <cstdio>

namespace {

// Rows whose rejection line has no line end ("Error for F 375 in control").
bool messageWithoutLineEnd(int n) { return n == 375 || (n >= 387 && n <= 409); }

// "Error for F 301 in control\n": the rejection line of the other rows.
const char* lineEndMessage(int n) {
    // One buffer per number, because the row keeps the pointer: a shared buffer would leave every
    // row with the last text. 32 characters are enough, as the line for a three-digit number takes
    // 27 and the closing zero.
    static char text[MaxFNumber + 1][32];
    std::snprintf(text[n], sizeof text[n], "Error for F %d in control\n", n);
    return text[n];
}

// For these numbers a line without a readable value is judged by what the position already holds.
// F 413 with no number passes while it holds its default 0.
bool countNotTested(int n) { return n >= 411 && n <= 418; }

// A row of this range with its rejection line and, where the range asks for
// it, the count test as its first check (so a following orElse names it).
DataSetRow& rowF(int n, const char* kinds, std::initializer_list<double> defaults) {
    DataSetRow& row = defineRow('F', n, kinds, defaults);
    // Comes before anything the caller chains on, so the fails() of F 433 and F 514 replaces this
    // line.
    if (!messageWithoutLineEnd(n)) row.fails(lineEndMessage(n));
    if (!countNotTested(n)) row.allRead();
    return row;
}

// The many rows of one integer or one real with v >= 0.
struct PlainRow {
    int number;
    // A double for integer rows too, because rowF takes its defaults as a list of doubles for both
    // kinds.
    double def;
};

// Numbers from F 303 to F 503 stand here, and the whole table is turned into rows by
// defineRows300, so a missing F 4xx row in defineRows400 may be in this list. Those within
// 411..418 lose the count test through countNotTested, not through anything in the table.
constexpr PlainRow NonNegativeInts[] = {
    {303, 0}, {304, 0}, {306, 0}, {308, 0}, {309, 0}, {310, 0}, {311, 0}, {312, 0}, {313, 0}, {315, 0},
    {316, 0}, {319, 0}, {320, 0}, {323, 0}, {324, 0}, {325, 0}, {327, 0}, {328, 0}, {333, 0}, {336, 0},
    {339, 0}, {342, 1}, {344, 0}, {346, 0}, {347, 0}, {348, 0}, {349, 0}, {390, 0}, {391, 0}, {392, 0},
    {393, 0}, {394, 0}, {396, 0}, {399, 0}, {400, 0}, {401, 0}, {405, 0}, {407, 0}, {408, 0}, {413, 0},
    {414, 0}, {415, 0}, {417, 0}, {419, 0}, {422, 0}, {423, 0}, {424, 0}, {425, 0}, {426, 0}, {427, 0},
    {429, 0}, {430, 0}, {432, 0}, {434, 0}, {435, 0}, {436, 0}, {437, 0}, {438, 0}, {439, 0}, {441, 1},
    {443, 0}, {444, 0}, {446, 1}, {447, 0}, {448, 0}, {455, 0}, {456, 0}, {458, 0}, {459, 0}, {460, 0},
    {462, 0}, {463, 0}, {464, 0}, {467, 1}, {468, 100}, {471, 0}, {472, 0}, {473, 0}, {474, 0}, {475, 0},
    {477, 0}, {478, 0}, {480, 0}, {481, 0}, {482, 0}, {483, 0}, {484, 0}, {485, 0}, {486, 0}, {487, 1},
    {488, 0}, {489, 0}, {492, 0}, {493, 0}, {494, 0}, {496, 0}, {497, 0}, {498, 0}, {499, 0}, {502, 0},
    {503, 0},
};

// The defaults of F 387, F 420 and F 421 are negative and so fail the v >= 0 test. A control file
// cannot give them back, which leaves them different from any accepted input.
constexpr PlainRow NonNegativeReals[] = {
    {301, 1e10}, {338, 1000}, {345, 0.00001}, {387, -1}, {388, 1}, {398, 3}, {402, 0}, {406, 0},
    {411, 0}, {420, -1}, {421, -100}, {440, 0}, {442, 0.25}, {461, 0}, {479, 0.05}, {500, 0.05},
    {501, 10}, {504, 0.6}, {510, 1}, {511, 1}, {531, 0}, {551, 0.01},
};

// Rows where only the count of values is tested.
struct CountedRow {
    int number;
    const char* kinds;
    // Rows with one kind still pass a second default of 0 to rowF, for a position they do not
    // have.
    double def1, def2;
};

// A value of any sign or size passes once it converts, so code that uses one of these as an index
// or divisor has to test it itself.
constexpr CountedRow CountOnly[] = {
    {352, "dd", 0, 0}, {353, "d", 1, 0}, {354, "dd", 0, 0}, {365, "d", 0, 0}, {366, "d", 0, 0},
    {367, "f", -1, 0}, {505, "f", 0.015, 0}, {506, "d", 1, 0}, {508, "d", 0, 0}, {509, "f", 1, 0},
    {513, "f", 0, 0}, {515, "f", 0, 0}, {517, "d", 0, 0}, {518, "d", 0, 0}, {519, "d", 0, 0},
    {520, "d", 3, 0}, {521, "d", 0, 0}, {522, "dd", 0, 0}, {523, "d", 0, 0}, {524, "d", 0, 0},
    {525, "f", 1, 0}, {526, "d", 0, 0}, {527, "f", 1, 0}, {528, "d", 0, 0}, {529, "d", 0, 0},
    {530, "d", 0, 0}, {533, "d", 1, 0}, {534, "f", -0.33, 0}, {535, "d", 0, 0}, {537, "d", 0, 0},
    {538, "d", 0, 0}, {539, "d", 0, 0}, {540, "d", 0, 0}, {542, "d", 0, 0}, {543, "f", -1, 0},
    {545, "d", 0, 0}, {546, "d", 0, 0}, {547, "d", 0, 0}, {548, "d", 0, 0}, {549, "d", 0, 0},
    {550, "d", 0, 0},
};

// Rows where only the count is tested, with a message of their own.
struct CountMessageRow {
    int number;
    const char* kinds;
    double def1, def2, def3;
    // Passed to orElse() directly after rowF(), so it belongs to the count test. It may or may not
    // end the line; the text is used as it stands.
    const char* message;
};

// --- Data sets with reading rules of their own -------------------------------

// F 317 / F 318: index, value into a table of 99 entries (1..98 settable).
void storeF317(DataSetValues& v, int) { F317Table[v.i[1]] = v.i[2]; }
// As with storeF317, the index is not tested here. The function is usable only behind the range
// test 1..98 of its row.
void storeF318(DataSetValues& v, int) { F318Table[v.i[1]] = v.i[2]; }

// Output switches: up to 20 integers within 0..199; the first that does not
// convert or lies outside ends the list (an out-of-range one is consumed but
// not stored). Never rejected.
void readF329(ControlReader& in, const DataSetRow&) {
    int count = 0;
    for (int k = 0; k < F329MaxValues; ++k) {
        int v;
        // The read is tested first, so v is compared only when it has been set. For 5 12 250 7 the
        // values 5 and 12 are stored, 250 ends the list and 7 is not read.
        if (!in.readInt(v) || v < 0 || v > 199) break;
        // Entries after the last stored one keep their earlier content; this function does not
        // clear them.
        F329Switches[k] = v;
        ++count;
    }
    logPrintf("Have read %d integers from the F 329 data set\n", count);
}

// Cohesion table: n, then n pairs X Y.
void readF330(ControlReader& in, const DataSetRow&) {
    int n = 0;
    // The upper limit protects CohesionX and CohesionY, which are filled at indices 0 to n - 1
    // without a further test.
    if (!in.readInt(n) || n < 1 || n > CohesionTableSize) rejectDataSet(1, "Error for F 330 in control - first integer\n");
    for (int k = 0; k < n; ++k) {
        double x = 0, y = 0;
        const bool read = in.readReal(x) && in.readReal(y);
        // The comparisons are written as negations so that a value that is not a number is
        // rejected too: such a value fails every >= and <=. The position in the message counts
        // pairs from 0, so an error in the second pair prints 1.
        if (!read || !(x >= 0) || !(y >= 0) || !(std::fabs(y) <= 1e8))
            rejectDataSet(1, "Error for F 330 in control, %d parameter\n", k);
        CohesionX[k] = x;
        CohesionY[k] = y;
    }
    // Set only after all n pairs have been stored, so the count does not run ahead of the table
    // contents.
    CohesionN = n;
}

// Discharge per group and block of a partitioned run.
void readF337(ControlReader& in, const DataSetRow&) {
    // Tests what F 308 holds at this moment, so its data set must come earlier in the control
    // file. This is the one rejection in the function that uses InputErrorExit and not 1.
    if (Fint(308) == 0)
        rejectDataSet(InputErrorExit, "Error in control file. The F 337 data set can only be used\n"
                          "when preceded by an F 308 (MPI) data set\n\n");
    int group = 0, block = 0;
    double q = 0;
    // The reads stop at the first value that fails, and the three are taken in the order group,
    // block, discharge.
    if (!(in.readInt(group) && in.readInt(block) && in.readReal(q)))
        rejectDataSet(1, "Error for F 337 in control: have not read three numbers\n");
    // The table holds the groups 0..99 only.
    if (group < 0 || group >= F337Groups) rejectDataSet(1, "Error for F 337 in control: 1st integer not between 0 and 99\n");
    if (block < 1 || block > 9) rejectDataSet(1, "Error for F 337 in control: 2nd integer not between 1 and 9\n");
    // Zero is an accepted discharge. The limits on group and block are tested before this line and
    // before the table is written, so neither index can leave the tested range.
    if (!(q >= 0)) rejectDataSet(1, "Error for F 337, group %d, block %d: discharge is too low\n", group, block);
    F337Table[group][block] = q;
}

// Cross-section method: three integers, and FroudeSplit when the method is 8..11.
void readF371(ControlReader& in, const DataSetRow&) {
    // Counts the integers converted so far, and nread + 1 is the position to fill next. They go
    // straight into the stored values of F 371, without local copies.
    int nread = 0;
    while (nread < 3 && in.readInt(Fint(371, nread + 1))) ++nread;
    if (nread < 3) rejectDataSet(1, "Error for F 371 in control: have not read 3 integers\n");
    // For a method outside 8..11 no fourth value is read and FroudeSplit keeps its earlier value.
    if (Fint(371) >= 8 && Fint(371) <= 11) {
        // The real is stored in FroudeSplit and not in position 4 of the row. When the read fails,
        // the message below prints whatever FroudeSplit holds then.
        const bool read = in.readReal(FroudeSplit);
        if (!read || !(FroudeSplit >= 0.01 && FroudeSplit <= 10))
            rejectDataSet(1, "Error for F 371 in control: Error for fourth parameter: FroudeSplit = %lf\n\n", FroudeSplit);
    }
}

// An integer, and a real when the integer is 3. Tested on what the
// parameters hold (no count test), except that option 3 needs its real.
void readF416(ControlReader& in, const DataSetRow&) {
    // The result is kept and not tested at once: a missing integer leaves the stored one in place,
    // and that is what the next line judges. With the default 0 the data set passes.
    const bool read = in.readInt(Fint(416));
    if (Fint(416) < 0) rejectDataSet(1, "Error for F 416 in control\n");
    // Requires the 3 to come from this data set. A 3 left from an earlier one does not make a real
    // necessary.
    if (read && Fint(416) == 3) {
        if (!in.readReal(Freal(416, 2)) || !(Freal(416, 2) >= 0)) rejectDataSet(1, "Error for F 416 3 in control\n");
    }
}

// Discontinued: always rejected, its parameters keep their defaults.
void readF495(ControlReader& in, const DataSetRow&) {
    int option = 0;
    double value = 0;
    const bool both = in.readInt(option) && in.readReal(value);
    // Complete input with an integer of 0 or more gets the text on the discontinued data set; a
    // missing number or a negative integer falls through to the general line. rejectDataSet does
    // not return, so only one of the two is printed.
    if (both && option >= 0)
        rejectDataSet(1, "F 495 data set is discontinued from 14. nov. 2023 as it will break the ponds algorithm\n\n");
    rejectDataSet(1, "Error for F 495 in control\n");
}

// nread values were converted, so the first bad position is nread + 1: after four good numbers the
// message says j=5. This fits only because the count is the single test of the F 507 row.
std::string reportF507(const DataSetValues&, int nread) {
    return formatMessage("Error for F 507 in control, j=%d\n", nread + 1);
}

// F 410: E and nu are F 247's elastic constants; the derived ones follow.
void applyF410(DataSetValues& v, int) {
    const double e = v.r[1], nu = v.r[2];
    // Writes into the values of F 247, so F 247 and F 410 share one pair of constants, and the
    // data set handled last decides them.
    Freal(247, 1) = e;
    Freal(247, 2) = nu;
    // Needs no test for zero: the row keeps nu within 0..0.5, so the divisor lies between 2 and 3.
    // With the defaults, 6.5e7 / 2.8 is about 2.32e7.
    F247Flag = e / (2.0 * (1.0 + nu));
    // Becomes 0 at nu = 0.5, which the row accepts. The division is then skipped, a line is logged
    // and F247SecondDerived keeps its value. At nu = 0.4 the divisor is 0.28.
    const double divisor = (1.0 - 2.0 * nu) * (1.0 + nu);
    if (divisor == 0.0)
        logPrintf("Warning: F 247: Poisson ratio %lf gives no value for a derived elastic constant; the earlier value is kept\n",
                  nu);
    else
        F247SecondDerived = e * nu / divisor;
}

// Defines the rows of the three tables first and then the single rows from F 305 to F 397. The
// tables also reach into F 4xx and F 5xx, so this function is not limited to the three hundreds.
void defineRows300() {
    for (const PlainRow& r : NonNegativeInts) rowF(r.number, "d", {r.def}).atLeast(1, 0);
    for (const PlainRow& r : NonNegativeReals) rowF(r.number, "f", {r.def}).atLeast(1, 0);
    for (const CountedRow& r : CountOnly) rowF(r.number, r.kinds, {r.def1, r.def2});

    static constexpr CountMessageRow withMessage[] = {
        {369, "d", 0, 0, 0, "Error for F 369 in control: have not read 1 number\n"},
        {372, "d", 0, 0, 0, "Error for F 372 in control: have not read 1 number\n"},
        {373, "d", 0, 0, 0, "Error for F 373 in control: have not read 1 number\n"},
        {377, "d", 0, 0, 0, "Error for F 377 in control: Have not read one number"},
        {378, "d", 0, 0, 0, "Error for F 378 in control: Have not read one number"},
        {379, "dff", 0, 5, 0.001, "Error for F 379 in control: Have not read three numbers"},
        {380, "d", 0, 0, 0, "Error for F 380 in control: Have not read one number"},
        {382, "d", 0, 0, 0, "Error for F 382 in control: Have not read one number"},
        {383, "d", 0, 0, 0, "Error for F 383 in control: Have not read one number"},
        {384, "ff", -1e20, -1e20, 0, "Error for F 384 in control: Have not read two numbers"},
        {385, "df", 0, 0, 0, "Error for F 385 in control: Have not read two numbers"},
        {386, "dd", 0, 0, 0, "Error for F 386 in control: Have not read two integers: Flag + MaxNo"},
    };
    for (const CountMessageRow& r : withMessage) rowF(r.number, r.kinds, {r.def1, r.def2, r.def3}).orElse(r.message);

    // A value other than 0 is accepted only while Fint(15) is 0; F 305 0 passes whatever F 15
    // holds.
    rowF(305, "d", {0}).atLeast(1, 0).check([](const DataSetValues& v, int) { return Fint(15) == 0 || v.i[1] == 0; });
    rowF(314, "dd", {0, 0}).range(1, 0, 1000).range(2, 0, 10);
    rowF(317, "dd", {0, 0}).range(1, 1, 98).above(2, 0).then(storeF317);
    // For integers, at least 1 is the same limit as the above 0 of F 317, so both tables take only
    // positive values.
    rowF(318, "dd", {0, 0}).range(1, 1, 98).atLeast(2, 1).then(storeF318);
    rowF(322, "dd", {0, 0}).atLeast(1, 0).atLeast(2, 0);
    rowF(326, "fd", {1, 0}).atLeast(1, 0).atLeast(2, 0);
    // Uses defineRow directly, which leaves out the count test and the rejection line. The row has
    // no kinds or defaults, because readF329 puts its values into F329Switches and not into the
    // row's own positions.
    defineRow('F', 329, "", {}).readBy(readF329);
    defineRow('F', 330, "d", {0}).readBy(readF330);
    rowF(331, "d", {2}).above(1, 1);
    rowF(332, "f", {1}).atLeast(1, -0.001);
    rowF(334, "ff", {1, 0.2}).atLeast(1, -0.001).atLeast(2, 0);
    rowF(335, "f", {1e50}).atLeast(1, -0.001);
    defineRow('F', 337, "", {}).readBy(readF337);
    rowF(340, "d", {0}).range(1, 1, 9);
    rowF(341, "d", {0}).range(1, 0, 9);
    // 0, 1 and 2 pass without a condition; 3 and higher need Fint(168) to be set already. The
    // special message belongs to that check alone, so a negative value gets the general line.
    rowF(343, "d", {0})
        .atLeast(1, 0)
        .check([](const DataSetValues& v, int) { return v.i[1] < 3 || Fint(168) != 0; })
        .orElse("Error for F 343 in control\nThis data set must only be used with the F 168 data set\n\n");
    // The first value has no limit of its own, but being at least the second, which must not be
    // negative, it cannot be negative either.
    rowF(350, "ffff", {0, 0, 0, 0})
        .check([](const DataSetValues& v, int) { return v.r[1] >= v.r[2]; })
        .atLeast(2, 0).atLeast(3, 0).atLeast(4, 0)
        .then([](DataSetValues&, int) { F350Flag = 1; });
    rowF(351, "df", {0, 1}).atLeast(1, 0).atLeast(2, 0.0001);
    rowF(355, "df", {0, 0.5}).atLeast(1, 0);
    rowF(356, "d", {0}).atLeast(1, 0).then([](DataSetValues& v, int) { F356Copy = v.i[1]; });
    rowF(357, "df", {0, 1e30}).atLeast(1, -10).atLeast(2, 0);
    // The 2nd and 4th size the extra rasters; a size that cannot be
    // allocated is reported by the structured allocation.
    rowF(358, "ddddff", {0, 0, 0, 0, 0, 0})
        .above(1, 0)
        .check([](const DataSetValues& v, int) { return v.i[2] >= v.i[1]; });
    rowF(359, "ff", {0, 0.001}).atLeast(1, -10).atLeast(2, 0);
    rowF(360, "df", {0, 1.1}).atLeast(1, 0).atLeast(2, 0.00001);
    rowF(361, "df", {0, 0}).atLeast(1, 0).absAtMost(2, 2);
    rowF(362, "d", {0}).range(1, 0, 3);
    rowF(363, "ff", {1, 1}).then([](DataSetValues&, int) { F363Marker = 1; });
    rowF(364, "ff", {0, 0}).then([](DataSetValues&, int) { F364Marker = 1; });
    rowF(368, "dffffd", {2, 0.001, 0.1, 0.2, 0.3, 4})
        .orElse("Error for F 368 in control: have not read 6 numbers\n")
        .then([](DataSetValues&, int) { F368Flag = 1; });
    // Two checks so that the 4th value can have its own message. With nj = 20 it may run from 2 to
    // 18: 19 fails the first check with the general line, 1 fails the second with the line about
    // the 4th parameter. nj must be set before this data set is tested.
    rowF(370, "ddddd", {0, 0, 0, 0, 0})
        .orElse("Error for F 370 in control: have not read 5 integers\n")
        .check([](const DataSetValues& v, int) { return v.i[3] >= v.i[2] && v.i[4] < nj - 1 && v.i[5] > 0; })
        .check([](const DataSetValues& v, int) { return v.i[4] > 1; })
        .orElse("Error for F370, 4th parameter must be larger than 1\n");
    defineRow('F', 371, "dddf", {0, 0, 0, 1}).readBy(readF371);
    rowF(374, "d", {1})
        .orElse("Error for F 374 in control: have not read 1 number\n")
        .then([](DataSetValues& v, int) { F374Copy = v.i[1]; });
    // The value is stored a second time in Freal(41), and F4142Choice is set to 375 to go with it.
    rowF(375, "f", {0}).range(1, 0, 10000).then([](DataSetValues& v, int) {
        Freal(41) = v.r[1];
        F4142Choice = 375;
    });
    // Writes 3 to the first value of F 285 whatever the two reals are, without passing through the
    // tests of the F 285 row.
    rowF(376, "ff", {0, 0})
        .orElse("Error for F 376 in control: Have not read two numbers")
        .then([](DataSetValues&, int) { Fint(285, 1) = 3; });
    rowF(381, "ff", {0, 0})
        .check([](const DataSetValues& v, int) { return v.r[1] <= v.r[2]; })
        .then([](DataSetValues&, int) { F381Flag = 1; });
    // Only 0 is refused; negative integers are accepted.
    rowF(389, "d", {1000000}).check([](const DataSetValues& v, int) { return v.i[1] != 0; });
    rowF(395, "dff", {0, 0, 0}).atLeast(1, 0).atLeast(2, 0).atLeast(3, 0);
    rowF(397, "ddff", {0, 0, 0.1, 0.1}).atLeast(1, 0).atLeast(2, 0).range(3, 0.000001, 1000).range(4, 0.000001, 1000);
}

void defineRows400() {
    rowF(403, "df", {1, 0.02}).atLeast(2, 0);
    rowF(404, "df", {0, 0.1}).atLeast(2, 0);
    rowF(409, "df", {0, 0}).atLeast(1, 0).atLeast(2, 1e-20);
    // The same limits for the two constants as on the F 247 row. applyF410 depends on them, as it
    // divides by 1 + nu without a test.
    rowF(410, "ffd", {6.5e7, 0.4, 0}).range(2, 0, 0.5).range(1, 1e5, 5e10).atLeast(3, 0).then(applyF410);
    // 0 is refused only while Fint(56) is 204. Since F 412 has no count test, a line without a
    // number is judged by the value already stored, 1 by default.
    rowF(412, "d", {1})
        .atLeast(1, 0)
        .check([](const DataSetValues& v, int) { return v.i[1] != 0 || Fint(56) != 204; })
        .orElse("Error for combination of F 412 and F 56 in control file.\n"
                "The slide will affect more than one layer.\n");
    defineRow('F', 416, "df", {0, 100}).readBy(readF416);
    rowF(418, "f", {0.2}).range(1, 0, 10);
    rowF(428, "f", {-1}).range(1, 0, 1).check([](const DataSetValues&, int) { return Fint(36) == 7; });
    rowF(431, "df", {0, 0}).atLeast(1, 0);
    rowF(433, "df", {0, 0.3}).atLeast(1, 0).range(2, 0, 1000).fails("Error for F 433 in control. Are two numbers given?\n");
    rowF(445, "f", {1}).range(1, 0, 1);
    // A first value from -10 to 0 leaves the second one free. Above 0 the second must not be
    // smaller: 5 8 passes, 5 3 is rejected.
    rowF(449, "dd", {0, 0}).atLeast(1, -10).check([](const DataSetValues& v, int) {
        return v.i[1] <= 0 || v.i[2] >= v.i[1];
    });
    rowF(450, "df", {0, 0}).atLeast(1, 0).atLeast(2, 0);
    // Needs F 412 to be other than 0 and F 37 to be 3 at the time of reading. Each orElse() names
    // the check just before it, so moving a check away from its message would print the wrong
    // advice.
    rowF(451, "df", {0, 0})
        .atLeast(1, 0).atLeast(2, 0)
        .check([](const DataSetValues&, int) { return Fint(412) != 0; })
        .orElse("Error for combination of F 451 and F 412 in control file.\n"
                "The smoothing will affect more than one layer.\n")
        .check([](const DataSetValues&, int) { return Fint(37) == 3; })
        .orElse("The F 451 data set is only used in combination with the F 37 3 data set\n"
                "An alternative is the F 144 data set\n\n");
    // Raises Fint(353) to 5 when it is lower and leaves a higher value alone: its default 1
    // becomes 5, an 8 stays 8.
    rowF(452, "ffd", {0.5, 0.5, 9}).atLeast(1, 0).atLeast(2, 0).atLeast(3, 1).then([](DataSetValues&, int) {
        if (Fint(353) < 5) Fint(353) = 5;
    });
    rowF(453, "d", {0})
        .atLeast(1, 0)
        .check([](const DataSetValues& v, int) { return v.i[1] == 0 || Fint(37) == 3; })
        .orElse("Error for F 453 in control: The option can only be used with F 37 3\n");
    rowF(454, "d", {1}).above(1, 0);
    rowF(457, "f", {1}).atLeast(1, 0.01);
    rowF(465, "dd", {200, 200}).above(1, 0).above(2, 0);
    rowF(466, "f", {0}).range(1, 0, 1);
    rowF(469, "f", {2}).range(1, 0.9, 2.1).then([](DataSetValues& v, int) { Freal(58, 6) = v.r[1]; });
    rowF(470, "d", {0}).range(1, 0, 10);
    // Only 2 and 3 change the coefficient; other accepted values leave it as it was.
    rowF(476, "d", {0}).atLeast(1, 0).then([](DataSetValues& v, int) {
        if (v.i[1] == 2) F476Coefficient = 0.085;
        if (v.i[1] == 3) F476Coefficient = 0.47;
    });
    rowF(490, "df", {1, 0.2}).atLeast(1, 0).atLeast(2, 0);
    rowF(491, "f", {0.01}).range(1, 0, 1);
    // The row exists so that the parameters of F 495 have their defaults of 0; readF495 rejects
    // any data set given for it.
    defineRow('F', 495, "df", {0, 0}).readBy(readF495);
    rowF(507, "ffffffffff", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}).orElse(reportF507);
    rowF(512, "ff", {0, 0}).atLeast(1, 0).atLeast(2, 0);
    rowF(514, "dff", {0, 0, 1}).atLeast(3, 1e-20).fails("Error for F 514 in control: Default: F 514 0 0.0 1.0\n");
    rowF(516, "ddd", {1, 1, 1}).above(1, 0).above(2, 0).above(3, 0);
    // An option of 1 is refused outright. The second value has no lower limit of its own, so 0 -1
    // 0 passes, while 0 2 1 fails because the third is below the second.
    rowF(532, "dff", {0, 0, 0})
        .check([](const DataSetValues& v, int) { return v.i[1] != 1; })
        .check([](const DataSetValues& v, int) { return v.r[3] >= v.r[2]; })
        .atLeast(3, 0);
    rowF(536, "df", {0, 0}).atLeast(1, 0).range(2, 0, 1);
    // The stored value is 1000 times the one in the control file: F 541 2 leaves 2000 in position
    // 1. Code that uses it must not scale it again.
    rowF(541, "f", {1e20}).then([](DataSetValues& v, int) { v.r[1] *= 1000.0; });
    rowF(544, "ff", {1, 1}).atLeast(1, 0).atLeast(2, 0);
}

}  // namespace

// Sets up the rows only; values are read and tested later. The two calls do not depend on each
// other, as neither looks at rows or values of the other.
void defineRowsF3() {
    defineRows300();
    defineRows400();
}
