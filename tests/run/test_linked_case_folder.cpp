// A variant case made of links to a master case, run through kobru_run: it
// reads the master's inputs through the links and writes every output (the
// log, the results, the saved grid and state) as files of its own folder; the
// master's folder stays as it was, file for file. The flume is 10 m x 1 m,
// 20 x 4 columns of 6 layers; the variant carries another discharge.
#include "support/case_folder.h"
#include "support/flume_case.h"
#include "support/kobru_run.h"
#include "support/text_search.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {
namespace linked_case_folder_test {

namespace fs = std::filesystem;

FlumeShape linkedFlume(double discharge) {
    FlumeShape s;
    s.length = 10.0;
    s.width = 1.0;
    s.columnsX = 20;
    s.columnsY = 4;
    s.layers = 6;
    s.slope = 0.001;
    s.discharge = discharge;
    s.iterations = 3000;
    return s;
}

constexpr double Depth = 0.3;

// The control file of one case: its title and discharge, and the run letters
// that write the saved grid and the surface (H) and the whole state as a
// numbered series (J).
std::string caseControl(const std::string& title, double discharge) {
    std::string control = flumeControl(linkedFlume(discharge), Depth, "F 36 0\n");
    control.replace(control.find("Straight flume"), 14, title);
    control.replace(control.find("F 2 YW"), 6, "F 2 YWHJ");
    return control;
}

std::string textOf(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

// Each name of the folder with its kind and its content (links are not
// followed).
std::map<std::string, std::string> folderListing(const fs::path& folder) {
    std::map<std::string, std::string> listing;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::string& entry = listing[e.path().filename().string()];
        if (fs::is_symlink(e.symlink_status()))
            entry = "link to " + fs::read_symlink(e.path()).string();
        else if (fs::is_directory(e.symlink_status()))
            entry = "directory";
        else
            entry = "file: " + textOf(e.path());
    }
    return listing;
}

class LinkedCaseFolder : public CaseFolderTest {};

TEST_F(LinkedCaseFolder, VariantOfLinksWritesOnlyItsOwnFolder) {
    const fs::path top = fs::current_path();
    const fs::path master = top / "master", variant = top / "variant";
    enum class Made { SymbolicLinks, LinksToRemovedOutputs, HardLinks };
    const struct {
        const char* name;
        Made made;
    } rows[] = {
        {"symbolic links to every file of the master (ln -s ../master/* .)", Made::SymbolicLinks},
        {"symbolic links to master outputs removed since", Made::LinksToRemovedOutputs},
        {"hard links to every file of the master (cp -al master variant)", Made::HardLinks},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::current_path(top);
        fs::remove_all(master);
        fs::remove_all(variant);
        fs::create_directory(master);
        fs::current_path(master);
        std::ofstream("koosurf") << flumeKoosurf(linkedFlume(0.1), [](double) { return Depth; });
        std::ofstream("control") << caseControl("Master case", 0.1);
        std::string output;
        ASSERT_EQ(runKobruRun(&output, 120), 0) << output;
        ASSERT_TRUE(fs::exists("result.end") && fs::exists("unstruc") && fs::exists("alldata.0") &&
                    fs::exists("koosurf.t"))
            << output;
        // The outputs of fixed names; the series "alldata.N" takes the first number free.
        std::vector<std::string> outputs;
        for (const fs::directory_entry& e : fs::directory_iterator(master)) {
            const std::string name = e.path().filename().string();
            if (name != "control" && name != "koosurf" && name.rfind("alldata.", 0) != 0) outputs.push_back(name);
        }

        fs::current_path(top);
        if (row.made == Made::HardLinks) {
            fs::copy(master, variant, fs::copy_options::create_hard_links | fs::copy_options::recursive);
        } else {
            fs::create_directory(variant);
            for (const fs::directory_entry& e : fs::directory_iterator(master))
                fs::create_symlink(fs::path("../master") / e.path().filename(), variant / e.path().filename());
        }
        if (row.made == Made::LinksToRemovedOutputs) {
            for (const std::string& name : outputs) fs::remove(master / name);
            fs::remove(master / "alldata.0");
        }
        fs::current_path(variant);
        fs::remove("control");
        std::ofstream("control") << caseControl("Variant case", 0.15);
        const std::map<std::string, std::string> masterBefore = folderListing(master);

        ASSERT_EQ(runKobruRun(&output, 120), 0) << output;

        // The master is as it was: no file changed, made or removed.
        const std::map<std::string, std::string> masterAfter = folderListing(master);
        EXPECT_EQ(masterAfter.size(), masterBefore.size());
        for (const auto& [name, entry] : masterBefore) {
            const auto after = masterAfter.find(name);
            ASSERT_NE(after, masterAfter.end()) << name;
            EXPECT_TRUE(after->second == entry) << name << " changed";
        }
        // Every output of the variant is a file of its own folder, with this
        // run's content; the input read through a link is still the link.
        for (const std::string& name : outputs) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
            EXPECT_EQ(fs::hard_link_count(name), 1u);
        }
        // The series: a new state of the variant's own beside the master's (a
        // link to a removed one counts as free, and is replaced).
        const std::string state = row.made == Made::LinksToRemovedOutputs ? "alldata.0" : "alldata.1";
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(state)));
        EXPECT_EQ(fs::hard_link_count(state), 1u);
        EXPECT_TRUE(row.made == Made::HardLinks ? fs::hard_link_count("koosurf") == 2 : fs::is_symlink("koosurf"));
        EXPECT_TRUE(contains(log(), "Variant case")) << log().substr(0, 400);
        EXPECT_FALSE(contains(log(), "Master case"));
        EXPECT_NE(textOf("result.end"), masterBefore.count("result.end") ? textOf(master / "result.end") : "");
    }
    fs::current_path(top);
}

}  // namespace linked_case_folder_test
}  // namespace
