// Wall laws of the coupled solution (F 170): the rough log law
// u / u* = ln(30 y / ks) / kappa on every wall face, added to the five coupled
// rows of FastCoeff and Csourcem at once. Each wall face gives its own
// contribution in every row, so two opposite walls give two k terms and two
// epsilon pins; the side walls and a lid take the roughness F 16 (raised to
// at least 1e-4 here), the bed Croughness. The viscous option of F 397 takes
// the laminar limits where k is 0, and the epsilon of a side wall is pinned
// at the distance of the cell centre to the nearest wall, as in wallLaws.
#include "core/flow/wall_laws.h"

#include "core/model/case_params.h"
#include "core/model/grid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double FastRoughnessFloor = 1e-4;  // least F 16 of the coupled solution
constexpr double Pin30 = 1e30;

}  // namespace

void wallLawsFast() {
    if (!FastCoeff || !Csourcem) return;
    Freal(16) = std::max(Freal(16), FastRoughnessFloor);
    Karman = 0.4;
    const WallLawConstants k = wallLawConstants(FastRoughnessFloor);
    const double kFloor = Freal(138);
    const double minFactor = Freal(139, 1);
    const bool sublayer = Fint(397, 1) == 3;
    double* const a[5] = {FastCoeff[0], FastCoeff[1], FastCoeff[2], FastCoeff[3], FastCoeff[4]};
    double* const s[5] = {Csourcem[0], Csourcem[1], Csourcem[2], Csourcem[3], Csourcem[4]};

    for (int c = CellFirst; c <= CellLast; ++c) {
        if (!cellHasWallFace(c)) continue;
        for (int row = 0; row < 5; ++row) a[row][c] = s[row][c] = 0.0;
        const WallCell w = wallCell(k, kFloor, c);
        const double k15 = w.kp * std::sqrt(w.kp);
        const double vol = Cvol[c];
        const int faces[6] = {Csurfe[c], Csurfw[c], Csurfs[c], Csurfn[c], Csurft[c], Csurfb[c]};
        const double distances[6] = {Cidist[c], Cidist[c], Cjdist[c], Cjdist[c], Ckdist[c], Ckdist[c]};
        double nearest = -1.0;  // to the bed or a lid, found at the first side wall
        for (int i = 0; i < 6; ++i) {
            const int f = faces[i];
            if (!isWallFace(f)) continue;
            const double y = wallDistance(distances[i]);
            if (!(y > 0.0)) continue;  // a wall at no known distance adds nothing
            const bool side = i < 4;
            const double ks = i == 5 ? Croughness[c] : k.ks;
            const double yplus = w.ustar * y * 1e6;
            const double factor =
                sublayer && yplus < SublayerEdge ? yplus : std::max(2.5 * std::log(30.0 * y / ks), minFactor);
            const double t = shearFromFactor(w.r, Fareas[f], factor, y);
            a[0][c] += t;
            a[1][c] += t;
            a[2][c] += t;
            const double nx = Fvecx[f], ny = Fvecy[f];
            if (side) {
                const double wt = (Cxvel[c] * nx + Cyvel[c] * ny) * t;
                s[0][c] += nx * wt;
                s[1][c] += ny * wt;
            } else {
                const double nz = Fvecz[f];
                const double wt = (Cxvel[c] * nx + Cyvel[c] * ny + Czvel[c] * nz) * t;
                s[0][c] += nx * wt;
                s[1][c] += ny * wt;
                s[2][c] += nz * wt;
            }
            a[3][c] += k.d * std::sqrt(w.kp) * factor / y * vol;
            s[3][c] += productionFactor(w.r, factor, y) * w.speed2 / y * vol;
            double yEpsilon = y;
            if (side) {
                if (nearest < 0.0) nearest = bedOrLidDistance(c);
                yEpsilon = std::min(y, nearest);
            }
            if (yEpsilon > 0.0) {
                a[4][c] += Pin30;
                s[4][c] += k.e30 * k15 / (k.kappa * yEpsilon);
            }
        }
    }
}
