// vxt trace files: the bytes the writer puts on disk, and the reader on
// files the writer never made (damaged, cut short, foreign).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "vxt_reader.h"
#include "vxt_writer.h"

namespace {

// A fresh folder for each test, deleted with all its contents when the object goes out of scope,
// also when an ASSERT leaves the test early.
struct Temp_Dir {
    std::string path;
    Temp_Dir() {
        std::string pattern = "/tmp/vxt_file_test.XXXXXX";
        path = mkdtemp(pattern.data());
    }
    ~Temp_Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const char* name) const { return path + "/" + name; }
};

// Returns the whole file as bytes. A file that cannot be opened gives an empty vector, so callers
// check the size before they index into it.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so a reader
// opened right after sees all the bytes.
void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// A header with the given flags and version, then the given chunks, each
// {type, payload length field, payload bytes}.
struct Chunk {
    uint8_t type;
    // Goes into the chunk as it stands and need not match payload.size(); the damage tests depend
    // on being able to lie here.
    uint32_t length;
    std::vector<uint8_t> payload;
};
// Builds a trace in memory without the writer, so that a test can hold values the writer would not
// produce. Nothing checks the payload size: it must fit in the chunk behind the chunk head.
std::vector<uint8_t> make_file(const std::vector<Chunk>& chunks, uint16_t version = 1, double tick_us = 0.001) {
    VXT_Header h;
    h.magic = VXT_MAGIC;
    h.version = version;
    h.tick_us = tick_us;
    h.pid = 7;
    std::vector<uint8_t> out(VXT_HEADER_SIZE);
    vxt_header_encode(h, out.data());
    for (const Chunk& c : chunks) {
        // Each chunk takes its full size on disk whatever its payload, and the zeros behind the
        // payload are what the reader meets when the length field claims too much.
        std::vector<uint8_t> chunk(VXT_CHUNK_SIZE, 0);
        chunk[0] = c.type;
        vxt_put_u32(chunk.data() + 4, c.length);
        std::copy(c.payload.begin(), c.payload.end(), chunk.begin() + VXT_CHUNK_HEAD);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// Encodes one 16-byte enter record: type 1 at byte 0, thread at 2, function id at 4, time in ticks
// at 8. Byte 1 stays zero.
std::vector<uint8_t> enter_record(uint16_t thread, uint32_t func, int64_t ts) {
    std::vector<uint8_t> r(16, 0);
    r[0] = 1;
    vxt_put_u16(r.data() + 2, thread);
    vxt_put_u32(r.data() + 4, func);
    vxt_put_i64(r.data() + 8, ts);
    return r;
}

// Joins byte vectors in argument order, for payloads that hold a good record followed by a broken
// one.
template <class... V>
std::vector<uint8_t> cat(const V&... parts) {
    std::vector<uint8_t> out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    return out;
}

// ============================================================================
// writer: the bytes on disk
// ============================================================================

TEST(VxtWriter, HeaderOnlyFileIsSixtyFourBytesWithTheCompleteFlag) {
    Temp_Dir d;
    VXT_Writer w;
    ASSERT_TRUE(vxt_writer_create(&w, d.file("h.vxt")));
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 4242, 3 * 65536 + 13 * 256);
    EXPECT_TRUE(vxt_writer_close(&w));
    std::vector<uint8_t> bytes = read_file(d.file("h.vxt"));
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "VXRT");
    VXT_Header h = vxt_header_decode(bytes.data());
    EXPECT_EQ(h.version, 1);
    // The caller passed only VXT_FLAGS_CALLS; the finished file carries the complete flag as well.
    EXPECT_EQ(h.flags, VXT_FLAGS_CALLS | VXT_FLAG_COMPLETE);
    EXPECT_EQ(h.tick_us, 0.001);
    EXPECT_EQ(h.pid, 4242u);
    EXPECT_EQ(h.runtime_version, 0x030D00u);
    // The start time comes from the clock, so only a lower bound can be tested.
    EXPECT_GT(h.start_time_ns, int64_t(1600000000) * 1000000000);
    for (int i = 32; i < 64; ++i) EXPECT_EQ(bytes[static_cast<size_t>(i)], 0) << i;
    VXT_Reader r;
    ASSERT_TRUE(vxt_reader_open(&r, d.file("h.vxt")));
    EXPECT_EQ(r.chunks_read, 0);
    EXPECT_TRUE(r.events.empty());
    vxt_reader_close(&r);
}

