/*
 * Works through plain system calls in a fixed order: dispositions, mask, descriptors and last the
 * session, the one step whose failure is reported.
 */
#include "child_setup.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void close_from(unsigned first, unsigned last) {
    // With keep_fd 3 the lower range runs from 3 to 2; it is empty, so no call is made.
    if (first > last) return;
    syscall(SYS_close_range, first, last, 0u);
}

}  // namespace

bool child_setup_apply(const Child_Setup& setup) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);

    if (setup.keep_fd >= 3) {
        close_from(3u, unsigned(setup.keep_fd) - 1u);
        close_from(unsigned(setup.keep_fd) + 1u, ~0u);
    } else {
        close_from(3u, ~0u);
    }
    if (setup.new_session && setsid() < 0) return false;
    return true;
}
