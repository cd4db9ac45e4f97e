// Sources of the water-quality constituents on one column of one or two
// cells: every process code against a hand value, the inflows, point sources,
// the bed-exchange model and the run-start checks.
#include "core/input/unstructured_allocation.h"
#include "core/linsolve/equation_context.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/records.h"
#include "core/model/run_state.h"
#include "core/model/unstructured_arrays.h"
#include "core/sediment/water_quality_rules.h"
#include "core/sediment/water_quality_sources.h"
#include "support/box_grid.h"
#include "support/case_folder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {
namespace water_quality_sources_test {

namespace {

using ::testing::ExitedWithCode;

// Column of the fixture: cell volume 1.2 m3, top and bottom faces 3 m2,
// half height 0.2 m.
constexpr double V = 1.2, A = 3.0, H = 0.2;
constexpr double Dt = 3600.0;
constexpr int Inner = 2;
// Series of two records at 0 and 7200 s read at 1800 s: weights 0.75 and 0.25.
constexpr double Now = 1800.0;
constexpr double I0 = 0.75 * 100.0 + 0.25 * 300.0;  // 150
constexpr double AirT = 0.75 * 10.0 + 0.25 * 14.0;  // 11
constexpr double Wind = 0.75 * 2.0 + 0.25 * 4.0;    // 2.5

// Values by level (0 at the bed): the temperature (constituent 0) and
// constituents 1 and 2; a column of one cell takes level 0.
constexpr double T[2] = {12.0, 15.0};
constexpr double C1[2] = {0.8, 1.1};
constexpr double C2[2] = {0.3, 0.6};
constexpr double Kinen[2] = {0.002, 0.001};
constexpr double Gamma[2] = {0.01, 0.02};

// What a level of a column of nz cells knows for the hand values.
struct Level {
    int nz, level;
    bool top() const { return level == nz - 1; }
    bool bed() const { return level == 0; }
    double z() const { return top() ? H : H + 2.0 * H * (nz - 2 - level) + H; }
    double light(double eps) const { return std::min(1.0, std::exp(-eps * z())) * I0; }
};

double phi(double r) { return std::expm1(r * Dt / (86400.0 * Inner)); }
double rate(double r, double x) { return phi(r) * x * V * 1000.0 / Dt; }
double theta(double th, int l) { return std::pow(th, T[l] - 20.0); }
double nu(double t) { return 1e-6 * std::exp(0.55234 - 0.026668 * t); }

class WaterQualitySources : public CaseFolderTest {
protected:
    // Resets the case and builds a column of nz cells with three
    // constituents, transient, with the series above.
    void column(int nz, double dt = Dt) {
        resetCaseState();
        Fint(50) = 3;
        Freal(17) = dt;
        Fint(33, 2) = Inner;
        Fint(67) = 1;
        Freal(52) = 1.0;  // the wind series is read
        Fint(79, 1) = 3;  // three rows of Cinflowconc
        Fint(81) = 4;
        shape = BoxGridShape{};
        shape.nx1 = columns;
        shape.ny = 1;
        shape.nz = nz;
        shape.dx = 3.0;
        shape.dy = 1.0;
        shape.dz = 2.0 * H;
        buildBoxGrid(shape);
        for (int c = 1; c <= NoCells; ++c) {
            const int l = (c - 1) % nz;
            Cwq[0][c] = T[l];
            Cwq[1][c] = C1[l];
            Cwq[2][c] = C2[l];
            Ckinen[c] = Kinen[l];
            Cgamma[c] = Gamma[l];
            Cap[c] = 1.0;
            Csource[c] = 0.0;
        }
        if (TimeiTime) {
            NoTimeiSteps = 2;
            TimeiTime[0] = 0.0, TimeiTime[1] = 7200.0;
            TimeiIrradiance[0] = 100.0, TimeiIrradiance[1] = 300.0;
            TimeiQ1060[0] = 10.0, TimeiQ1060[1] = 14.0;
            TimeiWind[0][0] = 2.0, TimeiWind[1][0] = 4.0;
        }
        stimet = Now;
        QCount = 0;
        QRecordsChecked = 0;
    }
    void addQ(int code, int m, const std::vector<int>& ints, const std::vector<double>& reals) {
        QRecord& q = QList[QCount++];
        q = QRecord{};
        q.code = code;
        q.constituent = m;
        std::copy(ints.begin(), ints.end(), q.iparam);
        std::copy(reals.begin(), reals.end(), q.param);
    }
    void sources(int m) {
        Equation = 8 + m;
        waterQualitySources();
    }
    int cell(int level, int col = 0) const { return boxCell(shape, col, 0, level); }

