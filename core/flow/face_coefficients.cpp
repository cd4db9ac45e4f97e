#include "core/flow/face_coefficients.h"

#include "core/flow/stratification.h"
#include "core/grid/cell_sides.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/region_fatal.h"
#include "core/model/parallel.h"
#include "core/model/unstructured_arrays.h"

#include <atomic>
#include <cmath>
#include <omp.h>

namespace {

std::atomic<bool> warnedBedFormFriction{false};
std::atomic<bool> warnedSecondNeighbours{false};

inline double maxOf(double a, double b) { return a > b ? a : b; }

// The options of one call, read once.
struct DiffusionSettings {
    double s;                  // equation factor
    double minViscosity;       // F 72
    double f76Lateral, f76Vertical;
    double constLateral, constVertical;  // F 77
    bool constViscosity;       // F 24 6
    bool molecularVertical;    // F 71 3
    bool damping;              // F 71 1
    bool extra;                // F 176 > 0
};

DiffusionSettings diffusionSettings() {
    DiffusionSettings k;
    k.s = equationDiffusionFactor(Equation);
    k.minViscosity = Freal(72);
    k.f76Lateral = Freal(76, 1);
    k.f76Vertical = Freal(76, 2);
    k.constLateral = Freal(77, 1);
    k.constVertical = Freal(77, 2);
    k.constViscosity = Fint(24) == 6;
    k.molecularVertical = Fint(71) == 3;
    k.damping = Fint(71) == 1;
    k.extra = Fint(176, 1) > 0;
    return k;
}

// Diffusion of face f between the existing cells c1 and c2.
struct FaceDiffusion {
    double G;    // G' = max(G, F 72)
    double D;    // G' Fareas s / d
    double f76;  // F 76 factor, with the stratification damping
    bool vertical;
};

inline FaceDiffusion faceDiffusion(const DiffusionSettings& k, int f, int c1, int c2) {
    FaceDiffusion r;
    r.vertical = Ftype1[f] == 5 || Ftype2[f] == 5;
    // d1: face to the centre of c2, d2: face to the centre of c1 (the
    // geometry pass stores the half extent of Fcell1 in Fdist1).
    const double d1 = Fdist2[f], d2 = Fdist1[f];
    const double d = d1 + d2 + 1e-20;
    double g;
    if (k.constViscosity) {
        g = r.vertical ? k.constVertical : k.constLateral;
    } else {
        const double* v = r.vertical ? Cgammaz : Cgamma;
        g = (d2 * v[c2] + d1 * v[c1]) / d;
    }
    if (k.molecularVertical && r.vertical) g = k.minViscosity;
    r.G = maxOf(g, k.minViscosity);
    r.D = r.G * Fareas[f] * k.s / d;
    r.f76 = r.vertical ? k.f76Vertical : k.f76Lateral;
    if (k.damping && r.vertical) r.f76 *= stratificationDamping(c1, c2);
    return r;
}

// fac of the power-law forms.
inline double powerLawFactor(const FaceDiffusion& r, double flux) {
    if (!r.vertical) return r.f76;
    return powerLawFunction(std::fabs(flux) / (r.D + 1e-20)) * r.f76;
}

// Coefficient arrays by side code; index 0 and codes outside 1..6 write nothing.
struct SideArrays {
    double* first[7];
    double* second[7];
};

SideArrays sideArrays() {
    return {{nullptr, Cas, Cae, Can, Caw, Cab, Cat}, {nullptr, Cass, Caee, Cann, Caww, Cabb, Catt}};
}

inline bool validSide(int side) { return static_cast<unsigned>(side - 1) < 6u; }

inline void put(double* const* a, int side, int c, double v) {
    if (c > 0 && validSide(side)) a[side][c] = v;
}

bool secondNeighboursAllocated() { return Caee && Caww && Cann && Cass && Catt && Cabb; }

// K 6 1 needs the second-neighbour arrays; they exist when the allocation saw
// a second-order equation. Without them the first-order form is used.
bool secondOrderUsable() {
    if (secondNeighboursAllocated()) return true;
    if (!warnedSecondNeighbours.exchange(true))
        logPrintf("Warning: K 6 1 for equation %d without second-neighbour coefficients, "
                  "first-order coefficients are used\n",
                  Equation);
    return false;
}

bool secondOrderForm() { return equationScheme(Equation) == 1 && secondOrderUsable(); }

// Options 2 and 4 of F 176 test bottom coefficients that the face loop itself
// writes, so their result depends on the face order: such loops stay serial.
bool frictionReadsBottomCoefficients() { return Fint(176, 1) == 2 || Fint(176, 1) == 4; }

// Faces and cells read through a missing neighbour (index 0).
void clearElementZero(bool velocities, bool flux) {
    Cidist[0] = 0.0;
    Cjdist[0] = 0.0;
    if (velocities) {
        Cxvel[0] = 0.0;
        Cyvel[0] = 0.0;
    }
    if (flux) Fflux[0] = 0.0;
}

// --- power-law form -------------------------------------------------------

void powerLawFaces(int first, int last) {
    const DiffusionSettings k = diffusionSettings();
    const SideArrays a = sideArrays();
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const double F = Fflux[f];
        double dd = 0.0;
        if (c1 > 0 && c2 > 0) {
            const FaceDiffusion r = faceDiffusion(k, f, c1, c2);
            dd = r.D * powerLawFactor(r, F);
            if (k.extra) dd += extraFaceFriction(f, c1, c2);
        }
        put(a.first, Ftype1[f], c1, dd + maxOf(-F, 0.0));
        put(a.first, Ftype2[f], c2, dd + maxOf(F, 0.0));
    }
}

