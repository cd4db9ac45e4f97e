// Bed cohesion per layer and bed angles per bed cell.
//
// The cohesion of the bed layers is set at the start of the sediment run and
// then follows the bed: from a table of cohesion against the erosion depth
// below the initial bed, or by the F 385 rules that clear it where the bed is
// deep, eroded or freshly filled. The bed angles are read per grid column;
// degrees are converted with 3.1415 / 180, the factor the cases were set up
// with. A column without cells stores nothing: it has no lowest cell.
#include "core/morphology/cohesion.h"
#include "core/model/case_number.h"

#include "core/grid/bed_cells.h"
#include "core/grid/cell_walks.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/model/value_ranges.h"
#include "core/grid/bed_blocks.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double DegreeFactor = 0.01745277777777778;  // 3.1415 / 180

// Mean of grid level k (1 the bed, nk the water surface) over the four
// corners of column (i, j).
double cornerLevel(int k, int i, int j) {
    return 0.25 * (zval[i - 1][j - 1][k] + zval[i][j - 1][k] + zval[i][j][k] + zval[i - 1][j][k]);
}

double smallestCornerDepth(int i, int j) {
    double d = zval[i][j][nk] - zval[i][j][1];
    d = std::min(d, zval[i - 1][j][nk] - zval[i - 1][j][1]);
    d = std::min(d, zval[i][j - 1][nk] - zval[i][j - 1][1]);
    return std::min(d, zval[i - 1][j - 1][nk] - zval[i - 1][j - 1][1]);
}

// The bed cell of column (i, j); 0 outside the plan arrays or without one.
int columnBedCell(int i, int j) {
    if (!inPlan(i, j)) return 0;
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells ? b : 0;
}

// --- the files ---------------------------------------------------------------

// Numbers are read a line at a time, so that a line short of a value is
// refused instead of borrowing the value from the next line. A value must be
// a finite number as typed: one that is not ("1,5", "2/3", "nan", "NA")
// refuses the file with its line and text; the line's end is a value missing.
const char* LineFile = "cohesion";
long CohesionLineNumber = 0;
const std::string* CohesionLine = nullptr;

// The line being read as a message shows it.
std::string shownLine() {
    std::string text;
    for (char ch : *CohesionLine) {
        const unsigned char u = static_cast<unsigned char>(ch);
        if (ch != '\r') text += ch == '\t' ? ' ' : u >= 0x20 && u < 0x7F ? ch : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

[[noreturn]] void refuseValue(const CaseValue& v) {
    fatalLog(-1, "Error in '%s' file, line %ld: %s: %s\n", LineFile, CohesionLineNumber, shownLine().c_str(),
             notANumberText(v).c_str());
}

// A line short of a value, or with one too many: its text, then the message.
[[noreturn]] void refuseLine(const std::string& message) {
    fatalLog(-1, "In '%s' file, line %ld: %s\n%s\n", LineFile, CohesionLineNumber, shownLine().c_str(),
             message.c_str());
}

bool nextValue(const char*& p, bool real, int* i, double* r) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const CaseValue v = scanStrictValue(p, real);
    if (v.form == NumberForm::NotWhole) refuseValue(v);
    if (v.form == NumberForm::None) return false;
    return real ? caseValueReal(v, *r) : caseValueInt(v, *i);
}

bool nextInt(const char*& p, int& v) { return nextValue(p, false, &v, nullptr); }

bool nextReal(const char*& p, double& v) { return nextValue(p, true, nullptr, &v); }

// After a line's values: a number is one value too many (a file made for
// another F 134, or "1 000" for 1000); words are a remark.
bool numberAfterValues(const char*& p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const CaseValue v = scanCaseValue(p, true);
    if (v.form == NumberForm::NotWhole && startsLikeANumber(v)) refuseValue(v);
    return v.form == NumberForm::Number;
}

// One line of f without its end; false at the end of the file.
bool readLine(std::FILE* f, std::string& line) {
    line.clear();
    int ch = 0;
    while ((ch = std::fgetc(f)) != EOF && ch != '\n') line.push_back(static_cast<char>(ch));
    return ch != EOF || !line.empty();
}

bool blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); });
}

