/*
 * Builds the two input files of a flume run as text, runs the case in the current folder, and
 * reads the flow back from the solver's global arrays. A shape feeds both the grid and the control
 * text, so the two agree on size. The readers take no case argument: they see whatever run came
 * last, so they are called after runCaseInFolder and before the next one.
 */
#include "support/flume_case.h"

#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/grid.h"
#include "core/model/unstructured_arrays.h"
#include "core/run/run_control.h"
#include "support/case_folder.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <omp.h>

std::string flumeKoosurf(const FlumeShape& s, const std::function<double(double)>& level) {
    std::string text;
    char line[160];
    for (int i = 1; i <= s.columnsX + 1; ++i)
        for (int j = 1; j <= s.columnsY + 1; ++j) {
            const double x = s.dx() * (i - 1), y = s.width * (j - 1) / s.columnsY;
            std::snprintf(line, sizeof line, "%d %d %.9f %.9f %.9f %.9f\n", i, j, x, y, s.bed(x), level(x));
            text += line;
        }
    return text;
}

std::string minimalChannelKoosurf() {
    FlumeShape s;
    s.length = 100.0;
    s.width = 10.0;
    s.columnsX = 10;
    s.columnsY = 5;
    return flumeKoosurf(s, [](double) { return 1.0; });
}

std::string flumeControl(const FlumeShape& s, double startLevel, const std::string& extra) {
    char text[640];
    std::snprintf(text, sizeof text,
                  "T   Straight flume\n"
                  "F 2 YW\n"
                  "G 1 %d %d %d 1\n"
                  "W 1 %.9f %.9f %.9f\n"
                  "F 16 %.9f\n"
                  "F 64 11\n"
                  "F 314 1 1\n"
                  "F 237 1 %.9f\n"
                  "F 237 2 %.9f\n"
                  "K 1 %d %d\n",
                  s.columnsX + 3, s.columnsY + 3, s.layers + 2, s.strickler, s.discharge, startLevel, s.roughness,
                  s.discharge, s.discharge, s.iterations, s.interval);
    std::string control = text;
    if (s.threads > 0) control += "F 206 " + std::to_string(s.threads) + "\n";
    // Appended outside the fixed buffer, so the length of `extra` is not bound by it.
    return control + extra;
}

std::vector<int> columnCells(int i, int j) {
    std::vector<int> cells;
    // Element 0 of a column's zval holds its lowest cell number, stored as a floating value;
    // Ccellt leads to the cell above, and 0 ends the chain.
    for (int c = static_cast<int>(zval[i][j][0]); c > 0; c = Ccellt[c]) cells.push_back(c);
    return cells;
}

double cellOutflow(int c) {
    const int faces[6] = {Csurfe[c], Csurfw[c], Csurfn[c], Csurfs[c], Csurft[c], Csurfb[c]};
    double out = 0;
    // A flux counts positive out of the face's first cell, so its sign turns for the other one;
    // face numbers of 0 or less are skipped.
    for (int f : faces)
        if (f > 0) out += Fcell1[f] == c ? Fflux[f] : -Fflux[f];
    return out;
}

double sectionFlux(int i) {
    double flux = 0;
    for (int j = 2; j <= nj - 2; ++j)
        for (int c : columnCells(i, j)) {
            const int f = Csurfe[c];
            if (f > 0) flux += Fcell1[f] == c ? Fflux[f] : -Fflux[f];
        }
    return flux;
}

double sectionPressure(int i) {
    double pv = 0, v = 0;
    for (int j = 2; j <= nj - 2; ++j)
        for (int c : columnCells(i, j)) pv += Cpres[c] * Cvol[c], v += Cvol[c];
    // A section without cells gives 0 rather than a division by zero.
    return v > 0 ? pv / v : 0.0;
}

double lineDepth(int i) {
    double sum = 0;
    for (int j = 1; j <= nj - 2; ++j) sum += zval[i][j][nk] - zval[i][j][1];
    return sum / (nj - 2);
}

double lineLevel(int i) {
    double sum = 0;
    for (int j = 1; j <= nj - 2; ++j) sum += zval[i][j][nk];
    return sum / (nj - 2);
}

FlumeShape topCellSurfaceFlume(int iterations) {
    FlumeShape s;
    s.length = 20.0;
    s.width = 1.0;
    s.columnsX = 20;
    s.columnsY = 5;
    s.layers = 9;
    s.slope = 0.002;
    s.discharge = 0.1;
    s.strickler = 50.0;
    s.iterations = iterations;
    return s;
}

FlumeShape refinedBlockBoxFlume() {
    FlumeShape s;
    s.length = 8.0;
    s.width = 2.4;
    s.columnsX = 16;
    s.columnsY = 6;
    s.layers = 5;
    return s;
}

FlumeShape fineSandFlume(double discharge, int steps) {
    FlumeShape s;
    s.length = 20.0;
    s.width = 2.0;
    s.columnsX = 10;
    s.columnsY = 2;
    s.layers = 5;
    s.discharge = discharge;
    s.roughness = 0.01;
    s.iterations = steps;
    return s;
}

std::string fineSandControl(const FlumeShape& shape, const std::string& extra) {
    std::string control =
        flumeControl(shape, 0.5, "F 33 60 40\nF 37 1\nS 1 0.0005 0.06\nN 0 1 1.0\nF 222 0\nF 467 0\n" + extra);
    // This finds the first match, the line flumeControl writes ahead of `extra`; were that text
    // changed there, replace would throw.
    control.replace(control.find("F 2 YW"), 6, "F 2 YS");
    return control;
}

void allowFlumeThreads(const FlumeShape& shape) { omp_set_num_threads(shape.threads > 1 ? shape.threads : 1); }

void runCaseInFolder(const std::string& control, const std::string& koosurf) {
    resetCaseState();
    {
        // Each stream is a temporary, closed at its semicolon, so both files are complete before
        // initial() starts.
        std::ofstream("control") << control;
        std::ofstream("koosurf") << koosurf;
    }
    initial();
}

std::string readFolderFile(const std::string& name) {
    std::stringstream text;
    text << std::ifstream(name).rdbuf();
    return text.str();
}