// F 61 time weighting of transient runs: the factor, or 1 when it does not apply.
double timeWeight() {
    if (Freal(17) > 1e-8 && Freal(61) > 1e-8) return 1.0 - Freal(61);
    return 1.0;
}

void weightCells(int first, int last, double w) {
    for (int c = first; c <= last; ++c) {
        Cae[c] *= w;
        Caw[c] *= w;
        Can[c] *= w;
        Cas[c] *= w;
        Cat[c] *= w;
        Cab[c] *= w;
    }
}

// --- second-order form of faceCoefficients ----------------------------------

void secondOrderFirstPass(int first, int last) {
    const DiffusionSettings k = diffusionSettings();
    const SideArrays a = sideArrays();
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        double dd = 0.0;
        if (c1 > 0 && c2 > 0) {
            const FaceDiffusion r = faceDiffusion(k, f, c1, c2);
            dd = maxOf(r.f76, k.minViscosity / r.G) * r.D;
            if (k.extra) dd += extraFaceFriction(f, c1, c2);
        }
        const int t1 = Ftype1[f], t2 = Ftype2[f];
        put(a.first, t1, c1, dd);
        put(a.second, t1, c1, 0.0);
        put(a.first, t2, c2, dd);
        put(a.second, t2, c2, 0.0);
    }
}

// Upwind weight of upstream cell extent a and far cell extent b.
inline double upwindWeight(int far, double a, double b) { return far > 0 ? (2.0 * a + b) / (a + b) : 1.0; }

