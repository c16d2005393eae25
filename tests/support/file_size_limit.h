// A write that stops part-way, as on a full disk: while one of these lives,
// the process may not write files past `bytes` (writes fail with EFBIG
// instead of raising SIGXFSZ).
#pragma once

#include <sys/resource.h>

#include <csignal>

class File_Size_Limit {
public:
    explicit File_Size_Limit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = bytes;
        active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~File_Size_Limit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    File_Size_Limit(const File_Size_Limit&) = delete;
    File_Size_Limit& operator=(const File_Size_Limit&) = delete;
    bool active() const { return active_; }

private:
    struct rlimit old_ {};
    void (*previous_)(int) = SIG_DFL;
    bool active_ = false;
};
