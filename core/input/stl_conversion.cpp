// STL solid to "geodata.sl" and "vegdata.sl": every triangle is projected onto
// the centre of every column of block 1 (no spatial index); the levels where
// the vertical through a centre meets the surface come in pairs, entering and
// leaving the solid, and give the column a density profile of 1000 inside
// and 0 outside.
//
// "stlfile.stl" is outside input. The ASCII form is read as text (the word
// facet, then the letter x of each vertex within a short window, then three
// numbers), never beyond the file; the binary form is taken only when its
// size is exactly that of the triangle count in its header. A coordinate of
// the ASCII form follows the number rule of the case files (a number with
// other characters inside or right after it refuses the file with its line,
// exit -4). Mends of the
// plain method: a vertical triangle gives no level (its plane has none); a
// vertex not found stays at 0 with a warning; the record of a column met an
// odd number of times holds its complete pairs, and the level count of the
// records is even, so that "vegdata.sl" stays readable; a column without a bed
// cell is skipped.
#include "core/input/stl_conversion.h"

#include "core/input/unstructured_allocation.h"
#include "core/model/case_number.h"
#include "core/model/input_file.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/output_file.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

constexpr double EmptySlot = -1e20;
constexpr double FilledAbove = -1e15;
constexpr double BytesPerMbyte = 1e6;
constexpr long long MaxStlCharacters = 10000000000LL;
constexpr double SolidDensity = 1000.0;
// Levels closer than this are one crossing seen through two triangles.
constexpr double SameLevel = 1e-4;
constexpr int FirstVertexWindow = 100;
constexpr int NextVertexWindow = 30;
constexpr std::size_t BinaryHeader = 84;
constexpr std::size_t BinaryRecord = 50;
// The exit of an STL file that cannot be used, as of one that cannot be opened.
constexpr int StlRefusal = -4;

bool filled(double level) { return level > FilledAbove; }

// Extents of VegData that this conversion uses.
struct VegShape {
    long bedCells = 0;  // bed cells 0 .. bedCells - 1
    int slots = 0;      // levels per column
    bool usable() const { return VegData && bedCells > 0 && slots > 0; }
};

VegShape vegShape() {
    VegShape s;
    std::size_t ext[4];
    // Time 0 and the variables 0 (levels) and 1 (orientations) must exist.
    if (unstructuredArrayExtents("VegData", ext) == 4 && ext[1] >= 1 && ext[2] >= 2) {
        s.bedCells = static_cast<long>(ext[0]);
        s.slots = static_cast<int>(std::min<std::size_t>(ext[3], 1000000));
    }
    return s;
}

// The columns (i, j) of block 1 whose four corner grid points lie in the
// plan arrays.
struct ColumnRange {
    int i0 = 0, i1 = -1, j0 = 0, j1 = -1;
};

ColumnRange block1Columns() {
    ColumnRange r;
    if (NoBlocks < 1) return r;
    const BlockRecord& b = BlockTable[1];
    r.i0 = std::max(b.istart, 1);
    r.i1 = std::min(b.iend, ni + 1);
    r.j0 = std::max(b.jstart, 1);
    r.j1 = std::min(b.jend, nj + 1);
    return r;
}

// The bed cell of column (i, j) when VegData has room for it, else 0.
int columnBedCell(int i, int j, const VegShape& s) {
    const int b = pointbed[i][j];
    return b >= 1 && b <= NoBedCells && b < s.bedCells ? b : 0;
}

// ---- reading "stlfile.stl" ----

struct TriangleStore {
    StlTriangle* data = nullptr;
    ~TriangleStore() { std::free(data); }
};

// Counts the word facet (twice per triangle: facet and endfacet).
long long countFacets(std::FILE* f) {
    static const char Word[] = "facet";
    long long facets = 0, read = 0;
    int matched = 0, ch;
    while (read < MaxStlCharacters && (ch = std::getc(f)) != EOF) {
        ++read;
        // 'f' occurs only at the start of the word.
        matched = ch == Word[matched] ? matched + 1 : (ch == 'f' ? 1 : 0);
        if (matched == 5) {
            ++facets;
            matched = 0;
            StatusText.format("Point %lld  ", facets);
        }
    }
    return facets;
}

