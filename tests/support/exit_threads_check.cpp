// Every GPU test binary ends with its main thread alone. The leak checker
// stops the world at exit by attaching to every thread of the process; a
// driver thread still running or still exiting then (a rasteriser, a shader
// cache queue, a thread of the test's own) made that tracer crash on loaded
// machines and a passing binary fail. Whatever a test starts must be torn
// down and joined before the program ends, and this check names what was not.
//
// The check runs when the test program ends, after every global test
// environment has torn down (SDL is quit by then), and fails the binary
// naming each thread still there.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Other_Thread {
    long tid = 0;
    std::string name;
};

std::vector<Other_Thread> other_threads() {
    std::vector<Other_Thread> out;
    DIR* d = ::opendir("/proc/self/task");
    if (d == nullptr) return out;
    const long self = long(::gettid());
    while (const dirent* e = ::readdir(d)) {
        char* end = nullptr;
        const long tid = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || tid == self) continue;
        std::ifstream comm("/proc/self/task/" + std::string(e->d_name) + "/comm");
        Other_Thread t;
        t.tid = tid;
        std::getline(comm, t.name);
        out.push_back(t);
    }
    ::closedir(d);
    return out;
}

class Exit_Threads_Check : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest&) override {
        // A thread joined a moment ago can still be listed while the kernel
        // finishes its exit: give such threads time to go, however busy the
        // machine, before calling any of them left behind.
        std::vector<Other_Thread> left = other_threads();
        const size_t at_end = left.size();
        const auto start = std::chrono::steady_clock::now();
        const auto deadline = start + std::chrono::seconds(20);
        while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            left = other_threads();
        }
        if (left.empty()) {
            if (at_end > 0)
                std::fprintf(stderr, "exit_threads_check: waited %lld ms for %zu thread(s) to finish exiting\n",
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now() - start)
                                                        .count()),
                             at_end);
            return;
        }
        std::fprintf(stderr, "exit_threads_check: %zu thread(s) still running when the test program ends:\n",
                     left.size());
        for (const Other_Thread& t : left) std::fprintf(stderr, "  thread %ld \"%s\"\n", t.tid, t.name.c_str());
        std::fflush(stderr);
        // The tests' result is already out; the exit status must say the
        // binary failed, and the leak check must not run with them alive.
        std::_Exit(1);
    }
};

// gtest_main calls InitGoogleTest before RUN_ALL_TESTS; the listener list
// exists from the first use of the unit test, so it can be added at static
// initialisation.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Exit_Threads_Check);
    return true;
}();

}  // namespace
