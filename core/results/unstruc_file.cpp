#include "core/results/unstruc_file.h"
#include "core/model/case_number.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/series.h"
#include "core/model/unstructured_arrays.h"
#include "core/results/output_support.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> calls{0};
std::atomic<void (*)()> observerFn{nullptr};

int clampCount(int n, int capacity) { return std::max(0, std::min(n, capacity)); }

GridFileCounts clampCounts(int cells, int faces, int blocks, int blockConnections, int connections) {
    GridFileCounts n;
    n.cells = clampCount(cells, MaxCeller);
    n.faces = clampCount(faces, MaxFlater);
    n.blocks = clampCount(blocks, MaxBlocks);
    n.blockConnections = clampCount(blockConnections, MaxBlockConnections);
    n.connections = clampCount(connections, connectingCapacity());
    n.interfaces = clampCount(NoInterfaceFaces, interfaceCapacity());
    n.points = clampCount(NoPoints, MaxPoints);
    return n;
}

void writeHeader(std::FILE* f, int type, const GridFileCounts& n) {
    std::fprintf(f, "%d %d %d %d %d %d %d %d\n", type, n.cells, n.faces, n.blocks, n.blockConnections, n.connections,
                 n.interfaces, n.points);
}

// The lowest cell of grid column (i, j) as the files carry it.
int lowestCell(int i, int j) { return static_cast<int>(zval[i][j][0]); }

// Columns of blocks 1..blocks whose lowest cell is 0 or less.
int dryColumns(int blocks) {
    int dry = 0;
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!blockColumnsFit(r)) continue;
        for (int i = r.istart; i <= r.iend; ++i)
            for (int j = r.jstart; j <= r.jend; ++j)
                if (lowestCell(i, j) <= 0) ++dry;
    }
    return dry;
}

// Grid columns as rows of lowest-cell numbers, i = 1..ni + 1, j = 1..nj + 1.
void writeColumnRows(std::FILE* f, const char* format) {
    for (int i = 1; i <= ni + 1; ++i) {
        for (int j = 1; j <= nj + 1; ++j) std::fprintf(f, format, lowestCell(i, j));
        std::fputc('\n', f);
    }
}

// Grid columns as per-block lines: lowest cell, bed and water level, x, y.
void writeColumnLines(std::FILE* f, int blocks) {
    for (int b = 1; b <= blocks; ++b) {
        const BlockRecord& r = BlockTable[b];
        if (!blockColumnsFit(r)) continue;
        for (int i = r.istart - 1; i <= r.iend; ++i)
            for (int j = r.jstart - 1; j <= r.jend; ++j)
                std::fprintf(f, "%d %lf %lf %lf %lf \n", lowestCell(i, j), zval[i][j][1], zval[i][j][nk], Xgrid[i][j],
                             Ygrid[i][j]);
    }
}

// Grid points (i, j) of block 1, or nothing when it does not fit the arrays.
template <class Line>
void forBlockPoints(int b, Line line) {
    if (b > NoBlocks || b < 1) return;
    const BlockRecord& r = BlockTable[b];
    if (!blockColumnsFit(r)) return;
    for (int i = r.istart - 1; i <= r.iend; ++i)
        for (int j = r.jstart - 1; j <= r.jend; ++j) line(i, j);
}

std::string withPartition(const char* plain, const char* partitioned, int p) {
    if (p == 0) return plain;
    char name[64];
    std::snprintf(name, sizeof name, partitioned, p);
    return name;
}

