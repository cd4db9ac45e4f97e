// The weir surface: two matching closed outlines joined by a wall of
// triangle pairs, each outline closed by a fan of triangles around its
// centroid, so that every edge is shared by two facets in opposite
// directions. Whichever way the outlines run, the facets face outward: when
// the surface as laid out encloses a negative volume (its facets face
// inward), every facet is written with its last two vertices swapped. Each
// facet carries its unit normal by the right-hand rule (0 0 0 for a facet
// without area).
#include "core/results/weir_stl.h"

#include "core/model/case_number.h"
#include "core/model/log.h"
#include "core/model/run_state.h"
#include "core/results/output_support.h"
#include "core/results/plan_lattice.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr int MaxWeirPoints = 499;

struct Point {
    double x, y, z;
};

Point minus(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point cross(const Point& a, const Point& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Six times the signed volume of the tetrahedron of a facet and a reference
// point (near the surface, so that map coordinates keep their digits):
// summed over a closed surface, positive when its facets face outward.
double volumeTerm(const Point& a, const Point& b, const Point& c, const Point& ref) {
    return dot(minus(a, ref), cross(minus(b, ref), minus(c, ref)));
}

// The facets of the surface in file order, each handed to take(a, b, c).
struct Outlines {
    const double *x1, *y1, *z1, *x2, *y2, *z2;
    int n;
    Point c1, c2;
    Point first(int k) const { return {x1[k], y1[k], z1[k]}; }
    Point second(int k) const { return {x2[k], y2[k], z2[k]}; }
    template <class Take>
    void facets(Take take) const {
        for (int k = 0; k < n; ++k) {
            take(first(k), second(k), first(k + 1));
            take(first(k + 1), second(k), second(k + 1));
        }
        for (int k = 0; k < n; ++k) take(first(k), first(k + 1), c1);
        for (int k = 0; k < n; ++k) take(second(k + 1), second(k), c2);
    }
};

void facet(std::FILE* f, const Point& a, const Point& b, const Point& c) {
    Point normal = cross(minus(b, a), minus(c, a));
    const double length = std::sqrt(dot(normal, normal));
    if (length > 0.0 && std::isfinite(length)) normal = {normal.x / length, normal.y / length, normal.z / length};
    else normal = {0.0, 0.0, 0.0};
    // "-0" would read as a sign where there is none.
    auto plain = [](double v) { return v == 0.0 ? 0.0 : v; };
    std::fprintf(f, " facet normal %g %g %g\n", plain(normal.x), plain(normal.y), plain(normal.z));
    std::fputs("  outer loop\n", f);
    for (const Point* p : {&a, &b, &c}) std::fprintf(f, "   vertex %lf %lf %lf\n", p->x, p->y, p->z);
    std::fputs("  endloop\n", f);
    std::fputs(" endfacet\n", f);
}

enum class PairLine { Read, End, Refused };

// The next line that is not blank, as six finite numbers; End at the end of
// the file or for a line that does not hold them. A line longer than the
// buffer is read to its end and counts as one line. A value with other
// characters inside or right after it ("1,5", "2.0m") is refused with its
// line (the number rule of the case files).
PairLine readPointPair(std::FILE* in, double& xa, double& ya, double& za, double& xb, double& yb, double& zb) {
    char line[1024];
    for (long start = std::ftell(in); std::fgets(line, sizeof line, in); start = std::ftell(in)) {
        const std::size_t length = std::strlen(line);
        if (length > 0 && line[length - 1] != '\n') {
            int ch;
            while ((ch = std::fgetc(in)) != EOF && ch != '\n') {
            }
        }
        if (std::strspn(line, " \t\r\n") == length) continue;
        double v[6];
        const char* p = line;
        for (double& value : v) {
            p += std::strspn(p, " \t\r\n\v\f");
            const long at = start >= 0 ? start + static_cast<long>(p - line) : -1;
            const CaseValue read = scanCaseValue(p, true);
            if (read.form == NumberForm::NotWhole) {
                logPrintf("%s\n", refusedValueMessage("weir.txt", in, at, read).c_str());
                return PairLine::Refused;
            }
            if (!caseValueReal(read, value)) return PairLine::End;
        }
        xa = v[0], ya = v[1], za = v[2], xb = v[3], yb = v[4], zb = v[5];
        return PairLine::Read;
    }
    return PairLine::End;
}

}  // namespace

int weirToStl() {
    CNumericScope numeric;
    std::FILE* in = std::fopen("weir.txt", "r");
    if (!in) return 1;
    // Element n repeats element 0 to close both outlines.
    double x1[MaxWeirPoints + 1], y1[MaxWeirPoints + 1], z1[MaxWeirPoints + 1];
    double x2[MaxWeirPoints + 1], y2[MaxWeirPoints + 1], z2[MaxWeirPoints + 1];
    int n = 0;
    PairLine got = PairLine::Read;
    while (n < MaxWeirPoints && (got = readPointPair(in, x1[n], y1[n], z1[n], x2[n], y2[n], z2[n])) == PairLine::Read)
        ++n;
    std::fclose(in);
    if (got == PairLine::Refused) {
        StatusText.set("have not written 'weir.stl': a value in 'weir.txt' is not a number ");
        return 1;
    }

    Point c1{0, 0, 0}, c2{0, 0, 0};
    if (n > 0) {
        for (int k = 0; k < n; ++k) {
            c1 = {c1.x + x1[k], c1.y + y1[k], c1.z + z1[k]};
            c2 = {c2.x + x2[k], c2.y + y2[k], c2.z + z2[k]};
        }
        c1 = {c1.x / n, c1.y / n, c1.z / n};
        c2 = {c2.x / n, c2.y / n, c2.z / n};
        x1[n] = x1[0], y1[n] = y1[0], z1[n] = z1[0];
        x2[n] = x2[0], y2[n] = y2[0], z2[n] = z2[0];
    }
    const Outlines outlines{x1, y1, z1, x2, y2, z2, n, c1, c2};
    double volume = 0.0;
    outlines.facets([&](const Point& a, const Point& b, const Point& c) { volume += volumeTerm(a, b, c, c1); });
    const bool inward = volume < 0.0;

    FileWriteScope writing;
    OutputFile out("weir.stl", "w");
    std::FILE* f = out.get();
    if (!f) {
        StatusText.set("cannot open file 'weir.stl' ");
        logPrintf("Error, cannot open file 'weir.stl'\n");
        return 1;
    }
    std::fputs("solid weir_construction\n", f);
    outlines.facets([&](const Point& a, const Point& b, const Point& c) {
        if (inward) facet(f, a, c, b);
        else facet(f, a, b, c);
    });
    std::fputs("endsolid kobrusurf", f);
    out.close();
    return 0;
}