    int columns = 1;
    BoxGridShape shape;
};

TEST_F(WaterQualitySources, FixtureGeometry) {
    column(2);
    EXPECT_DOUBLE_EQ(Cvol[cell(0)], V);
    EXPECT_DOUBLE_EQ(Fareas[Csurft[cell(1)]], A);
    EXPECT_DOUBLE_EQ(Fareas[Csurfb[cell(0)]], A);
    EXPECT_DOUBLE_EQ(Ckdist[cell(0)], H);
    std::vector<double> z(NoCells + 1);
    lightDepths(z.data());
    EXPECT_DOUBLE_EQ(z[cell(1)], H);  // top: half its height
    EXPECT_DOUBLE_EQ(z[cell(0)], 2.0 * H);
    EXPECT_DOUBLE_EQ((Level{2, 0}.z()), 2.0 * H);
}

// Expected change of Csource by level; pinned rows also give the value.
using Expect = void (*)(const Level& k, double* dS);

struct Row {
    const char* name;
    int code, m;
    std::vector<int> ints;
    std::vector<double> reals;
    Expect expect;
    int pin = 0;          // 1 pinned (Cap set), 2 pinned by addition
    bool light = false;   // add a light record of another constituent so that I0 is read
    int f67 = 1;
};

// Monod-limited light growth helper of the light codes.
double sat(double x, double h) { return 1.0 - std::exp(-x / (h + 1e-30)); }

const Row Rows[] = {
    {"1", 1, 1, {}, {1e-5}, [](const Level&, double* s) { *s = 1e-5 * V * 1000 * std::pow(1 - 1e-5, Inner * Dt - 1); }},
    {"2", 2, 1, {2}, {1e-5}, [](const Level& k, double* s) { *s = 1e-5 * C2[k.level] * V * 1000; }},
    {"3", 3, 1, {0, 2}, {0.5}, [](const Level& k, double* s) { *s = 0.5 * T[k.level] * C2[k.level] * V * 1000; }},
    // c1 C_j below 1: C_k alone.
    {"4 low", 4, 1, {2, 0}, {0.5, 0.0}, [](const Level& k, double* s) { *s = T[k.level] * V * 1000; }},
    {"4 high", 4, 1, {2, 0}, {5.0, 0.0}, [](const Level& k, double* s) { *s = 5.0 * C2[k.level] * T[k.level] * V * 1000; }},
    {"5", 5, 1, {}, {0.7}, [](const Level&, double* s) { *s = 0; }},
    {"120", 120, 1, {2}, {0.4, 0.2}, [](const Level& k, double* s) { *s = 0.4 * C1[k.level] * C2[k.level] / (0.2 + C2[k.level]) * V * 1000; }},
    {"230", 230, 1, {2, 0}, {0.4, 0.2, 5.0},
     [](const Level& k, double* s) {
         const int l = k.level;
         *s = 0.4 * C1[l] * std::min(C2[l] / (0.2 + C2[l]), T[l] / (5.0 + T[l])) * V * 1000;
     }},
    {"340", 340, 1, {2, 0, 1}, {0.4, 0.2, 5.0, 2.0},
     [](const Level& k, double* s) {
         const int l = k.level;
         *s = 0.4 * C1[l] * std::min({C2[l] / (0.2 + C2[l]), T[l] / (5.0 + T[l]), C1[l] / (2.0 + C1[l])}) * V * 1000;
     }},
    {"1001", 1001, 1, {}, {0.7}, [](const Level& k, double* s) { *s = k.top() ? 0.7 * A * 1000 : 0; }},
    {"1002 loss", 1002, 1, {0}, {0.7}, [](const Level& k, double* s) { *s = k.top() ? -0.7 * A * 1000 * C1[k.level] : 0; }},
    {"1003", 1003, 1, {0, 2}, {0.2}, [](const Level& k, double* s) { *s = k.top() ? 0.2 * T[k.level] * C2[k.level] * A * 1000 : 0; }},
    {"1004", 1004, 1, {2, 0}, {0.5, 0.0}, [](const Level& k, double* s) { *s = k.top() ? T[k.level] * A * 1000 : 0; }},
    {"1012", 1012, 1, {2}, {0.3}, [](const Level& k, double* s) { *s = k.top() ? 0.3 * C2[k.level] * A * 1000 : 0; }},
    {"2001", 2001, 1, {}, {0.7}, [](const Level& k, double* s) { *s = k.bed() ? 0.7 * V * 1000 : 0; }},
    {"2002", 2002, 1, {2}, {0.3}, [](const Level& k, double* s) { *s = k.bed() ? 0.3 * C2[0] * V * 1000 : 0; }},
    {"2003", 2003, 1, {0, 2}, {0.2}, [](const Level& k, double* s) { *s = k.bed() ? 0.2 * T[0] * C2[0] * V * 1000 : 0; }},
    {"2004", 2004, 1, {2, 0}, {0.5, 0.0}, [](const Level& k, double* s) { *s = k.bed() ? T[0] * V * 1000 : 0; }},
    // tau = 300 k = 0.6 at the bed.
    {"2030", 2030, 1, {}, {0.1, 0.5, 1.5}, [](const Level& k, double* s) { *s = k.bed() ? std::pow(0.5, 1.5) * 0.5 * A * 1000 : 0; }},
    {"1060", 1060, 0, {}, {0.5, 0.6, 10.0, 0.2, 0.97, 2.0},
     [](const Level& k, double* s) {
         const double t = T[k.level];
         const double in = 0.5 * I0 + 0.0049 * std::pow(AirT + 273, 4) * (0.6 + 0.031 * std::sqrt(10.0)) * 0.8;
         const double E = 86400 * (9.2 + 0.46 * Wind * Wind) * (4.596 * std::exp(17.27 * t / (237.3 + t)) - 10.0);
         const double h = in - 0.97 * 0.0049 * std::pow(t + 273, 4) - 2.0 * Wind * (t - AirT) - E;
         *s = k.top() ? h * A * 1000 : 0;
     },
     0, true},
    // Upward: out of the bed cell into the one above; nothing through the surface.
    {"123", 123, 1, {2}, {0.01, 0.0},
     [](const Level& k, double* s) {
         const double f = 0.01 * A * 1000 * C2[0] * C1[0] / (C1[0] + 0.01);
         *s = k.nz == 1 ? 0 : (k.bed() ? -f : f);
     }},
    {"1102", 1102, 1, {}, {2.0, 0.5}, [](const Level& k, double* s) { *s = k.top() ? (2.0 - C1[k.level]) * Gamma[k.level] * 0.5 * A * 1000 : 0; }},
    {"122", 122, 1, {2}, {0.5, 1.05}, [](const Level& k, double* s) { const int l = k.level; *s = rate(0.5 * C2[l] * C1[l] * theta(1.05, l), 1.0); }},
    {"11 up", 11, 1, {}, {0.001}, [](const Level& k, double* s) { *s = k.nz == 1 ? 0 : (k.bed() ? -1 : 1) * 0.001 * A * 1000 * C1[0]; }},
    // Downward: the bed cell loses its flux to the bed and gains the flux from above.
    {"11 down", 11, 1, {}, {-0.001},
     [](const Level& k, double* s) {
         const double f0 = -0.001 * A * 1000 * C1[0], f1 = -0.001 * A * 1000 * C1[1];
         *s = k.nz == 1 ? f0 : (k.bed() ? f0 - f1 : f1);
     }},
    {"152", 152, 1, {0}, {0.5, 2.0, 100.0, 0.1, 1.5},
     [](const Level& k, double* s) { *s = rate(std::clamp(2.0 * sat(k.light(0.5), 100.0), 0.1, 1.5), C1[k.level]); }},
    {"162", 162, 1, {2}, {0.5, 0.1, 2.0, 100.0, 0.1, 1.5},
     [](const Level& k, double* s) {
         const double I = k.light(0.5 * C2[k.level] + 0.1);
         *s = rate(std::clamp(2.0 * sat(I, 100.0), 0.1, 1.5), C1[k.level]);
     }},
    {"81", 81, 1, {}, {0.1, 0.2, 1e-4, 1e-6, 1e-5, 50.0, 1e-5, 2e-5},
     [](const Level& k, double* s) {
         auto flux = [&](int l) {
             const double I = Level{k.nz, l}.light(0.1 * C1[l] + 0.2);
             const double rho = std::clamp(C1[l] + Dt * (1e-4 * I / (50 + I) - 1e-6 * I - 1e-5), 0.7, 1.5);
             return 1e-5 * 0.5 * (1 - rho) * 0.545 / nu(T[l]) * A * 1000 * C1[l];
         };
         *s = k.nz == 1 ? 0 : (k.bed() ? -flux(0) : flux(0));
     },
     0, true},
    {"81 without temperature", 81, 1, {}, {0.1, 0.2, 1e-4, 1e-6, 1e-5, 50.0, 1e-5, 2e-5},
     [](const Level& k, double* s) {
         const double I = Level{k.nz, 0}.light(0.1 * C1[0] + 0.2);
         const double rho = std::clamp(C1[0] + Dt * (1e-4 * I / (50 + I) - 1e-6 * I - 1e-5), 0.7, 1.5);
         const double f = 1e-5 * 0.5 * (1 - rho) * 0.545 / 1e-6 * A * 1000 * C1[0];
         *s = k.nz == 1 ? 0 : (k.bed() ? -f : f);
     },
     0, true, 0},
    {"42", 42, 1, {}, {0.1, 0.2, 1.5, 100.0},
     [](const Level& k, double* s) { *s = rate(1.5 * sat(k.light(0.1 * C1[k.level] + 0.2), 100.0), C1[k.level]); }},
    {"6100", 6100, 1, {2, 1, 2}, {0.3, 0.1, 0.5, 0.05},
     [](const Level& k, double* s) {
         const int l = k.level;
         *s = std::exp(-(0.3 * C1[l] + 0.1) * k.z()) * std::exp(-(0.5 * C2[l] + 0.05) * k.z()) * I0;
     },
     2},
    {"6100 no pairs", 6100, 1, {0}, {}, [](const Level&, double* s) { *s = I0; }, 2},
    {"281", 281, 1, {2, 0}, {0.1, 0.2, 1.5, 100.0, 2.0, 0.2, 5.0, 1.07},
     [](const Level& k, double* s) {
         const int l = k.level;
         const double mu = std::min({1.5 * sat(k.light(0.1 * C1[l] + 0.2), 100.0), 2.0 * C2[l] / (0.2 + C2[l]), 2.0 * T[l] / (5.0 + T[l])});
         *s = rate(mu * theta(1.07, l), C1[l]);
     }},
    {"281 without temperature", 281, 1, {2, 0}, {0.1, 0.2, 1.5, 100.0, 2.0, 0.2, 5.0, 1.07},
     [](const Level& k, double* s) {
         const int l = k.level;
         const double mu = std::min({1.5 * sat(k.light(0.1 * C1[l] + 0.2), 100.0), 2.0 * C2[l] / (0.2 + C2[l]), 2.0 * T[l] / (5.0 + T[l])});
         *s = rate(mu, C1[l]);
     },
     0, false, 0},
    {"361", 361, 1, {2, 0, 1}, {1.2, 0.5, 2.0, 5.0, 0.3, 1.07},
     [](const Level& k, double* s) {
         const int l = k.level;
         const double mu = std::min({1.2 * sat(C2[l], 0.5), 2.0 * T[l] / (5.0 + T[l]), 2.0 * C1[l] / (0.3 + C1[l])});
         *s = rate(mu * theta(1.07, l), C1[l]);
     }},
    {"252", 252, 1, {2, 0}, {1.2, 0.5, 2.0, 5.0, 1.07},
     [](const Level& k, double* s) {
         const int l = k.level;
         *s = rate(std::min(1.2 * sat(C2[l], 0.5), 2.0 * T[l] / (5.0 + T[l])) * theta(1.07, l), C1[l]);
     }},
    {"291", 291, 1, {2, 0}, {0.1, 0.2, 1.5, 100.0, 2.0, 0.5, 5.0, 1.07, 0.3},
     [](const Level& k, double* s) {
         const int l = k.level;
         const double mu = std::min({1.5 * sat(k.light(0.1 * C2[l] + 0.2), 100.0), 2.0 * C1[l] / (0.5 + C1[l]), 2.0 * T[l] / (5.0 + T[l])});
         *s = -rate(0.3 * mu * theta(1.07, l), C1[l]);
     },
     0, true},
    {"371", 371, 1, {2, 0}, {1.2, 0.5, 2.0, 0.5, 5.0, 1.07, 0.3},
     [](const Level& k, double* s) {
         const int l = k.level;
         const double mu = std::min({1.2 * sat(C2[l], 0.5), 2.0 * C1[l] / (0.5 + C1[l]), 2.0 * T[l] / (5.0 + T[l])});
         *s = -rate(0.3 * mu * theta(1.07, l), C1[l]);
     }},
    {"261", 261, 1, {2, 0}, {1.2, 0.5, 2.0, 0.5, 1.07, 0.3},
     [](const Level& k, double* s) {
         const int l = k.level;
         *s = -rate(0.3 * std::min(1.2 * sat(C2[l], 0.5), 2.0 * C1[l] / (0.5 + C1[l])) * theta(1.07, l), C1[l]);
     }},
    {"121", 121, 1, {2}, {0.5, 1.05}, [](const Level& k, double* s) { const int l = k.level; *s = rate(0.5 * C2[l] * C1[l] * theta(1.05, l), 1.0); }},
    {"272", 272, 1, {2, 0}, {0.1, 0.2, 1.5, 100.0, 5.0, 0.1, 1.2},
     [](const Level& k, double* s) {
         const int l = k.level;
         double mu = 1.5 * sat(k.light(0.1 * C2[l] + 0.2), 100.0);
         mu = std::clamp(std::min(mu, T[l] / (5.0 + T[l] + 1e-30)), 0.1, 1.2);
         *s = rate(mu, C1[l]);
     }},
    {"151", 151, 1, {0}, {0.5, 4e-5, 1e-8, 1e-6, 50.0},
     [](const Level& k, double* s) {
         const double I = k.light(0.5);
         *s = std::clamp(C1[k.level] + Dt * (4e-5 * I / (50 + I) - 1e-8 * I - 1e-6), 0.7, 1.5);
     },
     1},
    {"151 held at 0.7", 151, 1, {0}, {0.5, 0.0, 0.0, 1.0, 50.0}, [](const Level&, double* s) { *s = 0.7; }, 1},
    {"161 held at 1.5", 161, 1, {2}, {0.5, 0.1, 1.0, 0.0, 0.0, 50.0}, [](const Level&, double* s) { *s = 1.5; }, 1},
    {"282", 282, 1, {2, 0}, {0.5, 0.1, 1e-4, 1e-6, 1e-6, 50.0, 0.9, 1.5},
     [](const Level& k, double* s) {
         const int l = k.level;
         const double I = k.light(0.5 * C2[l] + 0.1);
         *s = std::clamp(C1[l] + Dt * (1e-4 * I / (50.0 + I) - 1e-6 * T[l] - 1e-6), 0.9, 1.5);
     },
     1},
    {"132", 132, 1, {2}, {0.5, 0.1, 7200.0},
     [](const Level& k, double* s) { *s = 0.5 * k.light(0.5 * C2[k.level] + 0.1) + 0.5 * C1[k.level]; }, 1},
    {"133", 133, 1, {2}, {0.5, 0.1, 7200.0},
     [](const Level& k, double* s) { *s = (k.light(0.5 * C2[k.level] + 0.1) - C1[k.level]) * 0.5 * V * 1000 / Dt; }, 0, true},
    {"113", 113, 1, {2}, {1800.0}, [](const Level& k, double* s) { *s = (C2[k.level] - C1[k.level]) * V * 1000 / Dt; }},
    {"221", 221, 1, {2, 0}, {1e-5, 2e-5},
     [](const Level& k, double* s) {
         const double f = 1e-5 * 0.5 * (1 - C2[0]) * 0.545 / nu(T[0]) * A * 1000 * C1[0];
         *s = k.nz == 1 ? 0 : (k.bed() ? -f : f);
     }},
    // Limited to one cell height per time step.
    {"131", 131, 1, {2}, {1e-4, 2e-5, 20.0},
     [](const Level& k, double* s) {
         const double f = 2 * H / Dt * A * 1000 * C1[0];
         *s = k.nz == 1 ? 0 : (k.bed() ? -f : f);
     }},
    {"51", 51, 1, {}, {0.1, 0.2, 200.0, 1e-3, 100.0},
     [](const Level& k, double* s) {
         auto f = [&](int l) { return 1e-3 * std::clamp((200.0 - Level{k.nz, l}.light(0.1 * C1[l] + 0.2)) / 100.0, -1.0, 1.0) * A * 1000 * C1[l]; };
         *s = k.nz == 1 ? 0 : (k.bed() ? -f(0) : f(0));
     }},
};

TEST_F(WaterQualitySources, EveryCodeAgainstItsHandValue) {
    for (const Row& r : Rows)
        for (int nz : {1, 2}) {
            SCOPED_TRACE(std::string("code ") + r.name + ", cells in the column " + std::to_string(nz));
            column(nz);
            Fint(67) = r.f67;
            addQ(r.code, r.m, r.ints, r.reals);
            // A record of another constituent adds nothing here; a light code makes the irradiance read.
            if (r.light) addQ(6100, 2, {0}, {});
            sources(r.m);
            for (int l = 0; l < nz; ++l) {
                double want = 0.0;
                r.expect(Level{nz, l}, &want);
                const int c = cell(l);
                const double tol = 1e-12 * std::max(std::fabs(want), 1e-300);
                if (r.pin == 0) {
                    EXPECT_NEAR(Csource[c], want, tol) << "level " << l;
                    EXPECT_EQ(Cap[c], 1.0) << "level " << l;
                } else {
                    EXPECT_NEAR(Csource[c] / PinWeight, want, tol) << "level " << l;
                    EXPECT_DOUBLE_EQ(Cap[c], r.pin == 1 ? PinWeight : PinWeight + 1.0) << "level " << l;
                }
            }
        }
}

// A pin sets Cap and Csource over what came before in the cell; a later term
// moves the solved value by its amount over 1e30.
TEST_F(WaterQualitySources, PinOverridesEarlierTermsAndLaterTermsAddOnTop) {
    column(1);
    addQ(2001, 1, {}, {0.7});             // bed-cell code, before the processes
    addQ(151, 1, {0}, {0.5, 0.0, 0.0, 1.0, 50.0});  // pinned at 0.7
    addQ(2030, 1, {}, {0.1, 0.5, 1.0});   // a late code, after the processes
    sources(1);
    const int c = cell(0);
    EXPECT_EQ(Cap[c], PinWeight);
    const double late = 0.5 * 0.5 * A * 1000;
    EXPECT_NEAR(Csource[c] / Cap[c], 0.7 + late / PinWeight, 1e-15);
    EXPECT_DOUBLE_EQ(Csource[c], 0.7 * PinWeight + late);
}

// Records act only in the equation of their constituent; two records of one
// code both act.
TEST_F(WaterQualitySources, RecordsActInTheirOwnEquationAndEachActs) {
    column(1);
    addQ(2001, 1, {}, {0.7});
    addQ(2001, 1, {}, {0.2});
    sources(2);
    EXPECT_EQ(Csource[cell(0)], 0.0);
    sources(1);
    EXPECT_NEAR(Csource[cell(0)], 0.9 * V * 1000, 1e-9);
}

// Point sources: the amount in the first time step, by top-face area; a cell
// in two records gets both shares; a cell outside the grid is skipped.
TEST_F(WaterQualitySources, PointSourcesReleaseInTheFirstStepByTopArea) {
    columns = 3;
    column(2);
    resetPointSourceRecords();
    PointSourceRecord& a = PointSourceRecords[0];
    a.constituent = 1;
    a.count = 3;
    a.amount = 600.0;
    a.cells[0] = cell(1, 0);
    a.cells[1] = cell(1, 1);
    a.cells[2] = 999;  // outside
    PointSourceRecord& b = PointSourceRecords[4];
    b.constituent = 1;
    b.count = 1;
    b.amount = 90.0;
    b.cells[0] = cell(1, 1);
    PointSourceRecord& other = PointSourceRecords[5];
    other = b;
    other.constituent = 2;
    struct Case {
        double time;
        double first, both;
    };
    const Case cases[] = {
        {Dt + 0.0005, 600.0 / 2 / Dt, 600.0 / 2 / Dt + 90.0 / Dt},
        {Dt - 0.002, 0.0, 0.0},
        {2 * Dt, 0.0, 0.0},
    };
    for (const Case& k : cases) {
        for (int c = 1; c <= NoCells; ++c) Csource[c] = 0.0;
        stimet = k.time;
        sources(1);
        EXPECT_NEAR(Csource[cell(1, 0)], k.first, 1e-12) << k.time;
        EXPECT_NEAR(Csource[cell(1, 1)], k.both, 1e-12) << k.time;
        EXPECT_EQ(Csource[cell(1, 2)], 0.0);
        EXPECT_EQ(Csource[cell(0, 0)], 0.0);
    }
    const std::string text = log();
    const std::string note = "Warning: point source no. 1 lists cell 999 outside the grid, skipped\n";
    EXPECT_NE(text.find(note), std::string::npos) << text;
    EXPECT_EQ(text.find(note), text.rfind(note));  // once per run
}

TEST_F(WaterQualitySources, PointSourcesAreNotUsedInASteadyComputation) {
    column(1, 0.0);
    PointSourceRecords[0].constituent = 1;
    PointSourceRecords[0].count = 1;
    PointSourceRecords[0].amount = 5.0;
    PointSourceRecords[0].cells[0] = 1;
    stimet = 0.0;
    sources(1);
    sources(1);
    EXPECT_EQ(Csource[1], 0.0);
    const std::string text = log();
    const std::string note = "Point sources are not used in a steady computation\n";
    EXPECT_NE(text.find(note), std::string::npos);
    EXPECT_EQ(text.find(note), text.rfind(note));
}

// Inflow through the discharge groups: the group's own constituent and the M
// data sets, each into the cell inside each face, with the face's share of
// the discharge. An M data set for the group's own constituent takes the
// pair's place: the inflow enters once, at the M concentration.
TEST_F(WaterQualitySources, GroupInflowOwnPairAndMDataSets) {
    column(2);
    ensureDischargeGroups();
    const int faces[2] = {Csurfw[cell(0)], Csurfw[cell(1)]};
    auto group = [&](int g, int inflow, int count) {
        DischargeGroup& d = DischargeGroups[g];
        d.inflow = inflow;
        d.surfno = count;
        for (int i = 0; i < count; ++i) d.surflist[i] = faces[i];
        d.discharge = 2000.0;
        d.area = 2.0 * Fareas[faces[0]];
    };
    group(1, 1, 2);
    DischargeGroups[1].auxflag = 1;
    DischargeGroups[1].auxvalue = 4.0;
    group(2, 0, 2);  // outflow
    group(3, 1, 0);  // no faces
    MInflow[1].order[1] = 0;
    MInflow[1].value[1] = 3.0;
    MInflow[2].order[1] = 1;
    MInflow[2].value[1] = 50.0;
    MInflow[3].order[1] = 2;
    MInflow[3].value[1] = 60.0;
    MCount = 3;
    const double q = 1000.0;  // each face's share of 2000 kg/s
    struct Case {
        int records;
        double m;  // M concentration of group 1
    };
    // Without time records the M value; with them column 0 of the series at
    // 1800 s; without an M data set for group 1 the pair's own 4.0.
    for (const Case& k : {Case{0, 3.0}, Case{2, 0.75 * 7.0 + 0.25 * 11.0}, Case{-1, 4.0}}) {
        NoTimeiSteps = std::max(k.records, 0);
        MInflow[1].order[1] = k.records < 0 ? -1 : 0;
        TimeiConc[0][0] = 7.0;
        TimeiConc[1][0] = 11.0;
        for (int c = 1; c <= NoCells; ++c) Cap[c] = 1.0, Csource[c] = 0.0;
        sources(1);
        for (int l = 0; l < 2; ++l) {
            EXPECT_NEAR(Cap[cell(l)], 1.0 + q, 1e-9) << k.records;
            EXPECT_NEAR(Csource[cell(l)], k.m * q, 1e-9) << k.records;
        }
    }
    MInflow[1].order[1] = 0;
    for (int c = 1; c <= NoCells; ++c) Cap[c] = 1.0, Csource[c] = 0.0;
    sources(2);  // no pair, no M data set
    EXPECT_EQ(Cap[cell(0)], 1.0);
    EXPECT_EQ(Csource[cell(0)], 0.0);
}

// The bed exchange on three columns: the state rows carry from call to call,
// the passes stop at 1 % change or after 100, the bed cell loses c2 A D.
TEST_F(WaterQualitySources, BedExchangeModel) {
    columns = 3;
    column(2);
    const double c[9] = {0.1, 0.5, 0.2, 2.0, 0.4, 0.0, 0.3, 0.6, 0.9};
    addQ(2149, 1, {2, 0, 1, 2}, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]});
    for (int b = 1; b <= NoBedCells; ++b) {
        Cinflowconc[0][b] = 0.5 * b;
        Cinflowconc[1][b] = 0.2;
        Cinflowconc[2][b] = 1.0;
    }
    // The model by hand, column after column.
    double P[4], G[4], R[4], loss[4];
    double P1 = 0, G1 = 0;
    const double s = 0.5 * c[4] / c[3];
    for (int b = 1; b <= 3; ++b) {
        double r = 1.0, r1 = r, D = 0;
        const double Cj = C2[0], Cm = C1[0];
        int pass = 0;
        for (pass = 1; pass <= 100; ++pass) {
            const double d = s / (0.5 * c[4] / r + s + c[1] * r);
            P1 = Cj * c[6] / c[3] + 0.5 * b - c[0] * P1;
            G1 = c[2] * c[0] * Cj + 0.2 + G1 * (d - 1) * s / c[3];
            D = c[8] * r * d * P1 + c[2] * c[7] * r * d * G1;
            r1 = c[4] * Cm / D;
            if ((r1 - r) / (r + r1) < 0.01) break;
            r = r1;
        }
        EXPECT_GT(pass, 1);
        P[b] = P1, G[b] = G1, R[b] = r1, loss[b] = c[1] * A * 1000 * D;
    }
    sources(1);
    for (int b = 1; b <= 3; ++b) {
        const int bed = Bcellb[b];
        EXPECT_NEAR(Cinflowconc[0][b], P[b], 1e-12 * std::fabs(P[b])) << b;
        EXPECT_NEAR(Cinflowconc[1][b], G[b], 1e-12 * std::fabs(G[b])) << b;
        EXPECT_NEAR(Cinflowconc[2][b], R[b], 1e-9 * std::fabs(R[b])) << b;
        EXPECT_NEAR(Csource[bed], -loss[b], 1e-9 * loss[b]) << b;
        EXPECT_EQ(Csource[bed + 1], 0.0);
    }
    // The next call starts from the stored state.
    const double before = Cinflowconc[2][1];
    sources(1);
    EXPECT_NE(Cinflowconc[2][1], before);
}