// The companion files. 0 when all are written, 1 when one cannot be opened
// (the later ones are then skipped).
int writeCompanionFiles() {
    const int p = Fint(308);

    const std::string koomin = withPartition("koomin.bed", "koomin.mpi%d.bed", p);
    {
        OutputFile out(koomin, "w");
        std::FILE* f = out.get();
        if (!f) {
            StatusText.format("have not written '%s' file", koomin.c_str());
            return 1;
        }
        if (Fint(535) > 0) {
            forBlockPoints(1, [&](int i, int j) {
                std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, Xgrid[i][j], Ygrid[i][j], Surfaces[3][i][j]);
            });
        } else {
            for (int i = 1; i <= ni - 1; ++i)
                for (int j = 1; j <= nj - 1; ++j)
                    std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, Xgrid[i][j], Ygrid[i][j], zval[i][j][1]);
        }
        out.close();
    }

    auto surfaceLine = [](std::FILE* out, int i, int j) {
        std::fprintf(out, "%d %d %lf %lf %lf %lf\n", i, j, Xgrid[i][j], Ygrid[i][j], zval[i][j][1], zval[i][j][nk]);
    };
    const std::string koosurf = withPartition("koosurf.t", "koosurf.mpi%d.t", p);
    {
        OutputFile out(koosurf, "w");
        std::FILE* f = out.get();
        if (!f) {
            StatusText.format("have not written '%s' file", koosurf.c_str());
            return 1;
        }
        forBlockPoints(1, [&](int i, int j) { surfaceLine(f, i, j); });
        out.close();
    }

    if (p > 0) {
        // The overlap lines the next partition starts from.
        const std::string overlap = withPartition("", "koordina.mpi%d.m", p + 1);
        OutputFile out(overlap, "w");
        std::FILE* f = out.get();
        if (!f) {
            StatusText.format("have not written '%s' file", overlap.c_str());
            return 1;
        }
        if (NoBlocks >= 1 && blockColumnsFit(BlockTable[1])) {
            const int iend = BlockTable[1].iend;
            for (int i = iend - 1; i <= iend; ++i)
                for (int j = 1; j <= nj - 1; ++j) surfaceLine(f, i, j);
        }
        out.close();
    }

    {
        OutputFile out("koordina.si1", "w");
        std::FILE* f = out.get();
        if (!f) return 1;
        forBlockPoints(1, [&](int i, int j) {
            std::fprintf(f, "%d %d %lf %lf %lf\n", i, j, Xgrid[i][j], Ygrid[i][j], zval[i][j][1]);
        });
        out.close();
    }

    if (NoBlocks > 1) {
        OutputFile out("koordina.si2", "w");
        std::FILE* f = out.get();
        if (!f) return 1;
        // j counted from block 2's own start: block 2 lies after block 1 in j.
        const int dj = BlockTable[1].jend;
        forBlockPoints(2, [&](int i, int j) {
            std::fprintf(f, "%d %d %lf %lf %lf\n", i, j - dj, Xgrid[i][j], Ygrid[i][j], zval[i][j][1]);
        });
        out.close();
    }
    return 0;
}

}  // namespace

bool gridArraysExist() {
    return Xgrid && Ygrid && zval && Surfaces && pointbed && Px && Py && Pz && Cpoint1 && Fpoint1 && Fcell1 &&
           Fcell2;
}

// --- counts and capacities ----------------------------------------------------

int connectingCapacity() { return ConnectingSurfaces ? std::max(0, Fint(65, 5) - 1) : 0; }

int interfaceCapacity() {
    const bool all = InterfaceValue && InterfaceFace && InterfaceCell && InterfaceBlock && InterfaceFlux &&
                     InterfaceSourceCells && InterfaceWeights && InterfaceVectors;
    return all ? std::max(0, Fint(65, 4) - 1) : 0;
}

GridFileCounts currentGridCounts() {
    return clampCounts(NoCells, NoSurfaces, NoBlocks, NoBlockConnections, NoConnections);
}

GridFileCounts generatedGridCounts() {
    return clampCounts(NoCellsGenerated, NoSurfacesGenerated, NoBlocksGenerated, NoBlockConnectionsGenerated,
                       NoConnectionsGenerated);
}

bool blockColumnsFit(const BlockRecord& r) { return r.istart >= 1 && r.jstart >= 1 && r.iend <= ni && r.jend <= nj; }

// --- section writers ----------------------------------------------------------

// The points to the nanometre: at six decimals the cells of a shallow flow
// lost up to a micrometre of their layers, a run continued on the file
// (letter U) got other volumes than its result was computed on, and its
// first continuity residual was several times that of the flow it continues.
// Fixed decimals keep a level that rounding left a hair off zero as 0.
void writePointSection(std::FILE* f, int points) {
    for (int p = 1; p <= points; ++p) std::fprintf(f, "%.9f %.9f %.9f\n", Px[p], Py[p], Pz[p]);
}

void writeCellTopology(std::FILE* f, int c) {
    std::fprintf(f, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d \n", Cpoint1[c], Cpoint2[c],
                 Cpoint3[c], Cpoint4[c], Cpoint5[c], Cpoint6[c], Cpoint7[c], Cpoint8[c], Csurfs[c], Csurfe[c],
                 Csurfn[c], Csurfw[c], Csurfb[c], Csurft[c], Ccells[c], Ccelle[c], Ccelln[c], Ccellw[c], Ccellb[c],
                 Ccellt[c]);
}

