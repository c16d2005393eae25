#include "update_staging.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dist.h"
#include "update_bundle_manifest.h"
#include "update_checksum.h"
#include "update_download.h"
#include "update_io.h"
#include "update_sha256_many.h"
#include "update_tar.h"
#include "update_worker.h"
#include "update_zstd.h"

namespace {

Update_Extract_Limits g_limits;

struct Fd_Guard {
    int fd = -1;
    ~Fd_Guard() {
        if (fd >= 0) close(fd);
    }
};

// Walks the folders of a relative path below root_fd without following
// links, making missing ones. Returns the folder's descriptor or -1.
int open_dirs_beneath(int root_fd, const std::string& rel_dir) {
    int fd = dup(root_fd);
    if (fd < 0) return -1;
    size_t i = 0;
    while (i < rel_dir.size()) {
        size_t j = rel_dir.find('/', i);
        if (j == std::string::npos) j = rel_dir.size();
        std::string part = rel_dir.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        mkdirat(fd, part.c_str(), 0755);
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        if (next < 0) return -1;
        fd = next;
    }
    return fd;
}

// Folders below staging already opened, by cleaned relative path ("" is
// staging itself): a release puts hundreds of files in a few folders, and
// walking each file's folders again costs a dozen system calls per file.
// At most k_max_open are held, so a release of many folders cannot run
// the process out of descriptors.
struct Folder_Cache {
    static constexpr size_t k_max_open = 64;
    int staging_fd = -1;
    std::unordered_map<std::string, int> fds;
    ~Folder_Cache() {
        for (auto& [path, fd] : fds) close(fd);
    }
    // The descriptor stays owned by the cache and is valid until the next
    // call; -1 when the folder cannot be made.
    int open(const std::string& rel_dir) {
        auto found = fds.find(rel_dir);
        if (found != fds.end()) return found->second;
        if (fds.size() >= k_max_open) {
            for (auto& [path, fd] : fds) close(fd);
            fds.clear();
        }
        int fd = open_dirs_beneath(staging_fd, rel_dir);
        if (fd >= 0) fds.emplace(rel_dir, fd);
        return fd;
    }
};

// Small files are copied into batches as they stream out and each full
// batch is hashed on the worker thread, while this thread goes on
// decompressing and writing: hashing is about as costly as the rest of
// staging together. On a processor with 512-bit lanes sha256_many hashes
// sixteen files of a batch in about the time of one. Large files would
// fill a batch alone and stream through the one-at-a-time hash here.
constexpr size_t k_batch_bytes = 4u << 20;
constexpr size_t k_batched_file_max = 1u << 20;

struct Hash_Batch {
    struct Pending {
        size_t offset, size, slot;
    };
    std::unique_ptr<char[]> bytes;
    size_t used = 0;
    std::vector<Pending> pending;
    std::vector<Sha256_Digest> results;  // by pending file, once hashed
    uint64_t ticket = 0;                 // the worker's job hashing it; 0: none
};

// Two batches: one fills while the worker hashes the other.
struct Batch_Hasher {
    Update_Worker* worker = nullptr;
    Hash_Batch batches[2];
    int filling = 0;
    std::vector<Sha256_Digest> digests;  // by slot: one per staged file

