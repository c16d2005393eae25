// The folder entry reader against find's listing of the same folder: every
// name (a newline and a stray byte included) once, with its type, through
// a buffer small enough to take many reads, and with the types hidden so
// that each comes from the entry's status.
#include "dir_entries.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// find's names and types (f, d, l, ...) of the folder's entries.
std::map<std::string, char> find_listing(const fs::path& dir) {
    std::map<std::string, char> out;
    const std::string cmd = "find '" + dir.string() + "' -mindepth 1 -maxdepth 1 -printf '%y%f\\0'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string all;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
    pclose(p);
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        if (end == std::string::npos) break;
        out[all.substr(at + 1, end - at - 1)] = all[at];
        at = end + 1;
    }
    return out;
}

char type_letter(unsigned char t) {
    switch (t) {
        case DIR_ENTRY_DIR: return 'd';
        case DIR_ENTRY_REG: return 'f';
        case DIR_ENTRY_LNK: return 'l';
        default: return '?';
    }
}

TEST(DirEntries, ListsWhatFindListsThroughASmallBufferWithOrWithoutTypes) {
    const fs::path dir = fs::temp_directory_path() / ("dir_entries_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "new\nline dir");
    std::ofstream(dir / "new\nline") << "x";
    std::ofstream(dir / "stray \xff byte") << "x";
    std::ofstream(dir / ".hidden") << "x";
    for (int i = 0; i < 300; i++) std::ofstream(dir / ("file_" + std::to_string(i))) << "x";
    fs::create_symlink("sub", dir / "link");
    const std::map<std::string, char> want = find_listing(dir);
    ASSERT_EQ(want.size(), 306u);

    for (bool hide_types : {false, true}) {
        SCOPED_TRACE(hide_types);
        const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        char buffer[512];  // a few records per read
        Dir_Reader reader = dir_reader_start(fd, buffer, sizeof buffer, hide_types);
        std::map<std::string, char> got;
        Dir_Entry e;
        while (dir_reader_next(&reader, &e)) {
            EXPECT_EQ(e.type == DIR_ENTRY_UNKNOWN, hide_types);
            EXPECT_TRUE(got.emplace(std::string(e.name), type_letter(dir_entry_type(fd, e))).second) << e.name;
            struct stat st {};
            ASSERT_EQ(fstatat(fd, std::string(e.name).c_str(), &st, AT_SYMLINK_NOFOLLOW), 0);
            EXPECT_EQ(e.inode, uint64_t(st.st_ino)) << e.name;
        }
        EXPECT_FALSE(reader.failed);
        EXPECT_EQ(got, want);
        close(fd);
    }
    // A descriptor that is no folder: the first read fails.
    const int file = open((dir / "file_0").c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[512];
    Dir_Reader reader = dir_reader_start(file, buffer, sizeof buffer);
    Dir_Entry e;
    EXPECT_FALSE(dir_reader_next(&reader, &e));
    EXPECT_TRUE(reader.failed);
    close(file);
    fs::remove_all(dir);
}

}  // namespace