void writeFaceSection(std::FILE* f, int faces) {
    for (int s = 1; s <= faces; ++s)
        std::fprintf(f, "%d %d %d %d %d %d \n", Fpoint1[s], Fpoint2[s], Fpoint3[s], Fpoint4[s], Fcell1[s], Fcell2[s]);
}

void writeBlockSection(std::FILE* f, int blocks) {
    for (int b = 1; b <= blocks; ++b) writeBlockLine(f, BlockTable[b]);
}

void writeBlockConnectionSection(std::FILE* f, int connections) {
    for (int k = 0; k < connections; ++k) {
        const BlockConnectionRecord& c = BlockConnections[k];
        std::fprintf(f, "%d %d %d %d\n", c.ia, c.ib, c.ja, c.jb);
    }
}

void writeConnectingFaceSection(std::FILE* f, int connections) {
    for (int n = 1; n <= connections; ++n) std::fprintf(f, "%d %d\n", ConnectingSurfaces[n][0], ConnectingSurfaces[n][1]);
}

void writeDischargeGroupSection(std::FILE* f) {
    ensureDischargeGroups();
    for (int g = 1; g < NoDischargeGroups; ++g) {
        const DischargeGroup& d = DischargeGroups[g];
        const int faces = clampCount(d.surfno, MaxGroupFaces);
        const int sides = clampCount(d.nosides, MaxGroupSidePoints);
        std::fprintf(f, "%d %d %d %d %d %d %d %lf %lf\n", d.inflow, d.zerogradient, d.auxflag, d.firstlevel,
                     d.lastlevel, faces, sides, d.discharge, d.auxvalue);
        for (int k = 0; k < faces; ++k) std::fprintf(f, "%d ", d.surflist[k]);
        std::fputc('\n', f);
        for (int k = 0; k < sides; ++k) std::fprintf(f, "%lf %lf\n", d.sidex[k], d.sidey[k]);
    }
}

void writeLoadRecordSection(std::FILE* f) {
    for (const PointSourceRecord& r : PointSourceRecords) {
        const int count = clampCount(r.count, MaxPointSourceCells);
        std::fprintf(f, "%d %d %lf ", r.constituent, count, r.amount);
        for (int k = 0; k < count; ++k) std::fprintf(f, "%d ", r.cells[k]);
        std::fputc('\n', f);
    }
}

void writeInterfaceSection(std::FILE* f, int interfaces) {
    for (int n = 1; n <= interfaces; ++n) {
        std::fprintf(f, "%d %d %d %d %lf\n", InterfaceValue[n], InterfaceFace[n], InterfaceCell[n], InterfaceBlock[n],
                     InterfaceFlux[n]);
        for (int d = 0; d < 4; ++d)
            std::fprintf(f, "%d %lf %lf %lf %lf\n", InterfaceSourceCells[n][d], InterfaceWeights[n][d],
                         InterfaceVectors[n][d][0], InterfaceVectors[n][d][1], InterfaceVectors[n][d][2]);
    }
}

// --- the grid file ------------------------------------------------------------

int unstrucWriteCalls() { return calls.load(); }

void setUnstrucWriteObserver(void (*observer)()) { observerFn.store(observer); }