    Hash_Batch& current() {
        Hash_Batch& b = batches[filling];
        if (!b.bytes) b.bytes = std::make_unique_for_overwrite<char[]>(k_batch_bytes);
        return b;
    }
    // Waits for the batch's hash and moves its digests to their slots.
    void collect(Hash_Batch& b) {
        if (b.ticket == 0) return;
        worker->wait(b.ticket);
        for (size_t i = 0; i < b.pending.size(); ++i) digests[b.pending[i].slot] = b.results[i];
        b.ticket = 0;
        b.pending.clear();
        b.used = 0;
    }
    void hand_over() {
        Hash_Batch& b = batches[filling];
        if (b.pending.empty()) return;
        b.results.assign(b.pending.size(), Sha256_Digest{});
        b.ticket = worker->run([&b] {
            std::vector<Sha256_Job> jobs;
            jobs.reserve(b.pending.size());
            for (size_t i = 0; i < b.pending.size(); ++i)
                jobs.push_back(Sha256_Job{b.bytes.get() + b.pending[i].offset, b.pending[i].size, &b.results[i]});
            sha256_many(jobs.data(), jobs.size());
        });
        filling ^= 1;
        collect(batches[filling]);
    }
    // Room for a file of size bytes (at most k_batched_file_max) in the
    // filling batch; returns its offset there.
    size_t reserve(size_t size) {
        if (current().used + size > k_batch_bytes) hand_over();
        return current().used;
    }
    void finish() {
        hand_over();
        collect(batches[0]);
        collect(batches[1]);
    }
};

// Receives the archive's entries as they stream out of the decompressor:
// each file is written below staging as it arrives and its bytes go to the
// hash batch or through a streamed hash.
struct Staging_Sink {
    Folder_Cache* folders = nullptr;
    std::vector<Bundle_File>* files = nullptr;
    std::vector<size_t>* slots = nullptr;  // digest slot of each listed file
    std::unordered_map<std::string, size_t>* by_path = nullptr;
    Batch_Hasher* hasher = nullptr;
    int fd = -1;
    Sha256_Stream* sha = nullptr;  // large files only
    size_t batch_offset = 0;
    Bundle_File current;