// The record layouts that the hot-functions model reads byte by byte.
TEST(VxtWriter, EventAndStringChunksHaveTheirExactLayout) {
    Temp_Dir d;
    VXT_Writer w;
    ASSERT_TRUE(vxt_writer_create(&w, d.file("e.vxt")));
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, 0);
    uint32_t id = vxt_writer_intern(&w, "main");
    vxt_writer_enter(&w, 3, id, 1000);
    // A time below the one before it, and below zero, must be stored unchanged: the writer neither
    // sorts nor clamps.
    vxt_writer_enter(&w, 3, id, -2);
    // Eight different bytes, so that a swapped or shifted byte in the stored time would show.
    vxt_writer_exit(&w, 3, 0x0102030405060708);
    vxt_writer_exit(&w, 3, 4000);
    // Four enter and exit records were written; the interned string is not counted as an event.
    EXPECT_EQ(w.events_written, 4);
    EXPECT_TRUE(vxt_writer_close(&w));
    std::vector<uint8_t> b = read_file(d.file("e.vxt"));
    // A header, one events chunk and one strings chunk, both at full size: 64 + 8192 = 8256 bytes.
    ASSERT_EQ(b.size(), 64u + 2 * 4096u);
    const uint8_t* ev = b.data() + 64;
    EXPECT_EQ(ev[0], VXT_Chunk_Events);
    EXPECT_EQ(vxt_get_u32(ev + 4), 56u);  // 16 + 16 + 12 + 12
    const uint8_t* p = ev + 8;
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(vxt_get_u16(p + 2), 3);
    EXPECT_EQ(vxt_get_u32(p + 4), id);
    EXPECT_EQ(vxt_get_i64(p + 8), 1000);
    // The second record starts 16 bytes after the first, and its time lies 8 bytes into it.
    EXPECT_EQ(vxt_get_i64(p + 16 + 8), -2);
    EXPECT_EQ(p[32], 2);
    // An exit record has no function id, so its time starts at byte 4 and the record is 12 bytes
    // long. The two enters before it take 32 bytes, which puts this time at payload offset 36.
    EXPECT_EQ(vxt_get_i64(p + 32 + 4), 0x0102030405060708);
    // The payload ends at 8 + 56 = 64 bytes into the chunk; the rest must be zero, since a zero
    // type byte is what ends a chunk quietly for the reader.
    for (int i = 8 + 56; i < 4096; ++i) ASSERT_EQ(ev[i], 0) << i;
    const uint8_t* st = b.data() + 64 + 4096;
    EXPECT_EQ(st[0], VXT_Chunk_Strings);
    // A string record is a 4-byte id, a 2-byte length and the text without a terminator.
    EXPECT_EQ(vxt_get_u32(st + 4), 10u);  // 6 + "main"
    EXPECT_EQ(vxt_get_u32(st + 8), id);
    EXPECT_EQ(vxt_get_u16(st + 12), 4);
    EXPECT_EQ(std::string(st + 14, st + 18), "main");
}

