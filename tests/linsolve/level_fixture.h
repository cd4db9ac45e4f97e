// Fixture of the level-equation tests: a box of two-cell columns whose bottom
// cells carry a hand-assembled 2D equation (the upper cells are left alone),
// and a direct solution of that equation to compare with.
#pragma once

#include "linsolve/linsolve_fixture.h"

#include "core/linsolve/level_solvers.h"
#include "core/model/arrays.h"
#include "core/model/records.h"

#include <cmath>
#include <functional>
#include <vector>

class LevelEquationTest : public LinsolveTest {
protected:
    // Block 1 of nx x ny columns (and a block 2 of nx2 columns after it).
    void buildColumns(int nx, int ny, int nx2 = 0, int nz = 2) {
        BoxGridShape s;
        s.nx1 = nx;
        s.nx2 = nx2;
        s.ny = ny;
        s.nz = nz;
        build(s);
        for (int b = 1; b <= NoBlocks; ++b) G26Flag[b] = 1;
        for (int c = 0; c <= NoCells; ++c) Cf[c] = 0.0;
        // Marks on the upper cells: the level solvers never touch them.
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellb[c] != 0) Cf[c] = UpperMark;
    }

    // Every bottom cell, in cell order.
    std::vector<int> bottoms() const {
        std::vector<int> v;
        for (int c = 1; c <= NoCells; ++c)
            if (Ccellb[c] == 0) v.push_back(c);
        return v;
    }
    // Structured indexes of the column of bottom cell c.
    int iOf(int c) const { return Bkooi[Cbedcell[c]]; }
    int jOf(int c) const { return Bkooj[Cbedcell[c]]; }
    int bottomAt(int i, int j) const { return static_cast<int>(zval[i][j][0]); }
    bool onEdge(int c) const { return !Ccelle[c] || !Ccellw[c] || !Ccelln[c] || !Ccells[c]; }

    // Laplace on the bottom cells (weights 1, or the uneven weights), the
    // edge columns pinned at value(c) when pinEdges.
    void laplace2D(bool pinEdges, const std::function<double(int)>& value, bool uneven = false) {
        for (int c : bottoms()) {
            clearCell(c);
            const double w = uneven ? 1.0 + 0.5 * std::sin(0.9 * c) : 1.0;
            Cae[c] = Ccelle[c] ? w : 0.0;
            Caw[c] = Ccellw[c] ? (uneven ? 1.3 : 1.0) : 0.0;
            Can[c] = Ccelln[c] ? (uneven ? 0.7 * w : 1.0) : 0.0;
            Cas[c] = Ccells[c] ? 1.0 : 0.0;
            Cap[c] = Cae[c] + Caw[c] + Can[c] + Cas[c];
            if (pinEdges && onEdge(c)) {
                Cap[c] = 1e20;
                Csource[c] = 1e20 * value(c);
            }
        }
    }

    // An uneven, diagonally dominant equation without pinned cells, with
    // its solution.
    std::vector<double> unevenWithSolution() {
        laplace2D(false, nullptr, true);
        std::vector<double> x(NoCells + 1, 0.0);
        for (int c : bottoms()) x[c] = std::sin(0.4 * c) + 0.05 * c;
        for (int c : bottoms()) {
            Cap[c] += 0.2;
            Csource[c] = Cap[c] * x[c] - Cae[c] * x[Ccelle[c]] - Caw[c] * x[Ccellw[c]] - Can[c] * x[Ccelln[c]] -
                         Cas[c] * x[Ccells[c]];
        }
        return x;
    }

    // The equation's solution by Gaussian elimination on the bottom cells,
    // with the corner coefficients when nine (corners as the solver picks
    // them). Indexed by cell number.
    std::vector<double> directSolution(bool nine) const {
        const std::vector<int> cells = bottoms();
        const int n = static_cast<int>(cells.size());
        std::vector<int> index(NoCells + 1, -1);
        for (int k = 0; k < n; ++k) index[cells[k]] = k;
        std::vector<std::vector<double>> m(n, std::vector<double>(n + 1, 0.0));
        for (int k = 0; k < n; ++k) {
            const int c = cells[k];
            // Rows scaled by Cap so that pinned rows stay well conditioned.
            const double d = Cap[c];
            m[k][k] = 1.0;
            m[k][n] = Csource[c] / d;
            auto term = [&](int nb, double a) {
                if (nb > 0 && a != 0.0) m[k][index[nb]] -= a / d;
            };
            term(Ccelle[c], Cae[c]);
            term(Ccellw[c], Caw[c]);
            term(Ccelln[c], Can[c]);
            term(Ccells[c], Cas[c]);
            if (nine) {
                const int e = Ccelle[c], w = Ccellw[c], no = Ccelln[c], s = Ccells[c];
                term(Ccelle[no] ? Ccelle[no] : Ccelln[e], Caee[c]);
                term(Ccelle[s] ? Ccelle[s] : Ccells[e], Cass[c]);
                term(Ccellw[no] ? Ccellw[no] : Ccelln[w], Cann[c]);
                term(Ccellw[s] ? Ccellw[s] : Ccells[w], Caww[c]);
            }
        }
        for (int p = 0; p < n; ++p) {
            int best = p;
            for (int r = p + 1; r < n; ++r)
                if (std::fabs(m[r][p]) > std::fabs(m[best][p])) best = r;
            std::swap(m[p], m[best]);
            for (int r = p + 1; r < n; ++r) {
                const double f = m[r][p] / m[p][p];
                if (f == 0.0) continue;
                for (int q = p; q <= n; ++q) m[r][q] -= f * m[p][q];
            }
        }
        std::vector<double> x(NoCells + 1, 0.0);
        std::vector<double> y(n);
        for (int p = n - 1; p >= 0; --p) {
            double s = m[p][n];
            for (int q = p + 1; q < n; ++q) s -= m[p][q] * y[q];
            y[p] = s / m[p][p];
        }
        for (int k = 0; k < n; ++k) x[cells[k]] = y[k];
        return x;
    }

    // Largest difference from x over the bottom cells.
    double maxError(const std::vector<double>& x) const {
        double e = 0.0;
        for (int c : bottoms()) e = std::max(e, std::fabs(Cf[c] - x[c]));
        return e;
    }
    void expectUpperCellsUntouched() const {
        for (int c = 1; c <= NoCells; ++c) {
            if (Ccellb[c] != 0) {
                ASSERT_EQ(Cf[c], UpperMark) << c;
            }
        }
    }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }
    int logCount(const std::string& text) const {
        const std::string l = log();
        int n = 0;
        for (std::size_t p = l.find(text); p != std::string::npos; p = l.find(text, p + 1)) ++n;
        return n;
    }

    static constexpr double UpperMark = -77.0;
};

// A linear field over the plan: the discrete Laplace equation holds it exactly.
inline double linearField(int i, int j) { return 2.0 + 0.5 * i - 0.25 * j; }
