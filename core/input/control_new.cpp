// Writers of control files: "control.new", which holds the title, the run
// letters and options, the F data sets off their comparison values, the data
// sets every case needs and one W 6 line per fixed grid point; and the
// minimal "control" for the current grid sizes.
//
// A real is written with six decimals when that text reads back to the same
// value, else with 17 significant digits, so that a small time step such as
// 1e-7 does not come back as 0. Write errors are reported, not passed over.
#include "core/input/control_new.h"

#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/numeric_locale.h"
#include "core/model/output_file.h"
#include "core/model/run_state.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

// The text of one real, as "%lf" when that reads back exactly, else "%.17g".
struct RealText {
    char s[40];
};

RealText real(double v) {
    RealText t;
    const int n = std::snprintf(t.s, sizeof t.s, "%lf", v);
    if (n > 0 && n < static_cast<int>(sizeof t.s) && std::strtod(t.s, nullptr) == v) return t;
    std::snprintf(t.s, sizeof t.s, "%.17g", v);
    return t;
}

bool outside(double v, double lo, double hi) { return v < lo || v > hi; }

// A count of list entries as far as the list can hold them.
int entries(int count, int capacity) { return std::min(std::max(count, 0), capacity); }

// One control file being written; its closing reports a write that failed.
class ControlFileWriter {
public:
    // Creates or empties the file; a file that cannot be created ends the
    // process. "control" is the case's own input: it is replaced only when
    // written whole.
    explicit ControlFileWriter(const char* name)
        : file_(name, "w", std::strcmp(name, "control") == 0 ? OutputFile::Replace::WhenComplete
                                                             : OutputFile::Replace::InPlace) {
        if (!file_) {
            StatusText.set("cannot open file 'control' ");
            fatalLog(-4, "Error, cannot open file '%s'\n", name);
        }
    }
    ControlFileWriter(const ControlFileWriter&) = delete;
    ControlFileWriter& operator=(const ControlFileWriter&) = delete;

    void put(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        va_list ap;
        va_start(ap, fmt);
        std::vfprintf(file_.get(), fmt, ap);
        va_end(ap);
    }

    // Characters as stored, line ends and zero characters included.
    void putChars(const char* text, int n) { std::fwrite(text, 1, n, file_.get()); }

    void putReals(const char* fmt, const double* values, int n) {
        for (int k = 0; k < n; ++k) put(fmt, real(values[k]).s);
    }

    void close() { file_.close(); }

private:
    OutputFile file_;
};

