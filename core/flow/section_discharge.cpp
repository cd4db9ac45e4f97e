// Section discharges of block 1 forced towards group 1's discharge (F 413),
// and the velocity filter of P 17.
//
// Q1 is a discharge without direction: each section keeps the direction it
// flows in and is scaled by |Q1| / |S| (Q1 / S would reverse a channel that
// flows towards -i), and the U equation is pushed towards b times the
// section's own velocities, not by b - 1 m/s. Q1 / (S + 1e-20) explodes
// when a section's fluxes cancel (recirculation): such a section is not
// scaled. The P 17 ranges come from the control file:
// steps below 1 and columns outside the plan arrays are refused here too,
// so that a record can neither loop forever nor read outside the grid.
#include "core/flow/section_discharge.h"

#include "core/flow/section_cells.h"
#include "core/linsolve/equation_context.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/log.h"
#include "core/model/params_kpwhl.h"
#include "core/model/records.h"
#include "core/model/unstructured_arrays.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::atomic<bool> NoFlowNoted{false};
std::atomic<int> EnforceCalls{0};
std::atomic<void (*)()> EnforceObserver{nullptr};

bool isCell(int c) { return c >= 1 && c <= NoCells; }

// Net discharge through the east faces of a section, and whether any of
// them carries flow at all.
struct SectionFlow {
    double net = 0.0;
    bool flowing = false;
};

SectionFlow sectionFlow(const Section& s) {
    SectionFlow q;
    forSectionCells(s, [&](int c, int) {
        const int f = Csurfe[c];
        if (f < 1 || f > NoSurfaces) return;
        q.net += Fflux[f];
        q.flowing = q.flowing || Fflux[f] != 0.0;
    });
    return q;
}

// The factor that brings the section's discharge to |q1| in the direction
// it flows, or 1 when its fluxes cancel; a section of zero fluxes stays zero
// either way.
double dischargeFactor(const Section& s, const SectionFlow& q, double q1) {
    if (std::fabs(q.net) >= 1e-6 * std::max(std::fabs(q1), 1.0)) return std::fabs(q1) / std::fabs(q.net);
    if (q.flowing && !NoFlowNoted.exchange(true))
        logPrintf("Warning: section i = %d carries no net discharge, not scaled\n", s.i);
    return 1.0;
}

bool sectionsExist() {
    return zval && Fflux && Csurfe && Ccellt && DischargeGroups && NoBlocks >= 1;
}

// The first value of i0, i0 + step, ... that is not below zero.
long long firstNotBelowZero(long long i0, long long step) { return i0 >= 0 ? i0 : i0 + (-i0 + step - 1) / step * step; }

void restoreColumn(int i, int j) {
    const int bottom = static_cast<int>(zval[i][j][0]);
    if (!isCell(bottom)) return;
    int top = bottom;
    for (int steps = 0; isCell(Ccellt[top]) && steps < NoCells; ++steps) top = Ccellt[top];
    if (top <= bottom) return;
    for (int c : {bottom, top}) {
        Cxvel[c] = Cxvel_old[c];
        Cyvel[c] = Cyvel_old[c];
        Czvel[c] = Czvel_old[c];
    }
}

void restoreRecord(int n, const P17Record& r) {
    if (r.istep <= 0 || r.jstep <= 0) {
        logPrintf("Warning: P 17 record %d has a step of 0 or below and is ignored\n", n);
        return;
    }
    const long long iLast = std::min<long long>(r.ilast, ni + 1), jLast = std::min<long long>(r.jlast, nj + 1);
    if (r.ifirst < 0 || r.jfirst < 0 || r.ilast > ni + 1 || r.jlast > nj + 1)
        logPrintf("Warning: P 17 record %d reaches outside the grid; the columns outside it are ignored\n", n);
    for (long long i = firstNotBelowZero(r.ifirst, r.istep); i <= iLast; i += r.istep)
        for (long long j = firstNotBelowZero(r.jfirst, r.jstep); j <= jLast; j += r.jstep)
            restoreColumn(static_cast<int>(i), static_cast<int>(j));
}

}  // namespace

void scaleSectionFluxes() {
    if (!sectionsExist()) return;
    const double q1 = DischargeGroups[1].discharge;
    const SectionRange r = blockOneSections(BlockTable[1].istart, BlockTable[1].iend);
    for (int i = r.firstI; i <= r.lastI; ++i) {
        const Section s{i, r.j0, r.j1};
        const double factor = dischargeFactor(s, sectionFlow(s), q1);
        if (factor != 1.0) scaleSectionSide(s, Csurfe, factor);
    }
}

void enforceSectionDischarge() {
    ++EnforceCalls;
    if (auto observer = EnforceObserver.load()) observer();
    const int eq = Equation;
    if ((eq != 1 && eq != 4) || !sectionsExist()) return;
    if (eq == 1 ? !Cap || !Csource || !Cxvel : !Cxvel) return;
    const double q1 = DischargeGroups[1].discharge;
    const SectionRange r = blockOneSections(BlockTable[1].istart, Fint(452, 3));
    for (int i = r.firstI; i <= r.lastI; ++i) {
        const Section s{i, r.j0, r.j1};
        const SectionFlow q = sectionFlow(s);
        if (eq == 4) {
            const double factor = dischargeFactor(s, q, q1);
            if (factor != 1.0) forSectionCells(s, [&](int c, int) { Cxvel[c] *= factor; });
        } else {
            // Only ever a push towards more discharge, at most three times
            // the section's velocities: the solved U of a cell moves towards
            // b times its current value.
            double b = std::fabs(q1) / (std::fabs(q.net) + 1e-20);
            b = b >= 1.0 ? std::min(b, 3.0) : 1.0;
            if (b > 1.0) forSectionCells(s, [&](int c, int) { Csource[c] += (b - 1.0) * Cap[c] * Cxvel[c]; });
        }
    }
}

void filterVelocities() {
    if (!Cxvel_old || !Cyvel_old || !Czvel_old || !Cxvel || !Cyvel || !Czvel) return;
    for (int c = 1; c <= NoCells; ++c) {
        Cxvel_old[c] = Cxvel[c];
        Cyvel_old[c] = Cyvel[c];
        Czvel_old[c] = Czvel[c];
        Cxvel[c] = Cyvel[c] = Czvel[c] = 0.0;
    }
    if (!zval || !Ccellt) return;
    const int records = std::min(P17Count, MaxP17Records);
    for (int n = 1; n <= records; ++n) restoreRecord(n, P17List[n]);
}

void resetSectionDischargeNote() { NoFlowNoted.store(false); }
int enforceSectionDischargeCalls() { return EnforceCalls.load(); }
void setSectionDischargeObserver(void (*observer)()) { EnforceObserver.store(observer); }