TEST(VxtWriter, SampleRecordAndChunkBoundaries) {
    Temp_Dir d;
    VXT_Writer w;
    ASSERT_TRUE(vxt_writer_create(&w, d.file("s.vxt")));
    vxt_writer_write_header(&w, VXT_FLAGS_SAMPLES, 1, 0);
    VXT_Frame three[3] = {{0, 10}, {1, 25}, {2, 42}};
    vxt_writer_sample(&w, 1000, three, 3);
    // A sample takes 16 bytes plus 8 for each frame: 16 + 3 * 8 = 40.
    EXPECT_EQ(w.chunk_len, 40);
    // Fill the payload to exactly 4088 with enter records (40 + 253 * 16 =
    // 4088): the last one stays, the next record starts a new chunk.
    for (int i = 0; i < 253; ++i) vxt_writer_enter(&w, 0, 0, i);
    EXPECT_EQ(w.chunk_len, 4088);
    // A payload that is exactly full is not written out yet; that waits for a record that no
    // longer fits.
    EXPECT_EQ(w.chunks_written, 0);
    // Twelve more bytes do not fit behind 4088, so the full chunk goes to disk and the new one
    // holds just this record.
    vxt_writer_exit(&w, 0, 1);
    EXPECT_EQ(w.chunks_written, 1);
    EXPECT_EQ(w.chunk_len, 12);
    // More frames than a chunk holds are cut to the 509 that fit.
    std::vector<VXT_Frame> many(600, VXT_Frame{5, 6});
    // 600 frames would need 4816 bytes. A payload of 4088 leaves room for (4088 - 16) / 8 = 509
    // frames, and only in an empty chunk, so the chunk with the exit record is written out first.
    vxt_writer_sample(&w, 2, many.data(), static_cast<int64_t>(many.size()));
    EXPECT_EQ(w.chunk_len, 4088);
    EXPECT_TRUE(vxt_writer_close(&w));
    VXT_Reader r;
    ASSERT_TRUE(vxt_reader_open(&r, d.file("s.vxt")));
    // The first sample, 253 enters, one exit and the cut sample.
    ASSERT_EQ(r.events.size(), 1u + 253u + 1u + 1u);
    EXPECT_EQ(r.events[0].stack.size(), 3u);
    // For a sample, the event's own function and line are those of frame 0, here {0, 10}.
    EXPECT_EQ(r.events[0].func_id, 0u);
    EXPECT_EQ(r.events[0].lineno, 10u);
    EXPECT_EQ(r.events.back().stack.size(), 509u);
    EXPECT_EQ(r.records_damaged, 0);
    vxt_reader_close(&r);
}

TEST(VxtWriter, StringsComeAfterEventsAndLongTextsAreCutAtACharacter) {
    Temp_Dir d;
    VXT_Writer w;
    ASSERT_TRUE(vxt_writer_create(&w, d.file("l.vxt")));
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, 0);
    // A string record has room for 4088 - 6 = 4082 bytes of text. After 4081 letters only one byte
    // is left for a two-byte character, so the whole character is dropped and the text ends at
    // 4081.
    std::string longer = std::string(4081, 'a') + "\xC3\xA9" + "tail";  // é straddles byte 4082
    uint32_t a = vxt_writer_intern(&w, "first");
    vxt_writer_enter(&w, 0, a, 1);
    uint32_t b = vxt_writer_intern(&w, longer);
    vxt_writer_enter(&w, 0, b, 2);
    // Enough names to need more than one strings chunk: the record heads alone take 600 * 6 = 3600
    // bytes, and the texts add more than 4600.
    for (int i = 0; i < 600; ++i) vxt_writer_intern(&w, "name_" + std::to_string(i));
    EXPECT_TRUE(vxt_writer_close(&w));
    std::vector<uint8_t> bytes = read_file(d.file("l.vxt"));
    ASSERT_EQ((bytes.size() - 64) % 4096, 0u);
    size_t chunks = (bytes.size() - 64) / 4096;
    bool seen_strings = false;
    for (size_t i = 0; i < chunks; ++i) {
        // Chunks follow the 64-byte header at multiples of 4096, and the first byte of each is its
        // type.
        uint8_t type = bytes[64 + 4096 * i];
        if (type == VXT_Chunk_Strings) seen_strings = true;
        if (seen_strings) {
            EXPECT_EQ(type, VXT_Chunk_Strings) << "chunk " << i;
        }
        uint32_t len = vxt_get_u32(bytes.data() + 64 + 4096 * i + 4);
        // A length of zero would make the reader stop there and lose the chunks behind it.
        EXPECT_GE(len, 1u);
        EXPECT_LE(len, 4088u);
    }
    VXT_Reader r;
    ASSERT_TRUE(vxt_reader_open(&r, d.file("l.vxt")));
    // "first", the long text and 600 names.
    EXPECT_EQ(r.strings.size(), 602u);
    EXPECT_EQ(r.strings[b], std::string(4081, 'a'));
    // The writer shortened the text before storing its length, so to the reader the record is
    // whole and not cut.
    EXPECT_EQ(r.strings_cut, 0);
    // Identifiers count up from 0 in the order of interning: "first" is 0, the long text 1, and
    // name_599 is 601.
    EXPECT_EQ(r.strings[601], "name_599");
    vxt_reader_close(&r);
}

