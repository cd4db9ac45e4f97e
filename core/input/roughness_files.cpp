// Bed roughness per grid column and water levels from a volume-fraction field.
//
// The water level of a column is where the fraction passes 0.5 between two
// cell centres, interpolated linearly. The search needs a cell above: the top
// cell has none (Ccellt 0), and treating "no cell" as fraction 0 at level 0
// would pull a full column towards level 0, so such a column keeps its level.
#include "core/input/roughness_files.h"

#include "core/input/grid_point_files.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/bed_roughness.h"
#include "core/model/case_number.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/scanner.h"
#include "core/model/value_ranges.h"
#include "core/model/grid_point_lines.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double StricklerNumerator = 26.0;
constexpr double WaterFraction = 0.5;   // the fraction that marks the surface
constexpr long HeaderBudget = 100000;   // characters before the '>' of the field header
// A value of bedrough that is not wholly a number ends the run with the code
// of a bedrough that is required and missing: the roughness it gives is not there.
constexpr int RefusedRoughness = -5;

double uniformRoughness() {
    double ks = Freal(16);
    if (ks < 0) ks = std::pow(StricklerNumerator / Wreal(1, 1), 6);
    if (!(ks >= MinBedRoughness)) ks = MinBedRoughness;
    Freal(16) = ks;
    return ks;
}

// The level of column (i, j) from the fractions of its cells; its previous
// level when no pair of cells brackets the surface.
double columnLevel(int i, int j) {
    const double* alpha = Cconc[0];
    int c = static_cast<int>(zval[i][j][0]);
    if (c < 1 || c > NoCells || alpha[c] < WaterFraction) return zval[i][j][1];
    for (int steps = 0; steps <= nk; ++steps) {
        const int u = Ccellt[c];
        if (u < 1 || u > NoCells) break;
        if (alpha[c] > WaterFraction && alpha[u] < WaterFraction) {
            const double w = (alpha[c] - WaterFraction) / (alpha[c] - alpha[u]);
            return (1.0 - w) * Czcenter[c] + w * Czcenter[u];
        }
        c = u;
    }
    return zval[i][j][nk];
}

bool blockOneFits() {
    if (NoBlocks < 1) return false;
    const BlockRecord& b = BlockTable[1];
    return b.istart >= 1 && b.jstart >= 1 && b.iend <= ni && b.jend <= nj && b.istart <= b.iend &&
           b.jstart <= b.jend;
}

void readFractions(std::FILE* f) {
    long read = 0;
    for (int ch = std::fgetc(f); ch != EOF && ch != '>' && ++read < HeaderBudget; ch = std::fgetc(f)) {
    }
    // The count and the values by the strict rule of the case files: one
    // that is not a finite number as typed ("0,5", "nan", "NA") refuses the
    // file with its line, with the code of a count or a value that cannot be
    // read. A value stands alone on its line: an empty line where a cell's
    // value stands is that value missing (read on, every later cell would
    // take the value of the next one, and the refusal would name the last).
    const char* countMessage = "Error in reading number of cells from alpha 1 file\n";
    CaseRecord line(f, "alpha1", -89, RecordSpan::Lines);
    line.begin(1);
    int count = 0;
    if (!line.integer(count)) line.refuseMissing(-89, countMessage);
    line.end();
    if (count != NoCells)
        fatalLog(-89, "Error in reading alpha 1 file: number of cells is %d, not %d\n", count, NoCells);
    // The "(" line; a file that ends before it has no value for the first cell.
    int ch;
    while ((ch = std::fgetc(f)) != EOF && ch < 256 && std::isspace(ch)) {}
    if (ch == EOF) fatalLog(-90, "Error in reading alpha 1 file at cell no. %d\n", 1);
    if (ch != '(') std::ungetc(ch, f);
    // To the end of the "(" line.
    while ((ch = std::fgetc(f)) == ' ' || ch == '\t' || ch == '\r') {}
    if (ch != '\n' && ch != EOF) std::ungetc(ch, f);
    CaseRecord value(f, "alpha1", -90, RecordSpan::OneLine);
    for (int c = 1; c <= count; ++c) {
        value.begin(1);
        if (!value.real(Cconc[0][c]))
            value.refuseMissing(-90, formatText("Error in reading alpha 1 file at cell no. %d\n", c));
        value.end();
    }
}

