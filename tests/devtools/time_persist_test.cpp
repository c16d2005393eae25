/*
 * Saves time wheels and rings to files in a temporary folder, loads them back and checks either
 * that the memory is identical or that a damaged file gives the right error. Most damage tests
 * take the bytes of a good file, change some of them, write the result and load it. What gets
 * saved is built with the heap allocator, while loads go through the fixture's counting allocator,
 * so anything a load fails to give back shows when the test ends. The last tests cover how a save
 * replaces its target and how a loaded wheel copes with timestamps at the ends of the 64-bit
 * range.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dev_temp_dir.h"
#include "time_persist.h"
#include "ts_test_alloc.h"
#include "update_io.h"

namespace {

// Gives each test its own folder and a counting allocator, and holds the helpers that load a file,
// check the result's form and free it.
struct Persist_Fixture : ::testing::Test {
    Dev_Temp_Dir dir;
    Test_Allocator alloc;
    void SetUp() override {
        dir = dev_temp_dir_create("persist-test");
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty folder path.
        ASSERT_FALSE(dir.path.empty());
    }
    void TearDown() override {
        dev_temp_dir_remove(&dir);
        // Every block handed out by alloc must be back by now, also after loads that failed
        // halfway. Objects made with ts_heap_allocator are not counted.
        EXPECT_EQ(alloc.live, 0);
    }
    std::string file(const char* name) { return dev_temp_dir_file(dir, name); }
    // A failed read is not reported here; it shows in the caller's check of the size or content.
    std::string read(const std::string& path) {
        std::string s;
        update_read_file(path, &s);
        return s;
    }
    // Test files are written in place, without the syncs of a real save.
    void write(const std::string& path, const std::string& bytes) {
        // O_TRUNC matters because the tests write many variants to one path: without it a shorter
        // file would keep the tail of the one before.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(update_write_all(fd, bytes.data(), bytes.size()));
        close(fd);
    }
    // Loads, frees and returns only the error. It also holds the loader to its contract: a wheel
    // is returned exactly when the error is None. After a failed load the destroy call gets a null
    // pointer.
    Persist_Error load_wheel(const std::string& path) {
        Wheel_Load<float> l = time_wheel_load<float>(path.c_str(), alloc.allocator());
        EXPECT_EQ(l.wheel != nullptr, l.error == Persist_Error::None);
        time_wheel_destroy(l.wheel);
        return l.error;
    }
    Persist_Error load_ring(const std::string& path) {
        Ring_Load<float> l = time_ring_load<float>(path.c_str(), alloc.allocator());
        EXPECT_EQ(l.ring != nullptr, l.error == Persist_Error::None);
        time_ring_destroy(l.ring);
        return l.error;
    }
};

// A small two-tier wheel file with data in both tiers.
std::string small_wheel_file(Persist_Fixture& f, const char* name) {
    // Tier 0 has 20 slots of 1 and tier 1 has 8 slots of 5, 28 entries in all. The 27 timestamps 3
    // to 29 are more than tier 0 holds, so it has wrapped, and the flush puts closed periods into
    // tier 1 before the save.
    const Tier_Config config[] = {{1, 20}, {5, 8}};
    Time_Wheel<float>* w = time_wheel_create_with_config<float>(config, ts_heap_allocator());
    for (int64_t ts = 3; ts < 30; ++ts) time_wheel_insert(w, ts, float(ts));
    time_wheel_flush_rollups(w);
    std::string path = f.file(name);
    EXPECT_EQ(time_wheel_save(w, path.c_str()), Persist_Error::None);
    time_wheel_destroy(w);
    return path;
}

template <class V>
void poke(std::string& bytes, size_t at, V v) {
    // memcpy writes at any offset, aligned or not, in the machine's own byte order. V sets how
    // many bytes are replaced, so callers name the field's type; at plus that size must lie within
    // the string.
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

}  // namespace

TEST_F(Persist_Fixture, WheelRoundTripKeepsEntriesAndState) {
    Time_Wheel<double>* w = time_wheel_create<double>(ts_heap_allocator());
    // Steps of 3 leave gaps in the finest tier, so empty slots have to survive the round trip as
    // well as filled ones.
    for (int64_t ts = 1005; ts < 1700; ts += 3) time_wheel_insert(w, ts, double(ts) * 0.5);
    time_wheel_flush_rollups(w);
    std::string path = file("w.twhl");
    ASSERT_EQ(time_wheel_save(w, path.c_str()), Persist_Error::None);
    // The default wheel has 17078 slots over 9 tiers. A double entry takes 32 bytes, a tier record
    // 24, and 52 are left for the header and trailer: 546496 + 216 + 52 = 546764 bytes.
    EXPECT_EQ(read(path).size(), size_t(17078 * 32 + 9 * 24 + 52));
    EXPECT_EQ(read(path).substr(0, 4), "TWHL");
    Wheel_Load<double> l = time_wheel_load<double>(path.c_str(), alloc.allocator());
    ASSERT_EQ(l.error, Persist_Error::None);
    Time_Wheel<double>* r = l.wheel;
    EXPECT_EQ(r->num_tiers, 9);
    EXPECT_EQ(r->current_time, w->current_time);
    EXPECT_EQ(r->epoch, w->epoch);
    EXPECT_EQ(r->current_slot, w->current_slot);
    EXPECT_TRUE(r->initialized);
    // Comparing bytes is stricter than comparing values: the position and base time of each tier
    // must match, and so must slots that hold no data.
    EXPECT_EQ(std::memcmp(r->tier_slots, w->tier_slots, sizeof w->tier_slots), 0);
    EXPECT_EQ(std::memcmp(r->tier_base_times, w->tier_base_times, sizeof w->tier_base_times), 0);
    EXPECT_EQ(std::memcmp(r->entries, w->entries, size_t(w->entry_count) * 32), 0);
    // The loaded wheel carries on: a new period rolls up as in the original.
    for (Time_Wheel<double>* x : {w, r}) {
        for (int64_t ts = 1700; ts < 1900; ++ts) time_wheel_insert(x, ts, 1.0);
        time_wheel_flush_rollups(x);
    }
    // Equal entries after the same 200 inserts show that the roll-up state was restored too, not
    // just the stored values.
    EXPECT_EQ(std::memcmp(r->entries, w->entries, size_t(w->entry_count) * 32), 0);
    time_wheel_destroy(r);
    time_wheel_destroy(w);
    // The temporary file the save went through must be gone once it has succeeded.
    EXPECT_EQ(access((path + ".tmp").c_str(), F_OK), -1);
}

TEST_F(Persist_Fixture, RingRoundTrip) {
    Time_Ring<float>* ring = time_ring_create<float>(1, 60, ts_heap_allocator());
    for (int64_t ts = 0; ts < 30; ++ts) time_ring_insert(ring, ts, float(ts));
    std::string path = file("r.trng");
    ASSERT_EQ(time_ring_save(ring, path.c_str()), Persist_Error::None);
    // 60 float entries of 16 bytes and 44 bytes of header and trailer, 1004 in all.
    EXPECT_EQ(read(path).size(), size_t(60 * 16 + 44));
    Ring_Load<float> l = time_ring_load<float>(path.c_str(), alloc.allocator());
    ASSERT_EQ(l.error, Persist_Error::None);
    EXPECT_EQ(l.ring->capacity, 60);
    EXPECT_EQ(l.ring->current_time, 29);
    // Only 30 of the 60 slots were filled, so this covers the empty ones too.
    EXPECT_EQ(std::memcmp(l.ring->entries, ring->entries, 60 * 16), 0);
    Entry_Lookup<float> e = time_ring_get(l.ring, 29);
    ASSERT_TRUE(e.found);
    EXPECT_EQ(e.entry.close, 29);
    // The value type is part of the file. A float ring asked for as double is refused, and there
    // is no ring to destroy after it.
    EXPECT_EQ(time_ring_load<double>(path.c_str(), alloc.allocator()).error, Persist_Error::Type_Mismatch);
    time_ring_destroy(l.ring);
    time_ring_destroy(ring);
}

// Each damaged header or record gives its own error, checked before any
// allocation that the damaged value could size.
TEST_F(Persist_Fixture, DamagedWheelFilesGiveTheirErrors) {
    std::string good = read(small_wheel_file(*this, "good.twhl"));
    // 548 bytes: a header of 48, tier records of 24 at offsets 48 and 72, 28 entries of 16 from
    // offset 96, and a trailer of 4. The offsets in the cases below rest on this layout.
    ASSERT_EQ(good.size(), size_t(28 * 16 + 2 * 24 + 52));
    // damage is a plain function pointer, which the lambdas convert to because they capture
    // nothing.
    struct Case {
        const char* what;
        void (*damage)(std::string&);
        Persist_Error want;
    };
    // No case repairs the trailer, yet most expect an error other than Checksum_Failed, so the
    // checks of the header and tiers have to come before the checksum. The values sit just past a
    // limit where there is one: 51 bytes against a minimum of 52, slot 20 in a tier of 20, or 21 +
    // 8 = 29 slots against 28 entries. The huge count of 2^62 times 16 bytes would wrap to 0 in 64
    // bits, so a size check that simply multiplied could be fooled. Granularity 5 over 2 fails
    // because each tier must divide evenly into the next.
    const Case cases[] = {
        {"magic", [](std::string& b) { b[0] = 'X'; }, Persist_Error::Invalid_Magic},
        {"version", [](std::string& b) { poke<uint32_t>(b, 4, 2); }, Persist_Error::Version_Mismatch},
        {"value type", [](std::string& b) { b[8] = 1; }, Persist_Error::Type_Mismatch},
        {"51 bytes", [](std::string& b) { b.resize(51); }, Persist_Error::Truncated_File},
        {"one byte short", [](std::string& b) { b.pop_back(); }, Persist_Error::Truncated_File},
        {"one byte long", [](std::string& b) { b.push_back(0); }, Persist_Error::Truncated_File},
        {"no tiers", [](std::string& b) { poke<int32_t>(b, 12, 0); }, Persist_Error::Truncated_File},
        {"ten tiers", [](std::string& b) { poke<int32_t>(b, 12, 10); }, Persist_Error::Truncated_File},
        {"huge entry count", [](std::string& b) { poke<int64_t>(b, 40, int64_t(1) << 62); }, Persist_Error::Truncated_File},
        {"negative entry count", [](std::string& b) { poke<int64_t>(b, 40, -28); }, Persist_Error::Truncated_File},
        {"zero granularity", [](std::string& b) { poke<int64_t>(b, 48, 0); }, Persist_Error::Truncated_File},
        {"granularity not a multiple", [](std::string& b) { poke<int64_t>(b, 48, 2); poke<int64_t>(b, 72, 5); },
         Persist_Error::Truncated_File},
        {"granularity not increasing", [](std::string& b) { poke<int64_t>(b, 72, 1); }, Persist_Error::Truncated_File},
        {"slot counts do not add up", [](std::string& b) { poke<int32_t>(b, 56, 21); }, Persist_Error::Truncated_File},
        {"current slot past the tier", [](std::string& b) { poke<int32_t>(b, 32, 20); }, Persist_Error::Truncated_File},
        {"negative roll-up slot", [](std::string& b) { poke<int32_t>(b, 84, -1); }, Persist_Error::Truncated_File},
        {"roll-up slot past the tier", [](std::string& b) { poke<int32_t>(b, 84, 8); }, Persist_Error::Truncated_File},
        {"entry byte", [](std::string& b) { b[200] ^= 0x40; }, Persist_Error::Checksum_Failed},
        {"trailer", [](std::string& b) { b[b.size() - 1] ^= 1; }, Persist_Error::Checksum_Failed},
    };
    for (const Case& c : cases) {
        // Each case starts from the undamaged bytes, so exactly one kind of damage is tested at a
        // time.
        std::string bytes = good;
        c.damage(bytes);
        std::string path = file("bad.twhl");
        write(path, bytes);
        EXPECT_EQ(load_wheel(path), c.want) << c.what;
    }
    EXPECT_EQ(load_wheel(file("missing.twhl")), Persist_Error::File_Open_Failed);
    // The file is sound; only the type asked for is wrong.
    EXPECT_EQ(time_wheel_load<double>(file("good.twhl").c_str(), alloc.allocator()).error, Persist_Error::Type_Mismatch);
    // 0 makes the very first allocation fail and -1 turns failing off again. With a good file,
    // nothing but memory can stop the load.
    alloc.fail_after = 0;
    EXPECT_EQ(load_wheel(file("good.twhl")), Persist_Error::Allocation_Failed);
    alloc.fail_after = -1;
}

TEST_F(Persist_Fixture, DamagedRingFilesGiveTheirErrors) {
    Time_Ring<float>* ring = time_ring_create<float>(10, 6, ts_heap_allocator());
    // 35 falls in the period starting at 30, so the saved base time is 30.
    time_ring_insert(ring, 35, 1.0f);
    std::string path = file("good.trng");
    ASSERT_EQ(time_ring_save(ring, path.c_str()), Persist_Error::None);
    time_ring_destroy(ring);
    std::string good = read(path);
    struct Case {
        const char* what;
        void (*damage)(std::string&);
        Persist_Error want;
    };
    // The first case is what a wheel file looks like to the ring loader. INT32_MAX entries of 16
    // bytes would ask for about 34 GB, so the capacity must be held against the file's length
    // before it sizes an allocation. A base time of 31 instead of 30 still passes as a number, and
    // only the checksum notices it.
    const Case cases[] = {
        {"magic", [](std::string& b) { std::memcpy(b.data(), "TWHL", 4); }, Persist_Error::Invalid_Magic},
        {"43 bytes", [](std::string& b) { b.resize(43); }, Persist_Error::Truncated_File},
        {"zero capacity", [](std::string& b) { poke<int32_t>(b, 12, 0); }, Persist_Error::Truncated_File},
        {"huge capacity", [](std::string& b) { poke<int32_t>(b, 12, INT32_MAX); }, Persist_Error::Truncated_File},
        {"zero granularity", [](std::string& b) { poke<int64_t>(b, 16, 0); }, Persist_Error::Truncated_File},
        {"base time", [](std::string& b) { b[24] ^= 1; }, Persist_Error::Checksum_Failed},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        write(path, bytes);
        EXPECT_EQ(load_ring(path), c.want) << c.what;
    }
}

// Every single inverted byte from offset 10 on, then random damage of
// several bytes and random lengths: the loader answers with an error and
// never reads or allocates past what the file holds (run under the
// sanitizers).
TEST_F(Persist_Fixture, MutatedFilesNeverCrashTheLoader) {
    std::string good = read(small_wheel_file(*this, "good.twhl"));
    std::string path = file("mutant.twhl");
    // Starts past the magic, the version and the value type at offset 8, whose damage gives errors
    // other than the two accepted below.
    for (size_t at = 10; at < good.size(); ++at) {
        std::string bytes = good;
        // Inverts all eight bits, so the byte is certain to differ from the good one.
        bytes[at] = char(~bytes[at]);
        write(path, bytes);
        Persist_Error e = load_wheel(path);
        EXPECT_TRUE(e == Persist_Error::Checksum_Failed || e == Persist_Error::Truncated_File) << at;
    }
    // The fixed seed lets a failure reported for some iteration be run again.
    std::mt19937 rng(1234);
    for (int it = 0; it < 1500; ++it) {
        std::string bytes = good;
        int edits = 1 + int(rng() % 6);
        for (int k = 0; k < edits; ++k) {
            // Header and tier records take most of the damage: that is where
            // counts and sizes live.
            size_t at = (rng() % 3 == 0) ? rng() % bytes.size() : rng() % 100;
            // The new byte may equal the old one, so a few edits can leave the file unchanged; the
            // comparison with good below allows for that.
            bytes[at] = char(rng());
        }
        // One file in four gets a new length, from empty up to 63 bytes longer than before, with
        // any added bytes all set to one random value.
        if (rng() % 4 == 0) bytes.resize(rng() % (bytes.size() + 64), char(rng()));
        write(path, bytes);
        Persist_Error e = load_wheel(path);
        if (bytes != good) {
            EXPECT_NE(e, Persist_Error::None) << it;
        }
        // The ring loader gets the first 44 to 83 bytes, or fewer if the file is shorter; 44 is
        // the header and trailer of a ring file. The result is not checked: what counts is that
        // the call returns and that TearDown finds nothing still allocated.
        write(path, bytes.substr(0, std::min<size_t>(bytes.size(), 44 + rng() % 40)));
        load_ring(path);
    }
}

// A save writes through "<path>.tmp": a leftover file or a planted link
// under that name neither blocks the save nor receives its bytes.
TEST_F(Persist_Fixture, SaveReplacesALeftoverTempAndNeverFollowsALink) {
    Time_Ring<float>* ring = time_ring_create<float>(1, 4, ts_heap_allocator());
    time_ring_insert(ring, 1, 2.0f);
    std::string path = file("r.trng");
    write(path + ".tmp", "leftover");
    ASSERT_EQ(time_ring_save(ring, path.c_str()), Persist_Error::None);
    EXPECT_EQ(load_ring(path), Persist_Error::None);

    // If the save opened the link under the temporary name, the ring's bytes would land in victim.
    std::string victim = file("victim");
    write(victim, "keep me");
    ASSERT_EQ(symlink(victim.c_str(), (path + ".tmp").c_str()), 0);
    ASSERT_EQ(time_ring_save(ring, path.c_str()), Persist_Error::None);
    EXPECT_EQ(read(victim), "keep me");
    struct stat st;
    // lstat looks at the name itself and does not follow it, so -1 means the link is gone, not
    // merely that its target is missing.
    EXPECT_EQ(lstat((path + ".tmp").c_str(), &st), -1);

    // A failed save leaves the target as it was and no temporary file.
    std::string folder = file("a_folder");
    // A folder cannot be replaced by a file, so this save gets as far as its temporary file and
    // fails at the last step.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(time_ring_save(ring, folder.c_str()), Persist_Error::File_Write_Failed);
    EXPECT_EQ(access((folder + ".tmp").c_str(), F_OK), -1);
    // Here the parent folder is missing, so the temporary file cannot even be opened, which gives
    // the other error.
    EXPECT_EQ(time_ring_save(ring, file("no/such/folder.trng").c_str()), Persist_Error::File_Open_Failed);
    // The wheel's save has to clean up after the same failure as the ring's.
    Time_Wheel<float>* w = time_wheel_create<float>(ts_heap_allocator());
    EXPECT_EQ(time_wheel_save(w, folder.c_str()), Persist_Error::File_Write_Failed);
    EXPECT_EQ(access((folder + ".tmp").c_str(), F_OK), -1);
    time_wheel_destroy(w);
    rmdir(folder.c_str());
    time_ring_destroy(ring);
}

// A file is free to hold any timestamps: a wheel loaded with values at the
// ends of the 64-bit range keeps working without an overflow (the tests run
// with the undefined-behaviour sanitizer).
TEST_F(Persist_Fixture, ExtremeTimestampsFromAFileStayWellDefined) {
    // Each granularity is a larger multiple of the one before, as the loader demands. The last,
    // 2^62, fits only four times into the whole 64-bit range, so stepping even a few periods can
    // overflow.
    const Tier_Config config[] = {{1, 4}, {int64_t(1) << 20, 3}, {int64_t(1) << 40, 2}, {int64_t(1) << 62, 2}};
    struct Case {
        int64_t current_time, epoch, base;
    };
    // The distances between these values do not fit in 64 signed bits: 0 - INT64_MIN is 2^63, one
    // more than INT64_MAX. The first two cases put the current time and the epoch at opposite
    // ends.
    const Case cases[] = {
        {INT64_MAX - 2, INT64_MIN + 7, INT64_MIN},
        {INT64_MIN + 3, INT64_MAX, INT64_MAX - 5},
        {0, INT64_MIN, INT64_MAX},
    };
    for (const Case& c : cases) {
        Time_Wheel<float>* w = time_wheel_create_with_config<float>(config, ts_heap_allocator());
        // The state is set by hand, bypassing the inserts, to get combinations that a file can
        // hold. The slots stay without data.
        w->initialized = true;
        w->current_time = c.current_time;
        w->epoch = c.epoch;
        for (int t = 0; t < 4; ++t) w->tier_base_times[t] = c.base;
        std::string path = file("extreme.twhl");
        ASSERT_EQ(time_wheel_save(w, path.c_str()), Persist_Error::None);
        time_wheel_destroy(w);
        Wheel_Load<float> l = time_wheel_load<float>(path.c_str(), alloc.allocator());
        ASSERT_EQ(l.error, Persist_Error::None);
        Time_Wheel<float>* x = l.wheel;
        // Jumps from one end of the range to the other and back, then to the wheel's own current
        // time at the time of loading.
        for (int64_t ts : {INT64_MAX, INT64_MAX - 1, INT64_MIN, int64_t(0), c.current_time}) {
            time_wheel_insert(x, ts, 1.0f);
            time_wheel_flush_rollups(x);
            for (int t = 0; t < 4; ++t) {
                // The results of these calls are dropped on purpose: the test is that each returns
                // without undefined behaviour, for every tier and with ranges reaching to both
                // ends.
                time_wheel_get(x, ts, t);
                Entry_Range<float> r = time_wheel_range(x, ts, INT64_MAX, t, alloc.allocator());
                // Called whether or not the range needed memory; otherwise the count in TearDown
                // could be off.
                entry_range_free(&r, alloc.allocator());
                aggregate_range(x, t, INT64_MIN, ts);
            }
            find_best_tier(x, ts);
        }
        // The batch is out of order and holds both extremes, so the batch path meets the same
        // jumps as single inserts.
        int64_t ts[] = {INT64_MIN, INT64_MAX, 5, INT64_MAX - 3, -7};
        float vals[] = {1, 2, 3, 4, 5};
        time_wheel_insert_batch<float>(x, ts, vals);
        time_wheel_flush_rollups(x);
        OHLC_Entry<float> out[8];
        time_wheel_export<float>(x, out, Interpolation_Mode::Linear);
        time_wheel_destroy(x);
    }
}