// Convection added to what the first pass wrote. Also adds to the upstream
// cell's coefficient toward its far neighbour, which another face's first
// pass wrote: the first pass must be complete for every face before this runs.
void secondOrderSecondPass(int first, int last) {
    for (int f = first; f <= last; ++f) {
        if (Fkind[f] != 0) continue;
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        if (c1 <= 0 && c2 <= 0) continue;
        const double F = Fflux[f];
        const int t1 = Ftype1[f], t2 = Ftype2[f];
        if (F < 0.0) {
            const double q = -F;
            if (t1 == 2 && Ccelle[c1] > 0) {
                const int far = Ccelle[c2];
                const double h = upwindWeight(far, Cidist[c2], t2 == 4 ? Cidist[far] : Cjdist[far]);
                if (far > 0) Cae[c2] += q * (h - 1.0);
                Cae[c1] += q * h;
                Caee[c1] = q * (1.0 - h);
            } else if (t1 == 3 && Ccelln[c1] > 0) {
                const int far = Ccelln[c2];
                const double h = upwindWeight(far, Cjdist[c2], t2 == 1 ? Cjdist[far] : Cidist[far]);
                if (far > 0) Can[c2] += q * (h - 1.0);
                Can[c1] += q * h;
                Cann[c1] = q * (1.0 - h);
            } else if (t1 == 6 && Ccellt[c1] > 0) {
                const int far = Ccellt[c2];
                const double h = upwindWeight(far, Ckdist[c2], Ckdist[far]);
                if (far > 0) Cat[c2] += q * (h - 1.0);
                Cat[c1] += q * h;
                Catt[c1] = q * (1.0 - h);
            }
        } else {
            if (t2 == 4 && Ccellw[c2] > 0) {
                const int far = Ccellw[c1];
                const double h = upwindWeight(far, Cidist[c1], t1 == 2 ? Cidist[far] : Cjdist[far]);
                if (far > 0) (t1 == 2 ? Caw : Cas)[c1] += F * (h - 1.0);
                Caw[c2] += F * h;
                Caww[c2] = F * (1.0 - h);
            } else if (t2 == 1 && Ccells[c2] > 0) {
                const int far = Ccells[c1];
                const double h = upwindWeight(far, Cjdist[c1], t1 == 3 ? Cjdist[far] : Cidist[far]);
                if (far > 0) (t1 == 3 ? Cas : Caw)[c1] += F * (h - 1.0);
                Cas[c2] += F * h;
                Cass[c2] = F * (1.0 - h);
            } else if (t2 == 5 && Ccellb[c2] > 0) {
                const int far = Ccellb[c1];
                const double h = upwindWeight(far, Ckdist[c1], Ckdist[far]);
                if (far > 0) Cab[c1] += F * (h - 1.0);
                Cab[c2] += F * h;
                Cabb[c2] = F * (1.0 - h);
            }
        }
    }
}

// --- secondOrderCoefficients ----------------------------------------------

[[noreturn]] void wrongSide(int code, int f, int c1, int c2, int side) {
    fatalLog(code, "Error in second-order coefficients: face %d, cells %d %d, side code %d\n", f, c1, c2, side);
}

void secondOrderFaces(int first, int last) {
    const DiffusionSettings k = diffusionSettings();
    const SideArrays a = sideArrays();
    const int f362 = Fint(362);
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const int t1 = Ftype1[f], t2 = Ftype2[f];
        if (c1 <= 0 || c2 <= 0) {
            put(a.first, t1, c1, 0.0);
            put(a.second, t1, c1, 0.0);
            put(a.first, t2, c2, 0.0);
            put(a.second, t2, c2, 0.0);
        } else {
            const FaceDiffusion r = faceDiffusion(k, f, c1, c2);
            double dd = maxOf(r.f76, k.minViscosity / r.G) * r.D;
            if (k.extra) dd += extraFaceFriction(f, c1, c2);
            const double F = Fflux[f];

            // c1 on the west, south or lower side; the opposite face is its
            // west, south or bottom face, the line goes on beyond c2.
            int beyond = 0, opposite = 0;
            switch (t1) {
            case 2: beyond = Ccelle[c2]; opposite = Csurfw[c1]; break;
            case 3: beyond = Ccelln[c2]; opposite = Csurfs[c1]; break;
            case 6: beyond = Ccellt[c2]; opposite = Csurfb[c1]; break;
            case 1: case 4: case 5: wrongSide(-77, f, c1, c2, t1);
            default: break;
            }
            if (t1 == 2 || t1 == 3 || t1 == 6) {
                double one, two;
                if (beyond > 0) {
                    one = dd + maxOf(-1.5 * F, 0.0);
                    two = -0.5 * maxOf(-F, 0.0);
                } else {
                    one = dd + maxOf(-F, 0.0);
                    two = 0.0;
                }
                one += maxOf(-0.5 * Fflux[opposite], 0.0);
                a.first[t1][c1] = one;
                a.second[t1][c1] = two;
            }

            switch (t2) {
            case 1: beyond = Ccells[c1]; opposite = Csurfn[c2]; break;
            case 4: beyond = Ccellw[c1]; opposite = Csurfe[c2]; break;
            case 5: beyond = Ccellb[c1]; opposite = Csurft[c2]; break;
            case 2: case 3: case 6: wrongSide(-78, f, c1, c2, t2);
            default: break;
            }
            if (t2 == 1 || t2 == 4 || t2 == 5) {
                double one, two;
                if (beyond > 0) {
                    one = dd + maxOf(1.5 * F, 0.0);
                    two = -0.5 * maxOf(F, 0.0);
                } else {
                    one = dd + maxOf(F, 0.0);
                    two = 0.0;
                }
                one += maxOf(0.5 * Fflux[opposite], 0.0);
                a.first[t2][c2] = one;
                a.second[t2][c2] = two;
            }
        }
        if (f362 == 3 && t1 == 6) {
            if (c1 > 0) {
                Cat[c1] += Catt[c1];
                Catt[c1] = 0.0;
            }
            if (c2 > 0) {
                Cab[c2] += Cabb[c2];
                Cabb[c2] = 0.0;
            }
        } else if (f362 == 1 && t1 == 2) {
            if (c1 > 0) {
                Cae[c1] += Caee[c1];
                Caee[c1] = 0.0;
            }
            if (c2 > 0) {
                Caw[c2] += Caww[c2];
                Caww[c2] = 0.0;
            }
        }
    }
}