// Finite, and far above the cohesion of any bed, so that no product with it overflows.
const ValueRange CohesionRange{0, 1e15, false, false, ""};

// Lines "i j c1 c0 [c2 ..]" into the layers of the columns' bed cells; text
// after the values is a remark. A file the run cannot use stops it, naming
// the line: a line short of a value or with a number after its values (a
// file made for another F 134), a negative cohesion, a column outside the
// grid arrays, or no line at all; reading on would leave the columns at the
// F 385 value without a word. A cohesion beyond 1e15 is refused too. A
// column of the grid without a bed cell (an edge or a dry column) is passed
// over.
void readCohesionLines(std::FILE* f, int layers) {
    CNumericScope numbers;
    std::vector<double> values(static_cast<std::size_t>(layers));
    std::string line;
    const long budget = (nj + 2L) * (ni + 2L) + 1;
    long lines = 0, lineNumber = 0;
    while (lines < budget && readLine(f, line)) {
        ++lineNumber;
        if (blank(line)) continue;
        ++lines;
        LineFile = "cohesion";
        CohesionLineNumber = lineNumber;
        CohesionLine = &line;
        const char* p = line.c_str();
        int i = 0, j = 0;
        bool complete = nextInt(p, i) && nextInt(p, j) && nextReal(p, values[1]) && nextReal(p, values[0]);
        for (int l = 2; l < layers && complete; ++l) complete = nextReal(p, values[l]);
        if (!complete)
            refuseLine(formatText("Error in 'cohesion' file, line %ld: i, j and %d cohesion values (one per bed "
                                  "layer, F 134) are needed",
                                  lineNumber, layers));
        if (numberAfterValues(p))
            refuseLine(formatText("Error in 'cohesion' file, line %ld: more than i, j and %d cohesion values (one "
                                  "per bed layer, F 134)",
                                  lineNumber, layers));
        for (int l = 0; l < layers; ++l)
            if (!(values[l] >= 0))
                fatalLog(-1, "Error in 'cohesion' file, line %ld: the cohesion %g is negative\n", lineNumber,
                         values[l]);
        // A cohesion no bed has (1e300) was read without a word.
        for (int l = 0; l < layers; ++l)
            if (!CohesionRange.holds(values[l]))
                fatalLog(-1, "Error in 'cohesion' file, line %ld: %s\n", lineNumber,
                         outOfRangeText("the cohesion", values[l], CohesionRange).c_str());
        if (i < 1 || i > ni + 1 || j < 1 || j > nj + 1)
            fatalLog(-1,
                     "Error in 'cohesion' file, line %ld: column %d %d is outside the grid (i 1 to %d, j 1 to %d)\n",
                     lineNumber, i, j, ni + 1, nj + 1);
        const int b = columnBedCell(i, j);
        if (b == 0) continue;
        for (int l = 0; l < layers; ++l) Bcohesion[l][b] = values[l];
    }
    if (lines == 0)
        fatalLog(-1,
                 "Error in 'cohesion' file: it holds no line; F 385 2 reads the cohesion of the columns from it "
                 "(i, j and %d values a line)\n",
                 layers);
}

// --- the updates ------------------------------------------------------------

struct CohesionColumn {
    int i, j;
    int cell;       // the column's lowest cell
    int b;          // its bed cell
    double& value;  // cohesion of the active layer
    double bed;     // mean bed level
};

