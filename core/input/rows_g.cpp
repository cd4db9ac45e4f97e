// Rows of the control-file reader's table: G data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"
#include "core/model/log.h"
#include "core/model/records.h"

#include <cstring>
#include <initializer_list>

namespace {
// Reads integers into the targets in order; stops at the first that does not convert
// (it and the rest keep their values). Returns the count converted.
int readInts(ControlReader& in, std::initializer_list<int*> targets) {
    // The count tells a caller how far the line went: readG4 goes on only when it is 3, and
    // readG28 adds the integer and real counts to test for 7.
    int n = 0;
    for (int* t : targets) {
        if (!in.readInt(*t)) break;
        ++n;
    }
    return n;
}

int readReals(ControlReader& in, std::initializer_list<double*> targets) {
    int n = 0;
    for (double* t : targets) {
        if (!in.readReal(*t)) break;
        ++n;
    }
    return n;
}

// Both ends belong to the range, and a range with hi below lo holds no value.
bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

// --- G 3 and G 30: the vertical levels ---

// Levels 1 .. nk into the G 3 table; each must convert and not fall below the
// one before it (level 1 is compared with `first`, or with itself when null).
// Returns the number of the first bad level, 0 when all are good.
int readLevels(ControlReader& in, const double* first) {
    // Levels are numbered from 1, so G3Level[0] is left alone. Callers test nk against MaxG3Levels
    // first, because this loop writes up to G3Level[nk].
    for (int k = 1; k <= nk; ++k) {
        if (!in.readReal(G3Level[k])) return k;
        // With a null `first`, level 1 is compared with itself and passes. Equal neighbours pass
        // too: 0, 50, 50 is good, while 0, 50, 40 stops at k = 3 because 40 < 50.
        const double before = k > 1 ? G3Level[k - 1] : (first ? *first : G3Level[1]);
        if (G3Level[k] < before) return k;
    }
    return 0;
}

void rejectTooManyLevels(const char* letters) {
    rejectDataSet(1, "Input error for %s in control: G 1 gives %d levels, at most %d are possible\n", letters, nk,
                  MaxG3Levels);
}

void readG3(ControlReader& in, const DataSetRow&) {
    if (nk > MaxG3Levels) rejectTooManyLevels("G 3");
    if (const int bad = readLevels(in, nullptr)) rejectDataSet(1, "Input error for G 3 in control, j= %d\n", bad);
    // Kept apart from the table because readG30 overwrites G3Level but still needs the level 1
    // that G 3 gave as its lower bound.
    G3FirstValue = G3Level[1];
    G3Flag = 1;
}

// Puts new levels in the same table as G 3. G3FirstValue is not changed here, so a further G 30 is
// held against the same G 3 value, not against the previous G 30.
void readG30(ControlReader& in, const DataSetRow&) {
    if (nk > MaxG3Levels) rejectTooManyLevels("G 30");
    if (readLevels(in, &G3FirstValue)) rejectDataSet(1, "Input error for G 30 in control");
}

// --- G 4 and G 5: indexes and one value per fraction (stored only) ---

bool indexesInGrid(int i, int j, int k) { return within(i, 0, ni + 4) && within(j, 0, nj + 4) && within(k, 0, nk + 4); }

void readFractionValues(ControlReader& in) {
    // Caps the loop at the size of the table. G 4 and G 5 both fill G45Values, so the later of the
    // two overwrites the values it reads, and a short list leaves the rest as they were.
    const int n = nfractions < MaxFractions ? nfractions : MaxFractions;
    for (int f = 1; f <= n; ++f)
        if (!in.readReal(G45Values[f])) return;
}

void readG4(ControlReader& in, const DataSetRow&) {
    // G 4's indexes are the first indexes of G 5.
    const int got = readInts(in, {&Gint(4, 1), &Gint(4, 2), &Gint(4, 3)});
    // G 5 keeps first and second indexes in turn, so the three indexes of G 4 go to its slots 1, 3
    // and 5; slots 2, 4 and 6 stay untouched.
    Gint(5, 1) = Gint(4, 1);
    Gint(5, 3) = Gint(4, 2);
    Gint(5, 5) = Gint(4, 3);
    // The test uses the stored fields, so an index that did not convert is judged by the value it
    // already had.
    if (!indexesInGrid(Gint(4, 1), Gint(4, 2), Gint(4, 3))) rejectDataSet(1, "Input error for G 4 in control");
    // The fraction values follow the third index, so they are read only when all three indexes
    // converted.
    if (got == 3) readFractionValues(in);
}

void readG5(ControlReader& in, const DataSetRow&) {
    const int got = readInts(in, {&Gint(5, 1), &Gint(5, 2), &Gint(5, 3), &Gint(5, 4), &Gint(5, 5), &Gint(5, 6)});
    // The reverse of the copy in readG4: the first indexes of G 5 become the indexes of G 4, so
    // both data sets agree whichever is read last.
    Gint(4, 1) = Gint(5, 1);
    Gint(4, 2) = Gint(5, 3);
    Gint(4, 3) = Gint(5, 5);
    if (!indexesInGrid(Gint(5, 1), Gint(5, 3), Gint(5, 5)))
        rejectDataSet(1, "Input error for G 5 in control\nWrong first indexes");
    if (!indexesInGrid(Gint(5, 2), Gint(5, 4), Gint(5, 6)))
        rejectDataSet(1, "Input error for G 5 in control\nWrong second indexes");
    // Equal first and second indexes pass and select a single index in that direction.
    if (Gint(5, 1) > Gint(5, 2) || Gint(5, 3) > Gint(5, 4) || Gint(5, 5) > Gint(5, 6))
        rejectDataSet(1, "Input error for G 5 in control\nWrong match beween indexes");
    if (got == 6) readFractionValues(in);
}

// --- Counted lists numbered from 1: the count is raised, then tested ---

void readG7(ControlReader& in, const DataSetRow&) {
    // The test comes before the increment because the raised count is itself the index of the new
    // record; slot 0 is not used. It protects the write below only as long as rejectDataSet does
    // not return.
    if (G7Count + 1 > MaxG7) rejectDataSet(1, "Input error for G 7 in control\nData sets must not exceed 19\n");
    // The count goes up before anything is read, so a data set that ends early still takes a place
    // in the list.
    G7Record& g = G7List[++G7Count];
    for (int k = 0; k < 8; ++k) {
        // An integer that does not convert ends the data set, and the four reals after the loop
        // are then not read.
        if (!in.readInt(g.i[k])) return;
        in.skipBlanks();
    }
    readReals(in, {&g.r[0], &g.r[1], &g.r[2], &g.r[3]});
}

// G 10 and G 11 share one list; G 11 gives the second real, G 10 sets it to 2.0.
void readG10or11(ControlReader& in, int number) {
    const char* countMessage = number == 10 ? "Input error for G 10 in control\nData sets must not exceed 19\n"
                                            : "Input error for G 11 in control\nData sets must not exceed 19\n";
    if (G10Count + 1 > MaxG10) rejectDataSet(1, "%s", countMessage);
    G10Record& g = G10List[++G10Count];
    // `got` runs from 0 to 7: six integers, then one real. With five integers it stays 5 and no
    // real is tried; only at 7 does G 11 go on to its second real.
    int got = readInts(in, {&g.ifirst, &g.ilast, &g.jfirst, &g.jlast, &g.kfirst, &g.klast});
    if (got == 6) got += readReals(in, {&g.r[0]});
    if (number == 10)
        g.r[1] = 2.0;
    else if (got == 7)
        in.readReal(g.r[1]);
    // Cell indexes run from 2 to the grid size plus 1: with ni = 20, an ilast of 21 passes and 22
    // is rejected. Fields that were not read take part with the values the record already held.
    const bool ok = g.ilast <= ni + 1 && g.jlast <= nj + 1 && g.klast <= nk + 1 && g.ifirst >= 2 && g.jfirst >= 2 &&
                    g.kfirst >= 2;
    if (!ok) rejectDataSet(1, "Input error for G %d in control", number);
}

void readG12(ControlReader& in, const DataSetRow&) {
    if (G12Count + 1 > MaxG12) rejectDataSet(1, "Input error for G 12 in control\nData sets must not exceed 19\n");
    G12Record& g = G12List[++G12Count];
    // Never more than MaxFractions values are read or tested, whatever nfractions says; the
    // warning at the end tells the user when some were left out.
    const int n = nfractions < MaxFractions ? nfractions : MaxFractions;
    if (in.readInt(g.code))
        for (int f = 1; f <= n; ++f)
            if (!in.readReal(g.value[f])) break;
    if (!within(g.code, 1, 9)) rejectDataSet(1, "Input error for G 12, first parameter, in control");
    // Written as a negated range so that a NaN, which fails every comparison, is rejected as well.
    // The loop covers all n values, also those after one that did not convert.
    for (int f = 1; f <= n; ++f)
        if (!(g.value[f] >= 0 && g.value[f] <= 1)) rejectDataSet(1, "Input error for G 12, concentration, in control");
    if (nfractions > MaxFractions)
        logPrintf("Warning, only the first 50 sediment sizes\nare read on G 12 data sets\n"
                  "To avvoid this, recompiliation is necessary\n\n");
}

void readG13(ControlReader& in, const DataSetRow&) {
    if (G13Count + 1 > MaxG13) rejectDataSet(1, "Input error for G 13 in control\nData sets must not exceed 499\n");
    G13Record& g = G13List[++G13Count];
    readInts(in, {&g.code, &g.ifirst, &g.ilast, &g.jfirst, &g.jlast, &g.kfirst, &g.klast});
    // The code may be 0 to 4, and the index limits are those of G 10 and G 11.
    const bool ok = within(g.code, 0, 4) && g.ilast <= ni + 1 && g.jlast <= nj + 1 && g.klast <= nk + 1 &&
                    g.ifirst >= 2 && g.jfirst >= 2 && g.kfirst >= 2;
    if (!ok) rejectDataSet(1, "Input error for G 13 in control");
}

void readG14(ControlReader& in, const DataSetRow&) {
    if (G14Count + 1 > MaxG14) rejectDataSet(1, "Input error for G 14 in control\nData sets must not exceed 29\n");
    G14Record& g = G14List[++G14Count];
    readInts(in, {&g.code, &g.i, &g.j, &g.k});
    // A single cell instead of a range, so each index is held between 2 and the grid size plus 1:
    // with nk = 11, k may be 2 to 12.
    const bool ok = within(g.code, 1, 6) && within(g.i, 2, ni + 1) && within(g.j, 2, nj + 1) && within(g.k, 2, nk + 1);
    if (!ok) rejectDataSet(1, "Input error for G 14 in control");
}

void readG18(ControlReader& in, const DataSetRow&) {
    if (G18Count + 1 > MaxG18) rejectDataSet(InputErrorExit, "Increase array for G 18 and recompile\n");
    G18Record& g = G18List[++G18Count];
    // Stops at the first real that does not convert; the record stays counted and its remaining
    // values keep what they had.
    for (int k = 0; k < 6; ++k) {
        if (!in.readReal(g.value[k])) return;
        in.skipBlanks();
    }
}

void readG22(ControlReader& in, const DataSetRow&) {
    if (G22Count + 1 > MaxG22)
        rejectDataSet(1, "Input error for G 22 in control\nNumber of data sets must not exceed 19\n");
    G22Record& g = G22List[++G22Count];
    if (readInts(in, {&g.ifirst, &g.ilast, &g.jfirst, &g.jlast}) == 4)
        readReals(in, {&g.zlow, &g.zhigh, &g.coefficient});
    // Tighter than the G 13 test: the last indexes stop at ni and nj, not one above, and each pair
    // must be in order. Equal limits pass, and a NaN among the reals makes the test fail.
    const bool ok = g.ilast <= ni && g.jlast <= nj && g.ifirst >= 2 && g.jfirst >= 2 && g.ifirst <= g.ilast &&
                    g.jfirst <= g.jlast && g.zlow <= g.zhigh && g.coefficient >= 1e-5;
    if (!ok) rejectDataSet(1, "Input error for G 22 in control\n");
}

// --- Counted lists numbered from 0: the record goes to index count ---

void readG28(ControlReader& in, const DataSetRow&) {
    // Numbered from 1 for the messages, while the record itself goes to index G28Count, one lower.
    const int occurrence = G28Count + 1;
    // The list holds 20 rating curves; a 21st is refused.
    if (G28Count >= MaxG28)
        rejectDataSet(InputErrorExit, "Error for G 28 in the control file, %d occurrence\n", occurrence);
    G28Record& g = G28List[G28Count];
    int got = readInts(in, {&g.ifirst, &g.ilast, &g.jfirst, &g.jlast});
    if (got == 4) got += readReals(in, {&g.a, &g.b, &g.c});
    if (got == 7) in.skipBlanks();
    // All seven values must have converted. The last indexes must stay two below the grid size:
    // with ni = 20, ilast may be at most 18.
    const bool ok = got == 7 && g.ifirst <= g.ilast && g.jfirst <= g.jlast && g.ilast <= ni - 2 && g.jlast <= nj - 2 &&
                    g.b >= 1 && g.b <= 3 && g.c >= 1 && g.c <= 3;
    if (!ok) rejectDataSet(InputErrorExit, "Error for G 28 in the control file, %d occurrence\n", occurrence);
    // Raised only after the checks, so the count covers accepted curves only.
    ++G28Count;
}

void readG41(ControlReader& in, const DataSetRow&) {
    if (G41Count >= MaxG41) rejectDataSet(1, "Input error for G 41 in control - too many data sets");
    G41Record& g = G41List[G41Count];
    readInts(in, {&g.variable, &g.n});
    // n must be checked before the loop, since it decides how many elements of point are written.
    if (g.variable < 0 || !within(g.n, 1, MaxProfilePoints)) rejectDataSet(1, "Input error for G 41 in control");
    // An incomplete pair ends the reading, but the data set is still counted and n keeps the
    // number that was given.
    for (int p = 0; p < g.n; ++p)
        if (readReals(in, {&g.point[p].coordinate, &g.point[p].value}) < 2) break;
    ++G41Count;
}

void readG42(ControlReader& in, const DataSetRow&) {
    if (G42Count >= MaxG42) rejectDataSet(1, "Too many G 42 data sets\n");
    // The count is raised before the two integers are read, so a short data set still takes its
    // place.
    G42Record& g = G42List[G42Count++];
    readInts(in, {&g.first, &g.second});
}

// --- Single data sets with reading rules of their own ---

void readG24(ControlReader& in, const DataSetRow&) {
    int n = 0;
    // A count of 0 passes: the table is then cleared and the loop below does not run.
    if (!in.readInt(n) || n < 0) rejectDataSet(1, "The G 24 data set has to include a positive integer first\n");
    if (n > MaxExportVariables) rejectDataSet(1, "Too many points in G 24 data set\n");
    // Clears what an earlier G 24 left behind, so entries beyond n are zero and subcode stays 0
    // for letters other than Z.
    std::memset(ExportVariables, 0, sizeof ExportVariables);
    Gint(24) = n;
    // Taken from the F fields as they stand now. The same goes for F 134, F 37, F 385, nk and
    // nfractions below, so the outcome depends on what has been set before G 24 is read.
    const bool slides = Fint(236) != 0 || Fint(404) != 0;
    for (int v = 1; v <= n; ++v) {
        ExportVariable& e = ExportVariables[v - 1];
        int c = ' ';
        // Skips at most nine blanks to find the letter. If all ten characters are blank, the
        // letter is stored as a blank.
        for (int k = 0; k < 10; ++k) {
            c = in.getChar();
            if (c != ' ') break;
        }
        e.letter = static_cast<char>(c);
        // Z carries its extra integer between the letter and the level, so it must be read before
        // the two integers common to all variables.
        if (e.letter == 'Z') {
            if (!in.readInt(e.subcode) || !within(e.subcode, 100, 1000))
                rejectDataSet(1, "Error for G 24 data set. The Z variable needs an extra integer\n\n");
            // Only subcodes 100 and 101 depend on slides; 250, for instance, passes without them.
            if ((e.subcode == 100 || e.subcode == 101) && !slides)
                rejectDataSet(1, "Error for G 24 data set. The Z variable is only used with slides\n\n");
        }
        if (e.letter == 'M' && !slides)
            rejectDataSet(1, "Error for G 24 data set. The M variable is only used with slides\n\n");
        // The larger of nk and F 134 is the limit: with nk = 11 and F 134 = 15, levels 0 to 15 are
        // accepted.
        const int topLevel = nk > Fint(134) ? nk : Fint(134);
        const bool ok = readInts(in, {&e.level, &e.size}) == 2 && within(e.level, 0, topLevel) &&
                        within(e.size, 0, nfractions);
        if (!ok) rejectDataSet(1, "Error in G 24 data set, variable no. %d\n", v);
        if (e.letter == 'N' && Fint(37) != 3)
            rejectDataSet(1, "Error in G 24 data set. The N variable can not be used when the F 37 data set is not 3\n");
        if (e.letter == 'j' && Fint(385) == 0)
            rejectDataSet(1, "Error in G 24 data set. The j variable can only be used when the F 385 data set is above zero\n");
    }
}

// G 25: the group of each block; each integer is tested as soon as it is read.
void readG25(ControlReader& in, const DataSetRow&) {
    const bool got = in.readInt(Gint(25));
    // Tested before `got` is looked at, so a count that did not convert is judged by the value
    // already in Gint(25). The test also keeps the loop within BlockGroup.
    if (!within(Gint(25), 1, MaxBlocks)) rejectDataSet(1, "Error first integer on G 25 data set\n");
    if (!got) return;
    for (int b = 1; b <= Gint(25); ++b) {
        if (!in.readInt(BlockGroup[b])) return;
        // The message counts the leading integer too, so block 1 is integer no. 2.
        if (!within(BlockGroup[b], 0, 20)) rejectDataSet(1, "Error for integer no. %d on G 25 data set\n", b + 1);
    }
}

void readG26(ControlReader& in, const DataSetRow&) {
    const bool got = in.readInt(Gint(26));
    if (!within(Gint(26), 1, MaxG26Blocks)) rejectDataSet(1, "Error first integer on G 26 data set\n");
    if (!got) return;
    // Here a missing integer is rejected, whereas readG25 simply stops at one.
    for (int b = 1; b <= Gint(26); ++b)
        if (!in.readInt(G26Flag[b]) || !within(G26Flag[b], 0, 10))
            rejectDataSet(1, "Error after reading %d integer in the G 26 data set\n", b + 1);
}

void readG27(ControlReader& in, const DataSetRow&) {
    // The number of integers to read comes from F 308, not from G 27 itself, so F 308 has to be
    // set before this data set is read.
    const int n = Fint(308);
    if (n < 2)
        rejectDataSet(InputErrorExit, "Error for G 27 data set in control file. The F 308 data set\n"
                          "must be present in the control file and have an integer above 1\n\n");
    if (n > MaxG27Partitions)
        rejectDataSet(InputErrorExit, "Error for MPI parameters: recompile with increased divisionMPI array\n\n");
    for (int k = 0; k < n; ++k) {
        // k integers have been read when number k + 1 fails: with n = 4 and a failure at k = 2,
        // the message reports 2 present and 4 required.
        if (!in.readInt(G27Partition[k]))
            rejectDataSet(InputErrorExit,
                          "Error for G 27 data set: only %d integers are present.Required number of integers are %d\n\n",
                          k, n);
        // Equal neighbours pass: 0, 5, 5 is accepted, while 0, 5, 3 is rejected at k = 2.
        if (k > 0 && G27Partition[k] < G27Partition[k - 1])
            rejectDataSet(InputErrorExit, "Error in G 27 data set: integers have to be givein in rising order\n\n");
    }
}

void readG31(ControlReader& in, const DataSetRow&) {
    // Index and value are read into locals, so the table and the G 31 fields change only after
    // both have been checked. Index also selects the element of G31Factor to write.
    int index = 0;
    if (!in.readInt(index) || !within(index, 1, MaxG31))
        rejectDataSet(1, "Input error for G 31 in control - first parameter");
    double value = 0;
    if (!in.readReal(value) || !(value >= 0)) rejectDataSet(1, "Input error for G 31 in control - second parameter");
    G31Factor[index] = value;
    Gint(31, 1) = index;
    Greal(31, 2) = value;
}

void readG40(ControlReader& in, const DataSetRow&) {
    const bool got = in.readInt(Gint(40));
    // The count is checked before it limits the writes to G40Points, and also when it did not
    // convert.
    if (!within(Gint(40), 1, MaxProfilePoints)) rejectDataSet(1, "Input error for G 40 in control");
    if (!got) return;
    for (int p = 0; p < Gint(40); ++p)
        if (readReals(in, {&G40Points[p].coordinate, &G40Points[p].value}) < 2) return;
}

// G 50 and G 51 report a bad value, keep it and read on; a value that does
// not convert ends the reading.
void readG50(ControlReader& in, const DataSetRow&) {
    for (int p = 1; p <= 10; ++p) {
        const bool got = in.readInt(Gint(50, p));
        // The message numbers the integers from 0, so p = 1 is reported as no. 0; readG51 numbers
        // its values from 1. Logging comes before the return so that a failed conversion is
        // reported too.
        if (!got || !within(Gint(50, p), 0, 2))
            logPrintf("Error for G 50 data set in control file\nInteger no. %d = %d\n", p - 1, Gint(50, p));
        if (!got) return;
    }
}

void readG51(ControlReader& in, const DataSetRow&) {
    const int n = nfractions < MaxFractions ? nfractions : MaxFractions;
    for (int f = 1; f <= n; ++f) {
        const bool got = in.readReal(G51Factor[f]);
        if (!got || !(G51Factor[f] >= 0))
            logPrintf("Error for G 51 data set in control file\nInteger no. %d = %lf\n", f, G51Factor[f]);
        if (!got) return;
    }
}

// Shared by G 2 and G 29. Both ranges lie within 2 to ni and 2 to nj and must be in order; with ni
// = 20, 2 to 20 passes, 5 to 5 passes and 1 to 20 does not.
bool inPlan(int ifirst, int ilast, int jfirst, int jlast) {
    return 2 <= ifirst && ifirst <= ilast && ilast <= ni && 2 <= jfirst && jfirst <= jlast && jlast <= nj;
}

// Shared by G 6 and G 62, which differ in the upper tolerance limit they pass: 1e7 for G 6 and 10
// for G 62.
bool g6Ranges(int first, int second, int third, double relax, double tolerance, double toleranceMax) {
    return within(first, 0, MaxCeller) && second >= 0 && third >= 0 && relax >= 1e-5 && relax <= 10 &&
           tolerance >= 1e-10 && tolerance <= toleranceMax;
}
}  // namespace

