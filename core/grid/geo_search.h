// Nearest geodata point in each plan quadrant around a grid point, by a full
// scan of the points (the reference) or through a uniform bucket index that
// gives exactly the same answer in near-constant time per query.
//
// Quadrants of a point (x, y) around (X, Y): NE x >= X, y >= Y; NW x < X,
// y >= Y; SW x < X, y < Y; SE x >= X, y < Y. With a search radius SE takes
// x > X only, so a point straight below belongs to no quadrant. A quadrant
// keeps the point of smallest plan distance, ties to the lowest index;
// distances start at 1e10 and, with a radius, must also stay below it.
#pragma once

#include <cmath>
#include <vector>

enum Quadrant { QuadNE = 0, QuadNW = 1, QuadSW = 2, QuadSE = 3 };

constexpr double EmptyQuadrantDistance = 1e10;

struct GeoPointSet {
    const double* x = nullptr;
    const double* y = nullptr;
    int count = 0;
};

// The search radius of F 47: active at 10000 and below.
struct SearchRadius {
    double radius = 1e10;
    bool active = false;
    static SearchRadius fromValue(double r) { return {r, r <= 10000.0}; }
};

struct QuadrantNearest {
    int index[4];     // -1: empty quadrant
    double dist[4];   // EmptyQuadrantDistance when empty
    void clear() {
        for (int q = 0; q < 4; ++q) {
            index[q] = -1;
            dist[q] = EmptyQuadrantDistance;
        }
    }
};

// Quadrant of the offset (dx, dy) = (x - X, y - Y), or -1 for none.
inline int quadrantOf(double dx, double dy, bool strictSE) {
    if (dy >= 0) return dx >= 0 ? QuadNE : QuadNW;
    if (dx < 0) return QuadSW;
    if (dx > 0 || !strictSE) return QuadSE;
    return -1;
}

inline double planDistance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Offers point k at distance d to quadrant q: taken when nearer, or as near
// and of a lower index (the order a full scan in index order would keep).
inline void offerPoint(QuadrantNearest& out, int q, int k, double d, const SearchRadius& radius) {
    if (radius.active && !(d < radius.radius)) return;
    if (d < out.dist[q] || (d == out.dist[q] && out.index[q] >= 0 && k < out.index[q])) {
        out.dist[q] = d;
        out.index[q] = k;
    }
}

// Every point 0 .. count - 1 in index order.
void scanQuadrants(const GeoPointSet& points, double X, double Y, const SearchRadius& radius, QuadrantNearest& out);

// Points sorted into uniform square buckets in plan (one int per point and one
// per bucket). A search visits rings of buckets around the query and stops a
// quadrant once no unvisited bucket can hold a nearer point.
class GeoPointIndex {
public:
    // False (and every search a full scan) when the points' extent is not finite.
    bool build(const GeoPointSet& points);
    void search(double X, double Y, const SearchRadius& radius, QuadrantNearest& out) const;

private:
    long bucketCoordinate(double v, double origin) const;
    void visitBucket(long bx, long by, double X, double Y, bool strictSE, const SearchRadius& radius,
                     QuadrantNearest& out) const;

    GeoPointSet points_;
    bool usable_ = false;
    double x0_ = 0, y0_ = 0, size_ = 1;
    long nx_ = 0, ny_ = 0;
    std::vector<int> start_;  // bucket b holds order_[start_[b] .. start_[b + 1] - 1]
    std::vector<int> order_;  // point indexes, ascending within a bucket
};
