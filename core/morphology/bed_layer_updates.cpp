// The step's exchange between the water and the bed: a bed change per bed
// cell and size (dz, m of bed at the solid fraction F 26), and the bed layers
// that take it. Two-layer updates (F 37 1, 2 and F 137) keep the active layer
// 1 on the substrate 0; the multi-layer update (F 37 3) hands the per-size
// change of computeBedmove to ChangeLayers, one bed cell per call, in
// parallel over contiguous ranges of bed cells.
//
// Mends: an erosion of one size deeper than both layers clamps layer 1 at 0
// and books the missing thickness in NonMovableBedDefect (with the two
// warning lines) instead of leaving a negative layer, and on an empty
// substrate books what layer 1 cannot give the same way; TSC1 on more than two
// layers applies the net change of either sign through ChangeLayers, so that
// the layers follow the grid; with F 264 above 0 a top layer thinner than
// the active layer draws from the layers below in turn when the next one is
// too thin, instead of driving it negative; limitDeposition takes a side
// without a neighbour cell as no candidate; Bvollefttot is summed per thread
// and added in thread order after the parallel region.
#include "core/morphology/bed_layer_updates.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/grid/cell_walks.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grain_sizes.h"
#include "core/model/log.h"
#include "core/model/region_fatal.h"
#include "core/model/parallel.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/sediment_balance.h"
#include "core/model/unstructured_arrays.h"
#include "core/grid/bed_blocks.h"
#include "core/morphology/bed_layers.h"
#include "core/sediment/sediment_equations.h"