void writeFDataSets(ControlFileWriter& w) {
    if (Fletter(1) == 'C' || Fletter(1) == 'D') w.put("F 1 %c\n", Fletter(1));
    // The stored text starts with whatever followed the number (normally the
    // blank), so "F 2" and the text read back as the same run letters.
    w.put("F 2");
    w.putChars(RunLetters, RunLettersSize);
    w.put("        run choice\n");
    if (outside(Freal(4, 1), 0.499, 0.501) || Fint(4, 2) != 500 || outside(Freal(4, 3), 0.0099, 0.0101))
        w.put("F 4 %s %d %s    morphology data\n", real(Freal(4, 1)).s, Fint(4, 2), real(Freal(4, 3)).s);
    if (outside(Freal(6, 1), 0.0149, 0.0151) || outside(Freal(6, 2), 1.49, 1.51) || outside(Freal(6, 3), 0.29, 0.31))
        w.put("F 6 %s %s %s\n", real(Freal(6, 1)).s, real(Freal(6, 2)).s, real(Freal(6, 3)).s);
    w.put("F 7");
    w.putChars(RunOptions + 1, RunOptionsSize);
    w.put("   run options\n");
    if (outside(Freal(8), 0.09, 0.11)) w.put("F 8 %s\n", real(Freal(8)).s);
    if (outside(Freal(9), 0.99, 1.01)) w.put("F 9 %s\n", real(Freal(9)).s);
    if (Fletter(10) != 'R') w.put("F 10 %c   sediment formula\n", Fletter(10));
    if (outside(Freal(11, 1), 2.64, 2.66) || outside(Freal(11, 2), 0.046, 0.048))
        w.put("F 11 %s %s\n", real(Freal(11, 1)).s, real(Freal(11, 2)).s);
    if (outside(Freal(12), 0.99, 1.01)) w.put("F 12 %s\n", real(Freal(12)).s);
    w.put("F 16 %s   roughness in meters\n", real(Freal(16)).s);
    const double timeStep = Freal(17);
    if (timeStep > 1e-10) w.put("F 17 %s time step in seconds\n", real(timeStep).s);
    if (outside(Freal(21), 0.99, 1.01)) w.put("F 21 %s rhiechow relaxation\n", real(Freal(21)).s);
    if (Freal(23, 1) > 0)
        w.put("F 23 %s %s accellerated deposition\n", real(Freal(23, 1)).s, real(Freal(23, 2)).s);
    if (F7LetterPG == 1)
        w.put("F 25 %s %s %s %s %d\n", real(Freal(25, 1)).s, real(Freal(25, 2)).s, real(Freal(25, 3)).s,
              real(Freal(25, 4)).s, Fint(25, 5));
    if (outside(Freal(26), 0.499, 0.501)) w.put("F 26 %s\n", real(Freal(26)).s);
    if (Fint(27) == 1) w.put("F 27 1\n");
    if (Fint(30, 1) && Fint(30, 2) && Fint(30, 3) && Fint(30, 4) && Fint(30, 5) && Fint(30, 6))
        w.put("F 30 %d %d %d %d %d %d\n", Fint(30, 1), Fint(30, 2), Fint(30, 3), Fint(30, 4), Fint(30, 5),
              Fint(30, 6));
    if (timeStep > 1e-20) w.put("F 33 %s %d\n", real(timeStep).s, Fint(33, 2));
    if (Fint(36) != 0) w.put("F 36 %d free surface option\n", Fint(36));
    if (Fint(37) != 0) w.put("F 37 %d transient sediment computation\n", Fint(37));
}

void writeGDataSets(ControlFileWriter& w) {
    w.put("G 1 %d %d %d %d    grid and array sizes\n", ni, nj, nk, nfractions);
    w.put("G 3");
    w.putReals(" %s", G3Level + 1, entries(nk, MaxG3Levels));
    w.put("  vertical grid distribution\n");
    if (Gint(6, 1) > 0 || Gint(6, 3) > 0)
        w.put("G 6 %d %d %d %s %s free surface parameters\n", Gint(6, 1), Gint(6, 2), Gint(6, 3),
              real(Greal(6, 4)).s, real(Greal(6, 5)).s);
    for (int n = 1, count = entries(G7Count, MaxG7); n <= count; ++n) {
        const G7Record& g = G7List[n];
        w.put("G 7 %d %d %d %d %d %d %d %d %s %s %s %s\n", g.i[0], g.i[1], g.i[2], g.i[3], g.i[4], g.i[5], g.i[6],
              g.i[7], real(g.r[0]).s, real(g.r[1]).s, real(g.r[2]).s, real(g.r[3]).s);
    }
    for (int n = 1, count = entries(G18Count, MaxG18); n <= count; ++n) {
        w.put("G 18");
        w.putReals(" %s", G18List[n].value, 6);
        w.put("\n");
    }
    const int fractions = entries(nfractions, MaxFractions);
    for (int n = 1, count = entries(G12Count, MaxG12); n <= count; ++n) {
        w.put("G 12 %d", G12List[n].code);
        w.putReals(" %s", G12List[n].value + 1, fractions);
        w.put("\n");
    }
    for (int n = 1, count = entries(G13Count, MaxG13); n <= count; ++n) {
        const G13Record& g = G13List[n];
        w.put("G 13 %d %d %d %d %d %d %d\n", g.code, g.ifirst, g.ilast, g.jfirst, g.jlast, g.kfirst, g.klast);
    }
}

void writeSedimentDataSets(ControlFileWriter& w) {
    const int fractions = entries(nfractions, MaxSedimentFractions);
    for (int j = 1; j <= fractions; ++j)
        if (Diameter[j] > 1e-9) w.put("S %d %s %s\n", j, real(Diameter[j]).s, real(FallVelocity[j]).s);
    for (int j = 1; j <= fractions; ++j)
        if (Diameter[j] > 1e-9) w.put("I %d %s\n", j, real(IList[j]).s);
}