// Calls rule on every column of block 1 that has cells; the active layer is
// the top layer, or layer 1 in the two-layer model without the F 37 3 solution.
template <class Rule>
void forEachCohesionColumn(Rule rule) {
    if (NoBlocks < 1 || !Bcohesion || !pointbed || !zval || !BlayerTop) return;
    const int rows = Fint(134) + 1;
    const bool topLayer = Fint(134) != 2 || Fint(37) == 3;
    forEachBlockColumn(1, [&](int i, int j) {
        const int cell = columnBottom(i, j);
        const int b = columnBedCell(i, j);
        if (cell == 0 || b == 0) return;
        const int layer = topLayer ? BlayerTop[b] : 1;
        if (layer < 0 || layer >= rows) return;
        rule(CohesionColumn{i, j, cell, b, Bcohesion[layer][b], cornerLevel(1, i, j)});
    });
}

bool hasLateralNeighbours(int c) { return Ccelle[c] != 0 && Ccelln[c] != 0 && Ccellw[c] != 0 && Ccells[c] != 0; }

}  // namespace

double cohesionFromErosionDepth(double h) {
    const int n = std::min(CohesionN, CohesionTableSize);
    if (n < 1) return 0.0;
    if (!(h >= CohesionX[0])) return CohesionY[0];
    if (h >= CohesionX[n - 1]) return CohesionY[n - 1];
    int p = 1;
    while (p < n - 1 && !(CohesionX[p] > h)) ++p;
    // x[p - 1] <= h < x[p]: the interval is never empty.
    const double u = std::clamp((CohesionX[p] - h) / (CohesionX[p] - CohesionX[p - 1]), 0.0, 1.0);
    return CohesionY[p - 1] * u + CohesionY[p] * (1.0 - u);
}

int readCohesion() {
    const int option = Fint(385, 1);
    if (option <= 0) return 0;
    const int layers = Fint(134);
    if (!Bcohesion || !pointbed || !zval || layers < 2) return -1;

    const double c = Freal(385, 2);
    const double d1 = Freal(94, 1);
    const bool deepStartsClear = option == 4;
    for (int bl = 1; bl <= NoBlocks && bl <= MaxBlocks; ++bl) {
        const BlockRecord& r = BlockTable[bl];
        if (r.kind != 0 || r.derived != 0) continue;
        forEachBlockColumn(bl, [&](int i, int j) {
            const int b = columnBedCell(i, j);
            if (b == 0) return;
            const bool clear = deepStartsClear && cornerLevel(nk, i, j) - cornerLevel(1, i, j) > d1;
            for (int l = 0; l < layers; ++l) Bcohesion[l][b] = clear ? 0.0 : c;
        });
    }

    if (option == 2) {
        const InputFile f = openCaseFile("cohesion", -1);
        if (!f) return -20;
        readCohesionLines(f.get(), layers);
    }
    return 1;
}

void updateCohesion() {
    if (!Surfaces || !Surfaces[0]) return;
    double* const* initialBed = Surfaces[0];
    if (CohesionN > 0) {
        forEachCohesionColumn([&](const CohesionColumn& col) {
            const double eroded = std::max(0.0, cornerMean(initialBed, col.i, col.j) - col.bed);
            col.value = cohesionFromErosionDepth(eroded);
        });
        return;
    }

    const double c = Freal(385, 2);
    const double d1 = Freal(94, 1);
    const double d2 = Freal(94, 2);
    switch (Fint(385, 1)) {
    case 3:
        forEachCohesionColumn([&](const CohesionColumn& col) {
            if (smallestCornerDepth(col.i, col.j) > 2.0 * d2) col.value = 0.0;
        });
        break;
    case 4:
        forEachCohesionColumn([&](const CohesionColumn& col) {
            if (cornerMean(initialBed, col.i, col.j) - col.bed > 4.0 * d2) col.value = 0.0;
        });
        break;
    case 5:
        if (!Bcohesion4) return;
        forEachCohesionColumn([&](const CohesionColumn& col) {
            double& lowest = Bcohesion4[col.b];
            lowest = std::min(lowest, col.bed);
            const double deposit = col.bed - lowest;
            if (deposit > d1) col.value = 0.0;
            else if (deposit < 1e-10) col.value = c;
            else col.value = c * (d1 - deposit) / d1;
        });
        break;
    case 6:
        if (!Bcohesion4) return;
        forEachCohesionColumn([&](const CohesionColumn& col) {
            double& lowest = Bcohesion4[col.b];
            const double deposit = col.bed - lowest;
            lowest = std::min(lowest, col.bed);
            col.value = deposit > 0.01 * d2 ? 0.0 : c;
        });
        break;
    case 7:
        if (!Bcohesion4) return;
        forEachCohesionColumn([&](const CohesionColumn& col) {
            double& lowest = Bcohesion4[col.b];
            col.value = col.bed - lowest > 0.1 * d1 ? 0.0 : c;
            // Only interior columns carry the lowest level down.
            if (hasLateralNeighbours(col.cell)) lowest = std::min(lowest, col.bed);
        });
        break;
    default:
        break;
    }
}

