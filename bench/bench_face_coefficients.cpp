// Face coefficients of one transport equation on a 100 x 100 x 100 cell box:
// faces per second for the power-law and second-order forms, the momentum
// second-order coefficients and the checked form, serially and on F 206 = 4
// face chunks.
#include "core/flow/face_coefficients.h"
#include "core/input/kread.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

constexpr int NX = 100, NY = 100, NZ = 100;

// The arrays the face coefficients read and write, owned here; the case
// pointers are bound to them before every benchmark (other benchmarks of this
// program release and reallocate the case arrays).
struct BoxArrays {
    int cells = 0, faces = 0;
    std::vector<int> fcell1, fcell2, ftype1, ftype2, fkind;
    std::vector<double> fdist1, fdist2, fareas, fflux;
    std::vector<int> ce, cw, cn, cs, ct, cb, se, sw, sn, ss, st, sb, bed;
    std::vector<double> idist, jdist, kdist, gamma, gammaz, u, v;
    // In the order of the pointer list in bind: e, w, n, s, t, b, then the same six with doubled
    // letters.
    std::vector<double> coeff[12];

    // Numbers start at 1 because 0 stands for no neighbour; iz runs fastest. Cell (1, 2, 3) is 1 +
    // (1 * 100 + 2) * 100 + 3 = 10,204.
    int cell(int ix, int iy, int iz) const { return 1 + (ix * NY + iy) * NZ + iz; }

    void build() {
        cells = NX * NY * NZ;
        // Each cell makes its east, north and top face, and the west, south and bottom walls add
        // one layer each: 3,000,000 + 30,000 faces, plus the unused slot 0.
        const size_t nc = cells + 1, nf = 3 * static_cast<size_t>(cells) + NX * NY + NY * NZ + NX * NZ + 1;
        for (auto* a : {&ce, &cw, &cn, &cs, &ct, &cb, &se, &sw, &sn, &ss, &st, &sb, &bed}) a->assign(nc, 0);
        for (auto* a : {&idist, &jdist, &kdist, &gamma, &gammaz, &u, &v}) a->assign(nc, 0.0);
        for (auto& a : coeff) a.assign(nc, 0.0);
        for (auto* a : {&fcell1, &fcell2, &ftype1, &ftype2, &fkind}) a->assign(nf, 0);
        for (auto* a : {&fdist1, &fdist2, &fareas, &fflux}) a->assign(nf, 0.0);
        const double dx = 2.0, dy = 1.0, dz = 0.2;
        for (int ix = 0; ix < NX; ++ix)
            for (int iy = 0; iy < NY; ++iy)
                for (int iz = 0; iz < NZ; ++iz) {
                    const int c = cell(ix, iy, iz);
                    cw[c] = ix > 0 ? cell(ix - 1, iy, iz) : 0;
                    ce[c] = ix < NX - 1 ? cell(ix + 1, iy, iz) : 0;
                    cs[c] = iy > 0 ? cell(ix, iy - 1, iz) : 0;
                    cn[c] = iy < NY - 1 ? cell(ix, iy + 1, iz) : 0;
                    cb[c] = iz > 0 ? c - 1 : 0;
                    ct[c] = iz < NZ - 1 ? c + 1 : 0;
                    idist[c] = dx / 2;
                    jdist[c] = dy / 2;
                    kdist[c] = dz / 2;
                    // A column number from 1 to 10,000, the same for all cells above each other.
                    bed[c] = 1 + ix * NY + iy;
                    gamma[c] = 0.05 + 0.01 * (c % 7);
                    gammaz[c] = 0.005 + 0.001 * (c % 5);
                    u[c] = 0.5 + 0.01 * (c % 3);
                    v[c] = 0.1;
                }
        int f = 0;
        // Appends one face and returns its number. A side without a cell gets type and distance 0,
        // and a face with only one cell carries no flux.
        auto face = [&](int c1, int t1, int c2, int t2, double d1, double d2, double area, double flux) {
            ++f;
            fcell1[f] = c1;
            ftype1[f] = c1 ? t1 : 0;
            fcell2[f] = c2;
            ftype2[f] = c2 ? t2 : 0;
            fdist1[f] = c1 ? d1 : 0.0;
            fdist2[f] = c2 ? d2 : 0.0;
            fareas[f] = area;
            fflux[f] = (c1 && c2) ? flux : 0.0;
            return f;
        };
        for (int c = 1; c <= cells; ++c) {
            // c % 11 - 4 runs from -4 to 6, so q lies between -0.08 and 0.12 and the faces see
            // flow in both directions.
            const double q = 0.02 * ((c % 11) - 4);
            // Only cells on the low walls make these three faces. Elsewhere the lower neighbour,
            // which has a smaller number and came earlier in this loop, has already stored its
            // face here.
            if (!cw[c]) sw[c] = face(0, 2, c, 4, 0, dx / 2, dy * dz, 0);
            if (!cs[c]) ss[c] = face(0, 3, c, 1, 0, dy / 2, dx * dz, 0);
            if (!cb[c]) sb[c] = face(0, 6, c, 5, 0, dz / 2, dx * dy, 0);
            se[c] = face(c, 2, ce[c], 4, dx / 2, dx / 2, dy * dz, 5.0 * q);
            // f is still the number of the face just made, so both cells share it; this must come
            // before the next call to face.
            if (ce[c]) sw[ce[c]] = f;
            sn[c] = face(c, 3, cn[c], 1, dy / 2, dy / 2, dx * dz, 3.0 * q);
            if (cn[c]) ss[cn[c]] = f;
            st[c] = face(c, 6, ct[c], 5, dz / 2, dz / 2, dx * dy, q);
            if (ct[c]) sb[ct[c]] = f;
        }
        faces = f;
    }

