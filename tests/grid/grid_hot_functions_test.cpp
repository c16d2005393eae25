// The hot-functions model over traces made by the system's own trace writer
// and over hand-built chunks for what the writer never produces.
#include "grid_model_hot_functions.h"
#include "log.h"
#include "vxt_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// One body row as read through the grid interface; the fields follow columns 0 to 3.
struct Row {
    std::string name;
    int64_t calls, self_time;
    float percent;
};

// The model's rows in display order.
std::vector<Row> rows(Grid_Interface* m) {
    std::vector<Row> out;
    // The count is taken once, for the body region only, so a header is not among the rows.
    int64_t n = m->core->row_count(Grid_Region::Body, m->userdata);
    for (int64_t r = 0; r < n; ++r) {
        Row row;
        // The text is copied into the row, so it stays readable whatever the model does with its
        // own strings. Each column is read from the value member that fits it: str, i64 or f32.
        row.name = std::string(m->core->get_cell_value(r, 0, m->userdata).str);
        row.calls = m->core->get_cell_value(r, 1, m->userdata).i64;
        row.self_time = m->core->get_cell_value(r, 2, m->userdata).i64;
        row.percent = m->core->get_cell_value(r, 3, m->userdata).f32;
        out.push_back(row);
    }
    return out;
}

// Looks rows up by name where a test does not care about order. Rows with equal names collapse to
// the last one, and asking the result for an absent name yields a zeroed row, which fails the
// expectations on nonzero numbers.
std::map<std::string, Row> by_name(Grid_Interface* m) {
    std::map<std::string, Row> out;
    for (const Row& r : rows(m)) out[r.name] = r;
    return out;
}

// Counterpart of the factory: the model behind userdata goes first, because the destroy pointer is
// read from the interface that is deleted next.
void free_model(Grid_Interface* m) {
    m->destroy(m->userdata);
    delete m;
}

// Gives each test an open writer with the header already written. The test adds its records, then
// calls load() once, which ends the writing and hands back a model that the test must pass to
// free_model.
class Hot_Functions_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name make the path unique, so tests run in parallel processes do not
        // overwrite each other's trace.
        path = (std::filesystem::temp_directory_path() /
                ("hot_functions_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vxt"))
                   .string();
        // A fatal failure here keeps the test body from running with a writer that was not opened.
        ASSERT_TRUE(vxt_writer_create(&w, path));
        vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, 0);
    }
    void TearDown() override { std::filesystem::remove(path); }

    // Closes the writer before the factory reads the same path, so no record may be written after
    // this call. The check is EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    Grid_Interface* load() {
        EXPECT_TRUE(vxt_writer_close(&w));
        Grid_Model_Params params{{"trace_file", path}};
        return ostrel_hot_functions_factory(&params);
    }

    std::string path;
    VXT_Writer w;
};

// Raw file: a header with the magic and the given chunks, each padded to 4096.
std::vector<uint8_t> raw_file(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& chunks) {
    // The header is 64 bytes, zero except for the magic at its start; chunks follow directly.
    std::vector<uint8_t> f(64, 0);
    vxt_put_u32(f.data(), VXT_MAGIC);
    for (const auto& [type, payload] : chunks) {
        // Byte 0 holds the type, bytes 4 to 7 the payload length, and the payload starts at byte
        // 8. That leaves 4096 - 8 = 4088 bytes, and a longer payload would be copied past the
        // buffer, so callers must stay within it.
        std::vector<uint8_t> c(4096, 0);
        c[0] = type;
        vxt_put_u32(c.data() + 4, uint32_t(payload.size()));
        std::copy(payload.begin(), payload.end(), c.begin() + 8);
        f.insert(f.end(), c.begin(), c.end());
    }
    return f;
}

// Appends a 16-byte enter record: tag 1, thread at offset 2, function id at 4, time at 8.
void put_enter(std::vector<uint8_t>& p, uint16_t thread, uint32_t id, int64_t t) {
    uint8_t r[16] = {1};
    vxt_put_u16(r + 2, thread);
    vxt_put_u32(r + 4, id);
    vxt_put_i64(r + 8, t);
    p.insert(p.end(), r, r + 16);
}
// Appends a 12-byte exit record: tag 2, thread at offset 2, time at 4. It carries no function id,
// so an exit can only close the innermost open call of its thread.
void put_exit(std::vector<uint8_t>& p, uint16_t thread, int64_t t) {
    uint8_t r[12] = {2};
    vxt_put_u16(r + 2, thread);
    vxt_put_i64(r + 4, t);
    p.insert(p.end(), r, r + 12);
}

}  // namespace