int writeUnstruc() {
    calls.fetch_add(1);
    if (void (*fn)() = observerFn.load()) fn();
    if (!gridArraysExist()) {
        logPrintf("Error: can not write 'unstruc' file, there is no grid\n");
        return -4;
    }
    FileWriteScope writing;
    CNumericScope numbers;

    const int type = Fint(297);
    const GridFileCounts n = generatedGridCounts();

    // Coverage: a grid with dry columns is no start for a wetting and drying run.
    int dry = 0;
    if (type <= 2) {
        dry = dryColumns(std::min(std::max(NoBlocks, 0), MaxBlocks));
        if (dry > 0) {
            LogScope log;
            log.printf("WARNING: You are writing an unstruc file which does not cover the whole domain\n");
            log.printf("This unstruc file should not be used as a start for a wetting/drying computation\n");
            log.printf("It should only be used for debugging purposes and display of graphics\n\n");
        }
    }

    std::string name;
    if (Fint(257) > 1)
        name = "unstruc.dbg";
    else if (dry > 0)
        name = "unstruc.dry";
    else
        name = withPartition("unstruc", "unstruc.mpi%d", Fint(308));
    // "unstruc" is also the name letter U reads: a failed write must not
    // destroy the grid this run started from.
    OutputFile out(name, "w", OutputFile::Replace::WhenComplete);
    std::FILE* f = out.get();
    if (!f) {
        if (name == "unstruc.dbg" || name == "unstruc.dry")
            StatusText.format("cannot open file '%s' ", name.c_str());
        else
            logPrintf("Error: can not open '%s' file\n", name.c_str());
        return -4;
    }

    if (type == 2)
        std::fprintf(f, "%d %d %d %d %d %d %d %d %d %d\n", type, n.cells, n.faces, n.blocks, n.blockConnections,
                     n.connections, n.interfaces, n.points, ni, nj);
    else
        writeHeader(f, type, n);
    if (type != 4) {
        writePointSection(f, n.points);
        for (int c = 1; c <= n.cells; ++c) writeCellTopology(f, c);
        writeFaceSection(f, n.faces);
    }
    writeBlockSection(f, n.blocks);
    writeBlockConnectionSection(f, n.blockConnections);
    writeConnectingFaceSection(f, n.connections);
    writeDischargeGroupSection(f);
    writeLoadRecordSection(f);
    if (type == 2)
        writeColumnRows(f, " %d");
    else
        writeColumnLines(f, n.blocks);
    // Type 4 carries the interface list too: its reader expects one whatever
    // the type, and a file without nested blocks has none to write.
    writeInterfaceSection(f, n.interfaces);
    if (out.close()) StatusText.set(" Have written unstruc file       ");

    if (writeCompanionFiles() != 0) return 1;
    return dry;
}

void writeUnstrucSeries() {
    const double every = Fint(101, 1);
    if (!(std::fabs(std::fmod(static_cast<double>(Iter.load()), every)) < 0.001)) return;
    if (!gridArraysExist()) return;
    FileWriteScope writing;
    CNumericScope numbers;
    const std::string name = firstFreeSeriesName("unstruc.", 0);
    // A grid a later run reads (copied to 'unstruc'): whole or not at all.
    OutputFile out(name, "w", OutputFile::Replace::WhenComplete);
    std::FILE* f = out.get();
    if (!f) cannotWrite(name.c_str());
    const GridFileCounts n = currentGridCounts();
    writeHeader(f, 1, n);
    writePointSection(f, n.points);
    for (int c = 1; c <= n.cells; ++c) writeCellTopology(f, c);
    writeFaceSection(f, n.faces);
    writeBlockSection(f, n.blocks);
    writeBlockConnectionSection(f, n.blockConnections);
    writeConnectingFaceSection(f, n.connections);
    writeDischargeGroupSection(f);
    writeLoadRecordSection(f);
    writeColumnRows(f, "%d ");
    writeInterfaceSection(f, n.interfaces);
    out.close();
}

// --- reading ------------------------------------------------------------------

int GridFileReader::next() {
    if (pos_ == len_) {
        if (bufferAt_ >= 0) bufferAt_ += static_cast<long>(len_);
        len_ = std::fread(buffer_, 1, BufferSize, file);
        pos_ = 0;
        if (len_ == 0) return EOF;
    }
    return static_cast<unsigned char>(buffer_[pos_++]);
}

