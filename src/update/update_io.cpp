/*
 * Reads whole files, writes them atomically and prepares text for the fixed-layout writers. The
 * atomic write depends on its order: the data is written and synced under a temporary name,
 * renamed over the target, and then the folder is synced. Reads and writes interrupted by a signal
 * are retried, and short ones continue where they stopped.
 */
#include "update_io.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dist.h"

bool update_read_file(const std::string& path, std::string* out) {
    out->clear();
    if (path.empty()) return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Only a regular file with a known size takes this path; pipes and files that report size 0 go
    // straight to the loop below.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Read straight into the result; the loop below takes any rest.
        size_t want = static_cast<size_t>(st.st_size);
        out->resize(want);
        size_t got = 0;
        while (got < want) {
            ssize_t n = read(fd, out->data() + got, want - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                close(fd);
                out->clear();
                return false;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        out->resize(got);
        // End of file came before the size fstat gave, so the file shrank meanwhile; what was read
        // is the result.
        if (got < want) {
            close(fd);
            return true;
        }
    }
    // After a full read this picks up bytes appended since fstat, and otherwise just sees end of
    // file.
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            out->clear();
            return false;
        }
        if (n == 0) break;
        out->append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

bool update_write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        size_t chunk = size < k_update_max_write ? size : k_update_max_write;
        ssize_t n = write(fd, data, chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Without this a write that makes no progress would loop forever.
        if (n == 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when the byte there does
// not start one (overlong forms, surrogates and values past U+10FFFF count
// as invalid).
size_t utf8_sequence_length(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // C0 and C1 could only start overlong forms, so two-byte sequences begin at C2.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is never read past it.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

void update_append_quoted(std::string& out, std::string_view text) {
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        size_t n = utf8_sequence_length(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Skips a single byte, so decoding resumes at the next one and each invalid byte
            // yields its own U+FFFD.
            ++i;
            continue;
        }
        if (n == 1) {
            char c = text[i];
            switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c; break;
            }
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    out += '"';
}

std::string update_shortened(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return std::string(text);
    static constexpr std::string_view k_cut = "...";
    // Leaves room for the dots: a limit of 64 keeps at most 61 bytes of text.
    size_t keep = max_bytes > k_cut.size() ? max_bytes - k_cut.size() : 0;
    // Back to the start of a character: continuation bytes are 10xxxxxx.
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    std::string out(text.substr(0, keep));
    out += k_cut;
    return out;
}

void update_fsync_parent(const std::string& path) {
    std::string parent = dist_path_parent(path);
    // A bare file name has no parent part; its folder is the current one.
    if (parent.empty()) parent.push_back('.');
    int dfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    fsync(dfd);
    close(dfd);
}

Update_Write_Result update_write_file_atomic(const std::string& path, std::string_view text) {
    std::string tmp = path;
    tmp += ".tmp";
    std::string parent = dist_path_parent(path);
    if (!parent.empty() && !dist_is_dir(parent)) ensure_dir(parent);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return Update_Write_Result::Open_Failed;
    // Synced before the rename, or a crash could leave the new name pointing at incomplete data.
    if (!update_write_all(fd, text.data(), text.size()) || fsync(fd) != 0) {
        close(fd);
        return Update_Write_Result::Write_Failed;
    }
    // Some file systems report a delayed write error only at close, so this must pass before the
    // old file is replaced.
    if (close(fd) != 0) return Update_Write_Result::Write_Failed;
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return Update_Write_Result::Rename_Failed;
    }
    update_fsync_parent(path);
    return Update_Write_Result::Ok;
}