TEST(VxtWriter, FailuresAreReportedNotHidden) {
    VXT_Writer w;
    EXPECT_FALSE(vxt_writer_create(&w, "/nonexistent/dir/x.vxt"));
    EXPECT_EQ(w.fd, -1);
    EXPECT_TRUE(vxt_writer_close(&w));  // nothing to write, nothing failed
    // Every write to /dev/full fails: close says so.
    VXT_Writer f;
    // Opening /dev/full works; it is the writes that fail, for lack of space. The error must
    // therefore be remembered until close can return it.
    ASSERT_TRUE(vxt_writer_create(&f, "/dev/full"));
    vxt_writer_write_header(&f, VXT_FLAGS_CALLS, 1, 0);
    vxt_writer_enter(&f, 0, vxt_writer_intern(&f, "x"), 1);
    EXPECT_FALSE(vxt_writer_close(&f));
    EXPECT_EQ(f.fd, -1);
}

// Standard input is descriptor 0: a writer whose file got descriptor 0 must
// still write and close it.
TEST(VxtWriter, DescriptorZeroIsAnOpenFile) {
    Temp_Dir d;
    // Closing descriptor 0 makes it the lowest free one, and that is the one the next open gets.
    // The copy in saved allows standard input to be put back.
    int saved = dup(0);
    close(0);
    VXT_Writer w;
    bool ok = vxt_writer_create(&w, d.file("z.vxt"));
    // Taken before the close, which sets the field to -1.
    int fd = w.fd;
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, 0);
    bool closed = vxt_writer_close(&w);
    // Standard input comes back before the first ASSERT, because a failed ASSERT returns from the
    // test and would leave it closed for the tests that follow.
    dup2(saved, 0);
    close(saved);
    ASSERT_TRUE(ok);
    EXPECT_EQ(fd, 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(read_file(d.file("z.vxt")).size(), 64u);
}

// ============================================================================
// reader: files the writer did not make
// ============================================================================

TEST(VxtReader, RefusesWhatIsNotATrace) {
    Temp_Dir d;
    std::vector<uint8_t> good = make_file({});
    std::vector<uint8_t> v2 = make_file({}, 2);
    std::vector<uint8_t> short_file(good.begin(), good.begin() + 63);
    std::vector<uint8_t> zeros(64, 0);
    // The short file lacks one byte of a header. The zero bytes are long enough for one, and
    // version 0 is accepted, but they do not carry the magic.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {{"header only", good, true},      {"version 0", make_file({}, 0), true},
                 {"version 2", v2, false},         {"63 bytes", short_file, false},
                 {"64 zero bytes", zeros, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(d.file("f.vxt"), c.bytes);
        VXT_Reader r;
        EXPECT_EQ(vxt_reader_open(&r, d.file("f.vxt")), c.ok);
        if (!c.ok) {
            // A refused file must leave no path behind in the reader.
            EXPECT_TRUE(r.path.empty());
        }
        vxt_reader_close(&r);
    }
}