// Reader of the ASCII triangles, with the character budget of the file.
class AsciiTriangles {
public:
    explicit AsciiTriangles(std::FILE* f) : file_(f) {}

    // Moves past the next word facet that opens a triangle (not endfacet).
    bool nextTriangle() {
        char last[8] = {};
        int ch;
        while ((ch = get()) != EOF) {
            std::memmove(last, last + 1, sizeof last - 1);
            last[sizeof last - 1] = static_cast<char>(ch);
            if (std::memcmp(last + 3, "facet", 5) == 0 && std::memcmp(last, "end", 3) != 0) return true;
        }
        return false;
    }

    // The letter x within the next `window` characters, then three numbers.
    bool vertex(int window, double& x, double& y, double& z) {
        int ch = EOF;
        for (int n = 0; n < window && (ch = get()) != EOF && ch != 'x'; ++n) {
        }
        if (ch != 'x') return false;
        double v[3];
        // A coordinate with other characters inside or right after it
        // ("1,5", "2.0e"): the solid would stand elsewhere, so the file is refused.
        if (readCaseReals(file_, "stlfile.stl", v, 3, StlRefusal) != 3) return false;
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return false;
        x = v[0];
        y = v[1];
        z = v[2];
        return true;
    }

private:
    int get() {
        if (read_ >= MaxStlCharacters) return EOF;
        ++read_;
        return std::getc(file_);
    }
    std::FILE* file_;
    long long read_ = 0;
};

// Little-endian unsigned and float of the binary form.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

double leFloat(const unsigned char* p) {
    const std::uint32_t bits = le32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The binary form's triangle count when the file is exactly that long, else -1.
long long binaryTriangleCount(std::FILE* f, std::uintmax_t size, std::uint32_t& announced) {
    announced = 0;
    unsigned char header[BinaryHeader];
    if (size < BinaryHeader || std::fread(header, 1, BinaryHeader, f) != BinaryHeader) {
        std::rewind(f);
        return -1;
    }
    std::rewind(f);
    announced = le32(header + 80);
    const std::uintmax_t expected = BinaryHeader + static_cast<std::uintmax_t>(announced) * BinaryRecord;
    return expected == size ? static_cast<long long>(announced) : -1;
}

void warnMissingVertex(int vertex, long long triangle) {
    logPrintf("Warning: vertex %d of triangle %lld not found in stlfile.stl\n", vertex, triangle);
}

void writeGeodataPoint(std::FILE* geo, const StlTriangle& t) {
    std::fprintf(geo, "E %lf %lf %lf\n", t.x[0], t.y[0], t.z[0]);
}

// Second pass over the ASCII form; returns the triangles found.
long long readAsciiTriangles(std::FILE* f, StlTriangle* tri, long long count, std::FILE* geo) {
    AsciiTriangles in(f);
    long long t = 0;
    for (; t < count && in.nextTriangle(); ++t) {
        StlTriangle& T = tri[t];
        int missing = 0;
        for (int v = 0; v < 3; ++v) {
            double x = 0, y = 0, z = 0;
            if (in.vertex(v == 0 ? FirstVertexWindow : NextVertexWindow, x, y, z)) {
                T.x[v] = x;
                T.y[v] = y;
                T.z[v] = z;
            } else if (!missing) {
                missing = v + 1;
            }
            if (v == 0) writeGeodataPoint(geo, T);
        }
        if (missing) warnMissingVertex(missing, t + 1);
        StatusText.format("Point %lld of %lld ", t + 1, count);
    }
    return t;
}

long long readBinaryTriangles(std::FILE* f, StlTriangle* tri, long long count, std::FILE* geo) {
    if (std::fseek(f, static_cast<long>(BinaryHeader), SEEK_SET) != 0) return 0;
    long long t = 0;
    unsigned char rec[BinaryRecord];
    for (; t < count && std::fread(rec, 1, BinaryRecord, f) == BinaryRecord; ++t) {
        StlTriangle& T = tri[t];
        int missing = 0;
        for (int v = 0; v < 3; ++v) {
            const unsigned char* p = rec + 12 + 12 * v;  // after the normal
            const double x = leFloat(p), y = leFloat(p + 4), z = leFloat(p + 8);
            if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
                T.x[v] = x;
                T.y[v] = y;
                T.z[v] = z;
            } else if (!missing) {
                missing = v + 1;
            }
        }
        writeGeodataPoint(geo, T);
        if (missing) warnMissingVertex(missing, t + 1);
        StatusText.format("Point %lld of %lld ", t + 1, count);
    }
    return t;
}

