// The getdents64 record loop.
#include "dir_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace {

// linux_dirent64: d_ino (8), d_off (8), d_reclen (2), d_type (1), d_name.
constexpr long kNameAt = 19;

}  // namespace

Dir_Reader dir_reader_start(int fd, char* buffer, size_t capacity, bool hide_types) {
    Dir_Reader r;
    r.fd = fd;
    r.buffer = buffer;
    r.capacity = capacity;
    r.hide_types = hide_types;
    return r;
}

bool dir_reader_next(Dir_Reader* r, Dir_Entry* out) {
    for (;;) {
        if (r->ended) return false;
        // A refill happens only when each record in the buffer has been consumed. It overwrites
        // the bytes that earlier names point into.
        if (r->at >= r->filled) {
            const long n = syscall(SYS_getdents64, r->fd, r->buffer, r->capacity);
            if (n <= 0) {
                r->ended = true;
                // Zero bytes is the ordinary end of the folder; a negative result marks the
                // listing as incomplete.
                r->failed = n < 0;
                return false;
            }
            r->filled = n;
            r->at = 0;
        }
        const char* rec = r->buffer + r->at;
        uint16_t reclen;
        // Copied out with memcpy because the caller's char buffer need not be aligned for a 16-bit
        // read.
        std::memcpy(&reclen, rec + 16, sizeof reclen);
        if (reclen <= kNameAt || r->at + reclen > r->filled) {
            // A record the kernel would never write: nothing after it can be trusted.
            r->ended = true;
            r->failed = true;
            return false;
        }
        // Advanced before the "." test, so that its `continue` goes on to the next record instead
        // of meeting the same one again.
        r->at += reclen;
        const char* name = rec + kNameAt;
        // Records are padded after the name, so the name ends at its first NUL, searched for no
        // further than this record.
        out->name = std::string_view(name, strnlen(name, size_t(reclen - kNameAt)));
        if (out->name == "." || out->name == "..") continue;
        std::memcpy(&out->inode, rec, sizeof out->inode);
        out->type = r->hide_types ? static_cast<unsigned char>(DIR_ENTRY_UNKNOWN) : static_cast<unsigned char>(rec[18]);
        return true;
    }
}

unsigned char dir_entry_type(int dir_fd, const Dir_Entry& e) {
    // A type that came with the record saves the status call.
    if (e.type != DIR_ENTRY_UNKNOWN) return e.type;
    struct stat st {};
    // The name ends in a NUL inside the reader's buffer.
    if (fstatat(dir_fd, e.name.data(), &st, AT_SYMLINK_NOFOLLOW) != 0) return DIR_ENTRY_UNKNOWN;
    if (S_ISDIR(st.st_mode)) return DIR_ENTRY_DIR;
    if (S_ISREG(st.st_mode)) return DIR_ENTRY_REG;
    if (S_ISLNK(st.st_mode)) return DIR_ENTRY_LNK;
    return 1;
}
