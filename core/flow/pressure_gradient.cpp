/*
 * Computes the pressure force on one velocity component and subtracts it from Csource, with F 114
 * choosing the scheme cell by cell in pressureGradient. The helpers return pressure changes over
 * one cell width, not gradients, so a force is such a change times the mean area component of two
 * opposite faces, with no division by a length. U and V take side faces and, in some variants, the
 * sloping top and bottom faces; W takes only the vertical change times the top face. A neighbour
 * number of 0 means no cell, and preparePressureGradient must have run first, because substitute
 * neighbours are looked up through Ccellt[0].
 */
#include "core/flow/pressure_gradient.h"

#include "core/grid/sloping_difference.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/log.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <cmath>

namespace {

// Difference of two opposite neighbours (0 = none) around cell c.
inline double difference(const double* p, int c, int plus, int minus) {
    // The two neighbours lie two cell widths apart, hence the half. Neighbours at 120 and 100 give
    // 10; with only the plus one and 108 in the cell, the result is 12.
    if (plus > 0 && minus > 0) return 0.5 * (p[plus] - p[minus]);
    if (plus > 0) return p[plus] - p[c];
    if (minus > 0) return p[c] - p[minus];
    return 0.0;
}

// Piezometric difference of p + 9810 z.
inline double piezometric(int c, int plus, int minus) {
    const double* p = Cpres;
    const double* z = Czcenter;
    // 4905 is half of 9810, matching the halved pressure part. Water at rest cancels: a plus cell
    // 0.1 m above the minus cell has 981 Pa less, so -490.5 + 490.5 = 0.
    if (plus > 0 && minus > 0) return 0.5 * (p[plus] - p[minus]) + 4905.0 * (z[plus] - z[minus]);
    if (plus > 0) return p[plus] - p[c] + 9810.0 * (z[plus] - z[c]);
    if (minus > 0) return p[c] - p[minus] + 9810.0 * (z[c] - z[minus]);
    return 0.0;
}

// Second-order one-sided difference at a missing neighbour (the second
// neighbour beyond along the same direction); piezo adds the 9810 z part.
inline double secondOrder(int c, int plus, int minus, const int* plusNext, const int* minusNext, bool piezo) {
    const double* p = Cpres;
    const double* z = Czcenter;
    const double w = piezo ? 1.0 : 0.0;
    if (plus > 0 && minus <= 0 && plusNext[plus] > 0) {
        const int pp = plusNext[plus];
        // Three-point one-sided formula, exact for a parabola: pressures 0, 1, 4 in c, plus and pp
        // give 0.5 * (4 - 0 - 4) = 0, the slope at c.
        return 0.5 * (4.0 * p[plus] - 3.0 * p[c] - p[pp]) + w * 4905.0 * (4.0 * z[plus] - 3.0 * z[c] - z[pp]);
    }
    if (minus > 0 && plus <= 0 && minusNext[minus] > 0) {
        const int mm = minusNext[minus];
        // Mirror image with the signs turned, so that the result still counts as positive towards
        // the plus side.
        return 0.5 * (3.0 * p[c] - 4.0 * p[minus] + p[mm]) + w * 4905.0 * (3.0 * z[c] - 4.0 * z[minus] + z[mm]);
    }
    // Reached with both neighbours present, with none, or when the second neighbour is missing
    // too; the order then drops rather than reading cell 0.
    return piezo ? piezometric(c, plus, minus) : difference(p, c, plus, minus);
}

struct Areas {
    double e, w, n, s, t, b;
};

// Any eq other than 1 selects the y components, so callers must deal with equation 3 before coming
// here.
inline Areas areasOf(int eq, int c) {
    const double* a = eq == 1 ? Fax : Fay;
    return {a[Csurfe[c]], a[Csurfw[c]], a[Csurfn[c]], a[Csurfs[c]], a[Csurft[c]], a[Csurfb[c]]};
}

// Falls back to c itself when the bed tables are absent or hold no cell for this column, so the
// result can always be used as an index.
inline int lowestCell(int c) {
    const int b = Cbedcell ? Cbedcell[c] : 0;
    return b > 0 && Bcellb && Bcellb[b] > 0 ? Bcellb[b] : c;
}

// Vertical difference m and centre distance l (sloping-grid variants).
inline void vertical(int c, double& m, double& l) {
    const int t = Ccellt[c], b = Ccellb[c];
    if (t > 0 && b > 0) {
        m = 0.5 * (Cpres[t] - Cpres[b]);
        // Ckdist is half a cell height. Both m and l are halved here, so m / l remains the
        // vertical pressure gradient; three cells with Ckdist 0.1 give l = 0.2.
        l = 0.5 * (2.0 * Ckdist[c] + Ckdist[t] + Ckdist[b]);
    } else if (t > 0) {
        m = Cpres[t] - Cpres[c];
        l = Ckdist[t] + Ckdist[c];
    } else if (b > 0) {
        m = Cpres[c] - Cpres[b];
        l = Ckdist[c] + Ckdist[b];
    } else {
        m = 0.0;
        // A single-layer column has no vertical difference. The tiny length keeps later divisions
        // by l finite, and m = 0 makes the slope corrections vanish.
        l = 1e-20;
    }
}

// x^s keeping the sign of x (a negative ratio with a fractional exponent would
// give NaN).
inline double signedPower(double x, double s) { return std::copysign(std::pow(std::fabs(x), s), x); }

// Same pattern as difference(), but each neighbour's pressure is first brought to the height of c,
// so a sloping grid line does not add a hydrostatic part.
inline double levelDifference(int c, int plus, int minus) {
    if (plus > 0 && minus > 0) return 0.5 * (pressureAtLevel(c, plus) - pressureAtLevel(c, minus));
    if (plus > 0) return pressureAtLevel(c, plus) - Cpres[c];
    if (minus > 0) return Cpres[c] - pressureAtLevel(c, minus);
    return 0.0;
}

// Variant 8 for one cell; returns 1 when the j correction is not available.
int terrainFollowing(int eq, int c) {
    double v, P;
    vertical(c, v, P);
    const int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s_ = Ccells[c];
    const int option = Fint(355);
    const double s = Freal(355, 2);
    const bool horizontal = eq == 1 || eq == 2;
    double Di = difference(Cpres, c, e, w);
    const double* z = Czcenter;
    // With both neighbours dz spans two cell widths while P spans one cell height, hence the 0.5
    // in a and f. At rest, with e 0.2 m above w and P = 0.2: Di = -981, v = -1962, r = 1, a =
    // -981, and Di - a = 0.
    const double dz = e > 0 && w > 0 ? z[e] - z[w] : e > 0 ? z[e] - z[c] : w > 0 ? z[c] - z[w] : 0.0;
    const double r = dz / P, a = 0.5 * r * v, f = 0.5 * dz / P;
    switch (option) {
        case 0: Di -= r * v * s; break;
        case 1: Di -= signedPower(r, s) * v * 0.5; break;
        case 2: Di -= signedPower(r, s) * v * std::pow(0.5, 1.0 / s); break;
        case 3:
        // The slope ratio is limited to -s..s, which needs s >= 0: f = 0.8 with s = 0.5 corrects
        // by 0.5 * v.
        case 6: Di -= std::clamp(f, -s, s) * v; break;
        case 7:
            Di -= f * v;
            if (horizontal) v *= s;
            break;
        case 8: Di -= std::min(r, s) * v; break;
        case 9: Di = std::min(Di - a, 9810.0 * Cidist[c] * 4.0 * s); break;
        // The vertical drop counts at most as its hydrostatic value, 9810 times the centre
        // distance.
        case 10: Di -= r * 0.5 * std::max(v, -9810.0 * P); break;
        // -v / P / 9810 is 1 in a hydrostatic column; a column with half that gradient gets half
        // the correction.
        case 11: Di -= a * std::min(1.0, -v / P / 9810.0); break;
        case 14: {
            const int bed = Cbedcell ? Cbedcell[c] : 0;
            const double fr = bed > 0 && Bfroude ? Bfroude[bed] : 0.0;
            // The correction grows with the Froude number and is complete from 0.25 on; 0.1 gives
            // a factor of 0.4. Without a bed cell or a Froude table it is zero.
            Di -= r * v * s * std::clamp(4.0 * fr, 0.0, 1.0);
            break;
        }
        default: break;
    }
    // These two options apply the full correction a and instead scale the vertical term by a
    // weight between 0 and 1.
    if (horizontal && (option == 4 || option == 5)) {
        double o;
        if (option == 4) {
            // The weight is 0 while the top face's x component is above -s and reaches 1 at -s -
            // 0.5; s = 0.2 and a component of -0.5 give 0.6.
            o = 2.0 * (-s - Fvecx[Csurft[c]]);
        } else {
            // Ratio of the bottom flux to the mean of the west and east fluxes, less the threshold
            // s; the 1e-20 covers a cell without any flux.
            o = std::fabs(2.0 * Fflux[Csurfb[c]] / (Fflux[Csurfw[c]] + Fflux[Csurfe[c]] + 1e-20)) - s;
        }
        Di -= a;
        v *= std::clamp(o, 0.0, 1.0);
    }
    double Dj = difference(Cpres, c, n, s_);
    int notCoded = 0;
    // Without this guard a cell lacking both j neighbours would read the centre height of cell 0.
    if (n > 0 || s_ > 0) {
        const double dzj = n > 0 && s_ > 0 ? z[n] - z[s_] : n > 0 ? z[n] - z[c] : z[c] - z[s_];
        if (Fint(496) == 0) Dj -= dzj / P * v * s;
        else if (Fint(496) == 1) Dj -= signedPower(dzj / P, s) * v * 0.5;
        else notCoded = 1;
    }
    if (horizontal) {
        // F 487 acts on the vertical term alone: 1 removes it, 2 scales it down as the top face's
        // z component grows, so 0.5 leaves a factor of 0.4 and 0.9 or more leaves none.
        if (Fint(487) == 1) v = 0.0;
        else if (Fint(487) == 2) v *= std::max(0.0, 1.0 - Fvecz[Csurft[c]] - 0.1);
        const Areas A = areasOf(eq, c);
        Csource[c] -= 0.5 * ((A.e + A.w) * Di + (A.n + A.s) * Dj + (A.t + A.b) * v);
    } else {
        // W uses the vertical difference as vertical() returned it; the scalings of v above apply
        // to U and V only.
        Csource[c] -= v * Faz[Csurft[c]];
    }
    return notCoded;
}

// Shallow-face variant: a side face much lower than the cell is not used for
// a central difference.
double shallowDifference(int c, int plus, int minus, int plusFace, int minusFace, double width) {
    const double limitK = 0.2 * Ckdist[c], limitD = 0.1 * Freal(86);
    auto shallow = [&](int face) {
        // Face height from its area and full width, width being the half width. The face counts as
        // shallow only when it is below both limits, the first being a tenth of the cell height.
        const double h = Fareas[face] / (2.0 * width);
        return h < limitK && h < limitD;
    };
    if (plus <= 0 && minus <= 0) return 0.0;
    // Order matters: when both faces are shallow the plus side wins. A lone neighbour is used even
    // through a shallow face.
    if (plus > 0 && (minus <= 0 || shallow(minusFace))) return Cpres[plus] - Cpres[c];
    if (minus > 0 && (plus <= 0 || shallow(plusFace))) return Cpres[c] - Cpres[minus];
    return 0.5 * (Cpres[plus] - Cpres[minus]);
}

}  // namespace

