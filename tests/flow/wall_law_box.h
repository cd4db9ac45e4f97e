// Fixture of the wall-law tests: a box channel with known fields, and the
// friction-velocity algebra the laws are checked against.
#pragma once

#include "support/box_grid.h"
#include "support/case_folder.h"

#include "core/flow/wall_laws.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"

#include <cmath>

namespace wallbox {

constexpr double Kappa = 0.4;
const double C75 = std::pow(0.09, 0.75);

// k of the log layer for the friction velocity u*, and back.
inline double kOf(double ustar) { return ustar * ustar / 0.3; }
inline double ustarOf(double k) { return std::sqrt(0.3 * k); }
// 31.62 sqrt(300 k): about 1000 u*.
inline double rOf(double k) { return 31.62 * std::sqrt(300.0 * k); }
// Epsilon of the log layer at wall distance y.
inline double logEpsilon(double k, double y, double kappa = Kappa) {
    return C75 * k * std::sqrt(k) / (kappa * y);
}

}  // namespace wallbox

class WallLawBox : public CaseFolderTest {
protected:
    void SetUp() override {
        CaseFolderTest::SetUp();
        resetEquationContext();
        Karman = 0.4;
    }

    // dx 2, dy 1, dz 0.5 by default: Cidist 1, Cjdist 0.5, Ckdist 0.25,
    // volume 1; bed and lid faces 2 m2, east and west 0.5 m2, south and
    // north 1 m2. k 0.003 (u* 0.03), roughness 0.05 (F 16 0.01), no flow.
    void build(int nx, int ny, int nz, double dx = 2.0, double dy = 1.0, double dz = 0.5) {
        resetCaseState();
        Fint(170) = coupled_ ? 1 : 0;  // the coupled arrays
        shape_ = BoxGridShape{};
        shape_.nx1 = nx;
        shape_.ny = ny;
        shape_.nz = nz;
        shape_.dx = dx;
        shape_.dy = dy;
        shape_.dz = dz;
        buildBoxGrid(shape_);
        for (int c = 1; c <= NoCells; ++c) {
            Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
            Ckinen[c] = 0.003;
            Cepsilon[c] = 1e-4;
            Croughness[c] = 0.05;
            Cgamma[c] = Cgammaz[c] = 1.0;
            Cpres[c] = 0.0;
        }
        Freal(16) = 0.01;
    }
    int cell(int ix, int iy, int iz) const { return boxCell(shape_, ix, iy, iz); }

    void setK(double k) {
        for (int c = 1; c <= NoCells; ++c) Ckinen[c] = k;
    }
    void setRoughness(double ks) {
        for (int c = 1; c <= NoCells; ++c) Croughness[c] = ks;
    }
    void preset(double cap, double source) {
        for (int c = 1; c <= NoCells; ++c) {
            Cap[c] = cap;
            Csource[c] = source;
        }
    }
    // The wall law of `equation` over the whole grid from a preset start.
    void run(int equation, double cap = 0.0, double source = 0.0) {
        Equation = equation;
        preset(cap, source);
        wallLaws(1, NoCells);
    }
    double pinned(int c) const { return Csource[c] / Cap[c]; }
    // The factor F of a k wall term at distance y: Cap = D sqrt(k) F / y vol.
    double kFactor(int c, double y) const {
        return Cap[c] * y / (1000.0 * wallbox::C75 * std::sqrt(Ckinen[c]) * Cvol[c]);
    }
    // The production factor G: Csource = G |u|^2 / y vol.
    double kProduction(int c, double y) const {
        const double u2 = Cxvel[c] * Cxvel[c] + Cyvel[c] * Cyvel[c] + Czvel[c] * Czvel[c];
        return Csource[c] * y / (u2 * Cvol[c]);
    }

    BoxGridShape shape_;
    bool coupled_ = false;  // allocate FastCoeff and Csourcem
};
