// Rows of the control-file reader's table: K, P, W, H and L data sets.
#include "core/input/dataset_table.h"
#include "core/input/kread.h"
#include "core/model/value_ranges.h"

namespace {

// K 3..K 6: six values, one per equation 1..6, each tested as soon as it is read.
DataSetRow& defineEquationRow(int number, const char* kinds, std::initializer_list<double> defaults, double lo,
                              double hi, const char* message) {
    DataSetRow& row = defineRow('K', number, kinds, defaults);
    // Parameters count from 1, and one pair of bounds serves all six equations: K 4 accepts 0 to
    // 200 for each of them.
    for (int p = 1; p <= 6; ++p) row.range(p, lo, hi).immediate();
    return row.fails(message);
}

// Copies v.i, the integers only, so it suits the rows of kind d (K 4, K 5 and K 6); K 3 holds
// reals and has no such copy. Equations count from 1, so table[0] is left untouched.
void copyEquationValues(const DataSetValues& v, int* table) {
    for (int e = 1; e <= 6; ++e) table[e] = v.i[e];
}

// P 12 and P 13: a, n, then n entries 1..10000.
void readIndexList(ControlReader& in, int number, int* list, const char* countError, const char* entryError) {
    int a = 0, n = 0;
    // A negative n would be a count the list cannot mean; refuse it with the bad count.
    if (!in.readInt(a) || !in.readInt(n) || a <= 0 || n < 0 || n > MaxP12Entries) rejectDataSet(1, "%s", countError);
    // Both parameters are stored before the entries are read, and n has passed the limit by then,
    // so the loop stays within MaxP12Entries. The entries fill list[1] to list[n].
    Pint(number, 1) = a;
    Pint(number, 2) = n;
    for (int k = 1; k <= n; ++k) {
        int x = 0;
        if (!in.readInt(x) || x < 1 || x > 10000) rejectDataSet(1, "%s", entryError);
        in.skipBlanks();
        list[k] = x;
    }
}

// Appends one record per P 17 data set, from index 1. The new number is worked out first for the
// messages, but P17Count moves only after the record is stored, so the count covers checked
// records only.
void readP17(ControlReader& in, const DataSetRow&) {
    const int no = P17Count + 1;
    if (no > MaxP17Records) rejectDataSet(InputErrorExit, "Error for reading P 17 data set no. %d\n\n", no);
    int x[6] = {0, 0, 0, 0, 0, 0};
    bool ok = true;
    for (int k = 0; k < 6 && ok; ++k) ok = in.readInt(x[k]);
    // The file gives the numbers in another order than the record: the third goes to the fifth
    // place, and the fourth and fifth move up one. Input 1 9 2 3 7 1 becomes 1, 9, 3, 7, 2, 1.
    const P17Record r{x[0], x[1], x[3], x[4], x[2], x[5]};
    // A step below 1 would never advance the velocity filter's loops.
    if (!ok || r.ifirst > r.ilast || r.jfirst > r.jlast || r.istep < 1 || r.jstep < 1)
        rejectDataSet(InputErrorExit, "Error for reading P 17 data set no. %d\n\n", no);
    P17List[no] = r;
    P17Count = no;
}

void readP18(ControlReader& in, const DataSetRow&) {
    int n = 0;
    if (!in.readInt(n) || n < 1 || n > MaxP18Entries)
        rejectDataSet(InputErrorExit, "Error for P 18 data set in control file\n\n");
    for (int k = 1; k <= n; ++k) {
        int x = 0;
        // The upper limit depends on the grid, so ni must be set before this data set is read:
        // with ni = 20 the entries 1 to 17 pass.
        if (!in.readInt(x) || x < 1 || x > ni - 3)
            rejectDataSet(InputErrorExit, "Error for number %d on P 18 data set in control file\n\n", k);
        P18List[k] = x;
    }
    P18Count = n;
}

void readW2(ControlReader& in, const DataSetRow&) {
    int n = 0;
    // Without a readable count the data set is passed over, and W2List and W2Count keep what they
    // had.
    if (!in.readInt(n)) return;
    if (n < 0 || n > MaxW2Entries) rejectDataSet(1, "Input error for W 2 in control");
    for (int k = 1; k <= n; ++k) {
        int x = 0;
        // Entries must not decrease, but equal neighbours pass: 3 3 7 is accepted, 3 2 is refused.
        // The test k > 1 keeps the first entry from being compared with W2List[0], which is never
        // filled here.
        if (!in.readInt(x) || x < 1 || x > ni || (k > 1 && x < W2List[k - 1]))
            rejectDataSet(1, "Input error for W 2 in control");
        W2List[k] = x;
    }
    W2Count = n;
}

void readW4(ControlReader& in, const DataSetRow&) {
    ++MWallNo;
    if (MWallNo > MaxMWalls) rejectDataSet(1, "Input error for W 4 in control\nMWallNo = %d, too large\n", MWallNo);
    MWallRecord w{0, 0, 0, 0, 0, 0, 0};
    int* field[] = {&w.dir, &w.posneg, &w.node, &w.first1, &w.last1, &w.first2, &w.last2};
    // Reading stops at the first number that fails, and the remaining fields stay 0. The tests
    // below then refuse the wall, because dir, node and the first and last indices must all be at
    // least 1; if just last2 is missing, first2 > last2 catches it.
    for (int* f : field)
        if (!in.readInt(*f)) break;
    const int n = MWallNo;
    if (w.dir < 1 || w.dir > 3) rejectDataSet(1, "Input error for W 4 in control\nMWall(%d).dir = %d\n", n, w.dir);
    if (w.posneg < -1 || w.posneg > 1)
        rejectDataSet(1, "Input error for W 4 in control\nMWall(%d).posneg = %d\n", n, w.posneg);
    if (w.first1 < 1 || w.first2 < 1 || w.first1 > w.last1 || w.first2 > w.last2)
        rejectDataSet(1, "Input error for W 4 in control\nA-MWall(%d)\n", n);
    // Indexed by direction, which is why dir has to be tested before this point; slot 0 is only
    // filler.
    const int size[4] = {0, ni, nj, nk};
    if (w.node < 1 || w.node > size[w.dir])
        rejectDataSet(1, "Input error for W 4 in control\nA-MWall(%d).node = %d\n", n, w.node);
    // The two ranges run over the directions other than dir, in rising order: nj and nk for dir 1,
    // ni and nk for dir 2, ni and nj for dir 3.
    const int size1 = w.dir == 1 ? nj : ni;
    const int size2 = w.dir == 3 ? nj : nk;
    if (w.last1 > size1 || w.last2 > size2) rejectDataSet(1, "Input error for W 4 in control\nB-MWall(%d)\n", n);
    MWall[n] = w;
}

void readW6(ControlReader& in, const DataSetRow&) {
    // The count is tested before it is raised, as the points fill indices 1 to MaxFixpoints.
    if (W6Count >= MaxFixpoints) rejectDataSet(1, "Error, too many W 6 data sets\n");
    int i = 0, j = 0;
    if (!in.readInt(i) || !in.readInt(j)) rejectDataSet(1, "Input error for W 6 in control\n");
    // Index 0 is accepted in both directions, unlike in W 2 and W 4, where indices start at 1.
    if (i < 0 || i > ni || j < 0 || j > nj)
        rejectDataSet(1, "Input error for W 6 in control: point %d %d outside the grid\n", i, j);
    ++W6Count;
    FixpointI[W6Count] = i;
    FixpointJ[W6Count] = j;
}

void readW7(ControlReader& in, const DataSetRow&) {
    const int no = W7Count + 1;
    if (no > MaxAttractionPoints) rejectDataSet(1, "Error, too many W 7 data sets\n");
    // The integers start at -1 so that one that cannot be read fails the range test below; 0 would
    // pass as a valid type or index.
    AttractionPoint p{-1, -1, -1, 0.0, 0.0};
    if (in.readInt(p.type) && in.readInt(p.i)) in.readInt(p.j);
    if (p.i < 0 || p.i > ni || p.j < 0 || p.j > nj || p.type < 0 || p.type > 3)
        rejectDataSet(1, "Integer error, for data set W 7, %d\n", no);
    // The two reals are optional: a missing one is not refused, and decay is read only if strength
    // was.
    if (in.readReal(p.strength)) in.readReal(p.decay);
    AttractionPoints[no] = p;
    W7Count = no;
}

}  // namespace