// The roughness of a "bedrough" line. A height of 0 or below (also one too
// small for a number, 1e-400, which reads as 0) would give the flow no wall
// law: the file is refused with its line. A positive one below the least
// roughness is raised to it, as F 16 is, and counted for the log.
struct RaisedRoughness {
    int count = 0;
    FileLine first;
};

double checkedRoughness(double value, std::FILE* f, const char* fileName, long linePos, RaisedRoughness& raised) {
    if (value >= MinBedRoughness && value <= ranges::Roughness.hi) return value;
    const FileLine line = fileLineAt(f, linePos);
    if (value > ranges::Roughness.hi)
        fatalLog(RefusedRoughness, "Error in %s, line %ld: %s: %s\n", fileName, line.number, line.text.c_str(),
                 outOfRangeText("the roughness", value, ranges::Roughness).c_str());
    if (!(value > 0) || !std::isfinite(value)) {
        char what[64];
        if (value == 0)
            std::snprintf(what, sizeof what, "reads as 0 m");
        else
            std::snprintf(what, sizeof what, "%g m is %s", value, value < 0 ? "below 0" : "not a number");
        fatalLog(RefusedRoughness,
                 "Error in %s, line %ld: %s: the roughness %s; a bed roughness is a height above 0 (heights below "
                 "%g m are raised to it)\n",
                 fileName, line.number, line.text.c_str(), what, MinBedRoughness);
    }
    if (raised.count++ == 0) raised.first = line;
    return MinBedRoughness;
}

}  // namespace

void readBedrough() {
    const double ks = uniformRoughness();
    for (int i = 2; i <= ni; ++i)
        for (int j = 2; j <= nj; ++j) roughnessij[i][j] = ks;
    ColumnRoughnessSet = 1;

    const std::string name = partitionedCaseName("bedrough");
    InputFile file = openCaseFile(name.c_str(), RefusedRoughness);
    std::FILE* f = file.get();
    if (!f) {
        StatusText.format("have not used %s file ", name.c_str());
        if (Fint(90) == 1)
            fatalLog(-5, "Error: bedrough file not found when using F 90 1\n\nF 90 1 takes the bed roughness of "
                         "the grid columns from the file '%s' (lines B i j ks), which is not found in the case "
                         "folder: give it there, or use another F 90\n",
                     name.c_str());
        return;
    }
    int used = 0;
    RaisedRoughness raised;
    {
        CNumericScope numbers;
        int i = 0, j = 0;
        double value = 0;
        const long budget = 5L * ni * nj;
        // Lines "B i j ks", the values by the strict rule of the case files:
        // a value that is not a finite number as typed, a line short of a
        // value or a number after its last value refuses the file with its
        // line. A line that starts otherwise ends the reading, said in the
        // log when more than blanks follow.
        CaseRecord record(f, name.c_str(), RefusedRoughness, RecordSpan::OneLine);
        const RecordLines lines{name.c_str(), "B", RefusedRoughness};
        GridPointLines given(ni, nj);
        OutsideLines outside;
        for (long line = 0; line < budget; ++line) {
            int letter;
            while ((letter = std::fgetc(f)) != EOF && std::isspace(letter)) {}
            if (letter == EOF) break;
            const long linePos = std::ftell(f) - 1;
            if (letter != 'B' || LetteredScanner::textLine(f, linePos, "B")) {
                // A line of text after the last record ends the file, as it
                // always did; one that looks like a record ("b 5 3 0.05",
                // "5 3 0.05"), a header, or text with records after it would
                // lose records without a word.
                if (!LetteredScanner::textLine(f, linePos, "B") || used + outside.count == 0 ||
                    recordLinesFollow(f, linePos, "B"))
                    fatalLog(RefusedRoughness, "%s\n",
                             LetteredScanner::lineRefusal(f, linePos, lines, used + outside.count == 0).c_str());
                const FileLine at = fileLineAt(f, linePos);
                logPrintf("Warning: %s, line %ld: %s: a line that does not start with B ends the file; the "
                          "lines from there are not read\n",
                          name.c_str(), at.number, at.text.c_str());
                break;
            }
            record.begin(3);
            if (!record.integer(i) || !record.integer(j) || !record.real(value)) record.refuseMissing();
            record.end();
            if (i <= 0 || i >= ni || j <= 0 || j >= nj) {
                outside.note(f, linePos);
                continue;
            }
            const double ks = checkedRoughness(value, f, name.c_str(), linePos, raised);
            given.note(f, name.c_str(), linePos, i, j, given.given(i, j) && roughnessij[i][j] == ks, RefusedRoughness,
                       "column");
            roughnessij[i][j] = ks;
            ++used;
        }
        outside.say(name.c_str(), "columns outside the grid (i 1 to G 1's ni - 1, j 1 to nj - 1)");
    }
    file.reset();
    logPrintf("Have read %d roughness points from bedrough file\n", used);
    if (raised.count > 0)
        logPrintf("Warning: %d roughness values of %s lie below %g m and are raised to it (the first on line %ld: "
                  "%s)\n",
                  raised.count, name.c_str(), MinBedRoughness, raised.first.number, raised.first.text.c_str());
    // The flow takes the columns' roughness with F 90 1 only: a user who gave
    // the file is told where the bed's roughness comes from instead.
    if (used > 0 && Fint(90) != 1)
        logPrintf("Note: F 90 is %d, so the flow does not take the roughness of %s (F 90 1 does): the bed's "
                  "roughness is %s\n",
                  Fint(90), name.c_str(),
                  Fint(90) >= 2 && Fint(90) <= 6 ? "F 16's (or W 1's) until the bed-form rules of F 90 set it in a "
                                                   "sediment run"
                                                 : "F 16's (or W 1's)");
}

