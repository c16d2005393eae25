// The trace file's developer tests (checks in vxt_test_check.h).
#include "vxt_test.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "log.h"
#include "vxt_reader.h"
#include "vxt_test_check.h"
#include "vxt_writer.h"

namespace {

using Test_Context = VXT_Test_Context;

std::string test_path(Test_Context* t, const char* name) { return t->folder + "/" + name; }

// -1 stands for a failed stat, which keeps a missing file apart from an empty one.
int64_t file_size(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

// Packed as VXT_Header::runtime_version describes, with patch 0: 3.13 is 196608 + 3328 = 199936
// and 3.14 is 196608 + 3584 = 200192.
constexpr uint32_t k_v3_13 = 3 * 65536 + 13 * 256;
constexpr uint32_t k_v3_14 = 3 * 65536 + 14 * 256;

// Null when the identifier is absent, so callers can skip the comparison. The pointer leads into
// the reader's map and ends with vxt_reader_close.
const std::string* string_at(const VXT_Reader& r, uint32_t id) {
    auto it = r.strings.find(id);
    return it == r.strings.end() ? nullptr : &it->second;
}

// ============================================================================
// writer
// ============================================================================

void test_vxt_writer_create(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_writer_create.vxt");
    VXT_Writer w;
    bool ok = vxt_writer_create(&w, path);
    vxt_check_msg(t, ok, "Failed to create writer", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 12345, k_v3_13);
    // Measured before the close, so the header's 64 bytes must already be in the file when
    // vxt_writer_write_header returns.
    int64_t size = file_size(path);
    vxt_check_msg(t, size >= 0, "File should exist", VXT_HERE);
    vxt_check_msg(t, size >= VXT_HEADER_SIZE, "File should have at least header", VXT_HERE);
    vxt_writer_close(&w);
    // Each test removes its own file, because the rmdir at the end of vxt_tests_run works on an
    // empty folder only.
    unlink(path.c_str());
}

void test_vxt_writer_strings(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_writer_strings.vxt");
    VXT_Writer w;
    bool ok = vxt_writer_create(&w, path);
    vxt_check(t, ok, "ok", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, k_v3_13);
    uint32_t id0 = vxt_writer_intern(&w, "main");
    uint32_t id1 = vxt_writer_intern(&w, "process_data");
    uint32_t id2 = vxt_writer_intern(&w, "calculate");
    // Interning the same text again must return the first identifier, 0, and not use up a new one.
    // New texts are numbered from 0 in order of first use.
    uint32_t id3 = vxt_writer_intern(&w, "main");
    vxt_check_eq(t, id0, 0u, "id0", VXT_HERE);
    vxt_check_eq(t, id1, 1u, "id1", VXT_HERE);
    vxt_check_eq(t, id2, 2u, "id2", VXT_HERE);
    vxt_check_eq(t, id3, 0u, "id3", VXT_HERE);
    vxt_writer_close(&w);
    unlink(path.c_str());
}

void test_vxt_writer_events(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_writer_events.vxt");
    VXT_Writer w;
    bool ok = vxt_writer_create(&w, path);
    vxt_check(t, ok, "ok", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, k_v3_13);
    uint32_t main_id = vxt_writer_intern(&w, "main");
    vxt_writer_enter(&w, 0, main_id, 1000);
    // The same function is entered twice before it exits, as in a recursive call. The exits name
    // no function; they carry just a thread and a time.
    vxt_writer_enter(&w, 0, main_id, 2000);
    vxt_writer_exit(&w, 0, 3000);
    vxt_writer_exit(&w, 0, 4000);
    // Read before the close, so the writer has to count records as they are added.
    vxt_check_eq(t, w.events_written, int64_t(4), "writer.events_written", VXT_HERE);
    vxt_writer_close(&w);
    // 4160 is 64 + 4096, the header and one whole chunk. Four small records come nowhere near
    // filling a chunk, so this also requires the writer to pad it to full size.
    vxt_check_msg(t, file_size(path) >= 4160, "Should have header + chunks", VXT_HERE);
    unlink(path.c_str());
}

void test_vxt_writer_samples(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_writer_samples.vxt");
    VXT_Writer w;
    bool ok = vxt_writer_create(&w, path);
    vxt_check(t, ok, "ok", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_SAMPLES, 1, k_v3_14);
    // A braced list is evaluated from left to right, so the three names are interned in the order
    // written.
    VXT_Frame frames[3] = {{vxt_writer_intern(&w, "main"), 10},
                           {vxt_writer_intern(&w, "foo"), 25},
                           {vxt_writer_intern(&w, "bar"), 42}};
    vxt_writer_sample(&w, 1000, frames, 3);
    // One sample counts as one event, however many frames it has.
    vxt_check_eq(t, w.events_written, int64_t(1), "writer.events_written", VXT_HERE);
    vxt_writer_close(&w);
    unlink(path.c_str());
}

// ============================================================================
// reader
// ============================================================================

void test_vxt_reader_nonexistent(Test_Context* t) {
    VXT_Reader r;
    // The failed open leaves the reader reset with fd at -1, so the close below has nothing to
    // release.
    bool r_ok = vxt_reader_open(&r, "/nonexistent/path.vxt");
    vxt_check_msg(t, !r_ok, "Should fail for nonexistent file", VXT_HERE);
    vxt_reader_close(&r);
}

void test_vxt_reader_invalid_magic(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_invalid_magic.vxt");
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // Sixty-four zero bytes pass the length check, and version 0 and tick 0 are both accepted,
        // which leaves the magic as the reason for the refusal.
        uint8_t zeros[VXT_HEADER_SIZE] = {};
        ssize_t n = write(fd, zeros, sizeof zeros);
        (void)n;
        close(fd);
    }
    VXT_Reader r;
    bool r_ok = vxt_reader_open(&r, path);
    vxt_check_msg(t, !r_ok, "Should fail for invalid magic", VXT_HERE);
    vxt_reader_close(&r);
    unlink(path.c_str());
}

// ============================================================================
// round trips
// ============================================================================

void test_vxt_roundtrip_simple(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_roundtrip_simple.vxt");
    VXT_Writer w;
    bool w_ok = vxt_writer_create(&w, path);
    vxt_check(t, w_ok, "w_ok", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 12345, k_v3_13);
    // The order of interning fixes the identifiers compared below: main is 0 and helper is 1.
    uint32_t main_id = vxt_writer_intern(&w, "main");
    uint32_t helper_id = vxt_writer_intern(&w, "helper");
    vxt_writer_enter(&w, 0, main_id, 1000);
    vxt_writer_enter(&w, 0, helper_id, 2000);
    vxt_writer_exit(&w, 0, 3000);
    vxt_writer_exit(&w, 0, 4000);
    // The file has to be closed before it is read back, because the writer puts out its string
    // chunks at close.
    vxt_writer_close(&w);

    VXT_Reader reader;
    bool r_ok = vxt_reader_open(&reader, path);
    vxt_check(t, r_ok, "r_ok", VXT_HERE);
    vxt_check_msg(t, reader.header_valid, "Header should be valid", VXT_HERE);
    vxt_check_eq(t, reader.header.pid, 12345u, "u32(reader.header.pid)", VXT_HERE);
    vxt_check_eq(t, int64_t(reader.strings.size()), int64_t(2), "len(reader.strings)", VXT_HERE);
    // A missing string skips this comparison; the count check above is what reports it.
    if (const std::string* s = string_at(reader, 0)) vxt_check_eq(t, *s, std::string("main"), "reader.strings[0]", VXT_HERE);
    if (const std::string* s = string_at(reader, 1))
        vxt_check_eq(t, *s, std::string("helper"), "reader.strings[1]", VXT_HERE);
    const auto& ev = reader.events;
    vxt_check_eq(t, int64_t(ev.size()), int64_t(4), "len(reader.events)", VXT_HERE);
    // Each index is guarded by the size, so a short result shows up in the count check and does
    // not read past the vector.
    if (ev.size() > 0) {
        vxt_check_eq(t, ev[0].event_type, VXT_Event_Type::Trace_Enter, "reader.events[0].event_type", VXT_HERE);
        vxt_check_eq(t, ev[0].func_id, 0u, "reader.events[0].func_id", VXT_HERE);
    }
    if (ev.size() > 1) {
        vxt_check_eq(t, ev[1].event_type, VXT_Event_Type::Trace_Enter, "reader.events[1].event_type", VXT_HERE);
        vxt_check_eq(t, ev[1].func_id, 1u, "reader.events[1].func_id", VXT_HERE);
    }
    // Exit records hold no function identifier, so the type is all that is compared here.
    if (ev.size() > 2) vxt_check_eq(t, ev[2].event_type, VXT_Event_Type::Trace_Exit, "reader.events[2].event_type", VXT_HERE);
    if (ev.size() > 3) vxt_check_eq(t, ev[3].event_type, VXT_Event_Type::Trace_Exit, "reader.events[3].event_type", VXT_HERE);
    vxt_reader_close(&reader);
    unlink(path.c_str());
}

void test_vxt_roundtrip_samples(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_roundtrip_samples.vxt");
    VXT_Writer w;
    bool w_ok = vxt_writer_create(&w, path);
    vxt_check(t, w_ok, "w_ok", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_SAMPLES, 99999, k_v3_14);
    // Evaluated from left to right, so main gets identifier 0 and foo gets 1, as the frame checks
    // below expect.
    VXT_Frame frames[2] = {{vxt_writer_intern(&w, "main"), 10}, {vxt_writer_intern(&w, "foo"), 20}};
    vxt_writer_sample(&w, 5000, frames, 2);
    vxt_writer_close(&w);

    VXT_Reader reader;
    bool r_ok = vxt_reader_open(&reader, path);
    vxt_check(t, r_ok, "r_ok", VXT_HERE);
    // 99999 does not fit 16 bits; a field cut to that width would give 34463. The check therefore
    // covers more than the low half of the pid.
    vxt_check_eq(t, reader.header.pid, 99999u, "u32(reader.header.pid)", VXT_HERE);
    vxt_check_eq(t, int64_t(reader.events.size()), int64_t(1), "len(reader.events)", VXT_HERE);
    if (!reader.events.empty()) {
        // Refers into reader.events, so it must not be used after the close below.
        const VXT_Event& event = reader.events[0];
        vxt_check_eq(t, event.event_type, VXT_Event_Type::Sample_Stack, "event.event_type", VXT_HERE);
        vxt_check(t, !event.stack.empty(), "event.stack != nil", VXT_HERE);
        vxt_check_eq(t, int64_t(event.stack.size()), int64_t(2), "len(event.stack)", VXT_HERE);
        // Frames must come back in the order they were passed, each with its own line number.
        if (event.stack.size() > 0) {
            vxt_check_eq(t, event.stack[0].func_id, 0u, "u32(event.stack[0].func_id)", VXT_HERE);
            vxt_check_eq(t, event.stack[0].lineno, 10u, "u32(event.stack[0].lineno)", VXT_HERE);
        }
        if (event.stack.size() > 1) {
            vxt_check_eq(t, event.stack[1].func_id, 1u, "u32(event.stack[1].func_id)", VXT_HERE);
            vxt_check_eq(t, event.stack[1].lineno, 20u, "u32(event.stack[1].lineno)", VXT_HERE);
        }
    }
    vxt_reader_close(&reader);
    unlink(path.c_str());
}

void test_vxt_roundtrip_many_events(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_roundtrip_many.vxt");
    VXT_Writer w;
    bool w_ok = vxt_writer_create(&w, path);
    vxt_check(t, w_ok, "w_ok", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, k_v3_13);
    uint32_t id = vxt_writer_intern(&w, "test_func");
    // An enter and an exit take 16 + 12 = 28 bytes, so 1000 pairs need 28000. A chunk holds 4088
    // bytes of payload, so the events spread over at least seven chunks.
    for (int64_t i = 0; i < 1000; ++i) {
        vxt_writer_enter(&w, 0, id, i * 1000);
        vxt_writer_exit(&w, 0, i * 1000 + 500);
    }
    vxt_writer_close(&w);
    VXT_Reader reader;
    bool r_ok = vxt_reader_open(&reader, path);
    vxt_check(t, r_ok, "r_ok", VXT_HERE);
    // The reader parses each chunk by itself, so a record split across two chunks would be lost
    // and the count would fall short of 2000.
    vxt_check_eq(t, int64_t(reader.events.size()), int64_t(2000), "len(reader.events)", VXT_HERE);
    vxt_reader_close(&reader);
    unlink(path.c_str());
}

void test_vxt_roundtrip_many_strings(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_roundtrip_strings.vxt");
    VXT_Writer w;
    bool w_ok = vxt_writer_create(&w, path);
    vxt_check(t, w_ok, "w_ok", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, k_v3_13);
    for (int64_t i = 0; i < 100; ++i) {
        // Each text is new, so the identifier equals i. Interning alternates with events here,
        // which checks that the two kinds of data end up in separate chunks.
        uint32_t id = vxt_writer_intern(&w, "function_" + std::to_string(i));
        vxt_writer_enter(&w, 0, id, i);
        vxt_writer_exit(&w, 0, i + 1);
    }
    vxt_writer_close(&w);
    VXT_Reader reader;
    bool r_ok = vxt_reader_open(&reader, path);
    vxt_check(t, r_ok, "r_ok", VXT_HERE);
    // The entries take 10 * 16 + 90 * 17 = 1690 bytes, so they fit one string chunk. This test is
    // about the number of strings, not about crossing a chunk boundary.
    vxt_check_eq(t, int64_t(reader.strings.size()), int64_t(100), "len(reader.strings)", VXT_HERE);
    // The first, a middle and the last identifier stand for the whole range.
    struct {
        uint32_t id;
        const char* text;
        const char* expression;
    } const expect[] = {{0, "function_0", "reader.strings[0]"},
                        {50, "function_50", "reader.strings[50]"},
                        {99, "function_99", "reader.strings[99]"}};
    for (const auto& e : expect)
        if (const std::string* s = string_at(reader, e.id)) vxt_check_eq(t, *s, std::string(e.text), e.expression, VXT_HERE);
    vxt_reader_close(&reader);
    unlink(path.c_str());
}

void test_vxt_roundtrip_multi_thread(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_roundtrip_threads.vxt");
    VXT_Writer w;
    bool w_ok = vxt_writer_create(&w, path);
    vxt_check(t, w_ok, "w_ok", VXT_HERE);
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, k_v3_13);
    uint32_t id = vxt_writer_intern(&w, "worker");
    vxt_writer_enter(&w, 0, id, 1000);
    vxt_writer_exit(&w, 0, 2000);
    // Thread 1 enters at 1500, before thread 0's exit at 2000, but is written after it. Both
    // threads share one interned name.
    vxt_writer_enter(&w, 1, id, 1500);
    vxt_writer_exit(&w, 1, 2500);
    vxt_writer_enter(&w, 0, id, 3000);
    vxt_writer_exit(&w, 0, 4000);
    vxt_writer_close(&w);
    VXT_Reader reader;
    bool r_ok = vxt_reader_open(&reader, path);
    vxt_check(t, r_ok, "r_ok", VXT_HERE);
    vxt_check_eq(t, int64_t(reader.events.size()), int64_t(6), "len(reader.events)", VXT_HERE);
    // The expected order is the order of writing. Sorting by time would put thread 1's enter
    // second and give 0, 1, 0, 1, 0, 0.
    const uint16_t threads[6] = {0, 0, 1, 1, 0, 0};
    const char* expressions[6] = {"reader.events[0].thread_idx", "reader.events[1].thread_idx",
                                  "reader.events[2].thread_idx", "reader.events[3].thread_idx",
                                  "reader.events[4].thread_idx", "reader.events[5].thread_idx"};
    for (size_t i = 0; i < 6 && i < reader.events.size(); ++i)
        vxt_check_eq(t, reader.events[i].thread_idx, threads[i], expressions[i], VXT_HERE);
    vxt_reader_close(&reader);
    unlink(path.c_str());
}