bool GridFileReader::token(char* out) {
    int ch = next();
    while (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f') {
        if (ch == '\n') ++line;
        ch = next();
    }
    eof_ = ch == EOF;
    if (eof_) {
        endedBy_ = EOF;
        return false;
    }
    // Where the value starts in the file, for the line a refusal names.
    tokenStart_ = bufferAt_ >= 0 ? bufferAt_ + static_cast<long>(pos_) - 1 : -1;
    std::size_t n = 0;
    while (ch != EOF && !(ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\v' || ch == '\f')) {
        if (n + 1 >= TokenSize) return false;
        out[n++] = static_cast<char>(ch);
        ch = next();
    }
    out[n] = '\0';
    endedBy_ = ch;
    // A line end after the value is left for the next one, so that `line`
    // stays the line of this value.
    if (ch == '\n') --pos_;
    return true;
}

// A value by the number rule of the case files: one with other characters
// inside or right after it ("0,25", "1/2", "3e") is no number, and a failed
// conversion then names it. Looked at only where the conversion fails, or for
// a hexadecimal form, which strtod would take: the values of a whole file
// pass at the speed of the conversion alone.
bool GridFileReader::notWhole(const char* t, bool real) {
    const char* p = t;
    notWhole_ = scanCaseValue(p, real);
    return notWhole_.form == NumberForm::NotWhole;
}

bool GridFileReader::tryInt(int& v) {
    char t[TokenSize];
    notWhole_ = CaseValue();
    if (!token(t)) return false;
    errno = 0;
    char* end = nullptr;
    const long x = std::strtol(t, &end, 10);
    if (end == t || *end != '\0' || errno == ERANGE || x < INT_MIN || x > INT_MAX) {
        notWhole(t, false);
        return false;
    }
    v = static_cast<int>(x);
    return true;
}

bool GridFileReader::tryReal(double& v) {
    char t[TokenSize];
    notWhole_ = CaseValue();
    if (!token(t)) return false;
    char* end = nullptr;
    const double x = std::strtod(t, &end);
    if (end == t || *end != '\0') {
        notWhole(t, true);
        return false;
    }
    // "nan" and "inf", which the writer leaves for a value that is not
    // finite, read back as written; "0x1p3" is no decimal number.
    if (std::strpbrk(t, "xX") && notWhole(t, true)) return false;
    v = x;
    return true;
}

int GridFileReader::readInt() {
    int v = 0;
    if (!tryInt(v)) failConversion();
    return v;
}

double GridFileReader::readReal() {
    double v = 0;
    if (!tryReal(v)) failConversion();
    return v;
}

int GridFileReader::readIndex(int lo, int hi, const char* what) {
    const int v = readInt();
    if (v < lo || v > hi) failRange(what, v, lo, hi);
    return v;
}

void GridFileReader::failConversion() {
    if (notWhole_.form == NumberForm::NotWhole && !eof_ && tokenStart_ >= 0)
        fatalLog(exitCode, "%s\n", refusedValueMessage(name, file, tokenStart_, notWhole_).c_str());
    fatalLog(exitCode, "Error reading the %s file at line %d\n", name, line);
}

void GridFileReader::failRange(const char* what, long long value, long long lo, long long hi) {
    fatalLog(exitCode, "Error reading the %s file at line %d: %s %lld is not between %lld and %lld\n", name, line, what,
             value, lo, hi);
}

// --- section readers ----------------------------------------------------------

void readPointSection(GridFileReader& r, int points) {
    for (int p = 1; p <= points; ++p) {
        Px[p] = r.readReal();
        Py[p] = r.readReal();
        Pz[p] = r.readReal();
    }
}

void readCellTopology(GridFileReader& r, int c, const GridFileCounts& n) {
    int* const corners[8] = {Cpoint1, Cpoint2, Cpoint3, Cpoint4, Cpoint5, Cpoint6, Cpoint7, Cpoint8};
    int* const faces[6] = {Csurfs, Csurfe, Csurfn, Csurfw, Csurfb, Csurft};
    int* const cells[6] = {Ccells, Ccelle, Ccelln, Ccellw, Ccellb, Ccellt};
    for (int* a : corners) a[c] = r.readIndex(0, n.points, "cell corner point");
    for (int* a : faces) a[c] = r.readIndex(0, n.faces, "cell face");
    for (int* a : cells) a[c] = r.readIndex(0, n.cells, "neighbour cell");
}

void checkCellColumns(const GridFileReader& r, int cells) {
    const struct {
        const int* next;
        const char* where;
    } chains[2] = {{Ccellb, "below"}, {Ccellt, "above"}};
    for (const auto& chain : chains)
        for (int c = 1; c <= cells; ++c) {
            // A chain of more cells than the grid holds passes a cell twice.
            int steps = 0;
            for (int m = chain.next[c]; m > 0; m = chain.next[m])
                if (++steps > cells)
                    fatalLog(r.exitCode, "Error reading the %s file: the cells %s cell %d form a loop\n", r.name,
                             chain.where, c);
        }
}

void readFaceSection(GridFileReader& r, const GridFileCounts& n) {
    for (int s = 1; s <= n.faces; ++s) {
        Fpoint1[s] = r.readIndex(0, n.points, "face corner point");
        Fpoint2[s] = r.readIndex(0, n.points, "face corner point");
        Fpoint3[s] = r.readIndex(0, n.points, "face corner point");
        Fpoint4[s] = r.readIndex(0, n.points, "face corner point");
        Fcell1[s] = r.readIndex(0, n.cells, "face cell");
        Fcell2[s] = r.readIndex(0, n.cells, "face cell");
    }
}

void readBlockRecord(GridFileReader& r, BlockRecord& k, const GridFileCounts& n) {
    // The grid lines istart - 1 and jstart - 1 belong to the block; the
    // generator keeps the line before them too.
    k.istart = r.readIndex(2, ni + 1, "block first i");
    k.iend = r.readIndex(0, INT_MAX, "block last i");
    k.jstart = r.readIndex(2, nj + 1, "block first j");
    k.jend = r.readIndex(0, INT_MAX, "block last j");
    int* const ints[6] = {&k.nested, &k.interpolate, &k.levels, &k.flagA, &k.flagB, &k.flagC};
    for (int* v : ints) *v = r.readInt();
    // Ranges: a block without cells starts one past the last.
    k.cellstart = r.readIndex(0, n.cells + 1, "block first cell");
    k.cellend = r.readIndex(0, n.cells, "block last cell");
    k.surfstart = r.readIndex(0, n.faces + 1, "block first face");
    k.surfend = r.readIndex(0, n.faces, "block last face");
    k.pointstart = r.readIndex(0, n.points + 1, "block first point");
    k.pointend = r.readIndex(0, n.points, "block last point");
    k.kind = r.readInt();
    k.height = r.readReal();
    k.waterlevel = r.readReal();
}

void readBlockSection(GridFileReader& r, const GridFileCounts& n) {
    for (int b = 1; b <= n.blocks; ++b) {
        BlockRecord& k = BlockTable[b];
        readBlockRecord(r, k, n);
        // Every user of a block walks its grid lines up to iend and jend.
        if (k.iend > ni + 1) r.failRange("block last i", k.iend, 0, ni + 1);
        if (k.jend > nj + 1) r.failRange("block last j", k.jend, 0, nj + 1);
    }
}

void readBlockConnectionSection(GridFileReader& r, int connections) {
    for (int k = 0; k < connections; ++k) {
        BlockConnectionRecord& c = BlockConnections[k];
        c.ia = r.readIndex(0, ni + 1, "block connection i");
        c.ib = r.readIndex(0, ni + 1, "block connection i");
        c.ja = r.readIndex(0, nj + 1, "block connection j");
        c.jb = r.readIndex(0, nj + 1, "block connection j");
    }
}

void readConnectingFaceSection(GridFileReader& r, const GridFileCounts& n) {
    for (int e = 1; e <= n.connections; ++e) {
        ConnectingSurfaces[e][0] = r.readIndex(0, n.faces, "connecting face");
        ConnectingSurfaces[e][1] = r.readIndex(0, n.faces, "connecting face");
    }
}

void readDischargeGroupSection(GridFileReader& r, const GridFileCounts& n, bool sidePoints) {
    ensureDischargeGroups();
    for (int g = 1; g < NoDischargeGroups; ++g) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = r.readInt();
        d.zerogradient = r.readInt();
        d.auxflag = r.readInt();
        d.firstlevel = r.readInt();
        d.lastlevel = r.readInt();
        d.surfno = r.readIndex(0, MaxGroupFaces, "number of group faces");
        if (sidePoints) d.nosides = r.readIndex(0, MaxGroupSidePoints, "number of group side points");
        d.discharge = r.readReal();
        d.auxvalue = r.readReal();
        for (int k = 0; k < d.surfno; ++k) d.surflist[k] = r.readIndex(0, n.faces, "group face");
        if (!sidePoints) continue;
        for (int k = 0; k < d.nosides; ++k) {
            d.sidex[k] = r.readReal();
            d.sidey[k] = r.readReal();
        }
    }
}