TEST_F(Hot_Functions_Test, NestedCallsSplitSelfTimeAndPercentages) {
    uint32_t f = vxt_writer_intern(&w, "f"), g = vxt_writer_intern(&w, "g");
    vxt_writer_enter(&w, 0, f, 100);
    vxt_writer_enter(&w, 0, g, 150);
    vxt_writer_exit(&w, 0, 180);
    vxt_writer_exit(&w, 0, 300);
    vxt_writer_exit(&w, 0, 400);  // no open frame: ignored
    Grid_Interface* m = load();
    std::vector<Row> r = rows(m);
    ASSERT_EQ(r.size(), 2u);
    // Self time descending by default.
    EXPECT_EQ(r[0].name, "f");
    EXPECT_EQ(r[0].calls, 1);
    // f is open from 100 to 300, which is 200 ticks, less the 30 spent in g. The total self time
    // is 170 + 30 = 200, hence 85 and 15 percent.
    EXPECT_EQ(r[0].self_time, 170);
    EXPECT_FLOAT_EQ(r[0].percent, 85.0f);
    EXPECT_EQ(r[1].name, "g");
    EXPECT_EQ(r[1].self_time, 30);
    EXPECT_FLOAT_EQ(r[1].percent, 15.0f);
    EXPECT_EQ(m->core->get_column_type(1, m->userdata), Grid_Column_Type::Int64);
    free_model(m);
}

TEST_F(Hot_Functions_Test, EachThreadKeepsItsOwnCallStack) {
    uint32_t a = vxt_writer_intern(&w, "a"), b = vxt_writer_intern(&w, "b");
    // Interleaved threads: with one shared stack, b's exit would close a.
    vxt_writer_enter(&w, 1, a, 0);
    vxt_writer_enter(&w, 2, b, 10);
    // Thread 1 closes at 100 before thread 2 closes at 40, so times need only rise within a
    // thread. a gets 100 - 0 and b gets 40 - 10.
    vxt_writer_exit(&w, 1, 100);
    vxt_writer_exit(&w, 2, 40);
    Grid_Interface* m = load();
    auto r = by_name(m);
    EXPECT_EQ(r["a"].self_time, 100);
    EXPECT_EQ(r["b"].self_time, 30);
    free_model(m);
}

TEST_F(Hot_Functions_Test, WriterSamplesCountEveryFrameAndWeighTheInnermost) {
    uint32_t main_id = vxt_writer_intern(&w, "main"), foo = vxt_writer_intern(&w, "foo"),
             bar = vxt_writer_intern(&w, "bar");
    // Frames run from the outermost to the innermost, so bar is the one that receives the sample's
    // weight.
    VXT_Frame stack[] = {{main_id, 10}, {foo, 25}, {bar, 42}};
    vxt_writer_sample(&w, 1000, stack, 3);
    // The same function twice in one stack counts as two calls but is weighed once, as the
    // innermost frame.
    VXT_Frame twice[] = {{main_id, 10}, {main_id, 11}};
    vxt_writer_sample(&w, 2000, twice, 2);
    // An enter after the samples still reads: the samples were stepped over whole.
    vxt_writer_enter(&w, 0, foo, 5000);
    vxt_writer_exit(&w, 0, 5007);
    Grid_Interface* m = load();
    auto r = by_name(m);
    // One call from the first sample and two from the second; only the second has main innermost.
    EXPECT_EQ(r["main"].calls, 3);
    EXPECT_EQ(r["main"].self_time, HOT_FUNCTIONS_SAMPLE_WEIGHT);
    EXPECT_EQ(r["foo"].calls, 2);
    // The sample adds a call to foo but no time, so the 7 ticks come from the enter and exit pair
    // alone.
    EXPECT_EQ(r["foo"].self_time, 7);
    EXPECT_EQ(r["bar"].calls, 1);
    EXPECT_EQ(r["bar"].self_time, HOT_FUNCTIONS_SAMPLE_WEIGHT);
    free_model(m);
}

