// Named files: see the header.
#include "named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

Named_File_Result failure(Named_File_Error error, int sys_errno = 0) { return {error, sys_errno}; }

Named_File_Result open_failure(int e, Named_File_Links links) {
    if (e == ENOENT) return failure(Named_File_Error::Not_Found, e);
    // O_NOFOLLOW reports a link at the last element as ELOOP.
    if (e == ELOOP && links == Named_File_Links::Refuse) return failure(Named_File_Error::Symbolic_Link, e);
    // When links are followed, ELOOP means too many links on the way and counts as an ordinary
    // open failure.
    return failure(Named_File_Error::Open_Failed, e);
}

// Reads the `expected` bytes fstat reported, then whatever the file grew
// by since, refusing it once it passes `cap`.
Named_File_Result read_all(int fd, uint64_t expected, uint64_t cap, std::string* out) {
    try {
        // The caller has already checked `expected` against the cap, so this allocation is bounded
        // by it.
        out->resize(static_cast<size_t>(expected));
        size_t got = 0;
        while (got < out->size()) {
            const ssize_t n = ::read(fd, out->data() + got, out->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failure(Named_File_Error::Read_Failed, errno);
            if (n == 0) break;  // cut short since fstat
            got += static_cast<size_t>(n);
        }
        out->resize(got);
        // A file that shrank has already shown its end, so there is no growth to look for.
        if (got < expected) return {};
        // Files such as those under /proc report size 0 yet have content; this loop reads all of
        // it. With a cap of 5000 and 4000 bytes already read, 1000 more are accepted and 1001 are
        // refused.
        char more[4096];
        for (;;) {
            const ssize_t n = ::read(fd, more, sizeof more);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return failure(Named_File_Error::Read_Failed, errno);
            if (n == 0) return {};
            if (out->size() + static_cast<size_t>(n) > cap) return failure(Named_File_Error::Too_Large);
            out->append(more, static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        // Turning the exception into a result lets named_file_read go on to close its descriptor.
        return failure(Named_File_Error::Out_Of_Memory);
    } catch (const std::length_error&) {
        return failure(Named_File_Error::Out_Of_Memory);
    }
}

bool write_all(int fd, std::string_view data) {
    // Linux moves slightly less than 2 GiB in one write, so larger data needs several calls
    // anyway; the loop goes on from `done` after each partial write.
    constexpr size_t max_chunk = size_t(1) << 30;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, std::min(max_chunk, data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // A write that returns 0 sets no errno. Storing one gives the caller a reason to
            // report, and leaving here avoids looping without progress.
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// A fresh name beside `path`, created exclusively and without following a
// link, so nothing already lying there (planted or left by a crash) is
// written through. -1 with errno set when none could be made.
int create_beside(const std::string& path, unsigned mode, std::string* temp) {
    // Shared by all threads, so two of them replacing the same path at once get different names.
    // The process id separates processes, and the nanoseconds make a clash with a leftover of an
    // earlier run unlikely.
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 64; ++attempt) {
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%d.%x%lx.tmp", static_cast<int>(::getpid()),
                      counter.fetch_add(1, std::memory_order_relaxed), static_cast<unsigned long>(now.tv_nsec));
        *temp = path + suffix;
        const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name already in use is worth another try; any other error is returned at once
        // with its errno intact.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string named_file_reason(Named_File_Result result, uint64_t cap) {
    switch (result.error) {
    case Named_File_Error::None: return "no error";
    case Named_File_Error::Symbolic_Link: return "a symbolic link";
    case Named_File_Error::Not_Regular: return "not a regular file";
    case Named_File_Error::Too_Large: return "larger than " + std::to_string(cap) + " bytes";
    case Named_File_Error::Out_Of_Memory: return "out of memory";
    case Named_File_Error::Not_Found:
    case Named_File_Error::Open_Failed:
    case Named_File_Error::Read_Failed:
    case Named_File_Error::Write_Failed:
        // The system's own words are preferred; the general texts below serve results that carry
        // no errno.
        if (result.sys_errno != 0) return std::strerror(result.sys_errno);
        return result.error == Named_File_Error::Not_Found ? "not found" : "input/output error";
    }
    return "unknown error";
}

Named_File_Result named_file_read(const std::string& path, uint64_t cap, std::string* out, Named_File_Links links) {
    out->clear();
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; fstat then gets to
    // refuse it as not regular.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (links == Named_File_Links::Refuse) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return open_failure(errno, links);
    struct stat st {};
    Named_File_Result result;
    // Type and size are taken from the open descriptor, not the path, so the file checked is the
    // file read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) result = failure(Named_File_Error::Read_Failed, errno);
    else if (!S_ISREG(st.st_mode)) result = failure(Named_File_Error::Not_Regular);
    else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > cap) result = failure(Named_File_Error::Too_Large);
    else result = read_all(fd, static_cast<uint64_t>(st.st_size), cap, out);
    ::close(fd);
    // Drops a partly read text and, unlike clear(), gives its memory back too.
    if (!result.ok()) std::string().swap(*out);
    return result;
}

// Writes the data to a temporary file in the same folder and renames it over `path`, so a reader
// opening the path finds either the old content or the new, never a half-written file.
Named_File_Result named_file_replace(const std::string& path, std::string_view data, unsigned mode, bool keep_mode) {
    struct stat st {};
    bool replacing = false;
    // lstat looks at the link itself. Renaming over a link would replace the link and leave its
    // target unchanged, so links are refused here.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) return failure(Named_File_Error::Symbolic_Link);
        if (!S_ISREG(st.st_mode)) return failure(Named_File_Error::Not_Regular);
        replacing = true;
    } else if (errno != ENOENT) {
        return failure(Named_File_Error::Open_Failed, errno);
    }
    std::string temp;
    const int fd = create_beside(path, mode, &temp);
    if (fd < 0) return failure(Named_File_Error::Write_Failed, errno);
    // open() reduces `mode` by the umask, so the old permissions are set explicitly. Only the nine
    // permission bits are carried over, not set-user-ID and the like.
    bool ok = !replacing || !keep_mode || ::fchmod(fd, st.st_mode & 0777) == 0;
    // The data must reach the disk before the rename; otherwise a system crash could leave the new
    // name on an incomplete file.
    ok = ok && write_all(fd, data) && ::fsync(fd) == 0;
    // errno is saved now because close and unlink may overwrite it.
    int e = ok ? 0 : errno;
    // The descriptor is closed in either case, but a close error is recorded only if nothing
    // failed before, so the first cause is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        // Each failure on this path comes before a completed rename, so whatever stood at `path`
        // has not been replaced.
        return failure(Named_File_Error::Write_Failed, e);
    }
    return {};
}