// The run-start refusals: log line and exit code 1, one test per case (each
// death test runs its test afresh).
struct Refusal {
    int code, m;
    std::vector<int> ints;
    std::vector<double> reals;
    double dt;
    const char* line;
};
const char* const InputError = "Input error for Q %d %d in control\n";
const char* const NeedsTimeStep = "Error for Q %d %d in control: this process code needs a time step (F 17)\n";
const Refusal Refusals[] = {
    {6100, 1, {6, 1, 1, 1, 1, 1}, {}, Dt, InputError},
    {81, 1, {}, {0.1, 0.2, 0, 0, 0, 1, 1, 0.0}, Dt, InputError},
    {131, 1, {2}, {1e-4, 0.0, 20}, Dt, InputError},
    {221, 1, {2, 0}, {1e-4, 0.0}, Dt, InputError},
    {51, 1, {}, {0.1, 0.2, 1, 1, 0.0}, Dt, InputError},
    {132, 1, {2}, {0.1, 0.2, 0.0}, Dt, InputError},
    {133, 1, {2}, {0.1, 0.2, 0.0}, Dt, InputError},
    {2149, 1, {2, 0, 1, 2}, {1, 1, 1, 0.0, 1, 1, 1, 1, 1}, Dt, InputError},
    {2149, 1, {2, 0, 1, 3}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, Dt, InputError},  // row 3 beyond F 79
    {2, 1, {4}, {0.1}, Dt, InputError},                                     // beyond what the reader lets through
    {42, 1, {}, {0.1, 0.2, 1.5, 100}, 0.0, NeedsTimeStep},
    {122, 1, {2}, {0.1, 1.0}, 0.0, NeedsTimeStep},
};

