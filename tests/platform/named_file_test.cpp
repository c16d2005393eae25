// The shared named-file reader and replacer against the names a hostile
// folder can hold: FIFOs, devices, links, files that are too large, and a
// write that stops part-way.
#include "file_size_limit.h"
#include "named_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a new folder of its own under /tmp, so entry counts see only what that test
// made.
class NamedFile : public testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/named_file_test_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    // Removal deletes links themselves and does not follow them, so the link to /dev/zero is
    // harmless here.
    void TearDown() override { fs::remove_all(dir); }
    std::string at(const char* name) const { return (dir / name).string(); }
    std::string write(const char* name, const std::string& text) const {
        // The unnamed stream closes at the end of this statement, so the text is in the file
        // before the path is returned.
        std::ofstream(at(name), std::ios::binary) << text;
        return at(name);
    }
    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Every entry of the folder but the given ones: a replacement must not
    // leave its temporary file behind.
    size_t entry_count() const { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); }
};

TEST_F(NamedFile, ReadsOnlyRegularFilesWithinTheCap) {
    // Exactly 16 bytes with the newline, so a cap of 16 is the tightest that fits and 15 is one
    // short.
    const std::string text = "sixteen bytes!!\n";
    const std::string regular = write("regular", text);
    write("empty", "");
    // Nothing ever writes to this FIFO. A plain blocking open for reading would hang on it, so the
    // FIFO cases also show that the reader returns.
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    fs::create_directory(at("folder"));
    fs::create_symlink("/dev/zero", at("zero_link"));
    fs::create_symlink(regular, at("good_link"));
    fs::create_symlink(at("fifo"), at("fifo_link"));
    fs::create_symlink(at("nowhere"), at("dangling"));

    struct Case {
        const char* name;
        uint64_t cap;
        Named_File_Links links;
        Named_File_Error error;
        std::string text;
    };
    // With Follow, a link is judged by what it leads to: good_link reads, zero_link is not
    // regular, dangling is not found. With Refuse, the link itself is the error whatever its
    // target, so zero_link changes from Not_Regular to Symbolic_Link.
    const Case cases[] = {
        {"regular", 16, Named_File_Links::Follow, Named_File_Error::None, text},
        {"regular", 15, Named_File_Links::Follow, Named_File_Error::Too_Large, ""},
        {"empty", 0, Named_File_Links::Follow, Named_File_Error::None, ""},
        {"missing", 16, Named_File_Links::Follow, Named_File_Error::Not_Found, ""},
        {"fifo", 16, Named_File_Links::Follow, Named_File_Error::Not_Regular, ""},
        {"folder", 16, Named_File_Links::Follow, Named_File_Error::Not_Regular, ""},
        {"/dev/zero", 1 << 20, Named_File_Links::Follow, Named_File_Error::Not_Regular, ""},
        {"zero_link", 1 << 20, Named_File_Links::Follow, Named_File_Error::Not_Regular, ""},
        {"fifo_link", 16, Named_File_Links::Follow, Named_File_Error::Not_Regular, ""},
        {"good_link", 16, Named_File_Links::Follow, Named_File_Error::None, text},
        {"good_link", 16, Named_File_Links::Refuse, Named_File_Error::Symbolic_Link, ""},
        {"zero_link", 16, Named_File_Links::Refuse, Named_File_Error::Symbolic_Link, ""},
        {"dangling", 16, Named_File_Links::Follow, Named_File_Error::Not_Found, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " cap " + std::to_string(c.cap));
        const std::string path = c.name[0] == '/' ? std::string(c.name) : at(c.name);
        // Starts with junk so that a refused read must also clear the output: the failing cases
        // expect an empty string, not the old text.
        std::string out = "left over";
        const Named_File_Result r = named_file_read(path, c.cap, &out, c.links);
        EXPECT_EQ(r.error, c.error) << named_file_reason(r, c.cap);
        EXPECT_EQ(out, c.text);
    }
}

