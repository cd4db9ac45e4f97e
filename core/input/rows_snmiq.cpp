// Sediment and water-quality data sets S, N, M, I and Q of the control file.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"
#include "core/model/log.h"
#include "core/model/value_ranges.h"

#include <cctype>
#include <cstring>

namespace {

// The process codes of the Q data sets: how many integers and reals a code
// reads (integers first) and whether its integers may equal F 50 (else they
// are constituent numbers, below F 50).
struct QCodeRow {
    int code;
    int ints;
    int reals;
    bool upToF50;
};

// A row such as {4, 2, 2, false} means that code 4 is followed by two integers and then two reals.
// handleQ fills iparam and param by these counts, so QRecord must hold the largest of them, 6
// integers and 10 reals for code 6100.
constexpr QCodeRow QCodes[] = {
    {1, 0, 1, false},    {5, 0, 1, false},    {11, 0, 1, false},   {1001, 0, 1, false}, {2001, 0, 1, false},
    {2, 1, 1, true},     {113, 1, 1, true},   {1002, 1, 1, true},  {1012, 1, 1, true},  {2002, 1, 1, true},
    {3, 2, 1, false},    {1003, 2, 1, false}, {2003, 2, 1, false}, {4, 2, 2, false},    {1004, 2, 2, false},
    {2004, 2, 2, false}, {221, 2, 2, false},  {17, 1, 7, false},   {42, 0, 4, false},   {51, 0, 5, false},
    {81, 0, 8, false},   {120, 1, 2, false},  {121, 1, 2, false},  {122, 1, 2, false},  {123, 1, 2, false},
    {131, 1, 3, false},  {132, 1, 3, false},  {133, 1, 3, false},  {151, 1, 5, false},  {152, 1, 5, false},
    {161, 1, 6, false},  {162, 1, 6, false},  {230, 2, 3, false},  {251, 2, 5, false},  {252, 2, 5, false},
    {261, 2, 6, false},  {272, 2, 7, false},  {281, 2, 8, false},  {282, 2, 8, false},  {291, 2, 9, false},
    {340, 3, 4, false},  {361, 3, 6, false},  {371, 3, 7, false},  {1060, 0, 6, false}, {1102, 0, 2, false},
    {2030, 0, 3, false}, {2149, 4, 9, false}, {6100, 6, 10, false},
};

// Returns null for a code not in the table, which handleQ takes as a data set to pass over.
const QCodeRow* findQCode(int code) {
    for (const QCodeRow& row : QCodes)
        if (row.code == code) return &row;
    return nullptr;
}

// Q 0: the constituent's name, one word of at most 39 characters; a longer
// word is refused rather than cut.
void readConstituentName(ControlReader& in, int code, int c) {
    char name[ConstituentNameSize];
    static_assert(ConstituentNameSize == 40, "the width below is ConstituentNameSize - 1");
    if (std::fscanf(in.file, "%39s", name) != 1) rejectDataSet(1, "Input error for Q %d %d in control\n", code, c);
    // A word of exactly 39 characters may be whole or the start of a longer one, so the next
    // character decides: white space or the end of the file means it was whole. The character is
    // put back for the next read.
    if (std::strlen(name) == ConstituentNameSize - 1) {
        const int next = in.getChar();
        if (next != EOF) in.ungetChar(next);
        if (next != EOF && !std::isspace(next)) rejectDataSet(1, "Input error for Q %d %d in control\n", code, c);
    }
    std::memcpy(ConstituentName[c], name, sizeof name);
}

}  // namespace

void defineRowsSNMIQ() {}

void handleS(ControlReader& in) {
    int i = 0;
    if (!in.readInt(i)) {
        if (!in.notWhole) refuseMistypedNumber(in, 'S');
        return;
    }
    // One size more than nfractions is accepted: with nfractions = 3, i may be 1 to 4. The second
    // limit holds even if nfractions itself is too large.
    if (i < 1 || i > nfractions + 1 || i > MaxSedimentFractions + 1)
        rejectDataSet(1, "Input error for S in control: incorrect first integer\n");
    double d = 0, w = 0;
    const bool ok = in.readReal(d) && in.readReal(w);
    // A negative fall velocity would lift the sediment out of the water surface.
    if (!ok) rejectDataSet(1, "Input error for S in control in second or third float for i=%d\n", i);
    // A diameter of 0 is refused with the sizes' own message at the start of
    // the sediment run; beyond the grain sizes and velocities of any
    // sediment the run's formulas overflow.
    if (d != 0 && !ranges::GrainSize.holds(d))
        rejectDataSet(1, "Error in control file: %s\nInput error for S in control in second or third float for i=%d\n",
                      outOfRangeText("the diameter", d, ranges::GrainSize).c_str(), i);
    const ValueRange fall{0, ranges::Velocity.hi, false, false, "m/s"};
    if (!fall.holds(w))
        rejectDataSet(1, "Error in control file: %s\nInput error for S in control in second or third float for i=%d\n",
                      outOfRangeText("the fall velocity", w, fall).c_str(), i);
    // Each size is compared only with the one before it, so size i - 1 has to be read first for
    // the test to mean anything. With 0.001 for S 1, 0.002 for S 2 is refused, while an equal size
    // passes. A value other than 0 in F 260 turns the test off.
    if (i >= 2 && Fint(260) == 0 && d > Diameter[i - 1])
        rejectDataSet(1,
                      "Input error for S %d in control file: The coarsest sediment sizes have to be given first\n",
                      i);
    Diameter[i] = d;
    FallVelocity[i] = w;
}