TEST_F(Hot_Functions_Test, KeepsTheHundredHottestOfMore) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 150; ++i) ids.push_back(vxt_writer_intern(&w, "fn" + std::to_string(i)));
    int64_t t = 0;
    for (int i = 0; i < 150; ++i) {
        vxt_writer_enter(&w, 0, ids[size_t(i)], t);
        t += i + 1;  // fn149 is the hottest
        vxt_writer_exit(&w, 0, t);
    }
    Grid_Interface* m = load();
    std::vector<Row> r = rows(m);
    // Durations run from 1 to 150 ticks, so the hundred rows kept are fn149 (150 ticks) down to
    // fn50 (51 ticks).
    ASSERT_EQ(r.size(), 100u);
    EXPECT_EQ(r.front().name, "fn149");
    EXPECT_EQ(r.back().name, "fn50");  // the 51 coolest are left out
    // The share is taken of all 150 functions, including those not shown: 150 of 11325 ticks is
    // about 1.32 percent.
    const double total = 150.0 * 151.0 / 2.0;
    EXPECT_NEAR(r.front().percent, 150.0 / total * 100.0, 1e-4);
    free_model(m);
}

// A trace that cannot be loaded still yields a model, whose single row carries the message in the
// name column. Callers therefore get a grid to show in every case here.
TEST(Hot_Functions, MessageRowsForTracesThatCannotBeUsed) {
    const std::string dir = std::filesystem::temp_directory_path() / ("hot_msg_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The stream is a temporary, destroyed at the end of the statement, so the file is closed and
    // complete before its path is returned.
    auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               std::streamsize(bytes.size()));
        return dir + "/" + name;
    };
    std::vector<uint8_t> magic64(64, 0);
    vxt_put_u32(magic64.data(), VXT_MAGIC);
    ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir + "/zero");
    struct Case {
        std::string path;
        std::vector<std::string> names;
    };
    // 63 and 64 bytes sit on either side of the header size: the first fails on length, the second
    // gets as far as the magic. A header with no chunks is a valid trace without rows. The percent
    // signs in the missing path must come back unchanged, which fails if the path is ever used as
    // a format string.
    const Case cases[] = {
        {write("short", std::vector<uint8_t>(63, 'V')), {"Invalid trace file (too small)"}},
        {write("magic", std::vector<uint8_t>(64, 'X')), {"Invalid trace file (bad magic)"}},
        {write("empty_ok", magic64), {}},
        {dir + "/missing %s%n", {"Failed to read: " + dir + "/missing %s%n"}},
        // Names in markup that are not trace files are refused unread: a
        // FIFO would block the load for ever, a device fill memory.
        {dir + "/fifo", {"Failed to read: " + dir + "/fifo (not a regular file)"}},
        {dir + "/zero", {"Failed to read: " + dir + "/zero (not a regular file)"}},
    };
    for (const Case& c : cases) {
        Grid_Model_Params params{{"trace_file", c.path}};
        Grid_Interface* m = ostrel_hot_functions_factory(&params);
        std::vector<std::string> names;
        for (const Row& r : rows(m)) names.push_back(r.name);
        EXPECT_EQ(names, c.names) << c.path;
        free_model(m);
    }
    Grid_Interface* m = ostrel_hot_functions_factory(nullptr);
    std::vector<Row> r = rows(m);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].name, "No trace loaded - capture a profile first");
    EXPECT_EQ(r[0].calls, 0);
    free_model(m);
    std::filesystem::remove_all(dir);
}

