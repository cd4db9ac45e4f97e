// Why a case file could not be read, as the readers tell the user: missing
// (with the related files a writer of this program left beside it and what
// to do with them) or there but not to be opened.
#include "core/model/input_file.h"
#include "support/case_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
using WhyNotRead = CaseFolderTest;

TEST_F(WhyNotRead, NamesTheFileAndWhatStandsInItsPlace) {
    const struct {
        const char* name;
        const char* wanted;
        std::vector<const char*> present;
        std::string says;
    } cases[] = {
        {"nothing there", "unstruc", {}, "there is no file 'unstruc' in the case folder"},
        {"a grid saved with dry columns", "unstruc", {"unstruc.dry"},
         "there is no file 'unstruc' in the case folder; 'unstruc.dry' is there (the grid saved with dry columns, "
         "for display only, not a start for a run): copy it to 'unstruc' to read it"},
        {"the run's end file", "result", {"result.end", "resultb"},
         "there is no file 'result' in the case folder; 'result.end' is there (the results at the end of the last "
         "run): copy it to 'result' to read it"},
        {"a file of another kind beside it is no substitute", "result", {"result.vtk"},
         "there is no file 'result' in the case folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"unstruc", "unstruc.dry", "result", "result.end", "resultb", "result.vtk"})
            std::filesystem::remove(f);
        for (const char* f : c.present) writeFile(f, "1\n");
        EXPECT_EQ(whyNotRead(c.wanted), c.says);
    }
    // A directory in its place cannot be read as a file, though it exists.
    std::filesystem::create_directory("unstruc.dbg");
    EXPECT_EQ(whyNotRead("unstruc"), "there is no file 'unstruc' in the case folder")
        << "a directory is not a file to copy";
}
}  // namespace