// --- checkedCoefficients --------------------------------------------------

// Face f is the other cell's face of a joint that cell c sees on side t
// through a face of its own (the slanted faces of the refined block's coarse
// ring are a west side for one cell and a south side for the other): c's own
// face sets c's coefficient, so this one leaves it.
bool jointPartner(int f, int c, int t) {
    if (!validSide(t)) return false;
    const int own = faceOf(t)[c];
    return own != f && own >= 1 && own <= NoSurfaces &&
           ((Fcell1[own] == Fcell1[f] && Fcell2[own] == Fcell2[f]) ||
            (Fcell1[own] == Fcell2[f] && Fcell2[own] == Fcell1[f]));
}

void checkedFaces(int first, int last) {
    const DiffusionSettings k = diffusionSettings();
    const SideArrays a = sideArrays();
    for (int f = first; f <= last; ++f) {
        const int c1 = Fcell1[f], c2 = Fcell2[f];
        const int t1 = Ftype1[f], t2 = Ftype2[f];
        if (c1 <= 0 || c2 <= 0) {
            put(a.first, t1, c1, 0.0);
            put(a.first, t2, c2, 0.0);
            continue;
        }
        const double F = Fflux[f];
        const FaceDiffusion r = faceDiffusion(k, f, c1, c2);
        const double fac = powerLawFactor(r, F);
        double dd = maxOf(fac, k.minViscosity / r.G) * r.D * fac;
        if (k.extra) dd += extraFaceFriction(f, c1, c2);
        if (t1 == 3 || t1 == 6 || t1 == 2)
            a.first[t1][c1] = dd + maxOf(-F, 0.0);
        else if (!jointPartner(f, c1, t1))
            logPrintf("Error in coefficient1 computation, surface %d, cells %d %d, type %d, area %lf\n", f, c1, c2,
                      t1, Fareas[f]);
        if (t2 == 4 || t2 == 5 || t2 == 1)
            a.first[t2][c2] = dd + maxOf(F, 0.0);
        else if (!jointPartner(f, c2, t2))
            logPrintf("Error in coefficient2 computation, surface %d, cells %d %d, type %d, area %lf\n", f, c1, c2,
                      t2, Fareas[f]);
    }
}

// --- non-conformal sides --------------------------------------------------

bool sideListsAllocated() {
    return CnoEast && CnoWest && CnoSouth && CnoNorth && CnbEast && CnbWest && CnbSouth && CnbNorth && CaEast &&
           CaWest && CaSouth && CaNorth;
}

// One side of a listing cell c. `face` gives the neighbour n's face toward c;
// `downstreamPositive`: the neighbour lies downstream when the sub-face flux
// is >= 0 (east, north), else when it is <= 0 (west, south).
struct ListSide {
    int* const* nb;
    double* const* list;
    double* const* second;
    int* count;
    int* face;        // of the neighbour, toward c
    double* nbCoeff;  // the neighbour's coefficient toward c
    int* far;         // beyond the neighbour, away from c
    int* facing;      // the neighbour's neighbour on the side facing c
    double* own;      // c's single coefficient of the side
    bool positiveOut; // flux >= 0 runs from c to the neighbour
};