// Numbers that cannot be represented refuse the trace as damaged, naming
// the value; they never become wrapped or undefined nanoseconds.
TEST(VxtReader, HeaderTicksAndTimesMustBeRepresentable) {
    Temp_Dir d;
    // An exit record whose time is INT64_MAX, lowest byte first. As a double that value rounds up
    // to 2^63, which no int64_t can hold, while INT64_MIN is exactly -2^63 and still fits.
    const std::vector<uint8_t> exit_max = {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    // Times are ticks * tick_us * 1000: 1000 ticks of 1.0 give 1000000 ns. 10^16 such ticks would
    // be 10^19 ns, above the limit of about 9.22 * 10^18. A tick of a day is refused for itself,
    // although a single one would fit.
    struct Case {
        const char* name;
        double tick_us;
        std::vector<uint8_t> events;
        const char* damaged;  // nullptr: read
        int64_t first_ns;
    } cases[] = {
        {"writer's nanoseconds", 0.001, enter_record(0, 1, 1000), nullptr, 1000},
        {"microseconds", 1.0, enter_record(0, 1, 1000), nullptr, 1000000},
        {"no tick length: raw zero", 0.0, enter_record(0, 1, 1000), nullptr, 0},
        {"the lowest time", 0.001, enter_record(0, 1, INT64_MIN), nullptr, INT64_MIN},
        {"huge tick", 1e300, enter_record(0, 1, 1000), "tick_us", 0},
        {"tick of a day", 86400e6, enter_record(0, 1, 1), "tick_us", 0},
        {"not a number", std::nan(""), enter_record(0, 1, 1000), "tick_us", 0},
        {"negative", -0.001, enter_record(0, 1, 1000), "tick_us", 0},
        {"time past 2^63 ns", 0.001, exit_max, "timestamp", 0},
        {"microseconds past 2^63 ns", 1.0, enter_record(0, 1, INT64_C(10000000000000000)), "timestamp", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(d.file("t.vxt"), make_file({{2, uint32_t(c.events.size()), c.events}}, 1, c.tick_us));
        VXT_Reader r;
        const bool opened = vxt_reader_open(&r, d.file("t.vxt"));
        // A value out of range refuses the whole file, not just the record that holds it.
        EXPECT_EQ(opened, c.damaged == nullptr);
        if (c.damaged) {
            EXPECT_EQ(r.damaged_field, c.damaged);
            EXPECT_TRUE(r.events.empty());
        } else if (opened) {
            // An ASSERT inside the else branch, since events[0] must not be touched when the list
            // is empty.
            ASSERT_EQ(r.events.size(), 1u);
            EXPECT_EQ(r.events[0].timestamp_ns, c.first_ns);
        }
        vxt_reader_close(&r);
    }
}

TEST(VxtReader, DamagedRecordsEndTheirChunkOnly) {
    Temp_Dir d;
    auto e = enter_record(0, 1, 1000);
    // A sample whose frame count points far past the payload.
    std::vector<uint8_t> sample(16, 0);
    sample[0] = 10;
    // 65535 frames would take more than 524000 bytes, far beyond a chunk.
    vxt_put_u16(sample.data() + 4, 65535);
    std::vector<uint8_t> exit_cut = {2, 0, 0, 0, 1, 2, 3};  // 7 of 12 bytes at the payload's end
    std::vector<uint8_t> unknown = {99, 0, 0, 0};
    std::vector<uint8_t> string_over(6, 0);
    vxt_put_u16(string_over.data() + 4, 500);  // 500 bytes claimed, none there
    struct Case {
        const char* name;
        std::vector<Chunk> chunks;
        // In the first three cases the good record before the damage counts, the rest of that
        // chunk is dropped, and the next chunk gives its own record: two events. A zero length is
        // different, since the events chunk behind it is not read at all.
        size_t events;
        // Broken event records and broken strings are counted apart, so a string that runs past
        // its payload leaves damaged at 0.
        int64_t damaged, cut;
    } cases[] = {
        {"sample past payload", {{2, 32, cat(e, sample)}, {2, 16, e}}, 2, 1, 0},
        {"record cut by payload", {{2, 23, cat(e, exit_cut)}, {2, 16, e}}, 2, 1, 0},
        {"unknown type", {{2, 20, cat(e, unknown)}, {2, 16, e}}, 2, 1, 0},
        {"zero type ends quietly", {{2, 32, cat(e, std::vector<uint8_t>(16, 0))}}, 1, 0, 0},
        {"length above 4088 clamped", {{2, 0xFFFFFFFF, e}}, 1, 0, 0},
        {"string past payload", {{1, 6, string_over}, {2, 16, e}}, 1, 0, 1},
        {"zero length ends the file", {{2, 16, e}, {2, 0, e}, {2, 16, e}}, 1, 0, 0},
        {"unknown chunk type skipped", {{9, 16, e}, {4, 16, e}, {2, 16, e}}, 1, 0, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(d.file("d.vxt"), make_file(c.chunks));
        VXT_Reader r;
        ASSERT_TRUE(vxt_reader_open(&r, d.file("d.vxt")));
        EXPECT_EQ(r.events.size(), c.events);
        EXPECT_EQ(r.records_damaged, c.damaged);
        EXPECT_EQ(r.strings_cut, c.cut);
        if (!r.events.empty()) {
            // Whatever is broken, the first good record must come through with its time unchanged.
            EXPECT_EQ(r.events[0].timestamp_ns, 1000);
        }
        vxt_reader_close(&r);
    }
}

TEST(VxtReader, ThreadsAndCutFiles) {
    Temp_Dir d;
    // Two thread records of 6 bytes: a 2-byte thread index followed by a 4-byte name id.
    std::vector<uint8_t> threads(12, 0);
    vxt_put_u16(threads.data(), 1);
    vxt_put_u32(threads.data() + 2, 7);
    vxt_put_u16(threads.data() + 6, 1);  // the same index again replaces the entry
    vxt_put_u32(threads.data() + 8, 9);
    std::vector<uint8_t> bytes = make_file({{3, 12, threads}, {2, 16, enter_record(2, 3, 5)}});
    // A file cut inside its third chunk (still being written): the complete
    // chunks are read and the rest is reported.
    bytes.resize(bytes.size() + 100, 0xAB);
    write_file(d.file("t.vxt"), bytes);
    VXT_Reader r;
    ASSERT_TRUE(vxt_reader_open(&r, d.file("t.vxt")));
    EXPECT_EQ(r.chunks_read, 2);
    // The 100 bytes added behind the two complete chunks are reported, not parsed.
    EXPECT_EQ(r.trailing_bytes, 100);
    ASSERT_EQ(r.threads.size(), 1u);
    // The later record for index 1 wins, so the name is 9 and not 7.
    EXPECT_EQ(r.threads[1].name_id, 9u);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0].thread_idx, 2);
    EXPECT_EQ(r.events[0].timestamp_ns, 5);
    vxt_reader_close(&r);
}

// Random damage to a real trace never reads outside a chunk or hangs; what
// the reader keeps is bounded by what the chunks can hold.
TEST(VxtReader, SurvivesRandomDamage) {
    Temp_Dir d;
    VXT_Writer w;
    ASSERT_TRUE(vxt_writer_create(&w, d.file("src.vxt")));
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, 0);
    for (int i = 0; i < 300; ++i) {
        // Only 40 different names, so most calls intern a text that already has its id.
        uint32_t id = vxt_writer_intern(&w, "f" + std::to_string(i % 40));
        vxt_writer_enter(&w, static_cast<uint16_t>(i % 3), id, i);
        if (i % 7 == 0) {
            VXT_Frame fr[4] = {{id, 1}, {id, 2}, {id, 3}, {id, 4}};
            vxt_writer_sample(&w, i, fr, 4);
        }
        vxt_writer_exit(&w, static_cast<uint16_t>(i % 3), i + 1);
    }
    ASSERT_TRUE(vxt_writer_close(&w));
    const std::vector<uint8_t> original = read_file(d.file("src.vxt"));
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937_64 rng(2024);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = original;
        int flips = 1 + static_cast<int>(rng() % 40);
        // The header is left alone; the damage starts at byte 64. That is why opening must succeed
        // in each round.
        for (int i = 0; i < flips; ++i) bytes[64 + rng() % (bytes.size() - 64)] = static_cast<uint8_t>(rng());
        // Every fifth round also cuts the file anywhere behind the header, often in the middle of
        // a chunk.
        if (round % 5 == 0) bytes.resize(64 + rng() % (bytes.size() - 64));
        write_file(d.file("m.vxt"), bytes);
        VXT_Reader r;
        ASSERT_TRUE(vxt_reader_open(&r, d.file("m.vxt")));
        int64_t chunks = static_cast<int64_t>((bytes.size() - 64) / 4096);
        EXPECT_LE(r.chunks_read, chunks);
        // The smallest event record is the 12-byte exit, so a payload of 4088 bytes holds at most
        // 340 events, however the bytes were changed.
        EXPECT_LE(static_cast<int64_t>(r.events.size()), chunks * (4088 / 12));
        for (const VXT_Event& e : r.events) EXPECT_LE(e.stack.size(), 509u);
        vxt_reader_close(&r);
    }
}

}  // namespace