void preparePressureGradient() {
    if (Ccellt) Ccellt[0] = 0;
}

// Walks the neighbour's column until two cell centres enclose the level of c, then interpolates
// linearly between them. Ends of the column are treated separately below.
double pressureAtLevel(int c, int n) {
    const double zc = Czcenter[c], zn = Czcenter[n];
    if (zc < zn) {
        if (Ccellb[n] <= 0) return Cpres[n];
        // The walk stops at the first centre below the level, or at the column's bottom cell.
        int k = n;
        while (Ccellb[k] > 0 && zc <= Czcenter[k]) k = Ccellb[k];
        const int u = Ccellt[k] > 0 ? Ccellt[k] : k;
        // Share of the upper cell. Centres at 1.0 and 1.2 and a level of 1.05 give a = 0.25. If
        // the walk ended at the bottom above the level, a is negative and the line is extended
        // downwards.
        const double a = (zc - Czcenter[k]) / (Ckdist[k] + Ckdist[u]);
        return a * Cpres[u] + (1.0 - a) * Cpres[k];
    }
    if (zc > zn) {
        if (Ccellt[n] <= 0) {
            const double h = Ckdist[n];
            if (!(h > 0.0)) return 0.0;
            // Above the centre of a top cell the pressure falls linearly to 0 at its upper edge: h
            // = 0.1 and a level 0.04 higher leave 60 percent.
            return std::max(0.0, h - (zc - zn)) / h * Cpres[n];
        }
        int k = n;
        while (Ccellt[k] > 0 && Czcenter[k] <= zc) k = Ccellt[k];
        const int d = Ccellb[k] > 0 ? Ccellb[k] : lowestCell(k);
        // Share of the lower cell, counted downwards from k; it turns negative, extending the line
        // upwards, when even the top centre lies below the level.
        const double a = (Czcenter[k] - zc) / (Ckdist[k] + Ckdist[d]);
        return a * Cpres[d] + (1.0 - a) * Cpres[k];
    }
    return Cpres[n];
}