void test_vxt_complete_flag(Test_Context* t) {
    std::string path = test_path(t, "test_vxt_complete_flag.vxt");
    VXT_Writer w;
    vxt_writer_create(&w, path);
    // No strings or events follow, so this also checks that a trace without any content can be
    // opened.
    vxt_writer_write_header(&w, VXT_FLAGS_CALLS, 1, k_v3_13);
    vxt_writer_close(&w);
    VXT_Reader reader;
    bool r_ok = vxt_reader_open(&reader, path);
    vxt_check(t, r_ok, "r_ok", VXT_HERE);
    // Tested with a mask because the same field also carries the kind of trace: a closed call
    // trace with flags 2 | 4 = 6 passes.
    vxt_check_msg(t, (reader.header.flags & VXT_FLAG_COMPLETE) != 0, "Complete flag should be set", VXT_HERE);
    vxt_reader_close(&reader);
    unlink(path.c_str());
}

}  // namespace

// The first variable that is set and not empty wins. Whether the folder exists is not checked
// here; mkdtemp in vxt_tests_run fails if it does not.
std::string vxt_test_temp_folder() {
    for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
        const char* v = std::getenv(name);
        if (v && *v) return v;
    }
    return "/tmp";
}

int64_t vxt_tests_run() {
    std::printf("Running vxt tests...\n");
    std::fflush(stdout);
    Test_Context t;
    // A folder of our own: fixed file names in a shared temporary folder
    // could be symbolic links planted by another user.
    std::string pattern = vxt_test_temp_folder() + "/vxt_tests.XXXXXX";
    // mkdtemp replaces the six X characters in place, so it needs the string's own writable
    // buffer, and it creates the folder with access for the owner alone.
    if (char* made = mkdtemp(pattern.data())) {
        t.folder = made;
    } else {
        log_write(Log_Level::Error, __FILE__, __LINE__, __func__, "cannot make a folder under %s",
                  vxt_test_temp_folder().c_str());
        // Counted as an error so that the run cannot pass without a folder. The tests still run,
        // with their paths under the placeholder folder.
        t.errors += 1;
        t.folder = "/nonexistent";
    }
    // A new test has to be added here to run. The tests use different file names and fresh readers
    // and writers, so their order does not matter.
    void (*const tests[])(Test_Context*) = {
        test_vxt_writer_create,        test_vxt_writer_strings,        test_vxt_writer_events,
        test_vxt_writer_samples,       test_vxt_reader_nonexistent,    test_vxt_reader_invalid_magic,
        test_vxt_roundtrip_simple,     test_vxt_roundtrip_samples,     test_vxt_roundtrip_many_events,
        test_vxt_roundtrip_many_strings, test_vxt_roundtrip_multi_thread, test_vxt_complete_flag,
    };
    // One context is passed to all of them, so its error count adds up over the whole run.
    for (auto test : tests) test(&t);
    // If a test left a file behind, rmdir fails and the folder stays; the result is ignored and
    // does not change the error count.
    if (t.folder != "/nonexistent") rmdir(t.folder.c_str());
    std::printf("vxt tests complete. Errors: %lld\n", static_cast<long long>(t.errors));
    std::fflush(stdout);
    return t.errors;
}

void vxt_tests() {
    // Returns to the caller when there were no errors; otherwise the process ends here with status
    // 1.
    if (vxt_tests_run() > 0) std::exit(1);
}