namespace {

constexpr double Still = 1e-9;    // net changes within this leave the layers
constexpr double Empty = 1e-15;   // thinner substrates count as empty; smaller shares become 0
constexpr int Slots = MaxSedimentFractions + 2;

double& thick(int l, int b) { return BSedDistrib[l][0][b]; }
double& share(int l, int k, int b) { return BSedDistrib[l][k][b]; }
double solid(int l, int b) { return Bsolidfraction ? Bsolidfraction[l][b] : Freal(26); }

IndexRange bedRange() { return {std::max(BedCellFirst, 1), std::min(BedCellLast, NoBedCells)}; }

int sizes() { return std::min(nfractions, MaxSedimentFractions); }

double stackThickness(int b) {
    double s = 0;
    for (int l = 0; l <= BlayerTop[b]; ++l) s += thick(l, b);
    return s;
}

// Kilograms of sediment per metre of bed thickness and square metre at F 26.
double bedMass() { return 1000 * Freal(11) * Freal(26); }

// ---------------------------------------------------------------------------
// The bed change of one bed cell from the step's exchange.

// The net flux (with the non-conformal sides: Sides), with the
// second-neighbour terms of the second-order scheme (one fraction: Second),
// or the settling form.
enum class Exchange { NetFlux, NetFluxSecond, NetFluxSides, NetFluxSidesSecond, Settling };

constexpr bool withSides(Exchange e) { return e == Exchange::NetFluxSides || e == Exchange::NetFluxSidesSecond; }
constexpr bool withSecond(Exchange e) { return e == Exchange::NetFluxSecond || e == Exchange::NetFluxSidesSecond; }

// Σ_i a[c][i] C[f + i] over the neighbours f, f + 1, ... of one non-conformal side.
double sideFlux(const double* conc, int c, const int* count, int* const* first, double* const* coef) {
    const int n = std::min(count[c], std::max(nk, 0));
    if (n <= 0) return 0;
    const int f = first[c][0];
    double q = 0;
    for (int i = 0; i < n; ++i)
        if (isCell(f + i)) q += coef[c][i] * conc[f + i];
    return q;
}

// Q_k: the sediment flux (1000 m3/s) that settles on the bed of bottom cell c.
template <Exchange E>
double exchange(int k, int b, int c, const double* top) {
    const double* conc = Cconc[k];
    if (E == Exchange::Settling) return conc[c] * Faz[Csurfb[c]] * FallVelocity[k] * 1000 - Bsource[k][b];
    double q = Can[c] * conc[Ccelln[c]] + Cas[c] * conc[Ccells[c]] + Caw[c] * conc[Ccellw[c]] +
               Cae[c] * conc[Ccelle[c]] + top[c] * conc[Ccellt[c]] + Bsource[k][b] - Bfrac1[k][b] * conc[c];
    if (withSecond(E)) q += secondNeighbourInflow(c, conc);
    if (withSides(E) && CnoEast && CnbEast && CaEast) {
        q += sideFlux(conc, c, CnoEast, CnbEast, CaEast);
        q += sideFlux(conc, c, CnoWest, CnbWest, CaWest);
        q += sideFlux(conc, c, CnoNorth, CnbNorth, CaNorth);
        q += sideFlux(conc, c, CnoSouth, CnbSouth, CaSouth);
    }
    return q;
}

// dz[1..nf] and Bedmove[b] of bed cell b with bottom cell c; FractionBedChange grows.
template <Exchange E>
void bedChange(int b, int c, double area, double* dz) {
    const int nf = sizes();
    double sum = 0;
    for (int k = 1; k <= nf; ++k) {
        const double* top = E == Exchange::Settling || nf == 1 ? Cat : Cfrac2[k];
        dz[k] = exchange<E>(k, b, c, top) * 0.001 / Freal(26) * Freal(17) / area;
        sum += dz[k];
        FractionBedChange[k] += Barea[b] * dz[k] * 1000 * Freal(26);
    }
    Bedmove[b] = sum;
}

// A missing neighbour (cell 0) brings no sediment.
void clearEntryZero() {
    for (int k = 1; k <= sizes(); ++k) Cconc[k][0] = 0;
}

// ---------------------------------------------------------------------------
// Two-layer updates.

// One size: g is the change; erosion takes from the substrate first,
// deposition fills the active layer up to a and then the substrate.
void oneSizeLayers(int b, double g, double a) {
    double& t0 = thick(0, b);
    double& t1 = thick(1, b);
    if (g < -Still) {
        if (t0 > -g) {
            t0 += g;
        } else if (t0 < Empty) {
            // An empty substrate: what layer 1 cannot give is booked like the
            // erosion below both layers (the grid still moves by Bedmove).
            t0 = 0;
            const double left = t1 + g;
            t1 = std::max(0.0, left);
            if (left < 0) NonMovableBedDefect += left * Barea[b] * bedMass();
        } else {
            const double left = t1 + t0 + g;
            t0 = 0;
            t1 = std::max(0.0, left);
            if (left < 0) {
                // Deeper than the layers: the grid still moves by Bedmove.
                NonMovableBedDefect += left * Barea[b] * bedMass();
                warnErosionBelowFixedBed(left, b, g);
            }
        }
    } else if (g > Still) {
        if (t0 > Empty) {
            t0 += g;
        } else {
            const double s = t1 + g;
            if (s < a) {
                t1 = s;
            } else {
                t0 = s - a;
                t1 = a;
            }
        }
    } else if (std::fabs(g) > 0) {
        FractionStillLayerMass[1] += g * Barea[b] * bedMass();
    }
}

// The change of each size a net change within Still leaves out of layer 1
// (V: its content after the change, t1 its thickness before).
void bookStillChange(int b, const double* V, double t1, double d) {
    if (!(std::fabs(d) <= Still)) return;
    for (int k = 1; k <= sizes(); ++k) FractionStillLayerMass[k] += (V[k] - share(1, k, b) * t1) * Barea[b] * bedMass();
}

// Several sizes; Variant is F 37 (1 or 2).
template <int Variant>
void sizeLayers(int b, int c, const double* dz, double a) {
    const int nf = sizes();
    double V[Slots];
    const double t0 = thick(0, b), t1 = thick(1, b);
    double S = 0;
    for (int k = 1; k <= nf; ++k) {
        V[k] = share(1, k, b) * t1 + dz[k];
        if (V[k] <= 0) V[k] = 0;  // a bed change that is not a number passes
        S += V[k];
    }
    const double d = S - t1;
    NonMovableBedDefect += (Bedmove[b] - d) * Barea[b] * bedMass();
    bookStillChange(b, V, t1, d);

    double thick2 = 0, sumG = 1;
    if (d < -Still) {
        if (t0 > -d) {
            sumG = 0;
            for (int k = 1; k <= nf; ++k) {
                share(1, k, b) = (share(0, k, b) * (-d) + V[k]) / (t1 + 1e-30);
                sumG += share(1, k, b);
            }
            thick(0, b) = t0 + d;
            thick2 = -d;
        } else if (t0 < Empty) {
            thick(0, b) = 0;
            thick(1, b) = std::max(0.0, t1 + d);
            double divisor = S;
            if (Variant == 1) {
                if (divisor < 1e-50) {
                    V[1] += 1e-50;
                    divisor += 1e-50;
                }
            } else {
                divisor += 1e-20;
            }
            for (int k = 1; k <= nf; ++k) share(1, k, b) = V[k] / divisor;
        } else {
            thick(1, b) = t1 + t0 + d;
            double sum = 0;
            for (int k = 1; k <= nf; ++k) sum += t0 * share(0, k, b) + V[k];
            for (int k = 1; k <= nf; ++k) share(1, k, b) = (t0 * share(0, k, b) + V[k]) / (sum + 1e-20);
            thick(0, b) = 0;
        }
    } else if (d > Still) {
        bool renew = Variant == 2;
        if (Variant == 1 && t0 > Empty) {
            // The deepest erosion one size asks of the active layer.
            double m = 0;
            for (int k = 1; k <= nf; ++k) m = std::min(m, dz[k] / (share(1, k, b) + 1e-20));
            renew = d - m > a;
        }
        if (t0 > Empty && renew) {
            sumG = 0;
            for (int k = 1; k <= nf; ++k) {
                const double f1 = V[k] / S;
                share(1, k, b) = f1;
                share(0, k, b) = (f1 * d + share(0, k, b) * t0) / (t0 + d);
                sumG += share(0, k, b);
            }
            thick(0, b) = t0 + d;
        } else if (t0 > Empty) {
            // The old active composition goes down with the deposit.
            sumG = 0;
            for (int k = 1; k <= nf; ++k) {
                const double f1 = share(1, k, b);
                share(0, k, b) = (f1 * d + share(0, k, b) * t0) / (t0 + d);
                share(1, k, b) = (f1 * (a - d) + dz[k]) / (t1 + 1e-15);
                sumG += share(1, k, b);
            }
            thick(0, b) = t0 + d;
        } else {
            for (int k = 1; k <= nf; ++k) share(1, k, b) = V[k] / S;
            if (t1 + d < a) {
                thick(1, b) = t1 + d;
            } else {
                for (int k = 1; k <= nf; ++k) share(0, k, b) = V[k] / S;
                thick(0, b) = t1 + d - a;
                thick(1, b) = a;
            }
        }
    }
    for (int l = 0; l <= 1; ++l)
        for (int k = 1; k <= nf; ++k)
            if (std::fabs(share(l, k, b)) < Empty) share(l, k, b) = 0;

    if (t1 + d < 0) warnErosionBelowFixedBed(t1 + d, b, d);
    if ((sumG < 0.99 || sumG > 1.01) && std::fabs(Bedmove[b]) > 1e-8) warnSumG(sumG, b, d);
    for (int k = 1; k <= nf; ++k)
        if (share(1, k, b) > 1 || share(1, k, b) < 0) reportFractionError(Iter.load(), b, c, k, d, thick2, sumG, V);
}

template <Exchange E, int Variant>
void twoLayerUpdate(double a, bool barePlanArea) {
    const IndexRange r = bedRange();
    if (r.empty() || !BSedDistrib || !Cconc) return;
    const int nf = sizes();
    if (nf > 1 && (E != Exchange::Settling && !Cfrac2)) return;
    clearEntryZero();
    double dz[Slots];
    for (int b = r.first; b <= r.last; ++b) {
        const int c = Bcellb[b];
        if (!isCell(c)) {
            Bedmove[b] = 0;
            continue;
        }
        bedChange<E>(b, c, barePlanArea ? Barea[b] : Barea[b] + 1e-20, dz);
        if (nf == 1)
            oneSizeLayers(b, dz[1], a);
        else
            sizeLayers<Variant>(b, c, dz, a);
    }
}

// ---------------------------------------------------------------------------
// TSC1 on two layers and on more.

[[noreturn]] void negativeLayer(int b) {
    fatalLog(-44, "Error, negative bed layer at i,j=%d %d\n", Bkooi[b], Bkooj[b]);
}

void reportTsc1Share(int b, int c, int k, int L, double d, double thick2, double sumG, const double* V) {
    LogScope log;
    log.printf("Error in TSC1: Iter=%d, b=%d, c=%d, l=%d, i=%d, j=%d\n", Iter.load(), b, c, k, Bkooi[b], Bkooj[b]);
    log.printf("BSedDistrib[%d,%d] = %lf %lf %lf %lf\n", k, b, share(L, k, b), thick(L, b), share(0, k, b),
               thick(0, b));
    log.printf("dummy = %lg, thick2=%lg, SumG=%lg, midA[%d]=%lg\n", d, thick2, sumG, k, V[k]);
}

void tsc1Layers(int b, int c, const double* dz, double a) {
    const int nf = sizes();
    const bool twoLayers = Fint(134) == 2;
    const int L = twoLayers ? 1 : BlayerTop[b];
    double V[Slots];
    double S = 0;
    for (int k = 1; k <= nf; ++k) {
        V[k] = share(L, k, b) * thick(L, b) + dz[k];
        if (V[k] <= 0) V[k] = 0;
        S += V[k];
    }
    const double d = S - thick(L, b);
    if (twoLayers) bookStillChange(b, V, thick(L, b), d);
    double thick2 = 0, sumG = 1;
    if (!twoLayers) {
        // The layers take the net change of either sign, as in F 37 3.
        if (Bbedchange && Bvolleft) {
            for (int k = 1; k <= nf; ++k) {
                Bbedchange[k][b] = dz[k];
                Bvolleft[k][b] = 0;
            }
            ChangeLayers(b, Bedmove[b]);
        }
    } else if (d < -Still) {
        double& t0 = thick(0, b);
        double& t1 = thick(1, b);
        const double taken = std::min(t0, -d);
        t1 += std::min(t0 + d, 0.0);
        t0 = std::max(0.0, t0 + d);
        sumG = 0;
        for (int k = 1; k <= nf; ++k) {
            share(1, k, b) = std::min(1.0, (share(0, k, b) * taken + V[k]) / (t1 + 1e-30));
            sumG += share(1, k, b);
        }
        thick2 = taken;
    } else if (d > Still) {
        double& t0 = thick(0, b);
        double& t1 = thick(1, b);
        double kept = t1, excess = d;
        if (t1 < a) {
            kept = std::min(a, t1 + d);
            excess = t1 + d - kept;
        }
        for (int k = 1; k <= nf; ++k) share(1, k, b) = V[k] / (S + 1e-30);
        if (excess > Still) {
            double sum = 0;
            for (int k = 1; k <= nf; ++k) {
                share(0, k, b) = (share(1, k, b) * excess + share(0, k, b) * t0) / (t0 + excess);
                sum += share(0, k, b);
            }
            sumG = 1 / (sum + 1e-30);
            for (int k = 1; k <= nf; ++k) share(0, k, b) *= sumG;
            t0 += excess;
        } else {
            sumG = 0;
        }
        t1 = kept;
    }
    const int top = twoLayers ? 1 : BlayerTop[b];
    if (twoLayers && thick(1, b) < 0) negativeLayer(b);
    for (int k = 1; k <= nf; ++k)
        if (share(top, k, b) > 1 || share(top, k, b) < 0) reportTsc1Share(b, c, k, top, d, thick2, sumG, V);
}

// ---------------------------------------------------------------------------
// The multi-layer update of one bed cell.

// F 264 above 0: the top layer is left exactly a thick, drawing from the
// layers below in turn when the one below is thinner than what is missing.
void keepTopActive(int b, double a) {
    const int top = BlayerTop[b];
    if (top < 1 || !(stackThickness(b) > a)) return;
    const double x = thick(top, b) - a;
    if (x > 0) {
        mixLayer(x, top, top - 1, b);
    } else if (x < 0) {
        double need = -x;
        for (int l = top - 1; l >= 0 && need > 0; --l) {
            const double take = std::min(need, thick(l, b));
            if (take > 0) mixLayer(take, l, top, b);
            need -= std::max(take, 0.0);
        }
        if (thick(top - 1, b) < 1e-10) removeEmptyLayers(b);
    }
}

void checkStack(int b) {
    const int nf = sizes();
    for (int l = BlayerTop[b]; l >= 0; --l) {
        double sum = 0;
        for (int k = 1; k <= nf; ++k) sum += share(l, k, b);
        const double h = thick(l, b);
        if (!(((sum > 1.01 || sum < 0.99) && h > 1e-5) || h < -1e-10)) continue;
        LogScope log;
        log.printf("Error after function morphology3_fractions sum of grain sizes active layer = %lf for bedcell %d\n",
                   sum, b);
        for (int k = 1; k <= nf; ++k) log.printf("size=%d, fraction=%lg\n", k, share(l, k, b));
        log.printf("Thickness of layer %d: %lg meters\n", l, h);
    }
}

// The update of bed cell b; its lost solid volume goes into volleft[1..nf].
void updateCell(int b, double a, double* volleft) {
    const int nf = sizes();
    for (int k = 1; k <= nf; ++k) Bvolleft[k][b] = 0;
    if (Bcellb[b] <= 0) {
        Bedmove[b] = 0;
        return;
    }
    const double m = Bedmove[b];
    Bedmove[b] = -stackThickness(b);
    ChangeLayers(b, m);
    const int option = Fint(264);
    const int top = BlayerTop[b];
    if (option == -2 && Bsolidfraction) {
        for (int l = 0; l <= top; ++l) Bsolidfraction[l][b] = Freal(26);
    } else if (option == -1 && Bsolidfraction) {
        for (int l = 0; l <= top; ++l) {
            const double s = Bsolidfraction[l][b], mixed = solidFractionFromMix(b, l);
            thick(l, b) *= s / mixed;  // the solid volume stays
            Bsolidfraction[l][b] = mixed;
        }
    } else if (option > 0) {
        keepTopActive(b, a);
    }
    if (Fletter(1) == 'D') checkStack(b);
    Bedmove[b] += stackThickness(b);
    const double scale = Barea[b] * 1000 * Freal(11);
    for (int k = 1; k <= nf; ++k) volleft[k] += Bvolleft[k][b] * scale;
}

bool multiLayerArrays() { return BSedDistrib && BlayerTop && Bedmove && Bvolleft && Bbedchange; }

// ---------------------------------------------------------------------------
// limitDeposition.

// The neighbour column of side s (w, s, e, n) and the neighbour cell of c there.
const int SideDi[] = {-1, 0, 1, 0};
const int SideDj[] = {0, -1, 0, 1};

int sideCell(int c, int s) {
    const int* const next[] = {Ccellw, Ccells, Ccelle, Ccelln};
    return next[s][c];
}

bool bedCellOk(int b) { return b >= 1 && b <= NoBedCells; }

// The grid's bed level of column (i, j): the mean of its four corners.
double gridBedLevel(int i, int j) {
    return 0.25 * (zval[i - 1][j - 1][1] + zval[i][j - 1][1] + zval[i][j][1] + zval[i - 1][j][1]);
}

// Layers 0..top - 1: the neighbour's top layer is not counted.
double levelBelowTop(int n, int i, int j) {
    double level = cornerMean(Surfaces[3], i, j);
    for (int l = 0; l < BlayerTop[n]; ++l) level += thick(l, n);
    return level;
}

void moveDeposit(int from, int to) {
    if (Bbedchange)
        for (int k = 1; k <= sizes(); ++k) {
            Bbedchange[k][to] += Bbedchange[k][from];
            Bbedchange[k][from] = 0;
        }
    Bedmove[to] += Bedmove[from];
    Bedmove[from] = 0;
}

}  // namespace

