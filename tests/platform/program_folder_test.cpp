// The running program's root folder: the folder above the bin/ holding it.
#include "program_folder.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramFolder, TheRootIsTheFolderAboveBin) {
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/q/bin/tool", "/opt/q"},
        {"/work/tree/build-release/bin/quorin_markdown", "/work/tree/build-release"},
        {"/bin/tool", "/"},
        {"/opt/q/sbin/tool", ""},     // not a folder named bin
        {"/opt/q/bin/sub/tool", ""},  // bin/ must hold the program itself
        {"tool", ""},
        {"", ""},
    };
    for (const auto& [exe, root] : cases) EXPECT_EQ(program_root_of(exe), root) << exe;
}

}  // namespace