    ~Staging_Sink() { close_current(); }
    void close_current() {
        if (fd >= 0) close(fd);
        fd = -1;
        if (sha) sha256_stream_end(sha);
        sha = nullptr;
    }
};

Update_Error sink_begin(void* user, const Tar_Entry& e) {
    auto* s = static_cast<Staging_Sink*>(user);
    std::string clean = dist_path_clean(e.path);
    if (e.type == '5') {
        s->folders->open(clean);
        return Update_Error::None;
    }
    std::string parent = dist_path_parent(clean);
    std::string name = parent.empty() ? clean : clean.substr(parent.size() + 1);
    const int dir = s->folders->open(parent);
    if (dir < 0) return Update_Error::Staging_Write_Failed;
    s->fd = openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (s->fd < 0) return Update_Error::Staging_Write_Failed;
    const size_t size = static_cast<size_t>(e.size);
    if (size <= k_batched_file_max) {
        s->batch_offset = s->hasher->reserve(size);
    } else {
        s->sha = sha256_stream_begin();
    }
    s->current = Bundle_File{};
    s->current.path = e.path;
    s->current.size = e.size;
    s->current.executable = clean.rfind("bin/", 0) == 0;
    s->current.mode = s->current.executable ? "0o755" : "0o644";
    return Update_Error::None;
}

Update_Error sink_data(void* user, const char* data, size_t size) {
    auto* s = static_cast<Staging_Sink*>(user);
    if (!update_write_all(s->fd, data, size)) return Update_Error::Staging_Write_Failed;
    if (s->sha) {
        sha256_stream_add(s->sha, data, size);
    } else {
        // The header's size bounds the data, and room for it was made.
        Hash_Batch& b = s->hasher->current();
        std::memcpy(b.bytes.get() + b.used, data, size);
        b.used += size;
    }
    return Update_Error::None;
}

Update_Error sink_end(void* user) {
    auto* s = static_cast<Staging_Sink*>(user);
    bool closed = close(s->fd) == 0;
    s->fd = -1;
    Batch_Hasher& h = *s->hasher;
    const size_t slot = h.digests.size();
    h.digests.emplace_back();
    if (s->sha) {
        h.digests[slot] = sha256_stream_end(s->sha);
        s->sha = nullptr;
    } else {
        Hash_Batch& b = h.current();
        b.pending.push_back(Hash_Batch::Pending{s->batch_offset, b.used - s->batch_offset, slot});
    }
    if (!closed) return Update_Error::Staging_Write_Failed;
    // One entry per file: a later package's copy is the one on disk.
    std::string key = dist_path_clean(s->current.path);
    auto found = s->by_path->find(key);
    if (found != s->by_path->end()) {
        (*s->files)[found->second] = std::move(s->current);
        (*s->slots)[found->second] = slot;
    } else {
        s->by_path->emplace(key, s->files->size());
        s->files->push_back(std::move(s->current));
        s->slots->push_back(slot);
    }
    return Update_Error::None;
}

struct Extract_Job {
    Tar_Stream tar;
    Update_Error error = Update_Error::None;
};

bool feed_tar(void* user, const char* data, size_t size) {
    auto* job = static_cast<Extract_Job*>(user);
    job->error = tar_stream_feed(&job->tar, data, size);
    return job->error == Update_Error::None;
}

// A cached archive read and checked against its digest. The next archive
// is read and checked on the worker while this one is extracted, when it
// is small enough to hold beside it: the peak memory stays within one
// archive plus this allowance.
constexpr uint64_t k_read_ahead_max = 32u << 20;

struct Verified_Archive {
    std::string bytes;
    Update_Error error = Update_Error::None;
    uint64_t ticket = 0;  // the worker's job reading it; 0: none
};

Update_Error read_verified(const std::string& path, std::string_view digest, std::string* bytes) {
    if (!update_read_file(path, bytes)) return Update_Error::Staging_Failed;
    // The bytes that get decompressed are the bytes that were verified.
    Sha256_Digest want;
    hex_to_sha256(digest, &want);
    if (sha256_of(bytes->data(), bytes->size()) != want) return Update_Error::Checksum_Mismatch;
    return Update_Error::None;
}

// What one staging run collects across its archives. The worker is the
// last member, so it is stopped before the buffers its jobs fill go.
struct Staged_Files {
    std::vector<Bundle_File> files;
    std::vector<size_t> slots;
    std::unordered_map<std::string, size_t> by_path;
    Batch_Hasher hasher;
    // One archive is extracted while the next is read: two buffers kept
    // across archives, as a fresh buffer per archive costs a page fault and
    // a zeroed page every 4 KiB.
    Verified_Archive archives[2];
    Update_Worker worker;
    Staged_Files() { hasher.worker = &worker; }
};

void read_ahead(const Diff_Entry& entry, const std::string& cache_dir, Staged_Files* staged,
                Verified_Archive* into) {
    if (!update_digest_text_ok(entry.sha256)) return;
    const std::string path = get_archive_path(cache_dir, entry.sha256);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) > k_read_ahead_max) return;
    into->ticket = staged->worker.run(
        [into, path, digest = entry.sha256] { into->error = read_verified(path, digest, &into->bytes); });
}

Update_Error extract_verified(const std::string& compressed, Folder_Cache* folders, Staged_Files* staged,
                              std::string* refused) {
    Staging_Sink sink;
    sink.folders = folders;
    sink.files = &staged->files;
    sink.slots = &staged->slots;
    sink.by_path = &staged->by_path;
    sink.hasher = &staged->hasher;
    Extract_Job job;
    tar_stream_init(&job.tar, g_limits.entry_max, Tar_Sink{sink_begin, sink_data, sink_end, &sink});
    Zstd_Result z =
        zstd_decompress_stream(compressed.data(), compressed.size(), g_limits.archive_output_max, feed_tar, &job);
    if (z == Zstd_Result::Stopped) {
        if (refused && !job.tar.refused_path.empty()) *refused = job.tar.refused_path;
        return job.error;
    }
    if (z != Zstd_Result::Ok) return Update_Error::Bundle_Extract_Failed;
    return tar_stream_finish(&job.tar);
}