// ---------------------------------------------------------------------------

void warnErosionBelowFixedBed(double v, int b, double d) {
    LogScope log;
    log.printf("Warning, erosion %lf below fixed bed at i,j=%d %d\n", v, Bkooi[b], Bkooj[b]);
    log.printf("Bedmove = %lf, bedmove = %lf, InactiveThickness = %lf\n", Bedmove[b], d, thick(0, b));
}

void warnSumG(double sumG, int b, double d) {
    LogScope log;
    log.printf("Warning, SumG = %lf at i,j=%d %d\n", sumG, Bkooi[b], Bkooj[b]);
    log.printf("Bedmove = %lf, bedmove = %lf, InactiveThickness = %lf\n", Bedmove[b], d, thick(0, b));
}

void reportFractionError(int iter, int b, int c, int k, double d, double thick2, double sumG, const double* V) {
    LogScope log;
    log.printf("TSC error, fractions: Iter=%d, b=%d, c=%d, l=%d, i=%d, j=%d\n", iter, b, c, k, Bkooi[b], Bkooj[b]);
    log.printf("BSedDistrib[l=%d,b=%d] = %lf %lf %lf %lf\n", k, b, share(1, k, b), thick(1, b), share(0, k, b),
               thick(0, b));
    log.printf("bedmove = %lg, thick2=%lg, SumG=%lg, midA[%d]=%lg\n", d, thick2, sumG, k, V[k]);
}