double pressureGradientCell6(int eq, int c) {
    if (eq == 3) return difference(Cpres, c, Ccellt[c], Ccellb[c]) * Faz[Csurft[c]];
    if (eq != 1 && eq != 2) return 0.0;
    int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c];
    if (Ccellb[c] > 0) {
        const int low = lowestCell(c);
        // A side neighbour missing above the bed is replaced by the second cell of the adjoining
        // column. If that column does not exist either, the lookup goes through Ccellt[0] and
        // stays 0.
        if (e <= 0) e = Ccellt[Ccelle[low]];
        if (w <= 0) w = Ccellt[Ccellw[low]];
        if (n <= 0) n = Ccellt[Ccelln[low]];
        if (s <= 0) s = Ccellt[Ccells[low]];
    }
    const Areas A = areasOf(eq, c);
    return 0.5 * ((A.e + A.w) * levelDifference(c, e, w) + (A.n + A.s) * levelDifference(c, n, s));
}

namespace {

// Variants 9 and 10: the column-bottom substitutes and the blend of the plain
// and the level-interpolated horizontal difference.
double blendedCell(int eq, int c, bool ten) {
    double Dk = difference(Cpres, c, Ccellt[c], Ccellb[c]);
    if (eq == 3) return Dk * Faz[Csurft[c]];
    if (eq != 1 && eq != 2) return 0.0;
    int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c];
    const int low = lowestCell(c);
    if (Ccellb[c] > 0) {
        // Unlike variant 6, the substitute is the adjoining column's bottom cell itself.
        if (e <= 0) e = Ccelle[low];
        if (w <= 0) w = Ccellw[low];
        if (n <= 0) n = Ccelln[low];
        if (s <= 0) s = Ccells[low];
    }
    const int option = Fint(355);
    const double sp = Freal(355, 2);
    double Di;
    if (e > 0 && w > 0) {
        const double G = Cpres[e] - Cpres[w];
        double Hd = pressureAtLevel(c, e) - pressureAtLevel(c, w);
        if (!ten) {
            const double zeb = Czcenter[lowestCell(e)], zwb = Czcenter[lowestCell(w)];
            // q is 1 between bed cells of equal height and falls to 0 as their step grows. With sp
            // = 0.5, Cidist = 0.5 and a step of 0.4 m, q = (0.5 - 0.2) / 0.5 = 0.6, so 60 percent
            // comes from the level-interpolated difference.
            const double q = std::max(0.0, (sp - std::fabs(zeb - zwb) / (4.0 * Cidist[low])) / sp);
            if (option == 10) Hd = 0.5 * Hd + 0.5 * G;
            else if (option == 11) Dk = Dk * (1.0 - q);
            else if (option == 12) Dk = Dk * std::clamp(2.0 * (-0.7 - Fvecx[Csurft[c]]), 0.0, 1.0);
            else Dk = 0.0;
            // G and Hd both span two cell widths, so the halving is done once here.
            Di = 0.5 * ((1.0 - q) * G + q * Hd);
        } else {
            double l = -Fvecx[Csurft[c]];
            if (option == 20) l = std::clamp(2.0 * (l - sp), 0.0, 1.0);
            else if (option == 21) l = std::max(l, 0.0);
            else if (option == 22) {
            } else l = std::fabs(l);
            Dk = Dk * std::fabs(l);
            // A weight l of 0 keeps the level-interpolated difference and 1 the plain one, with
            // the vertical term Dk scaled up alongside the plain part.
            Di = 0.5 * ((1.0 - l) * Hd + l * G);
        }
    } else {
        // At a missing i neighbour there is no blend, and Dk keeps its full size.
        Di = difference(Cpres, c, e, w);
    }
    const double Dj = levelDifference(c, n, s);
    const Areas A = areasOf(eq, c);
    return 0.5 * ((A.e + A.w) * Di + (A.n + A.s) * Dj + (A.b + A.t) * Dk);
}

}  // namespace