// Fills the table that handleP and the other users of the rows look up. Plain rows state kinds,
// defaults and tests; rows with readBy leave the reading to a function above. H and L get no row,
// as their handlers below read them directly.
void defineRowsKPWHL() {
    defineRow('K', 1, "dd", {40000, 50000});
    defineRow('K', 2, "dd", {0, 1}).range(1, 0, 1).range(2, 0, 1).fails("Input error for K 2 in control");
    defineEquationRow(3, "ffffff", {0.8, 0.8, 0.8, 0.2, 0.5, 0.5}, 0, 5, "Input error for K 3 in control");
    defineEquationRow(4, "dddddd", {1, 1, 1, 5, 1, 1}, 0, 200, "Input error for K 4 in control")
        .then([](DataSetValues& v, int) { copyEquationValues(v, K4Sweeps); });
    defineEquationRow(5, "dddddd", {0, 0, 0, 0, 0, 0}, 0, 20, "Input error for K 5 in control")
        .then([](DataSetValues& v, int) { copyEquationValues(v, K5Correction); });
    defineEquationRow(6, "dddddd", {0, 0, 0, 0, 0, 0}, 0, 100, "Input error for K 6 in control")
        .then([](DataSetValues& v, int) { copyEquationValues(v, K6Scheme); });

    defineRow('P', 2, "fffff", {1.0, 1.0, 1.0, 0, 0});
    // Limits that depend on nj, nk or nfractions are written as lambdas, so they use the values at
    // the time of the test. Given to range as numbers, they would be fixed when the row is
    // defined, perhaps before the grid size is known.
    defineRow('P', 3, "dddd", {2, 2, 2, 1})
        .above(1, 0)
        .check([](const DataSetValues& v, int) { return v.i[2] >= 0 && v.i[2] <= nj + 1; })
        .check([](const DataSetValues& v, int) { return v.i[3] >= 1 && v.i[3] <= nk + 1; })
        .check([](const DataSetValues& v, int) { return v.i[4] >= 0 && v.i[4] <= nfractions; })
        .fails("Input error for P 3 in control");
    defineRow('P', 4, "c", {'g'});
    defineRow('P', 5, "d", {0});
    // The pair must be in order, first not above second; equal values pass, as the defaults 0 and
    // 0 would.
    defineRow('P', 6, "ff", {0, 0})
        .allRead()
        .check([](const DataSetValues& v, int) { return v.r[1] <= v.r[2]; })
        .fails("Input error for P 6 in control")
        .then([](DataSetValues&, int) { P6Marker = 1; });
    defineRow('P', 7, "c", {0});
    for (int n = 8; n <= 11; ++n) defineRow('P', n, "d", {0});
    // A readBy function receives only the reader and the row, so the lambda adds the number, the
    // list and the messages that distinguish P 12 from P 13.
    defineRow('P', 12, "dd", {0, 0}).readBy([](ControlReader& in, const DataSetRow&) {
        readIndexList(in, 12, P12List, "Error 1 reading P 12 data set\n", "Error 2 reading P 12 data set\n");
    });
    defineRow('P', 13, "dd", {0, 0}).readBy([](ControlReader& in, const DataSetRow&) {
        readIndexList(in, 13, P13List, "Error 1 reading P 13 data set\n", "Error 2 reading P 13 data set\n");
    });
    defineRow('P', 14, "f", {0}).allRead().atLeast(1, 0).fails("Error reading P 14 data set\n");
    defineRow('P', 15, "d", {0}).allRead().atLeast(1, 0).fails("Error reading P 15 data set\n");
    defineRow('P', 16, "dddd", {0, 0, 0, 0})
        .allRead()
        .atLeast(1, -1)
        .check([](const DataSetValues& v, int) { return v.i[2] <= ni + 1; })
        .above(3, 0)
        .check([](const DataSetValues& v, int) { return v.i[4] <= nj + 1; })
        .fails("Error reading P 16 data set\n");
    defineRow('P', 17, "dddddd", {}).readBy(readP17);
    defineRow('P', 18, "d", {0}).readBy(readP18);

    // The lower bound 1e-10 for the second value keeps out zero as well as negative numbers.
    defineRow('W', 1, "fff", {50, 1.0, 1.0})
        .range(1, 1, 1800).range(2, 1e-10, ranges::Discharge.hi).range(3, ranges::Level.lo, 10000)
        .fails("Input error for W 1 in control")
        .then([](DataSetValues&, int) { W1Read = true; });
    defineRow('W', 2, "d", {0}).readBy(readW2);
    defineRow('W', 4, "ddddddd", {}).readBy(readW4);
    defineRow('W', 6, "dd", {}).readBy(readW6);
    defineRow('W', 7, "dddff", {}).readBy(readW7);
}