// ---- projection and the vegetation file ----

void emptyLevelSlots(const VegShape& s) {
    const long last = std::min<long>(NoBedCells, s.bedCells - 1);
    for (long b = 1; b <= last; ++b) std::fill(VegData[b][0][0], VegData[b][0][0] + s.slots, EmptySlot);
}

// The levels where the vertical through each column centre of block 1 meets
// the triangles, in file order; the columns are shared out among the threads,
// each writing only its own bed cell.
void projectTriangles(const StlTriangle* tri, long long count, const VegShape& s) {
    const ColumnRange r = block1Columns();
    const int threads = std::max(Fint(206), 1);
#pragma omp parallel for num_threads(threads) if (threads > 1) schedule(dynamic)
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const int b = columnBedCell(i, j, s);
            if (!b) continue;
            const double X = 0.25 * (Xgrid[i - 1][j - 1] + Xgrid[i][j - 1] + Xgrid[i][j] + Xgrid[i - 1][j]);
            const double Y = 0.25 * (Ygrid[i - 1][j - 1] + Ygrid[i][j - 1] + Ygrid[i][j] + Ygrid[i - 1][j]);
            double* level = VegData[b][0][0];
            double* orientation = VegData[b][0][1];
            int next = 0;
            while (next < s.slots && filled(level[next])) ++next;
            for (long long t = 0; t < count && next < s.slots; ++t) {
                const StlTriangle& T = tri[t];
                const int side = pointInTriangle(X, Y, T.x[0], T.y[0], T.x[1], T.y[1], T.x[2], T.y[2]);
                if (side == 0 || !triangleHasLevel(T)) continue;
                const double z = triangleLevel(T, X, Y);
                if (!std::isfinite(z)) continue;
                level[next] = z;
                orientation[next] = side;
                ++next;
            }
        }
}

int filledSlots(const double* level, int slots) {
    int w = 0;
    for (int k = 0; k < slots; ++k)
        if (filled(level[k])) ++w;
    return w;
}

// Writes the lines of "vegdata.sl" (its closing tells whether they reached the file).
void writeVegdata(std::FILE* veg, const VegShape& s) {
    const ColumnRange r = block1Columns();
    const double ramp = Freal(551);
    // M: the levels per record in pairs, at least (slots - 2) / 2; even as
    // soon as a record is written, since every record is written in pairs.
    int largest = 0;
    bool records = false;
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const int b = columnBedCell(i, j, s);
            if (!b) continue;
            const int w = filledSlots(VegData[b][0][0], s.slots);
            largest = std::max(largest, w - w % 2);
            records = records || w > 1;
        }
    int M = std::max(largest, (s.slots - 2) / 2);
    if (records && M % 2 != 0) ++M;

    std::fprintf(veg, "U 1 %ld 1\n", 2L * M + 2);
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const int b = columnBedCell(i, j, s);
            if (!b) continue;
            const double* level = VegData[b][0][0];
            const int w = filledSlots(level, s.slots);
            if (w % 2 != 0) logPrintf("Error for cell (%ld,%ld), number of surfaces is %d\n\n", long(i), long(j), w);
            if (w <= 1) continue;
            const int paired = w - w % 2;
            const double top = level[paired - 1];
            std::fprintf(veg, "N %ld %ld %lf ", long(i), long(j), level[0] - 10.0);
            for (int k = 0; k < paired; k += 2)
                std::fprintf(veg, "%lf %lf %lf %lf ", level[k] - ramp, level[k], level[k + 1], level[k + 1] + ramp);
            for (int k = paired; k < M; k += 2)
                std::fprintf(veg, "%lf %lf %lf %lf ", top + 10 + k, top + 10.2 + k, top + 10.4 + k, top + 10.6 + k);
            std::fprintf(veg, "%lf ", top + 100.0);
            std::fprintf(veg, "0.0 ");
            for (int k = 0; k < paired; k += 2)
                std::fprintf(veg, "0.0 %.1lf %.1lf 0.0 ", SolidDensity, SolidDensity);
            for (int k = paired; k < M; k += 2) std::fprintf(veg, "0.0 0.0 0.0 0.0 ");
            std::fprintf(veg, "0.0 \n");
        }
}

