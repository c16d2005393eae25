#include "update_staging.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "dist.h"
#include "update_bundle_manifest.h"
#include "update_checksum.h"
#include "update_download.h"
#include "update_io.h"
#include "update_sha256_many.h"
#include "update_tar.h"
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

// Small files are hashed together at the end of a batch rather than one by
// one as they stream out: on a processor without SHA instructions the lanes
// of sha256_many hash sixteen files in about the time of one. Large files
// would leave the lanes idle and stream through the one-at-a-time hash.
constexpr size_t k_batch_bytes = 16u << 20;
constexpr size_t k_batched_file_max = 1u << 20;

struct Hash_Batch {
    struct Pending {
        size_t offset, size, slot;
    };
    std::unique_ptr<char[]> bytes;
    size_t used = 0;
    std::vector<Pending> pending;
    std::vector<Sha256_Digest> digests;  // by slot: one per staged file

    void flush() {
        std::vector<Sha256_Job> jobs;
        jobs.reserve(pending.size());
        for (const Pending& p : pending) jobs.push_back(Sha256_Job{bytes.get() + p.offset, p.size, &digests[p.slot]});
        sha256_many(jobs.data(), jobs.size());
        pending.clear();
        used = 0;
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
    Hash_Batch* batch = nullptr;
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
        Hash_Batch& b = *s->batch;
        if (!b.bytes) b.bytes = std::make_unique_for_overwrite<char[]>(k_batch_bytes);
        if (b.used + size > k_batch_bytes) b.flush();
        s->batch_offset = b.used;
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
        std::memcpy(s->batch->bytes.get() + s->batch->used, data, size);
        s->batch->used += size;
    }
    return Update_Error::None;
}

Update_Error sink_end(void* user) {
    auto* s = static_cast<Staging_Sink*>(user);
    bool closed = close(s->fd) == 0;
    s->fd = -1;
    Hash_Batch& b = *s->batch;
    const size_t slot = b.digests.size();
    b.digests.emplace_back();
    if (s->sha) {
        b.digests[slot] = sha256_stream_end(s->sha);
        s->sha = nullptr;
    } else {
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

// What one staging run collects across its archives.
struct Staged_Files {
    std::vector<Bundle_File> files;
    std::vector<size_t> slots;
    std::unordered_map<std::string, size_t> by_path;
    Hash_Batch batch;
    // One archive at a time, in one buffer kept across archives: a fresh
    // buffer per archive costs a page fault and a zeroed page every 4 KiB.
    std::string compressed;
};

Update_Error staging_extract_one(const Diff_Entry& entry, const std::string& cache_dir, Folder_Cache* folders,
                                 Staged_Files* staged, std::string* refused) {
    if (!update_digest_text_ok(entry.sha256)) return Update_Error::Checksum_Invalid_Format;
    std::string& compressed = staged->compressed;
    if (!update_read_file(get_archive_path(cache_dir, entry.sha256), &compressed)) return Update_Error::Staging_Failed;
    // The bytes that get decompressed are the bytes that were verified.
    Sha256_Digest want;
    hex_to_sha256(entry.sha256, &want);
    if (sha256_of(compressed.data(), compressed.size()) != want) return Update_Error::Checksum_Mismatch;

    Staging_Sink sink;
    sink.folders = folders;
    sink.files = &staged->files;
    sink.slots = &staged->slots;
    sink.by_path = &staged->by_path;
    sink.batch = &staged->batch;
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
        for (const Diff_Entry& entry : diff.entries) {
            std::string refused;
            Update_Error e = staging_extract_one(entry, cache_dir, &folders, &staged, &refused);
            if (e != Update_Error::None) {
                if (refusal && !refused.empty()) *refusal = Stage_Refusal{entry.name, std::move(refused)};
                return e;
            }
        }
        staged.batch.flush();
        for (size_t i = 0; i < staged.files.size(); ++i)
            staged.files[i].sha256 = sha256_to_hex(staged.batch.digests[staged.slots[i]]);
        bundle.files = std::move(staged.files);
    }

    bundle.schema_version = 1;
    bundle.release = manifest.name;
    bundle.staged_at = "staged";
    bundle.macos_bundle_mode = false;
    bundle.lock = staged_lock(diff, manifest, lock);
    return write_bundle_manifest(dist_path_join(staging_dir, "bundle_manifest.json"), bundle);
}