// Entry i of the diff: its archive, read here or taken from the read-ahead,
// then the next one's read-ahead, then the extraction.
Update_Error staging_extract_one(const Diff_Set& diff, size_t i, const std::string& cache_dir,
                                 Folder_Cache* folders, Staged_Files* staged, std::string* refused) {
    const Diff_Entry& entry = diff.entries[i];
    if (!update_digest_text_ok(entry.sha256)) return Update_Error::Checksum_Invalid_Format;
    Verified_Archive& archive = staged->archives[i % 2];
    if (archive.ticket != 0) {
        staged->worker.wait(archive.ticket);
        archive.ticket = 0;
    } else {
        archive.error = read_verified(get_archive_path(cache_dir, entry.sha256), entry.sha256, &archive.bytes);
    }
    if (archive.error != Update_Error::None) return archive.error;
    if (i + 1 < diff.entries.size()) read_ahead(diff.entries[i + 1], cache_dir, staged, &staged->archives[(i + 1) % 2]);
    return extract_verified(archive.bytes, folders, staged, refused);
}

void remove_entries(int dir_fd);

void remove_entry_at(int dir_fd, const char* name) {
    struct stat st;
    if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        int sub = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            remove_entries(sub);
            close(sub);
        }
        unlinkat(dir_fd, name, AT_REMOVEDIR);
    } else {
        unlinkat(dir_fd, name, 0);
    }
}

void remove_entries(int dir_fd) {
    int fd = dup(dir_fd);
    if (fd < 0) return;
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    while (struct dirent* ent = readdir(d)) {
        std::string n = ent->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    for (const std::string& n : names) remove_entry_at(dir_fd, n.c_str());
}

}  // namespace

void update_set_extract_limits(const Update_Extract_Limits& limits) { g_limits = limits; }
Update_Extract_Limits update_extract_limits() { return g_limits; }

void clear_directory_contents(const std::string& dir) {
    if (dir.empty()) return;
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    remove_entries(fd);
    close(fd);
}

void remove_directory_recursive(const std::string& dir) {
    if (dir.empty()) return;
    clear_directory_contents(dir);
    rmdir(dir.c_str());
}

Lock_File staged_lock(const Diff_Set& diff, const Release_Manifest& manifest, const Lock_File& lock) {
    Lock_File out;
    out.schema_version = 1;
    out.release = manifest.name;
    for (const auto& [name, digest] : manifest.core) out.packages.emplace(name, digest);
    for (const auto& [name, digest] : lock.packages) {
        auto opt = manifest.optional.find(name);
        if (!manifest.core.count(name) && opt != manifest.optional.end()) out.packages.emplace(name, opt->second);
    }
    for (const Diff_Entry& entry : diff.entries)
        if (manifest.optional.count(entry.name)) out.packages.emplace(entry.name, entry.sha256);
    return out;
}

Update_Error stage_diff_set(const Diff_Set& diff, const std::string& cache_dir, const std::string& staging_dir,
                            const Release_Manifest& manifest, const Lock_File& lock, Stage_Refusal* refusal) {
    if (diff.entries.empty()) return Update_Error::None;
    ensure_dir(staging_dir);
    Fd_Guard staging{open(staging_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (staging.fd < 0) return Update_Error::Staging_Write_Failed;

    Bundle_Manifest bundle;
    {
        Staged_Files staged;
        Folder_Cache folders;
        folders.staging_fd = staging.fd;
        for (size_t i = 0; i < diff.entries.size(); ++i) {
            std::string refused;
            Update_Error e = staging_extract_one(diff, i, cache_dir, &folders, &staged, &refused);
            if (e != Update_Error::None) {
                if (refusal && !refused.empty()) *refusal = Stage_Refusal{diff.entries[i].name, std::move(refused)};
                return e;
            }
        }
        staged.hasher.finish();
        for (size_t i = 0; i < staged.files.size(); ++i)
            staged.files[i].sha256 = sha256_to_hex(staged.hasher.digests[staged.slots[i]]);
        bundle.files = std::move(staged.files);
    }

    bundle.schema_version = 1;
    bundle.release = manifest.name;
    bundle.staged_at = "staged";
    bundle.macos_bundle_mode = false;
    bundle.lock = staged_lock(diff, manifest, lock);
    return write_bundle_manifest(dist_path_join(staging_dir, "bundle_manifest.json"), bundle);
}