void readAlpha1() {
    InputFile file = openInputFile("alpha1");
    if (!file) fatalLog(-88, "Error: can not open alpha1 file\n");
    if (!Cconc || !Cconc[0] || !Czcenter || !Ccellt || NoCells > MaxCeller) {
        file.reset();
        fatalLog(-89, "Error in reading alpha 1 file: there is no grid to read it into\n");
    }
    {
        CNumericScope numbers;
        readFractions(file.get());
    }
    file.reset();
    if (!blockOneFits()) return;

    const BlockRecord& b = BlockTable[1];
    const int top = nk + 1;  // the column level while the grid points are set
    for (int i = b.istart; i <= b.iend; ++i)
        for (int j = b.jstart; j <= b.jend; ++j) zval[i][j][top] = columnLevel(i, j);

    if (Fint(354, 1) > 0) {
        const int i0 = Fint(354, 1), j0 = Fint(354, 2);
        if (i0 <= ni + 1 && j0 >= 0 && j0 <= nj + 1)
            logPrintf("water level alpha1(%d,%d): %lf\n", i0, j0, zval[i0][j0][top]);
        else
            logPrintf("water level alpha1(%d,%d): outside the grid\n", i0, j0);
        return;
    }

    auto C = [&](int i, int j) { return zval[i][j][top]; };
    const int is = b.istart, ie = b.iend, js = b.jstart, je = b.jend;
    for (int i = is; i <= ie - 1; ++i)
        for (int j = js; j <= je - 1; ++j) zval[i][j][nk] = 0.25 * (C(i, j) + C(i + 1, j) + C(i, j + 1) + C(i + 1, j + 1));
    for (int i = is; i <= ie - 1; ++i) {
        zval[i][js - 1][nk] = 0.5 * (C(i, js) + C(i + 1, js));
        zval[i][je][nk] = 0.5 * (C(i, je) + C(i + 1, je));
    }
    for (int j = js; j <= je - 1; ++j) {
        zval[is - 1][j][nk] = 0.5 * (C(is, j) + C(is, j + 1));
        zval[ie][j][nk] = 0.5 * (C(ie, j) + C(ie, j + 1));
    }
    zval[is - 1][js - 1][nk] = C(is, js);
    zval[ie][js - 1][nk] = C(ie, js);
    zval[is - 1][je][nk] = C(is, je);
    zval[ie][je][nk] = C(ie, je);
    for (int i = is - 1; i <= ie; ++i)
        for (int j = js - 1; j <= je; ++j) zval[i][j][top] = zval[i][j][nk];
}
