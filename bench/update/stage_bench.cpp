// Staging a release of 400 files (200 MB) in 8 packages, against libarchive
// extracting the same eight cached zstd archives in this same process (so
// neither side pays for starting programs), and the peak memory of staging.
//
// The peer does the work staging must do: it reads each archive into
// memory, checks its SHA-256 before unpacking, and hashes every file it
// writes. Both sides read the same files, write below the same folder and
// start from a clean disk: the output of the previous run is removed and
// the filesystem synced before the clock starts, so the journal commit our
// manifest's fsync waits for holds only our own run.
#include "bench_smoke.h"
#include <archive.h>
#include <archive_entry.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "update_checksum.h"
#include "update_diff.h"
#include "update_download.h"
#include "update_io.h"
#include "update_staging.h"

#include "peer_ratio.h"

namespace {

constexpr int k_packages = 8;
const int k_files_per_package = bench_size(50, 2);
const size_t k_file_size = bench_size<size_t>(500 * 1000, 10 * 1000);  // 400 files, 200 MB

struct Release_Fixture {
    std::string root;
    std::string cache;
    std::vector<std::string> archives;  // the cached copies staging reads
    Diff_Set diff;
    Release_Manifest manifest;
    size_t largest_archive = 0;

    Release_Fixture() {
        root = std::filesystem::temp_directory_path().string() + "/update_stage_bench_" + std::to_string(getpid());
        cache = root + "/cache";
        std::filesystem::create_directories(cache + "/archives");
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        std::string block(k_file_size, '\0');
        for (int p = 0; p < k_packages; ++p) {
            std::string src = root + "/src" + std::to_string(p);
            for (int f = 0; f < k_files_per_package; ++f) {
                // Half noise, half text: archives compress to roughly half.
                for (size_t i = 0; i < block.size(); ++i) {
                    if ((i / 2048) % 2 == 0) {
                        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
                        block[i] = static_cast<char>(seed);
                    } else {
                        block[i] = "release text "[i % 13];
                    }
                }
                std::string path = src + "/" + (f % 5 == 0 ? "bin/" : "share/p" + std::to_string(p) + "/") +
                                   "file" + std::to_string(f);
                std::filesystem::create_directories(std::filesystem::path(path).parent_path());
                std::ofstream(path, std::ios::binary).write(block.data(), static_cast<std::streamsize>(block.size()));
            }
            std::string archive = root + "/pkg" + std::to_string(p) + ".tar.zst";
            std::string cmd = "tar -C '" + src + "' -cf - . | zstd -q -3 -o '" + archive + "'";
            if (std::system(cmd.c_str()) != 0) std::abort();
            std::string bytes;
            update_read_file(archive, &bytes);
            largest_archive = std::max(largest_archive, bytes.size());
            std::string digest = sha256_to_hex(sha256_of(bytes.data(), bytes.size()));
            std::filesystem::copy_file(archive, get_archive_path(cache, digest));
            std::filesystem::remove(archive);
            std::filesystem::remove_all(src);
            std::string name = "pkg" + std::to_string(p);
            manifest.core[name] = digest;
            diff.entries.push_back(Diff_Entry{name, digest, false});
            archives.push_back(get_archive_path(cache, digest));
        }
        manifest.name = "bench";
    }
    ~Release_Fixture() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

Release_Fixture& fixture() {
    static Release_Fixture f;
    return f;
}

// Empties a run's output folder and writes everything back before the
// clock starts: neither side's timing, nor our manifest's fsync, then pays
// for the other side's files.
void clean_output(const std::string& out) {
    clear_directory_contents(out);
    std::filesystem::create_directories(out);
    int fd = open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

void BM_StageRelease(benchmark::State& state) {
    Release_Fixture& f = fixture();
    std::string staging = f.root + "/staging";
    Lock_File lock;
    for (auto _ : state) {
        state.PauseTiming();
        clean_output(staging);
        state.ResumeTiming();
        if (stage_diff_set(f.diff, f.cache, staging, f.manifest, lock) != Update_Error::None)
            state.SkipWithError("staging failed");
    }
}
BENCHMARK(BM_StageRelease)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(5))->UseRealTime();

// The peer: libarchive unpacking each archive (zstd through its filter) and
// writing every entry to disk, with the same checks staging makes: the
// archive's digest before anything is unpacked, and the digest of every
// file written.
bool libarchive_extract(const std::string& archive_path, const std::string& digest, const std::string& out,
                        std::vector<std::string>* file_digests) {
    std::string bytes;
    if (!update_read_file(archive_path, &bytes)) return false;
    if (sha256_to_hex(sha256_of(bytes.data(), bytes.size())) != digest) return false;
    archive* in = archive_read_new();
    archive_read_support_filter_zstd(in);
    archive_read_support_format_tar(in);
    archive* disk = archive_write_disk_new();
    archive_write_disk_set_options(disk, ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                             ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    bool ok = archive_read_open_memory(in, bytes.data(), bytes.size()) == ARCHIVE_OK;
    archive_entry* entry = nullptr;
    while (ok) {
        int r = archive_read_next_header(in, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) {
            ok = false;
            break;
        }
        std::string path = out + "/" + archive_entry_pathname(entry);
        archive_entry_set_pathname(entry, path.c_str());
        if (archive_write_header(disk, entry) != ARCHIVE_OK) {
            ok = false;
            break;
        }
        const bool is_file = archive_entry_filetype(entry) == AE_IFREG;
        Sha256_Stream* sha = is_file ? sha256_stream_begin() : nullptr;
        const void* block;
        size_t size;
        la_int64_t offset;
        while ((r = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
            if (sha) sha256_stream_add(sha, block, size);
            if (archive_write_data_block(disk, block, size, offset) != ARCHIVE_OK) r = ARCHIVE_FATAL;
        }
        if (sha) file_digests->push_back(sha256_to_hex(sha256_stream_end(sha)));
        if (r != ARCHIVE_EOF || archive_write_finish_entry(disk) != ARCHIVE_OK) ok = false;
    }
    archive_read_free(in);
    archive_write_free(disk);
    return ok;
}

double stage_once_ms(Release_Fixture& f) {
    std::string staging = f.root + "/staging";
    clean_output(staging);
    Lock_File lock;
    bool ok = true;
    double ms = peer_ratio_time_ms(
        [&] { ok = stage_diff_set(f.diff, f.cache, staging, f.manifest, lock) == Update_Error::None; });
    return ok ? ms : -1;
}

double libarchive_once_ms(Release_Fixture& f) {
    std::string out = f.root + "/libarchive_out";
    clean_output(out);
    bool ok = true;
    std::vector<std::string> digests;
    double ms = peer_ratio_time_ms([&] {
        for (size_t i = 0; i < f.archives.size(); ++i)
            ok = libarchive_extract(f.archives[i], f.diff.entries[i].sha256, out, &digests) && ok;
    });
    return ok && digests.size() == static_cast<size_t>(k_packages * k_files_per_package) ? ms : -1;
}

// Peak resident memory of one staging run in a fresh child process, beside
// the allowed bound: 64 MB plus the largest archive plus the largest file.
void BM_StagePeakMemory(benchmark::State& state) {
    Release_Fixture& f = fixture();
    std::string staging = f.root + "/staging_mem";
    long peak_kb = 0;
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            Lock_File lock;
            clear_directory_contents(staging);
            _exit(stage_diff_set(f.diff, f.cache, staging, f.manifest, lock) == Update_Error::None ? 0 : 1);
        }
        int status = 0;
        struct rusage ru {};
        wait4(pid, &status, 0, &ru);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("staging failed");
        peak_kb = ru.ru_maxrss;
    }
    state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024.0;
    state.counters["bound_MB"] = 64.0 + static_cast<double>(f.largest_archive + k_file_size) / (1024.0 * 1024.0);
}
BENCHMARK(BM_StagePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Release_Fixture& f = fixture();
    Peer_Ratio r = peer_ratio_measure(
        7, [&] { return stage_once_ms(f); }, [&] { return libarchive_once_ms(f); });
    peer_ratio_print("staging 8 packages, 400 files, 200 MB", "libarchive + SHA-256 in-process", r, 1.0,
                     "both sides hash every archive before unpacking it and every file they write; ours also "
                     "writes and fsyncs the bundle manifest");
    benchmark::Shutdown();
    return bench_exit_status();
}