void TSC1(double a) {
    const IndexRange r = bedRange();
    if (r.empty() || !BSedDistrib || !Cconc) return;
    const int nf = sizes();
    if (nf > 1 && !Cfrac2) return;
    clearEntryZero();
    const bool second = sedimentSecondOrder();
    double dz[Slots];
    for (int b = r.first; b <= r.last; ++b) {
        const int c = Bcellb[b];
        if (!isCell(c)) {
            Bedmove[b] = 0;
            continue;
        }
        if (second) bedChange<Exchange::NetFluxSidesSecond>(b, c, Barea[b], dz);
        else bedChange<Exchange::NetFluxSides>(b, c, Barea[b], dz);
        if (nf > 1) tsc1Layers(b, c, dz, a);
    }
}

void morphology1_fractions(double a) {
    if (sedimentSecondOrder()) twoLayerUpdate<Exchange::NetFluxSecond, 1>(a, false);
    else twoLayerUpdate<Exchange::NetFlux, 1>(a, false);
}

void morphology2_fractions(double a) { twoLayerUpdate<Exchange::Settling, 2>(a, sizes() == 1); }

void morphology3_fractions(int b, double a) {
    if (b < 1 || b > NoBedCells || !multiLayerArrays()) return;
    updateCell(b, a, Bvollefttot);
}