void listSide(const ListSide& s, int c, bool secondOrder, int levels) {
    int count = s.count[c];
    if (count <= 0) return;
    if (count > levels) count = levels;
    const int n0 = s.nb[c][0];
    for (int j = 0; j < count; ++j) {
        const int n = n0 + j;
        if (n < 1 || n > NoCells) continue;
        const int sf = s.face[n];
        const double a = Fflux[sf];
        const double d = Fdist1[sf] + Fdist2[sf] + 1e-20;
        const double dj = (Fdist1[sf] * Cgamma[n] + Fdist2[sf] * Cgamma[c]) / d * Fareas[sf] / d;
        const double fj = powerLawFunction(std::fabs(a) / (dj + 1e-20)) * dj;
        // Flux from c to the neighbour (positive downstream).
        const double out = s.positiveOut ? a : -a;
        if (!secondOrder) {
            s.nbCoeff[n] = maxOf(out, 0.0) + fj;
            s.list[c][j] = maxOf(-out, 0.0) + fj;
            continue;
        }
        if (out >= 0.0) {
            s.list[c][j] = fj;
            if (s.second) s.second[c][j] = 0.0;
            continue;
        }
        const double q = std::fabs(a);
        const int far = s.far[n];
        if (far > 0 && s.second) {
            const double g = (2.0 * Cidist[n] + Cidist[far]) / (Cidist[n] + Cidist[far]);
            const double gp = s.facing[n] > 0 ? 1.33 * g : g;
            s.second[c][j] = -(g - 1.0) * q;
            s.list[c][j] = fj + gp * q;
        } else {
            s.list[c][j] = fj + q;
            if (s.second) s.second[c][j] = 0.0;
        }
    }
    s.own[c] = 0.0;
}

void timeWeightAllCells() {
    const double w = timeWeight();
    if (w != 1.0) weightCells(1, NoCells, w);
}

void multiFaceIfSet() {
    if (Fint(137) > 0) multiFaceCoefficients();
}

}  // namespace

double equationDiffusionFactor(int equation) {
    if (equation < 4) return 1.0;
    switch (Fint(24)) {
    case 1: return 1.3900472616068946;
    case 14: return equation == 5 ? 1.5 : 1.0;
    case 15:
    case 16: return 0.5;
    default: return 1.0;
    }
}

double extraFaceFriction(int f, int c1, int c2) {
    const int option = Fint(176, 1);
    if (option < 1 || option > 4 || Ftype1[f] > 4) return 0.0;
    if ((option == 2 || option == 4) && Cab[c1] != 0.0 && Cab[c2] != 0.0) return 0.0;
    const double u = 0.5 * (Cxvel[c1] + Cxvel[c2]), v = 0.5 * (Cyvel[c1] + Cyvel[c2]);
    const double value = 1000.0 * Fareas[f] * Freal(176, 2) * std::sqrt(u * u + v * v);
    if (option <= 2) return value;
    if (!Bformheight || !Bdepth) {
        if (!warnedBedFormFriction.exchange(true))
            logPrintf("Warning: F 176 %d needs bed-form heights and water depths, which do not exist; "
                      "no extra friction is added\n",
                      option);
        return 0.0;
    }
    const int b1 = Cbedcell[c1], b2 = Cbedcell[c2];
    return value * 0.5 * (Bformheight[b1] + Bformheight[b2]) / (Bdepth[b1] + Bdepth[b2] + 1e-30);
}

void faceCoefficients(int firstFace, int lastFace) {
    clearElementZero(true, false);
    if (secondOrderForm()) {
        secondOrderFirstPass(firstFace, lastFace);
        secondOrderSecondPass(firstFace, lastFace);
    } else {
        powerLawFaces(firstFace, lastFace);
        timeWeightAllCells();
    }
    multiFaceIfSet();
}