class RefusedRecord : public WaterQualitySources, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedRecord, EndsWithItsLine) {
    const Refusal& k = Refusals[GetParam()];
    column(1, k.dt);
    logTruncate();
    addQ(k.code, k.m, k.ints, k.reals);
    EXPECT_EXIT(checkWaterQualityRecords(), ExitedWithCode(1), "");
    char line[200];
    std::snprintf(line, sizeof line, k.line, k.code, k.m);
    EXPECT_NE(log().find(line), std::string::npos) << log();
}

INSTANTIATE_TEST_SUITE_P(Codes, RefusedRecord, ::testing::Range(0, static_cast<int>(std::size(Refusals))));

// First order (code 2) at the rate c1 in 1/s, whatever the time step and the
// inner iterations: a decay of the constituent itself goes into Cap (the
// solver then takes it at the new value), any other term into the source.
TEST_F(WaterQualitySources, FirstOrderTermActsAtItsRateInEveryRun) {
    struct Run {
        double dt;
        int inner;
    };
    struct Case {
        const char* label;
        int j;
        double c1;
        double cap, source;  // added per unit volume x 1000, by level 0
    };
    const Case cases[] = {
        {"decay of itself", 1, -0.05, 0.05, 0.0},
        {"growth of itself", 1, 0.05, 0.0, 0.05 * C1[0]},
        {"decay by another constituent", 2, -0.05, 0.0, -0.05 * C2[0]},
    };
    for (const Run& r : {Run{0.5, 2}, Run{1.0, 5}, Run{0.0, 300}})
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.label << ", dt " << r.dt << ", inner " << r.inner);
            column(1, r.dt);
            Fint(33, 2) = r.inner;
            addQ(2, 1, {k.j}, {k.c1});
            sources(1);
            EXPECT_NEAR(Cap[cell(0)], 1.0 + k.cap * V * 1000, 1e-9);
            EXPECT_NEAR(Csource[cell(0)], k.source * V * 1000, 1e-9);
        }
}

