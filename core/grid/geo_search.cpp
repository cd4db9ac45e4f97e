#include "core/grid/geo_search.h"

#include <algorithm>
#include <limits>
#include <new>

void scanQuadrants(const GeoPointSet& points, double X, double Y, const SearchRadius& radius, QuadrantNearest& out) {
    out.clear();
    for (int k = 0; k < points.count; ++k) {
        const double dx = points.x[k] - X, dy = points.y[k] - Y;
        const int q = quadrantOf(dx, dy, radius.active);
        if (q < 0) continue;
        const double d = planDistance(dx, dy);
        if (d < out.dist[q] && (!radius.active || d < radius.radius)) {
            out.dist[q] = d;
            out.index[q] = k;
        }
    }
}

namespace {
// Bucket coordinates far outside the grid are clamped here; the search only
// compares them, so the clamp changes nothing but keeps the arithmetic in range.
constexpr double CoordinateClamp = 1e12;
}  // namespace

long GeoPointIndex::bucketCoordinate(double v, double origin) const {
    const double t = std::floor((v - origin) / size_);
    return static_cast<long>(std::max(-CoordinateClamp, std::min(CoordinateClamp, t)));
}

bool GeoPointIndex::build(const GeoPointSet& points) {
    points_ = points;
    usable_ = false;
    start_.clear();
    order_.clear();
    // Points with a coordinate that is not finite are never nearest (their
    // distance is not below anything) and stay out of the buckets.
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin, ymin = xmin, ymax = -xmin;
    for (int k = 0; k < points.count; ++k) {
        const double x = points.x[k], y = points.y[k];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    if (xmin > xmax) {  // no finite point: every search finds nothing
        nx_ = ny_ = 0;
        usable_ = true;
        return true;
    }
    const double width = xmax - xmin, height = ymax - ymin;
    if (!std::isfinite(width) || !std::isfinite(height)) return false;

    // About two points per bucket, and never more buckets along one side than
    // that target count, so the table stays within a few ints per point. The
    // square root is taken of each side: a file with points at 1e160 has a
    // finite extent whose area is no double.
    const double target = std::max(1.0, points.count / 2.0);
    double h = std::sqrt(width) * std::sqrt(height / target);
    h = std::max({h, width / target, height / target});
    if (!(h > 0) || !std::isfinite(h)) h = 1.0;
    x0_ = xmin;
    y0_ = ymin;
    size_ = h;
    nx_ = bucketCoordinate(xmax, x0_) + 1;
    ny_ = bucketCoordinate(ymax, y0_) + 1;
    // The count is compared in double before the product is formed in long:
    // either side may reach the clamp of a bucket coordinate.
    const double limit = 4.0 * target + 16;
    if (nx_ < 1 || ny_ < 1 || static_cast<double>(nx_) * static_cast<double>(ny_) > limit) return false;
    const long buckets = nx_ * ny_;

    try {
        start_.assign(static_cast<std::size_t>(buckets) + 1, 0);
        auto bucketOf = [&](int k) {
            const long bx = std::min(std::max(bucketCoordinate(points.x[k], x0_), 0L), nx_ - 1);
            const long by = std::min(std::max(bucketCoordinate(points.y[k], y0_), 0L), ny_ - 1);
            return by * nx_ + bx;
        };
        int finite = 0;
        for (int k = 0; k < points.count; ++k) {
            if (!std::isfinite(points.x[k]) || !std::isfinite(points.y[k])) continue;
            ++start_[bucketOf(k) + 1];
            ++finite;
        }
        for (long b = 0; b < buckets; ++b) start_[b + 1] += start_[b];
        order_.assign(static_cast<std::size_t>(finite), 0);
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (int k = 0; k < points.count; ++k) {
            if (!std::isfinite(points.x[k]) || !std::isfinite(points.y[k])) continue;
            order_[fill[bucketOf(k)]++] = k;
        }
    } catch (const std::bad_alloc&) {
        start_.clear();
        order_.clear();
        return false;
    }
    usable_ = true;
    return true;
}

void GeoPointIndex::visitBucket(long bx, long by, double X, double Y, bool strictSE, const SearchRadius& radius,
                                QuadrantNearest& out) const {
    const long b = by * nx_ + bx;
    for (int s = start_[b], e = start_[b + 1]; s < e; ++s) {
        const int k = order_[s];
        const double dx = points_.x[k] - X, dy = points_.y[k] - Y;
        const int q = quadrantOf(dx, dy, strictSE);
        if (q < 0) continue;
        offerPoint(out, q, k, planDistance(dx, dy), radius);
    }
}

void GeoPointIndex::search(double X, double Y, const SearchRadius& radius, QuadrantNearest& out) const {
    if (!usable_) {
        scanQuadrants(points_, X, Y, radius, out);
        return;
    }
    out.clear();
    if (nx_ == 0) return;
    // Bucket coordinates are monotone in the coordinate, so a point with
    // x >= X lies in a column >= qx and one with x < X in a column <= qx.
    const long qx = bucketCoordinate(X, x0_), qy = bucketCoordinate(Y, y0_);
    // Slack for the rounding of bucket edges and distances: a bound is trusted
    // only where it beats the kept distance by far more than any rounding.
    const double slack = 1e-9 * (std::fabs(X) + std::fabs(Y) + std::fabs(x0_) + std::fabs(y0_) +
                                 static_cast<double>(nx_ + ny_ + 2) * size_);
    const long rFirst = std::max({0L, -qx, qx - (nx_ - 1), -qy, qy - (ny_ - 1)});
    const long rLast = std::max({qx, nx_ - 1 - qx, qy, ny_ - 1 - qy, rFirst});
    constexpr double Open = std::numeric_limits<double>::infinity();
    // A quadrant whose side of the query holds no bucket at all is empty.
    const bool east = qx <= nx_ - 1, west = qx >= 0, north = qy <= ny_ - 1, south = qy >= 0;
    bool active[4] = {east && north, west && north, west && south, east && south};
    if (!(active[0] || active[1] || active[2] || active[3])) return;

    for (long r = rFirst; r <= rLast; ++r) {
        const long xl = qx - r, xh = qx + r, yl = qy - r, yh = qy + r;
        const long cx0 = std::max(xl, 0L), cx1 = std::min(xh, nx_ - 1);
        const long cy0 = std::max(yl, 0L), cy1 = std::min(yh, ny_ - 1);
        auto visit = [&](long bx, long by) { visitBucket(bx, by, X, Y, radius.active, radius, out); };
        // Each side of the ring only as far as a quadrant still searched reaches.
        auto row = [&](long by, int westQuadrant, int eastQuadrant) {
            const bool w = active[westQuadrant], e = active[eastQuadrant];
            if (!w && !e) return;
            const long lo = w ? cx0 : std::max(cx0, qx), hi = e ? cx1 : std::min(cx1, qx);
            for (long bx = lo; bx <= hi; ++bx) visit(bx, by);
        };
        auto column = [&](long bx, long lo0, long hi0, int southQuadrant, int northQuadrant) {
            const bool s = active[southQuadrant], n = active[northQuadrant];
            if (!s && !n) return;
            const long lo = s ? lo0 : std::max(lo0, qy), hi = n ? hi0 : std::min(hi0, qy);
            for (long by = lo; by <= hi; ++by) visit(bx, by);
        };
        if (cx0 <= cx1 && cy0 <= cy1) {
            if (r == 0) {
                visit(qx, qy);
            } else {
                if (yl >= 0) row(yl, QuadSW, QuadSE);
                if (yh <= ny_ - 1) row(yh, QuadNW, QuadNE);
                const long iy0 = std::max(yl + 1, 0L), iy1 = std::min(yh - 1, ny_ - 1);
                if (xl >= 0) column(xl, iy0, iy1, QuadSW, QuadNW);
                if (xh <= nx_ - 1) column(xh, iy0, iy1, QuadSE, QuadNE);
            }
        }

        // Distances from (X, Y) to the unvisited buckets beyond each side of
        // the square visited so far (Open where the grid ends inside it).
        const double right = xh >= nx_ - 1 ? Open : x0_ + static_cast<double>(xh + 1) * size_ - X;
        const double left = xl <= 0 ? Open : X - (x0_ + static_cast<double>(xl) * size_);
        const double top = yh >= ny_ - 1 ? Open : y0_ + static_cast<double>(yh + 1) * size_ - Y;
        const double bottom = yl <= 0 ? Open : Y - (y0_ + static_cast<double>(yl) * size_);
        const double bound[4] = {std::min(right, top), std::min(left, top), std::min(left, bottom),
                                 std::min(right, bottom)};
        bool any = false;
        for (int q = 0; q < 4; ++q) {
            if (!active[q]) continue;
            const double b = bound[q] - slack;
            if (bound[q] == Open || b > out.dist[q] || (radius.active && b >= radius.radius)) active[q] = false;
            any = any || active[q];
        }
        if (!any) break;
    }
}