void secondOrderCoefficients(int firstFace, int lastFace) {
    clearElementZero(false, true);
    if (!secondOrderUsable()) {
        powerLawFaces(firstFace, lastFace);
        return;
    }
    secondOrderFaces(firstFace, lastFace);
}

void checkedCoefficients(int firstFace, int lastFace) {
    clearElementZero(true, false);
    checkedFaces(firstFace, lastFace);
}

void multiFaceCoefficients() {
    if (Fint(137) <= 0 || !sideListsAllocated()) return;
    const bool second = equationScheme(Equation) == 1;
    const int levels = nk;
    // Listing cell c, neighbour n: east side uses n's west face, and so on.
    const ListSide east{CnbEast, CaEast, CaaEast, CnoEast, Csurfw, Caw, Ccelle, Ccellw, Cae, true};
    const ListSide west{CnbWest, CaWest, CaaWest, CnoWest, Csurfe, Cae, Ccellw, Ccelle, Caw, false};
    const ListSide north{CnbNorth, CaNorth, CaaNorth, CnoNorth, Csurfs, Cas, Ccelln, Ccells, Can, true};
    const ListSide south{CnbSouth, CaSouth, CaaSouth, CnoSouth, Csurfn, Can, Ccells, Ccelln, Cas, false};
    for (int c = CellFirst; c <= CellLast; ++c) {
        listSide(east, c, second, levels);
        listSide(west, c, second, levels);
        listSide(north, c, second, levels);
        listSide(south, c, second, levels);
    }
}

void faceCoefficientsChunked() {
    const int chunks = Fint(206);
    if (chunks <= 0 || frictionReadsBottomCoefficients()) {
        faceCoefficients(FaceFirst, FaceLast);
        return;
    }
    clearElementZero(true, false);
    const int first = FaceFirst, last = FaceLast;
    if (secondOrderForm()) {
#pragma omp parallel num_threads(chunks)
        {
            const IndexRange r = myThreadRange(first, last, chunks);
            if (!r.empty()) guardedRegionBody([&] { secondOrderFirstPass(r.first, r.last); });
#pragma omp barrier
            // The second pass adds across face borders: one thread, in face order.
#pragma omp single
            guardedRegionBody([&] { secondOrderSecondPass(first, last); });
        }
        raiseRegionFatal();
    } else {
        const double w = timeWeight();
        const int cells = NoCells;
#pragma omp parallel num_threads(chunks)
        {
            const IndexRange r = myThreadRange(first, last, chunks);
            if (!r.empty()) powerLawFaces(r.first, r.last);
            if (w != 1.0) {
#pragma omp barrier
                const int team = omp_get_num_threads();
                const IndexRange cr = threadRange(1, cells, team, omp_get_thread_num(), team);
                if (!cr.empty()) weightCells(cr.first, cr.last, w);
            }
        }
    }
    multiFaceIfSet();
}

void secondOrderCoefficientsChunked() {
    const int chunks = Fint(206);
    if (chunks <= 0 || frictionReadsBottomCoefficients() || !secondOrderUsable()) {
        secondOrderCoefficients(FaceFirst, FaceLast);
        return;
    }
    clearElementZero(false, true);
    const int first = FaceFirst, last = FaceLast;
#pragma omp parallel num_threads(chunks)
    {
        const IndexRange r = myThreadRange(first, last, chunks);
        if (!r.empty()) guardedRegionBody([&] { secondOrderFaces(r.first, r.last); });
    }
    raiseRegionFatal();
}

void checkedCoefficientsChunked() {
    const int chunks = Fint(206);
    if (chunks <= 0 || frictionReadsBottomCoefficients()) {
        checkedCoefficients(FaceFirst, FaceLast);
        return;
    }
    clearElementZero(true, false);
    const int first = FaceFirst, last = FaceLast;
#pragma omp parallel num_threads(chunks)
    {
        const IndexRange r = myThreadRange(first, last, chunks);
        if (!r.empty()) guardedRegionBody([&] { checkedFaces(r.first, r.last); });
    }
    raiseRegionFatal();
}

void resetFaceCoefficients() {
    warnedBedFormFriction = false;
    warnedSecondNeighbours = false;
}