// Codes 2, 113, 1012 and 2002 may name j = F 50, which the reader lets
// through: the run accepts the record, says in the log that it names no
// constituent, and adds nothing for it.
TEST_F(WaterQualitySources, RecordNamingConstituentF50IsLeftOutWithAWarning) {
    const struct {
        int code;
        std::vector<double> reals;
    } cases[] = {{2, {-0.05}}, {113, {1800.0}}, {1012, {0.3}}, {2002, {0.3}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.code);
        column(2);
        logTruncate();
        addQ(k.code, 1, {3}, k.reals);
        checkWaterQualityRecords();
        sources(1);
        for (int c = 1; c <= NoCells; ++c) {
            EXPECT_EQ(Cap[c], 1.0) << c;
            EXPECT_EQ(Csource[c], 0.0) << c;
        }
        char line[200];
        std::snprintf(line, sizeof line,
                      "Warning: Q %d 1 reads constituent 3, but F 50 gives constituents 0 to 2 only; the record is left "
                      "out\n",
                      k.code);
        EXPECT_NE(log().find(line), std::string::npos) << log();
    }
}

// Codes without a rate are usable in a steady computation.
TEST_F(WaterQualitySources, SteadyCodesAreAccepted) {
    column(1, 0.0);
    addQ(2001, 1, {}, {0.7});
    addQ(151, 1, {0}, {0.5, 0, 0, 0, 50});
    checkWaterQualityRecords();
    EXPECT_EQ(QRecordsChecked, 1);
}