// Enters the G rows in the table. In the format strings d is an integer and f a real, and v.i and
// v.r share one numbering by position. Rows with an empty string use a reader that fills tables of
// its own; readers that use Gint or Greal have those fields listed in the string.
void defineRowsG() {
    defineRow('G', 1, "dddd", {300, 300, 11, 1})
        .above(1, 3).above(2, 3).above(3, 1).range(4, 0, 50)
        .fails("Input error for G 1 in control");
    defineRow('G', 2, "dddd", {0, 0, 0, 0})
        .check([](const DataSetValues& v, int) { return inPlan(v.i[1], v.i[2], v.i[3], v.i[4]); })
        .fails("Input error for G 2 in control");
    defineRow('G', 3, "", {}).readBy(readG3);
    defineRow('G', 4, "ddd", {0, 0, 0}).readBy(readG4);
    defineRow('G', 5, "dddddd", {0, 0, 0, 0, 0, 0}).readBy(readG5);
    // The reals are items 4 and 5 of the data set, hence v.r[4] and v.r[5] after v.i[1] to v.i[3].
    defineRow('G', 6, "dddff", {0, 0, 0, 0.1, 0.01})
        .check([](const DataSetValues& v, int) { return g6Ranges(v.i[1], v.i[2], v.i[3], v.r[4], v.r[5], 1e7); })
        .fails("Input error for G 6 in control\n");
    // G 6's three integers, F 250, then G 6's two reals.
    defineRow('G', 62, "ddddff", {0, 0, 0, 0, 0.1, 0.01})
        .allRead().orElse("Input error for G 62 in control. Have you provided 6 parameters?\n")
        .check([](const DataSetValues& v, int) {
            return v.i[4] >= 0 && g6Ranges(v.i[1], v.i[2], v.i[3], v.r[5], v.r[6], 10);
        })
        .orElse("Input error for one of the values on the G 62 data set in the in control file\n")
        .then([](DataSetValues& v, int) {
            // Runs after the checks and spreads the values over the fields of G 6 and F 250. The F
            // 250 integer at position 4 shifts the reals by one, so items 5 and 6 go to G 6 fields
            // 4 and 5.
            for (int p = 1; p <= 3; ++p) Gint(6, p) = v.i[p];
            Fint(250) = v.i[4];
            Greal(6, 4) = v.r[5];
            Greal(6, 5) = v.r[6];
        });
    defineRow('G', 7, "", {}).readBy(readG7);
    defineRow('G', 9, "d", {0})
        .check([](const DataSetValues& v, int) { return within(v.i[1], 1, ni); })
        .fails("Error for G 9 in control");
    // G 10 and G 11 need a small wrapper each, because their common reader takes the data set
    // number instead of the row.
    defineRow('G', 10, "", {}).readBy([](ControlReader& in, const DataSetRow&) { readG10or11(in, 10); });
    defineRow('G', 11, "", {}).readBy([](ControlReader& in, const DataSetRow&) { readG10or11(in, 11); });
    defineRow('G', 12, "", {}).readBy(readG12);
    defineRow('G', 13, "", {}).readBy(readG13);
    defineRow('G', 14, "", {}).readBy(readG14);
    defineRow('G', 18, "", {}).readBy(readG18);
    defineRow('G', 22, "", {}).readBy(readG22);
    defineRow('G', 24, "d", {0}).readBy(readG24);
    defineRow('G', 25, "d", {0}).readBy(readG25);
    defineRow('G', 26, "d", {0}).readBy(readG26);
    defineRow('G', 27, "", {}).readBy(readG27);
    defineRow('G', 28, "", {}).readBy(readG28);
    defineRow('G', 29, "dddd", {0, 0, 0, 0})
        .allRead()
        .check([](const DataSetValues& v, int) { return inPlan(v.i[1], v.i[2], v.i[3], v.i[4]); })
        .fails("Error for G 29 in control file\n\n");
    defineRow('G', 30, "", {}).readBy(readG30);
    defineRow('G', 31, "df", {0, 0}).readBy(readG31);
    defineRow('G', 40, "d", {0}).readBy(readG40);
    defineRow('G', 41, "", {}).readBy(readG41);
    defineRow('G', 42, "", {}).readBy(readG42);
    defineRow('G', 50, "dddddddddd", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).readBy(readG50);
    defineRow('G', 51, "", {}).readBy(readG51);
}