void Morphology_fractions(double a) {
    const IndexRange r = bedRange();
    if (r.empty() || !multiLayerArrays()) return;
    const int threads = Fint(206);
    if (threads <= 0) {
        for (int b = r.first; b <= r.last; ++b) {
            StatusText.format(" Morphology_fractions cell b=%d         ", b);
            updateCell(b, a, Bvollefttot);
        }
        return;
    }
    // One contiguous range of q or q + 1 bed cells per thread; each thread
    // sums its lost volumes apart (a cache line apart), added in thread order.
    const int nf = sizes();
    const int stride = (nf + 1 + 7) / 8 * 8;
    std::vector<double> partial(static_cast<std::size_t>(threads) * stride, 0.0);
    const int cells = r.last - r.first + 1;
    int team = 1;
#pragma omp parallel num_threads(threads)
    {
        const int t = omp_get_thread_num(), p = omp_get_num_threads();
        if (t == 0) team = p;
        const IndexRange mine = threadRange(r.first, r.last, cells, t, p);
        double* sum = partial.data() + static_cast<std::size_t>(t) * stride;
        // A layer error of a cell stops its thread's range; it is raised below.
        guardedRegionBody([&] {
            for (int b = mine.first; b <= mine.last; ++b) updateCell(b, a, sum);
        });
    }
    raiseRegionFatal();
    for (int t = 0; t < team; ++t)
        for (int k = 1; k <= nf; ++k) Bvollefttot[k] += partial[static_cast<std::size_t>(t) * stride + k];
}