void handleP(ControlReader& in) {
    if (!readDataSetNumber(in, true, 'P')) return;
    if (in.dataSetNumber < 1)
        rejectDataSet(InputErrorExit, "Error in ravavu file: data set P %d does not exist\n\n", in.dataSetNumber);
    // A number from 1 up that has no row is passed over without a message, and its values are not
    // read here.
    if (const DataSetRow* row = findRow('P', in.dataSetNumber)) readRowValues(in, *row);
}

void handleH(ControlReader& in) {
    // Taken before the number is read: the letter has just been consumed, so one position back is
    // the letter itself, which the warning for an unused data set needs.
    const long letterPos = std::ftell(in.file) - 1;
    if (!readDataSetNumber(in, true, 'H')) return;
    const int h = in.dataSetNumber;
    if (h >= NoHTables) {
        warnUnusedDataSet(in, 'H', letterPos);
        return;
    }
    if (h < 0) rejectDataSet(1, "Input error for H %d in control\n", h);
    int n = 0;
    if (!in.readInt(n)) return;
    if (n > MaxHPoints) rejectDataSet(1, "Input error for H %d in control\nData points must not exceed 20\n", h);
    if (n < 0) rejectDataSet(1, "Input error for H %d in control\n", h);
    // The points are gathered in a local table, and HTables[h] is replaced only once all have
    // passed. A count of 0 therefore stores an empty table, which clears an earlier one with the
    // same number.
    HTable t{};
    t.count = n;
    for (int p = 0; p < n; ++p) {
        // A point that does not convert fully would leave the table claiming it.
        const bool ok = in.readReal(t.value[p]) && in.readInt(t.first[p]) && in.readInt(t.second[p]);
        if (!ok || t.first[p] < 0 || t.first[p] > 16 || t.second[p] < 0 || t.second[p] > 16)
            rejectDataSet(1, "Input error for H %d in control\n", h);
    }
    HTables[h] = t;
}

void handleL(ControlReader& in) {
    int n = 0;
    if (!in.readInt(n)) return;
    if (n > MaxContourLevels) rejectDataSet(1, "Input error for L in control: at most 20 contour levels\n");
    // Levels are stored from index 0, and a count of 0 or less reads none. After the first level
    // that fails to read, the later ones keep their former values.
    for (int k = 0; k < n; ++k)
        if (!in.readReal(ContourLevels[k])) break;
}