double pressureGradientCell9(int eq, int c) { return blendedCell(eq, c, false); }
double pressureGradientCell10(int eq, int c) { return blendedCell(eq, c, true); }

void pressureGradient(int first, int last) {
    const int variant = Fint(114);
    const int eq = Equation;
    // A negative F 114 switches the pressure force off, and equations other than the three
    // velocities are left untouched.
    if (variant < 0 || eq < 1 || eq > 3) return;
    const double* p = Cpres;
    const bool horizontal = eq != 3;
    int notCoded = 0;
    for (int c = first; c <= last; ++c) {
        const int e = Ccelle[c], w = Ccellw[c], n = Ccelln[c], s = Ccells[c], t = Ccellt[c], b = Ccellb[c];
        switch (variant) {
            case 0:
            case 3:
            case 5: {
                const double Dk = difference(p, c, t, b);
                if (!horizontal) {
                    Csource[c] -= Dk * Faz[Csurft[c]];
                    break;
                }
                double Di, Dj;
                if (variant == 3) {
                    Di = secondOrder(c, e, w, Ccelle, Ccellw, false);
                    Dj = secondOrder(c, n, s, Ccelln, Ccells, false);
                } else {
                    Di = difference(p, c, e, w);
                    Dj = difference(p, c, n, s);
                }
                const Areas A = areasOf(eq, c);
                // Variant 5 leaves out the pressure on the sloping top and bottom faces.
                const double vert = variant == 5 ? 0.0 : (A.t + A.b) * Dk;
                Csource[c] -= 0.5 * ((A.e + A.w) * Di + (A.n + A.s) * Dj + vert);
                break;
            }
            case 1:
            case 2: {
                if (!horizontal) {
                    Csource[c] -= difference(p, c, t, b) * Faz[Csurft[c]];
                    break;
                }
                double Di, Dj;
                if (variant == 2) {
                    Di = secondOrder(c, e, w, Ccelle, Ccellw, true);
                    Dj = secondOrder(c, n, s, Ccelln, Ccells, true);
                } else {
                    Di = piezometric(c, e, w);
                    Dj = piezometric(c, n, s);
                }
                const Areas A = areasOf(eq, c);
                Csource[c] -= 0.5 * ((A.e + A.w) * Di + (A.n + A.s) * Dj);
                break;
            }
            case 4:
            case 7: {
                double m, l;
                vertical(c, m, l);
                // Applies where a cell holds more than its full water fraction above one that is
                // not full. The difference then shifts towards the upper neighbour: fractions 1.2
                // and 0.9 give a weight of 0.3.
                if (variant == 7 && t > 0 && b > 0 && Cwaterfrac && Cwaterfrac[c] > 1.0 && Cwaterfrac[b] < 1.0) {
                    const double wgt = std::min(Cwaterfrac[c] - Cwaterfrac[b], 1.0);
                    m = m * (1.0 - wgt) + (p[t] - p[c]) * wgt;
                    // The distance is blended with the same weight as m, so that the two still
                    // belong together in slopingDifference().
                    l = l * (1.0 - wgt) + (Ckdist[t] + Ckdist[c]) * wgt;
                }
                const double Di = slopingDifference(c, e, w, m, l);
                const double Dj = slopingDifference(c, n, s, m, l);
                if (horizontal) {
                    const Areas A = areasOf(eq, c);
                    Csource[c] -= 0.5 * ((A.e + A.w) * Di + (A.n + A.s) * Dj);
                } else {
                    Csource[c] -= m * Faz[Csurft[c]];
                }
                break;
            }
            case 6:
                // The bottom cell of a column gets no pressure force in this variant, whichever
                // equation is solved.
                if (b > 0) Csource[c] -= pressureGradientCell6(eq, c);
                break;
            case 8: notCoded += terrainFollowing(eq, c); break;
            case 9: Csource[c] -= pressureGradientCell9(eq, c); break;
            case 10: Csource[c] -= pressureGradientCell10(eq, c); break;
            default: {
                // 11 and above: shallow side faces; 20 and above with substitutes.
                int ee = e, ww = w, nn = n, ss = s;
                if (variant >= 20) {
                    // Substitutes fill only empty sides, and only if their table exists; they are
                    // set before the corner test, so a filled side no longer counts as missing.
                    if (ww <= 0 && Ccellw2) ww = Ccellw2[c];
                    if (ee <= 0 && Ccelle2) ee = Ccelle2[c];
                    if (ss <= 0 && Ccells2) ss = Ccells2[c];
                    if (nn <= 0 && Ccelln2) nn = Ccelln2[c];
                }
                const double Dk = difference(p, c, t, b);
                if (!horizontal) {
                    Csource[c] -= Dk * Faz[Csurft[c]];
                    break;
                }
                double Di = shallowDifference(c, ee, ww, Csurfe[c], Csurfw[c], Cjdist[c]);
                double Dj = shallowDifference(c, nn, ss, Csurfn[c], Csurfs[c], Cidist[c]);
                const bool corner = (ee <= 0 || ww <= 0) && (nn <= 0 || ss <= 0);
                // A cell lacking a neighbour in both directions keeps only its vertical term.
                if (corner) Di = Dj = 0.0;
                const Areas A = areasOf(eq, c);
                Csource[c] -= 0.5 * ((A.e + A.w) * Di + (A.n + A.s) * Dj + (A.t + A.b) * Dk);
                break;
            }
        }
    }
    // Cells are counted in the loop and reported after it, one message per cell; their force was
    // still added, with the j difference uncorrected.
    if (notCoded > 0) {
        LogScope log;
        for (int k = 0; k < notCoded; ++k) log.printf("Error for gradients in j-direction: not coded yet\n\n");
    }
}