void computeBedmove(int b) {
    if (b < 1 || b > NoBedCells || !Bbedchange || !Bupflux || !BlayerTop) return;
    const int nf = sizes();
    Bedmove[b] = 0;
    const int c = Bcellb[b];
    if (!isCell(c)) {
        for (int k = 1; k <= nf; ++k) Bbedchange[k][b] = 0;
        return;
    }
    const double s = solid(BlayerTop[b], b);
    const double area = Barea[b], faz = Faz[Csurfb[c]], dt = Freal(17);
    const double mass = area * 1000 * Freal(11) * s;
    const bool detailed = Fletter(1) == 'D';
    double moved = 0;
    for (int k = 1; k <= nf; ++k) {
        double x = (Cconc[k][c] * faz * FallVelocity[k] - Bupflux[k][b] * 0.001) * dt / (area * s);
        if (std::fabs(x) < Empty) x = 0;
        Bbedchange[k][b] = x;
        if (detailed && std::fabs(x) > Freal(501)) {
            LogScope log;
            log.printf("Warning in computeBedmove, b=%d, l=%d, Conc=%lf, Barea=%lf, Faz=%lf, Bupflux=%lf, "
                       "Bbedchange = %lf, Bsolidfraction = %lf ",
                       b, k, Cconc[k][c], area, faz, Bupflux[k][b], x, s);
            if (Bkooi[b] > 0) log.printf("i = %d, j = %d\n", Bkooi[b], Bkooj[b]);
            log.printf("Csourcem = %lf, Cconc_old = %lf\n", Csourcem ? Csourcem[k][c] : 0.0,
                       Cconc_old ? Cconc_old[k][c] : 0.0);
        }
        moved += x;
        DepositedMass += x * mass;
    }
    Bedmove[b] = moved;
}