void readLoadRecordSection(GridFileReader& r, const GridFileCounts& n) {
    for (PointSourceRecord& p : PointSourceRecords) {
        p.constituent = r.readInt();
        p.count = r.readIndex(0, MaxPointSourceCells, "number of load cells");
        p.amount = r.readReal();
        for (int k = 0; k < p.count; ++k) p.cells[k] = r.readIndex(0, n.cells, "load cell");
    }
}

void readInterfaceSection(GridFileReader& r, const GridFileCounts& n) {
    for (int e = 1; e <= n.interfaces; ++e) {
        InterfaceValue[e] = r.readInt();
        InterfaceFace[e] = r.readIndex(0, n.faces, "interface face");
        InterfaceCell[e] = r.readIndex(0, n.cells, "interface cell");
        InterfaceBlock[e] = r.readIndex(0, MaxBlocks, "interface block");
        InterfaceFlux[e] = r.readReal();
        for (int d = 0; d < 4; ++d) {
            InterfaceSourceCells[e][d] = r.readIndex(0, n.cells, "interface source cell");
            InterfaceWeights[e][d] = r.readReal();
            for (int x = 0; x < 3; ++x) InterfaceVectors[e][d][x] = r.readReal();
        }
    }
}

// --- the grid-column section ---------------------------------------------------