InputFile openOrEnd(const char* name, const char* mode, const char* message) {
    InputFile f = openInputFile(name, mode);
    if (!f) fatalLog(StlRefusal, "%s", message);
    return f;
}

OutputFile createOrEnd(const char* name, const char* message) {
    OutputFile out(name, "w");
    if (!out) fatalLog(StlRefusal, "%s", message);
    return out;
}

bool gridWithBedCells() {
    return NoBedCells > 0 && NoBlocks >= 1 && pointbed && Xgrid && Ygrid;
}

}  // namespace

int pointInTriangle(double x, double y, double x1, double y1, double x2, double y2, double x3, double y3) {
    auto right = [x, y](double xa, double ya, double xb, double yb) {
        return (xb - xa) * (y - ya) - (yb - ya) * (x - xa) < 1e-20;
    };
    if (right(x1, y1, x2, y2) && right(x2, y2, x3, y3) && right(x3, y3, x1, y1)) return 1;
    if (right(x1, y1, x3, y3) && right(x3, y3, x2, y2) && right(x2, y2, x1, y1)) return -1;
    return 0;
}

namespace {
// n = (P - Q) x (P - R) of the triangle's vertices P, Q, R.
void triangleNormal(const StlTriangle& t, double& nx, double& ny, double& nz) {
    const double ax = t.x[0] - t.x[1], ay = t.y[0] - t.y[1], az = t.z[0] - t.z[1];
    const double bx = t.x[0] - t.x[2], by = t.y[0] - t.y[2], bz = t.z[0] - t.z[2];
    nx = ay * bz - az * by;
    ny = az * bx - ax * bz;
    nz = ax * by - ay * bx;
}
}  // namespace

double triangleLevel(const StlTriangle& t, double x, double y) {
    double nx, ny, nz;
    triangleNormal(t, nx, ny, nz);
    return t.z[0] + (nx * (t.x[0] - x) + ny * (t.y[0] - y)) / nz;
}

bool triangleHasLevel(const StlTriangle& t) {
    double nx, ny, nz;
    triangleNormal(t, nx, ny, nz);
    return std::fabs(nz) > 1e-12 * std::sqrt(nx * nx + ny * ny + nz * nz);
}

void sortColumnLevels() {
    const VegShape s = vegShape();
    if (!s.usable() || !pointbed) return;
    const ColumnRange r = block1Columns();
    for (int i = r.i0; i <= r.i1; ++i)
        for (int j = r.j0; j <= r.j1; ++j) {
            const int b = columnBedCell(i, j, s);
            if (!b) continue;
            double* level = VegData[b][0][0];
            double* orientation = VegData[b][0][1];
            if (!filled(level[0])) continue;
            int m = 0;
            while (m < s.slots && filled(level[m])) ++m;
            for (int pass = 0; pass < s.slots - 1; ++pass) {
                bool exchanged = false;
                for (int k = 0; k + 1 < m; ++k)
                    if (level[k + 1] < level[k]) {
                        std::swap(level[k], level[k + 1]);
                        std::swap(orientation[k], orientation[k + 1]);
                        exchanged = true;
                    }
                if (!exchanged) break;
            }
            // A full column may have lost levels: its pairs are left alone.
            if (m == s.slots) m = 0;
            for (int a = 0; a + 1 < m; ++a) {
                if (!filled(level[a + 1]) || std::fabs(level[a + 1] - level[a]) >= SameLevel) continue;
                const int removed = m % 2 == 0 ? 2 : 1;
                for (int k = a; k < s.slots; ++k) {
                    const bool from = k + removed < s.slots;
                    level[k] = from ? level[k + removed] : EmptySlot;
                    orientation[k] = from ? orientation[k + removed] : 0.0;
                }
            }
        }
}

