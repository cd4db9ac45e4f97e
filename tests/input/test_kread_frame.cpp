// The control-file reader frame: banner, status texts, missing files, the
// character scan, titles, the B pass and the default grid.
#include "support/case_folder.h"

#include "core/input/kread.h"
#include "core/model/arrays.h"
#include "core/model/case_params.h"
#include "core/model/run_state.h"

using ::testing::ExitedWithCode;

using KreadFrame = CaseFolderTest;

TEST_F(KreadFrame, BannerAndStatusAfterReading) {
    writeFile("ravavu", "old contents of an earlier run\n");
    readControl("G 1 10 5 11 1\n");
    const std::string text = log();
    EXPECT_EQ(text.rfind("KOBRU 2.586 output file. 4. June 2024.\nIn kread \n\n", 0), 0u) << text;
    EXPECT_EQ(text.find("old contents"), std::string::npos);
    EXPECT_EQ(StatusText.get(), " Have read data file    ");
    EXPECT_EQ(ActivityText.get(), " In kread         ");
}