int columnTop(int c, int* steps) {
    int n = 0;
    // A column holds at most nk + 1 cells; a longer chain is a damaged grid.
    while (Ccellt[c] > 0) {
        if (++n > nk + 1) return -1;
        c = Ccellt[c];
    }
    if (steps) *steps = n;
    return c;
}

namespace {

// The grid points around column (i, j) from its lowest cell k: plan position
// and bed level from k's bottom corners, water level from the top cell's.
void columnPointsFromCells(GridFileReader& r, int i, int j, int k) {
    const int t = columnTop(k);
    if (t < 0) r.failRange("cells in a column", nk + 2, 1, nk + 1);
    const int bottom[4] = {Cpoint1[k], Cpoint2[k], Cpoint3[k], Cpoint4[k]};
    const int top[4] = {Cpoint5[t], Cpoint6[t], Cpoint7[t], Cpoint8[t]};
    const int pi[4] = {i - 1, i, i, i - 1};
    const int pj[4] = {j - 1, j - 1, j, j};
    for (int q = 0; q < 4; ++q) {
        const int a = pi[q], b = pj[q];
        Xgrid[a][b] = Px[bottom[q]];
        Ygrid[a][b] = Py[bottom[q]];
        zval[a][b][1] = Pz[bottom[q]];
        Surfaces[0][a][b] = Pz[bottom[q]];
        zval[a][b][nk] = Pz[top[q]];
        zval[a][b][nk + 1] = Pz[top[q]];
    }
}

void clearRow(int i, int fromJ) {
    for (int j = fromJ; j <= nj + 1; ++j) zval[i][j][0] = 0;
}

}  // namespace

PlanExtent readColumnRows(GridFileReader& r, const GridFileCounts& n) {
    PlanExtent extent;
    for (int i = 1; i <= ni + 1; ++i) {
        for (int j = 1; j <= nj + 1; ++j) {
            int k = 0;
            if (!r.tryInt(k)) {
                if (!r.endOfFile()) r.failConversion();
                // The columns the file did not reach have no cells; a number
                // left from another grid could name a cell this one lacks.
                clearRow(i, j);
                for (int later = i + 1; later <= ni + 1; ++later) clearRow(later, 1);
                return extent;
            }
            if (k < 0 || k > n.cells) r.failRange("lowest cell", k, 0, n.cells);
            zval[i][j][0] = k;
            if (k > 0) {
                columnPointsFromCells(r, i, j, k);
                extent.add(Xgrid[i][j], Ygrid[i][j]);
            }
            // A row may end early: its later columns have no cells. A number
            // that ends the file ends its row the same way.
            if (r.endedBy() == '\n' || r.endedBy() == EOF) {
                clearRow(i, j + 1);
                break;
            }
        }
    }
    return extent;
}

PlanExtent readColumnLines(GridFileReader& r, const GridFileCounts& n) {
    PlanExtent extent;
    for (int b = 1; b <= n.blocks; ++b) {
        const BlockRecord& k = BlockTable[b];
        if (!blockColumnsFit(k)) continue;
        extent = PlanExtent();
        for (int i = k.istart - 1; i <= k.iend; ++i)
            for (int j = k.jstart - 1; j <= k.jend; ++j) {
                const int low = r.readIndex(0, n.cells, "lowest cell");
                const double bed = r.readReal();
                const double water = r.readReal();
                Xgrid[i][j] = r.readReal();
                Ygrid[i][j] = r.readReal();
                zval[i][j][0] = low;
                zval[i][j][1] = bed;
                zval[i][j][nk] = water;
                zval[i][j][nk + 1] = water;
                Surfaces[0][i][j] = bed;
                extent.add(Xgrid[i][j], Ygrid[i][j]);
            }
    }
    return extent;
}