TEST(Hot_Functions, ChunkContentsNeverReadPastTheirBounds) {
    Ostrel_Hot_Functions_Model model;
    std::vector<uint8_t> strings;
    // A string entry is the id in 4 bytes, the length in 2, then the characters without a
    // terminator.
    auto add_string = [&](uint32_t id, std::string_view s) {
        uint8_t h[6];
        vxt_put_u32(h, id);
        vxt_put_u16(h + 4, uint16_t(s.size()));
        strings.insert(strings.end(), h, h + 6);
        strings.insert(strings.end(), s.begin(), s.end());
    };
    add_string(1, "old");
    add_string(1, "named");  // the later entry names the function
    std::vector<uint8_t> events;
    put_enter(events, 0, 1, 0);
    // A marker record whose bytes look like an enter: stepped over whole.
    uint8_t marker[16] = {40, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    // Read from its fifth byte, the marker would be an enter on thread 0 for function 7, so
    // stepping by too few bytes would add a false call.
    events.insert(events.end(), marker, marker + 16);
    // Function 7 has no string entry and is shown as func_7. It takes 15 - 10 = 5 ticks out of the
    // outer call's 20, leaving 15 for function 1.
    put_enter(events, 0, 7, 10);
    put_exit(events, 0, 15);
    put_exit(events, 0, 20);
    // A sample claiming more frames than the chunk holds ends the chunk.
    uint8_t sample[16] = {10};
    // The frame count claims 500 while no frame data follows. The calls completed earlier in the
    // chunk must still be counted.
    vxt_put_u16(sample + 4, 500);
    events.insert(events.end(), sample, sample + 16);
    // The events come before the strings that name them, so names may not be required to be known
    // when an event is read.
    std::vector<uint8_t> file = raw_file({{2, events}, {1, strings}});
    ostrel_load_hot_functions_bytes(&model, file.data(), int64_t(file.size()));
    std::map<std::string, Ostrel_Hot_Function> got;
    for (auto& f : model.functions) got[f.name] = f;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got["named"].self_time, 15);
    EXPECT_EQ(got["func_7"].self_time, 5);

    // Chunks have a fixed size: a chunk whose length is 0, past its chunk
    // or past the file is skipped, the chunks after it are read, and the
    // load says how many it skipped. A file cut inside a chunk stops there.
    std::vector<uint8_t> one;
    // Each intact chunk adds one call of 9 ticks, so the expected totals are 9 times the chunks
    // left undamaged.
    put_enter(one, 0, 3, 0);
    put_exit(one, 0, 9);
    struct Case {
        uint32_t bad_length;
        std::vector<size_t> damaged;  // chunk indexes
        int64_t self_time;
    };
    // 4089 is one byte more than a chunk can hold after its 8-byte head. 0xFFFFFFFF would wrap if
    // the head size were added to it in 32 bits.
    for (const Case& c : {Case{0u, {0}, 18}, Case{0xFFFFFFFFu, {0}, 18}, Case{5000u, {1}, 18},
                          Case{4089u, {0, 2}, 9}, Case{0u, {0, 1, 2}, 0}}) {
        SCOPED_TRACE(testing::Message() << "length " << c.bad_length << ", " << c.damaged.size() << " damaged");
        std::vector<uint8_t> f = raw_file({{2, one}, {2, one}, {2, one}});
        // Overwrites only the length field of chunk k: past the file header, k whole chunks and
        // the 4 bytes before the field.
        for (size_t k : c.damaged) vxt_put_u32(f.data() + 64 + 4096 * k + 4, c.bad_length);
        std::vector<std::string> lines;
        log_set_sink([](Log_Level, std::string_view line, void* user) {
            static_cast<std::vector<std::string>*>(user)->emplace_back(line);
        }, &lines);
        const Log_Level level = log_min_level();
        log_set_min_level(Log_Level::Warning);
        // The same model is loaded again and again, so a load must replace the previous results;
        // totals that accumulated would break the checks below.
        ostrel_load_hot_functions_bytes(&model, f.data(), int64_t(f.size()));
        log_set_min_level(level);
        // The sink holds a pointer to lines, which ends with this iteration, so it must be
        // detached before then.
        log_set_sink(nullptr, nullptr);
        EXPECT_EQ(model.total_self_time, c.self_time);
        EXPECT_EQ(model.functions.size(), c.self_time > 0 ? 1u : 0u);
        // One line per load, however many chunks were skipped.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("skipped " + std::to_string(c.damaged.size()) + " damaged chunk"), std::string::npos)
            << lines[0];
    }
    std::vector<uint8_t> f = raw_file({{2, one}, {2, one}});
    // The header and first chunk stay whole; of the second, 8 head bytes and 12 payload bytes
    // remain, fewer than the 28 its length announces.
    f.resize(64 + 4096 + 20);  // the second chunk's payload runs past the end
    ostrel_load_hot_functions_bytes(&model, f.data(), int64_t(f.size()));
    ASSERT_EQ(model.functions.size(), 1u);
    EXPECT_EQ(model.functions[0].self_time, 9);
    EXPECT_EQ(model.total_self_time, 9);
}

