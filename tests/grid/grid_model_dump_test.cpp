// build/bin/grid_model_dump over a trace written by the trace writer: the
// table as TSV, header clicks applied in order, and the exit codes.
#include "vxt_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Tool_Run {
    int status;
    std::string out;
};

Tool_Run run(const std::string& args) {
    std::string cmd = std::string(std::getenv("VX_BUILD_DIR")) + "/bin/grid_model_dump " + args + " 2>/dev/null";
    Tool_Run r{0, ""};
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace

TEST(Grid_Model_Dump, PrintsTheSortedTableAfterClicks) {
    std::string path = std::filesystem::temp_directory_path() / ("dump_" + std::to_string(::getpid()) + ".vxt");
    VXT_Writer w;
    ASSERT_TRUE(vxt_writer_create(&w, path));
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, 0);
    uint32_t f = vxt_writer_intern(&w, "f"), g = vxt_writer_intern(&w, "g\tx");
    vxt_writer_enter(&w, 0, f, 100);
    vxt_writer_enter(&w, 0, g, 150);
    vxt_writer_exit(&w, 0, 180);
    vxt_writer_exit(&w, 0, 300);
    ASSERT_TRUE(vxt_writer_close(&w));

    Tool_Run r = run("--model hot_functions --param trace_file=" + path);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Function\tCalls\tSelf Time\t%\n"
                     "f\t1\t170\t85.00\n"
                     "g x\t1\t30\t15.00\n");
    // Self Time clears the sort, then Function ascending, then descending.
    r = run("--model hot_functions --param trace_file=" + path + " --click 2 --click 0 --click 0");
    EXPECT_EQ(r.out, "Function\tCalls\tSelf Time\t%\n"
                     "g x\t1\t30\t15.00\n"
                     "f\t1\t170\t85.00\n");
    std::filesystem::remove(path);

    EXPECT_EQ(run("--model no_such_model").status, 1);
    EXPECT_EQ(run("--model").status, 2);
    EXPECT_EQ(run("--click 1").status, 2);
}