int convertStlToVegdata() {
    InputFile stlFile = openOrEnd("stlfile.stl", "rb", "Could not read 'stlfile.stl' or 'stlfileb.stl' files\n\n");
    std::FILE* stl = stlFile.get();
    OutputFile vegOut = createOrEnd("vegdata.sl", "Could not open 'vegdata.sl' file\n\n");
    OutputFile geoOut = createOrEnd("geodata.sl", "Could not open 'geodata.sl' file\n\n");
    std::FILE* veg = vegOut.get();
    std::FILE* geo = geoOut.get();
    auto fail = [&] {
        stlFile.reset();
        return -1;
    };

    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size("stlfile.stl", error);
    std::uint32_t announced = 0;
    const long long binary = error ? -1 : binaryTriangleCount(stl, size, announced);
    long long count;
    if (binary >= 0) {
        count = binary;
    } else {
        count = countFacets(stl) / 2;
        char start[5] = {};
        std::rewind(stl);
        const bool solid = std::fread(start, 1, 5, stl) == 5 && std::memcmp(start, "solid", 5) == 0;
        if (count == 0 && !error && size >= BinaryHeader && !solid)
            logPrintf("Error: 'stlfile.stl' is no ASCII STL file, and as a binary STL file it holds %llu bytes, "
                      "where its header announces %lu triangles (%llu bytes)\n",
                      static_cast<unsigned long long>(size), static_cast<unsigned long>(announced),
                      static_cast<unsigned long long>(BinaryHeader + std::uintmax_t(announced) * BinaryRecord));
        std::rewind(stl);
    }
    logPrintf("Have read %lld triangles from stlfile.stl file\n", count);
    if (count == 0) return fail();
    if (!gridWithBedCells()) {
        logPrintf("Error: STL conversion needs a grid with bed cells\n");
        return fail();
    }

    std::size_t bytes = 0;
    TriangleStore store;
    store.data = static_cast<StlTriangle*>(std::calloc(static_cast<std::size_t>(count), sizeof(StlTriangle)));
    if (store.data) bytes += static_cast<std::size_t>(count) * sizeof(StlTriangle);
    if (!store.data || !ensureVegData(&bytes)) {
        logPrintf("Allocated %lf Mbyte when out of memory\n", bytes / BytesPerMbyte);
        return fail();
    }
    const VegShape shape = vegShape();
    if (!shape.usable()) {
        logPrintf("Allocated %lf Mbyte when out of memory\n", bytes / BytesPerMbyte);
        return fail();
    }
    logPrintf("Have allocated %lf MB arrays of vegparameters and %lld triangles\n", bytes / BytesPerMbyte, count);

    const long long found = binary >= 0 ? readBinaryTriangles(stl, store.data, count, geo)
                                        : readAsciiTriangles(stl, store.data, count, geo);
    stlFile.reset();
    std::fprintf(geo, "Z 0 0 0 \n");
    const bool geoWritten = geoOut.close();
    if (found < count) logPrintf("Warning: found %lld of the %lld triangles in stlfile.stl\n", found, count);

    emptyLevelSlots(shape);
    projectTriangles(store.data, found, shape);
    sortColumnLevels();
    writeVegdata(veg, shape);
    const bool vegWritten = vegOut.close();
    return geoWritten && vegWritten ? 0 : -1;
}
