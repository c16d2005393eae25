// A file descriptor with one owner, closed when the owner goes. Shared
// through a shared_ptr where several pieces of work need one open folder.
#pragma once

#include <unistd.h>

struct Owned_Fd {
    int fd = -1;
    explicit Owned_Fd(int descriptor) : fd(descriptor) {}
    Owned_Fd(const Owned_Fd&) = delete;
    Owned_Fd& operator=(const Owned_Fd&) = delete;
    ~Owned_Fd() {
        if (fd >= 0) ::close(fd);
    }
};