void readBedangle() {
    InputFile file = openCaseFile("bedangle", -1);
    std::FILE* f = file.get();
    if (!f) {
        StatusText.set("have not used 'bedangle' file ");
        return;
    }
    if (NoBedCells == 0) BedMake();
    if (!Bangle1 || !Bangle2 || !Bangle3 || !Bangle4 || !Cbedcell || !zval) {
        logPrintf("Warning: the bed-angle arrays do not exist (F 274 0 when the case was read); "
                  "the 'bedangle' file is not used\n");
        return;
    }
    // The bed cell of column (i, j), 0 for a column without cells.
    const auto bedCell = [](int i, int j) {
        const int c = columnBottom(i, j);
        const int b = c > 0 ? Cbedcell[c] : 0;
        return b >= 1 && b <= NoBedCells ? b : 0;
    };

    for (int i = 2; i <= ni; ++i)
        for (int j = 2; j <= nj; ++j) {
            const int b = bedCell(i, j);
            if (b == 0) continue;
            Bangle1[b] = Freal(109, 1);
            Bangle2[b] = Freal(109, 2);
            Bangle3[b] = Freal(109, 3);
            Bangle4[b] = Freal(56, 2);
        }

    int used = 0;
    {
        CNumericScope numbers;
        std::string line;
        const long budget = 5L * ni * nj;
        long lines = 0, lineNumber = 0;
        // Lines "i j a1 a2 v3 a4" by the same rule as the cohesion's: a line
        // short of a value, or with a number after its values, refuses the
        // file (read on, the columns after it would keep the F 109 angles
        // without a word).
        while (lines < budget && readLine(f, line)) {
            ++lineNumber;
            if (blank(line)) continue;
            ++lines;
            LineFile = "bedangle";
            CohesionLineNumber = lineNumber;
            CohesionLine = &line;
            const char* p = line.c_str();
            int i = 0, j = 0;
            double a1 = 0, a2 = 0, v3 = 0, a4 = 0;
            if (!(nextInt(p, i) && nextInt(p, j) && nextReal(p, a1) && nextReal(p, a2) && nextReal(p, v3) &&
                  nextReal(p, a4)))
                refuseLine(formatText("Error in 'bedangle' file, line %ld: i, j and four values are needed", lineNumber));
            if (numberAfterValues(p))
                refuseLine(formatText("Error in 'bedangle' file, line %ld: more than i, j and four values", lineNumber));
            if (i <= 0 || i >= ni || j <= 0 || j >= nj) continue;
            ++used;
            const int b = bedCell(i, j);
            if (b == 0) continue;
            Bangle1[b] = 1.0 / std::tan(a1 * DegreeFactor);
            Bangle2[b] = 1.0 / std::tan(a2 * DegreeFactor);
            Bangle3[b] = v3;
            Bangle4[b] = std::tan(a4 * DegreeFactor);
        }
    }
    file.reset();
    logPrintf("Have read %d bed angle data sets bedangle file\n", used);
    Fint(274) = 2;
}
