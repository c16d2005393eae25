// The debug shared-memory client: the header check, what it writes, and
// files it must not map.
#include "vx_debug_client.h"

#include "log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Region files with a chosen size and header stand in for the shared memory that the debug client
// maps. The tests either pass a path to debug_shm_open and look at the pointer, or run
// debug_client_init on an argument list and compare its trace on stderr. A global environment
// raises the log level so that this trace appears. The client keeps its mapping between calls, so
// the test that attaches also shuts it down.
struct Region_File {
    std::string path;
    explicit Region_File(size_t size, const char magic[4], uint32_t version = 1) {
        path = (std::filesystem::temp_directory_path() / ("vx_debug_client_" + std::to_string(::getpid()) + "_" +
                                                          std::to_string(size)))
                   .string();
        std::vector<char> bytes(size, 0);
        // A header is eight bytes, four of magic and four of version in the machine's byte order.
        // The remaining bytes stay zero.
        if (size >= 8) {
            std::memcpy(bytes.data(), magic, 4);
            std::memcpy(bytes.data() + 4, &version, 4);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before anyone maps it.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~Region_File() { std::filesystem::remove(path); }
};

uint32_t u32_at(const uint8_t* p, size_t offset) {
    uint32_t v;
    // Copying the bytes avoids assuming that the offset is aligned for a uint32_t.
    std::memcpy(&v, p + offset, 4);
    return v;
}

TEST(DebugClient, AttachesToARegionWithTheHeaderInByteOrder) {
    Region_File file(DEBUG_SHM_SIZE, "BDXV");
    testing::internal::CaptureStderr();
    debug_client_init({"--windowed", "--debug-shm", file.path, "--never-printed"});
    const std::string out = testing::internal::GetCapturedStderr();
    // The count covers all four arguments, but the trace ends at the path: the scan stops once it
    // has the option's value, so the last argument isn't listed.
    EXPECT_EQ(out, "DEBUG: debug_client_init called with 4 args\n"
                   "DEBUG:   arg[0] = '--windowed'\n"
                   "DEBUG:   arg[1] = '--debug-shm'\n"
                   "DEBUG: Found --debug-shm path: " + file.path + "\n"
                   "DEBUG: Opened shared memory successfully\n"
                   "DEBUG: Client initialized with shm\n"
                   "DEBUG: Set state to Running\n");
    ASSERT_TRUE(debug_client_active());
    const uint8_t* region = debug_client_region();
    // 1 is the stored form of the Running state that the trace reports.
    EXPECT_EQ(u32_at(region, DEBUG_SHM_OFFSET_STATE), 1u);
    uint64_t frequency = 0;
    std::memcpy(&frequency, region + DEBUG_SHM_OFFSET_FREQUENCY, 8);
    EXPECT_GT(frequency, 0u);
    debug_client_shutdown();
    EXPECT_FALSE(debug_client_active());
    EXPECT_EQ(debug_client_region(), nullptr);
}

TEST(DebugClient, RefusesWrongHeadersAndFilesItCannotMapWhole) {
    Region_File reading_order(DEBUG_SHM_SIZE, "VXDB");
    Region_File wrong_version(DEBUG_SHM_SIZE, "BDXV", 2);
    // The client's fields lie in the first 264 bytes: a file that holds
    // them is enough, a shorter one would fault when they are written.
    Region_File just_enough(DEBUG_SHM_MIN_FILE, "BDXV");
    Region_File too_short(DEBUG_SHM_MIN_FILE - 1, "BDXV");
    EXPECT_EQ(debug_shm_open(reading_order.path), nullptr);
    EXPECT_EQ(debug_shm_open(wrong_version.path), nullptr);
    EXPECT_EQ(debug_shm_open(too_short.path), nullptr);
    // The device opens without trouble but has no file size, so the refusal has to come from a
    // check made after opening.
    EXPECT_EQ(debug_shm_open("/dev/zero"), nullptr);
    EXPECT_EQ(debug_shm_open("/nonexistent/region"), nullptr);
    // The caller owns a mapping returned by debug_shm_open. It is unmapped with the full
    // DEBUG_SHM_SIZE although the file behind it is shorter.
    uint8_t* region = debug_shm_open(just_enough.path);
    ASSERT_NE(region, nullptr);
    ::munmap(region, DEBUG_SHM_SIZE);

    testing::internal::CaptureStderr();
    debug_client_init({"--debug-shm", too_short.path});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DEBUG: Failed to open shared memory: " + too_short.path),
              std::string::npos);
    EXPECT_FALSE(debug_client_active());
}

// The trace lines show at the debug log level only; the tests above and
// below read them there.
class DebugClientEnvironment : public testing::Environment {
    void SetUp() override { log_set_min_level(Log_Level::Debug); }
};
// The variable exists for its initializer, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object and calls SetUp ahead of the first test, so the
// tests higher up are covered too.
const auto* const g_debug_level = testing::AddGlobalTestEnvironment(new DebugClientEnvironment);

TEST(DebugClient, SaysNothingBelowTheDebugLevel) {
    log_set_min_level(Log_Level::Info);
    testing::internal::CaptureStderr();
    debug_client_init({"--windowed"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The environment sets the level once and not before each test, so it has to be put back here
    // for the tests that follow.
    log_set_min_level(Log_Level::Debug);
}

TEST(DebugClient, WithoutTheOption) {
    testing::internal::CaptureStderr();
    debug_client_init({});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DEBUG: debug_client_init called with 0 args\nDEBUG: No --debug-shm argument found\n");
    testing::internal::CaptureStderr();
    // The option stands last with no value after it. It is traced like any argument and then
    // treated as absent.
    debug_client_init({"--debug-shm"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DEBUG: debug_client_init called with 1 args\nDEBUG:   arg[0] = '--debug-shm'\n"
              "DEBUG: No --debug-shm argument found\n");
}

TEST(DebugClient, SharedMemoryNamesGoThroughShmOpen) {
    const std::string name = "/vx_debug_test_" + std::to_string(::getpid());
    // O_EXCL makes the call fail if the name is already taken, so a leftover object is not reused
    // by accident.
    const int fd = ::shm_open(name.c_str(), O_CREAT | O_RDWR | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    // A new shared memory object is empty and must be given its size before it can be mapped
    // whole.
    ASSERT_EQ(::ftruncate(fd, DEBUG_SHM_SIZE), 0);
    // The length is spelled out because the version bytes contain zeros, which would end a C
    // string early.
    ASSERT_EQ(::write(fd, "BDXV\x01\0\0\0", 8), 8);
    ::close(fd);
    uint8_t* region = debug_shm_open(name);
    EXPECT_NE(region, nullptr);
    // The check above doesn't stop the test on failure, so the name is unlinked either way.
    // Otherwise the object would outlive the process.
    if (region) ::munmap(region, DEBUG_SHM_SIZE);
    ::shm_unlink(name.c_str());
}

}  // namespace