    // The case pointers only borrow the vectors' storage, so the vectors must not be resized after
    // build. Releasing or allocating case arrays elsewhere can redirect the pointers, hence a bind
    // at the start of each benchmark.
    void bind() {
        Fcell1 = fcell1.data();
        Fcell2 = fcell2.data();
        Ftype1 = ftype1.data();
        Ftype2 = ftype2.data();
        Fkind = fkind.data();
        Fdist1 = fdist1.data();
        Fdist2 = fdist2.data();
        Fareas = fareas.data();
        Fflux = fflux.data();
        Ccelle = ce.data();
        Ccellw = cw.data();
        Ccelln = cn.data();
        Ccells = cs.data();
        Ccellt = ct.data();
        Ccellb = cb.data();
        Csurfe = se.data();
        Csurfw = sw.data();
        Csurfn = sn.data();
        Csurfs = ss.data();
        Csurft = st.data();
        Csurfb = sb.data();
        Cbedcell = bed.data();
        Cidist = idist.data();
        Cjdist = jdist.data();
        Ckdist = kdist.data();
        Cgamma = gamma.data();
        Cgammaz = gammaz.data();
        Cxvel = u.data();
        Cyvel = v.data();
        // Must list the pointers in the same order as coeff, since they are matched by index.
        double** arrays[12] = {&Cae, &Caw, &Can, &Cas, &Cat, &Cab, &Caee, &Caww, &Cann, &Cass, &Catt, &Cabb};
        for (int i = 0; i < 12; ++i) *arrays[i] = coeff[i].data();
        NoCells = cells;
        NoSurfaces = faces;
        CellFirst = 1;
        CellLast = cells;
        FaceFirst = 1;
        FaceLast = faces;
    }
};

BoxArrays& box() {
    // Built on first use and deliberately never deleted, so the pointers handed out by bind stay
    // valid until the program ends.
    static BoxArrays* b = [] {
        auto* a = new BoxArrays;
        a->build();
        return a;
    }();
    return *b;
}

// The log of the once-per-run warnings goes to a scratch folder.
void useScratchFolder() {
    static bool done = false;
    if (done) return;
    char dir[] = "/tmp/kobru_bench_XXXXXX";
    if (mkdtemp(dir) && chdir(dir) == 0) done = true;
}

// The values are passed as the first benchmark argument and cast back, so the order decides the
// numbers shown in the form column.
enum Form { PowerLaw, SecondOrderForm, MomentumSecondOrder, Checked };

void BM_FaceCoefficients(benchmark::State& state) {
    useScratchFolder();
    BoxArrays& b = box();
    // Defaults and equation context are reset first; the bindings and settings that follow would
    // otherwise risk being overwritten.
    setCaseDefaults();
    resetEquationContext();
    b.bind();
    const Form form = static_cast<Form>(state.range(0));
    Fint(206) = static_cast<int>(state.range(1));
    K6Scheme[1] = 1;
    // The power-law and second-order forms make the same call below, so the equation number is
    // what separates them: K6Scheme is set to 1 for equation 1, while power law runs as equation
    // 2.
    Equation = form == PowerLaw ? 2 : form == Checked ? 5 : 1;
    for (auto _ : state) {
        switch (form) {
        case PowerLaw:
        case SecondOrderForm: faceCoefficientsChunked(); break;
        case MomentumSecondOrder: secondOrderCoefficientsChunked(); break;
        case Checked: checkedCoefficientsChunked(); break;
        }
        benchmark::DoNotOptimize(Cae[1]);
    }
    // Counts faces, not cells: 3,030,000 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(b.faces));
    // Cleared again because the setting is global and other benchmarks run in the same program.
    K6Scheme[1] = 0;
}

}  // namespace

// Runs all four forms with F 206 at 0 and 4, eight rows in all. Wall time is used because the
// default CPU time covers only the calling thread.
BENCHMARK(BM_FaceCoefficients)
    ->ArgNames({"form", "F206"})
    ->ArgsProduct({{PowerLaw, SecondOrderForm, MomentumSecondOrder, Checked}, {0, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