// Times the model cannot represent refuse the trace with one row naming the
// value, never a negative self time or share.
TEST(Hot_Functions, TracesWhoseNumbersCannotBeRepresentedAreRefused) {
    // Works on its own copy and rewrites the header with only the tick changed, so the chunks stay
    // as built.
    auto with_tick = [](std::vector<uint8_t> f, double tick_us) {
        VXT_Header h = vxt_header_decode(f.data());
        h.tick_us = tick_us;
        vxt_header_encode(h, f.data());
        return f;
    };
    std::vector<uint8_t> fine, edges, backwards, overflow;
    put_enter(fine, 0, 1, 100);
    put_exit(fine, 0, 300);
    // Near both ends of the 64-bit range: one call of nearly 2^64 ticks.
    put_enter(edges, 0, 1, INT64_MIN + 5);
    put_exit(edges, 0, INT64_MAX - 5);
    put_enter(backwards, 0, 1, 1000);
    put_exit(backwards, 0, 10);
    // Two calls of 2^62 ticks and more each: their sum leaves 64 bits.
    for (int i = 0; i < 2; ++i) {
        // Each call lasts 2^62 + 9 ticks and fits by itself. Both belong to function 1, whose sum
        // of 2^63 + 18 exceeds the largest signed 64-bit value.
        put_enter(overflow, 0, 1, 0);
        put_exit(overflow, 0, INT64_MAX / 2 + 10);
    }
    struct Case {
        const char* note;
        std::vector<uint8_t> file;
        std::string row;  // empty: read
    };
    const Case cases[] = {
        {"writer's tick", with_tick(raw_file({{2, fine}}), 0.001), ""},
        {"huge tick", with_tick(raw_file({{2, fine}}), 1e300), "Damaged trace file (tick_us)"},
        {"tick not a number", with_tick(raw_file({{2, fine}}), std::nan("")), "Damaged trace file (tick_us)"},
        {"time stamps at the edges", with_tick(raw_file({{2, edges}}), 0.001), "Damaged trace file (timestamp)"},
        {"exit before enter", raw_file({{2, backwards}}), "Damaged trace file (timestamp)"},
        {"self time past 64 bits", raw_file({{2, overflow}}), "Damaged trace file (self time)"},
    };
    for (const Case& c : cases) {
        Ostrel_Hot_Functions_Model model;
        ostrel_load_hot_functions_bytes(&model, c.file.data(), int64_t(c.file.size()));
        // Holds for both outcomes: the one function of a readable trace, or the one message row of
        // a refused trace.
        ASSERT_EQ(model.functions.size(), 1u) << c.note;
        if (c.row.empty()) {
            // 300 - 100 = 200: self time stays in ticks and is not scaled by the header's tick
            // length.
            EXPECT_EQ(model.functions[0].self_time, 200) << c.note;
            EXPECT_FLOAT_EQ(model.functions[0].percent, 100.0f) << c.note;
        } else {
            EXPECT_EQ(model.functions[0].name, c.row) << c.note;
            EXPECT_EQ(model.total_self_time, 0) << c.note;
        }
        for (const Ostrel_Hot_Function& f : model.functions) {
            EXPECT_GE(f.self_time, 0) << c.note;
            EXPECT_GE(f.percent, 0.0f) << c.note;
        }
    }
}

TEST_F(Hot_Functions_Test, HeaderClicksCycleTheSort) {
    uint32_t a = vxt_writer_intern(&w, "a"), b = vxt_writer_intern(&w, "b"), c = vxt_writer_intern(&w, "c");
    int64_t t = 0;
    // a is called twice, for 9 and 0 ticks, so it leads in self time and also has the most calls,
    // while b and c tie at one call.
    for (auto [id, len] : {std::pair{b, 5}, {a, 9}, {c, 1}, {a, 0}}) {
        vxt_writer_enter(&w, 0, id, t);
        t += len;
        vxt_writer_exit(&w, 0, t);
    }
    Grid_Interface* m = load();
    auto names = [&] {
        std::string s;
        for (const Row& r : rows(m)) s += r.name;
        return s;
    };
    auto sort = [&](int64_t col) { return m->state->get_sort_state(col, m->userdata); };
    // Self times are a 9, b 5 and c 1, in the default descending order.
    EXPECT_EQ(names(), "abc");
    EXPECT_EQ(sort(2).state, Grid_Sort_Direction::Descending);
    m->interaction->on_header_click(2, m->userdata);  // clears the sort
    EXPECT_EQ(sort(2).state, Grid_Sort_Direction::None);
    m->interaction->on_header_click(1, m->userdata);  // calls ascending: b c (1 each), a (2)
    // Only the last place is checked, since calls alone do not decide between b and c.
    EXPECT_EQ(names().back(), 'a');
    m->interaction->on_header_shift_click(0, m->userdata);  // then by name
    // The name becomes the second key and settles the tie: b, c, then a.
    EXPECT_EQ(names(), "bca");
    // Priorities count from 1 for the primary key, and 0 marks a column that takes no part in the
    // sort.
    EXPECT_EQ(sort(0).priority, 2);
    EXPECT_EQ(sort(3).priority, 0);
    free_model(m);
}