TEST_F(NamedFile, ReasonsNameTheRefusal) {
    // The size reason quotes the cap passed beside the result, while the last two take their
    // wording from the stored errno.
    EXPECT_EQ(named_file_reason({Named_File_Error::Not_Regular, 0}), "not a regular file");
    EXPECT_EQ(named_file_reason({Named_File_Error::Too_Large, 0}, 65536), "larger than 65536 bytes");
    EXPECT_EQ(named_file_reason({Named_File_Error::Write_Failed, ENOSPC}), "No space left on device");
    EXPECT_EQ(named_file_reason({Named_File_Error::Not_Found, ENOENT}), "No such file or directory");
}

TEST_F(NamedFile, ReplaceWritesWholeFilesAndKeepsTheirMode) {
    const std::string fresh = at("fresh.md");
    ASSERT_TRUE(named_file_replace(fresh, "new text", 0644).ok());
    EXPECT_EQ(contents(fresh), "new text");

    const std::string kept = write("private.md", "old text that is longer");
    // Set explicitly because the mode of a newly created file depends on the umask.
    ASSERT_EQ(::chmod(kept.c_str(), 0600), 0);
    // The new text is shorter than the old, so an overwrite without truncation would leave a
    // visible tail.
    ASSERT_TRUE(named_file_replace(kept, "short").ok());
    EXPECT_EQ(contents(kept), "short");
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entry_count(), 2u) << "no temporary file is left beside them";
}

TEST_F(NamedFile, ReplaceNeverWritesThroughWhatIsPlantedAtTheName) {
    // The file that must stay untouched: three links below lead to it, and its text is compared at
    // the end.
    const std::string target = write("bashrc", "the user's own file\n");
    fs::create_symlink(target, at("notes.md"));
    ASSERT_EQ(::mkfifo(at("pipe.md").c_str(), 0600), 0);
    fs::create_directory(at("folder.md"));
    // The old fixed temporary names, planted as links to the target.
    fs::create_symlink(target, at("notes.md.tmp"));
    // A replacement that opened this fixed name for its temporary file would write through the
    // link into the target.
    fs::create_symlink(target, at("fresh.md.tmp"));

    const std::pair<const char*, Named_File_Error> refused[] = {
        {"notes.md", Named_File_Error::Symbolic_Link},
        {"pipe.md", Named_File_Error::Not_Regular},
        {"folder.md", Named_File_Error::Not_Regular},
    };
    for (const auto& [name, error] : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(named_file_replace(at(name), "planted").error, error);
    }
    // A refusal must also leave the planted entry in place, neither removed nor turned into a
    // regular file.
    EXPECT_TRUE(fs::is_symlink(at("notes.md")));
    EXPECT_TRUE(fs::is_fifo(at("pipe.md")));
    ASSERT_TRUE(named_file_replace(at("fresh.md"), "mine").ok());
    EXPECT_EQ(contents(at("fresh.md")), "mine");
    EXPECT_EQ(contents(target), "the user's own file\n");
}

TEST_F(NamedFile, AWriteThatStopsPartWayLeavesTheEarlierFile) {
    const std::string path = write("export.md", "earlier export\n");
    Named_File_Result r;
    {
        // The limit lives only for this one call. It is far below the 64 KiB written, so the write
        // fails after it has begun; were it not active, the replacement could succeed and the test
        // would prove nothing.
        File_Size_Limit limit(4096);
        ASSERT_TRUE(limit.active());
        r = named_file_replace(path, std::string(64 * 1024, 'x'));
    }
    EXPECT_EQ(r.error, Named_File_Error::Write_Failed);
    // EFBIG is the error a write gets at the file size limit, so the cause survives any cleanup
    // done after it.
    EXPECT_EQ(r.sys_errno, EFBIG);
    EXPECT_EQ(contents(path), "earlier export\n");
    // Only export.md remains, so the partly written temporary file is gone.
    EXPECT_EQ(entry_count(), 1u);
}

}  // namespace