void writeWDataSets(ControlFileWriter& w) {
    w.put("W 1 %s %s %s\n", real(Wreal(1, 1)).s, real(Wreal(1, 2)).s, real(Wreal(1, 3)).s);
    const int w2 = entries(W2Count, MaxW2Entries);
    w.put("W 2 %d", w2);
    for (int k = 1; k <= w2; ++k) w.put(" %d", W2List[k]);
    w.put("\n");
    for (int n = 1, count = entries(MWallNo, MaxMWalls); n <= count; ++n) {
        const MWallRecord& m = MWall[n];
        w.put("W 4 %d %d %d %d %d %d %d\n", m.dir, m.posneg, m.node, m.first1, m.last1, m.first2, m.last2);
    }
    // A grid generator may be adding fixed points: the count is read once.
    for (int n = 1, count = entries(W6Count, MaxFixpoints); n <= count; ++n)
        w.put("W 6 %d %d\n", FixpointI[n], FixpointJ[n]);
    for (int n = 1, count = entries(W7Count, MaxAttractionPoints); n <= count; ++n) {
        const AttractionPoint& p = AttractionPoints[n];
        w.put("W 7 %d %d %d %s %s\n", p.type, p.i, p.j, real(p.strength).s, real(p.decay).s);
    }
}

void writeKDataSets(ControlFileWriter& w) {
    w.put("K 1 %d %d\n", Kint(1, 1), Kint(1, 2));
    w.put("K 2 %d %d\n", Kint(2, 1), Kint(2, 2));
    w.put("K 3 ");
    w.putReals("%s ", K3Relaxation + 1, 6);
    w.put("\n");
    const int* tables[] = {K4Sweeps, K5Correction, K6Scheme};
    for (int t = 0; t < 3; ++t) {
        w.put("K %d ", 4 + t);
        for (int e = 1; e <= 6; ++e) w.put("%d ", tables[t][e]);
        w.put("\n");
    }
}

}  // namespace

void writeControlNew() {
    FileWriteScope writing;
    CNumericScope numbers;
    ControlFileWriter w("control.new");
    w.put("T   %.69s                              title field\n", Title + 1);
    writeFDataSets(w);
    writeGDataSets(w);
    w.put("P 2 %s %s %s %s %s\n", real(Preal(2, 1)).s, real(Preal(2, 2)).s, real(Preal(2, 3)).s,
          real(Preal(2, 4)).s, real(Preal(2, 5)).s);
    w.put("P 3 %d %d %d %d \n", Pint(3, 1), Pint(3, 2), DisplayLevel, Pint(3, 4));
    writeSedimentDataSets(w);
    writeWDataSets(w);
    writeKDataSets(w);
    w.close();
}

void writeControlMinimal() {
    FileWriteScope writing;
    CNumericScope numbers;
    ControlFileWriter w("control");
    const int levels = entries(nk, MaxG3Levels);
    // G 1 accepts no fewer than two levels; one level stays at the bed.
    for (int k = 1; k <= levels; ++k) G3Level[k] = levels > 1 ? (k - 1) * 100.0 / (levels - 1) : 0.0;
    W2Count = 3;
    W2List[1] = 1;
    W2List[2] = ni / 2;
    W2List[3] = ni;

    w.put("T   %.69s                             title field \n", Title + 1);
    w.put("G 1 %d %d %d %d     grid and array sizes\n", ni, nj, nk, nfractions);
    w.put("G 3");
    w.putReals(" %s", G3Level + 1, levels);
    w.put("      vertical grid distribution\n");
    w.put("W 1 %s %s %s\n", real(Wreal(1, 1)).s, real(Wreal(1, 2)).s, real(Wreal(1, 3)).s);
    w.put("W 2 %d", W2Count);
    for (int k = 1; k <= W2Count; ++k) w.put(" %d", W2List[k]);
    w.put("\n");
    w.put("K 1 %d %d\n", 40000, 60000);
    w.put("K 2 0 1\n");
    w.close();
}