// Series that were not read are 0: the irradiance of codes that do not make
// the reader read it (one warning per record), all series without time records.
TEST_F(WaterQualitySources, SeriesNotReadAreZero) {
    column(1);
    addQ(133, 1, {2}, {0.5, 0.1, 7200.0});
    sources(1);
    EXPECT_NEAR(Csource[1], -C1[0] * 0.5 * V * 1000 / Dt, 1e-12);
    EXPECT_NE(log().find("Warning: Q 133 1 uses the irradiance of the timei file, which is read only with a light "
                         "code; 0 is used\n"),
              std::string::npos);
    column(1);
    NoTimeiSteps = 0;
    addQ(6100, 1, {0}, {});
    sources(1);
    sources(1);
    EXPECT_EQ(Csource[1], 0.0);
    const std::string text = log();
    const std::string note = "Warning: no time records in the timei file";
    EXPECT_NE(text.find(note), std::string::npos);
    EXPECT_EQ(text.find(note), text.rfind(note));
}

// A single time record gives its own values.
TEST_F(WaterQualitySources, SingleTimeRecord) {
    column(1);
    NoTimeiSteps = 1;
    TimeiIrradiance[0] = 80.0;
    addQ(6100, 1, {0}, {});
    sources(1);
    EXPECT_DOUBLE_EQ(Csource[1] / PinWeight, 80.0);
}

}  // namespace

}  // namespace water_quality_sources_test
}  // namespace
