/*
 * Writes the input files of a small straight reach, runs the driver on them and reads the outcome
 * from its log. A flow run comes first and keeps its surface and result in memory; sediment runs
 * then write both back as their starting files, so several can start from the same flow.
 */
#include "support/short_reach.h"

#include "support/kobru_run.h"
#include "support/text_search.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string shortReachKoosurf(const ShortReach& r) {
    std::string text;
    char line[128];
    for (int i = 1; i <= 21; ++i)
        for (int j = 1; j <= 5; ++j) {
            // Falls linearly from the full fall at i = 1 to 0 at i = 21; a fall of 0.2 gives 0.1
            // at i = 11.
            const double bed = r.fall * (21 - i) / 20;
            std::snprintf(line, sizeof line, "%d %d %.1f %.1f %.4f %.4f\n", i, j, r.dx * (i - 1), 3.0 * (j - 1), bed,
                          bed + r.depth);
            text += line;
        }
    return text;
}

std::string shortReachLines(const ShortReach& r) {
    char text[256];
    // The depth also serves as the downstream level, since the bed is 0 at the outlet.
    std::snprintf(text, sizeof text,
                  "G 1 23 7 8 1\nW 1 %g %g %g\nF 64 11\nF 314 1 1\nF 237 1 %g\nF 237 2 %g\n"
                  "K 3 0.8 0.8 0.8 0.3 0.8 0.8\nK 4 1 1 1 3 1 1\nK 5 0 0 0 1 0 0\n",
                  r.strickler, r.discharge, r.depth, r.discharge, r.discharge);
    return text;
}

std::string shortReachFlowControl(const ShortReach& r, const std::string& extra) {
    return "T " + std::string(r.name) + ": the flow\nF 2 YWHX\n" + shortReachLines(r) +
           "K 1 10000 100\nF 36 0\nG 6 1 0 0 0.3 1.0\nF 91 20 3\nG 26 1 1\n" + extra;
}

double shortReachOutflow(const std::string& log) {
    const std::size_t at = log.rfind("Continuity: Bedchange ");
    // A missing continuity line passes npos on, which ends in -1. Otherwise the number starts 8
    // characters on, past "Outflow ", and stod stops at the unit behind it.
    const std::size_t out = at == std::string::npos ? at : log.find("Outflow ", at);
    return out == std::string::npos ? -1.0 : std::stod(log.substr(out + 8));
}

bool ShortReachRuns::flowRun(const ShortReach& r, const std::string& extra) {
    writeFile("koosurf", shortReachKoosurf(r));
    writeFile("control", shortReachFlowControl(r, extra));
    std::string output;
    // Exit status 0 is not enough: the log must also report convergence, else the stored surface
    // and result stay unchanged.
    if (runKobruRun(&output, 300) != 0 || !contains(log(), "Solution converged\n")) {
        ADD_FAILURE() << output << log();
        return false;
    }
    surface_ = readFile("koosurf.t");
    result_ = readFile("result.end");
    return true;
}

double ShortReachRuns::sedimentRun(const std::string& control, std::string& text) {
    // Needs a successful flowRun before it, or these two files are written empty.
    writeFile("koosurf", surface_);
    writeFile("result", result_);
    writeFile("control", control);
    // Keeps a file of an earlier run in this folder out of this one; a missing file does no harm.
    std::remove("ravavu");
    std::string output;
    EXPECT_EQ(runKobruRun(&output, 300), 0) << output << log();
    text = log();
    return shortReachOutflow(text);
}