void handleN(ControlReader& in) {
    int d = 0;
    if (!in.readInt(d)) {
        if (!in.notWhole) refuseMistypedNumber(in, 'N');
        return;
    }
    int s = 0;
    double f = 0;
    // Both values are read before any test; if one fails, the refusal below can still print s and
    // f, which start at 0.
    const bool ok = in.readInt(s) && in.readReal(f);
    if (d < 0 || d >= NoNDistributions)
        rejectDataSet(1, "Input error for N data set in control file, distribution %d\n", d);
    // A distribution above 0 that passed the limit is only reported in the log; its fraction is
    // still stored under d.
    if (d > 0) {
        logPrintf("Input error for N data set in control file: in KOBRU 2 there is only\n");
        logPrintf("one grain size distribution for the N data sets, and it has number 0.\n");
        logPrintf("If you want a spatially varying grain size distribution, use the fracres file\n\n");
    }
    // Written as a negated range so that a fraction that is not a number is refused too, since
    // both of its comparisons are false.
    if (!ok || s < 1 || s > 49 || !(f >= 0 && f <= 1))
        rejectDataSet(1, "Input error for N data set in control file, size %d, fraction %lf\n", s, f);
    NDistribution[d][s] = f;
    // Counts data sets read, not distinct sizes: a repeated size overwrites its fraction and still
    // raises the count.
    ++NCount;
}

void handleM(ControlReader& in) {
    if (!readDataSetNumber(in, false, 'M')) return;
    const int m = in.dataSetNumber;
    if (m < 1 || m > 9) rejectDataSet(1, "Error for M %d data set\nFirst integer must be between 1 and 9\n", m);
    int s = -1;
    in.readInt(s);  // unread, s stays -1 and is refused below
    // Beyond the F 50 / nfractions test, the record holds only 20 entries.
    if (s < 0 || (s >= Fint(50) && s > nfractions) || s >= MInflowEntries)
        rejectDataSet(1,
                      "Error for M %d %d data set\n"
                      "Second integer less than zero, or larger than what is given on F 50 data set\n",
                      m, s);
    double v = 0;
    if (!in.readReal(v)) rejectDataSet(1, "Error for M %d %d data set\n", m, s);
    MInflow[m].value[s] = v;
    // Records the place of this value among the M data sets read. A repeated pair m, s takes the
    // new value and the later place.
    MInflow[m].order[s] = MCount;
    ++MCount;
}

void handleI(ControlReader& in) {
    int n = 0;
    if (!in.readInt(n)) {
        if (!in.notWhole) refuseMistypedNumber(in, 'I');
        return;
    }
    if (n < 0 || n > nfractions || n > MaxSedimentFractions) rejectDataSet(1, "Input error for I in control");
    logPrintf("Warning, the values on the I data set in the control file are not used in KOBRU 2\n");
    logPrintf("Use the timei file or the M data set instead\n\n");
    double v = 0;
    // The value is optional: without it IList[n] stays as it was and nothing is refused.
    if (in.readReal(v)) {
        IList[n] = v;
        in.skipBlanks();
    }
}

void handleQ(ControlReader& in) {
    if (!readDataSetNumber(in, false, 'Q')) return;
    const int code = in.dataSetNumber;
    int c = -1;
    const bool gotC = in.readInt(c);
    // A constituent must lie below F 50, so with F 50 at 0 every Q data set is refused; F 50 has
    // to be read before them.
    if (code < 0 || code > 10000 || !gotC || c < 0 || c >= Fint(50) || c >= MaxConstituents)
        rejectDataSet(1, "Input error for Q %d in control\n", code);
    // Handled before the table search, because code 0 has no row there and would be passed over
    // without storing the name.
    if (code == 0) {
        readConstituentName(in, code, c);
        return;
    }
    const QCodeRow* row = findQCode(code);
    if (!row) return;
    // Tested after the search, so unknown codes neither use up a record nor meet this limit.
    if (QCount >= MaxQRecords) rejectDataSet(1, "Input error for Q %d %d in control\n", code, c);
    QRecord r{};
    bool ok = true;
    for (int k = 0; k < row->ints && ok; ++k) ok = in.readInt(r.iparam[k]);
    for (int k = 0; k < row->reals && ok; ++k) ok = in.readReal(r.param[k]);
    // With F 50 = 4, code 2 may name 0 to 4 and code 3 only 0 to 3.
    const int limit = row->upToF50 ? Fint(50) : Fint(50) - 1;
    for (int k = 0; k < row->ints && ok; ++k) ok = r.iparam[k] >= 0 && r.iparam[k] <= limit;
    if (!ok) rejectDataSet(1, "Input error for Q %d %d in control\n", code, c);
    r.constituent = c;
    r.code = code;
    // The record enters the list only when all its numbers were read and tested; records count
    // from 0.
    QList[QCount] = r;
    ++QCount;
}