void limitDeposition() {
    if (NoBlocks < 1 || !BSedDistrib || !BlayerTop || !pointbed || !Bedmove) return;
    const double a2 = 2 * activeLayerThickness(nfractions);
    const BlockRecord& r = BlockTable[1];
    for (int i = std::max(r.istart, 1); i <= r.iend && i <= ni; ++i)
        for (int j = std::max(r.jstart, 1); j <= r.jend && j <= nj; ++j) {
            const int b = pointbed[i][j];
            if (!bedCellOk(b)) continue;
            const int c = Bcellb[b];
            if (!isCell(c) || !(Bedmove[b] > 0)) continue;
            if (!(layerLevel(b, i, j) > gridBedLevel(i, j) + a2)) continue;
            int winner = 0;
            double best = 10000;
            for (int s = 0; s < 4; ++s) {
                const int in = i + SideDi[s], jn = j + SideDj[s];
                if (in < 1 || jn < 1 || in > ni || jn > nj) continue;  // corners outside the plan arrays
                const int n = pointbed[in][jn];
                const int nc = sideCell(c, s);
                if (!bedCellOk(n) || !isCell(nc)) continue;
                const double D = levelBelowTop(n, in, jn) - (Czcenter[nc] - Ckdist[nc]);
                if (D < best) {
                    best = D;
                    winner = n;
                }
            }
            if (winner && (Fint(414) == 2 || std::fabs(best) > a2)) moveDeposit(b, winner);
        }
}

void updateBedLayers(double maxgrain) {
    if (Fint(137) > 0) {
        TSC1(maxgrain);
        return;
    }
    switch (Fint(37)) {
    case 1: morphology1_fractions(maxgrain); break;
    case 2: morphology2_fractions(maxgrain); break;
    case 3: Morphology_fractions(maxgrain); break;
    default: break;
    }
}
