// Fixture of the result-file tests: a case folder with a small box grid whose
// flow, bed and layer fields hold distinct values.
#pragma once

#include "support/box_grid.h"
#include "support/case_folder.h"

#include <string>
#include <vector>

class ResultsTest : public CaseFolderTest {
protected:
    // Builds the box (2 x 2 x 2 cells by default) with the grid counts saved
    // as the generators save them, then fills the fields.
    void build(const BoxGridShape& spec);
    void build() { build(BoxGridShape2x2x2()); }
    static BoxGridShape BoxGridShape2x2x2();

    // Regenerates the grid from its levels the way a restart does, so that
    // the cell numbering is the generator's (F 64 1, levels from zval).
    void regenerate();

    // Distinct values in every cell, face and bed-cell field the files carry.
    void fillFields();

    // Writers called by the dispatcher since the last clear, as "name(a,b)".
    static std::vector<std::string>& writerCalls();
    static void recordWriter(const char* name, int a, int b);

    // Whether the text contains the part.
    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
    static int countOf(const std::string& text, const std::string& part);

    void TearDown() override;

    BoxGridShape spec_;
};
