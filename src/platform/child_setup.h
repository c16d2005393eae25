// What a process started by one of our programs must not inherit from its
// starter: changed signal dispositions (an ignored SIGCHLD survives exec and
// breaks the child's own waitpid), a blocked signal mask, and open
// descriptors (sockets, pseudo-terminal masters, lock files).
#pragma once

struct Child_Setup {
    bool new_session = false;  // setsid(): the child outlives its starter's session
    int keep_fd = -1;          // one descriptor above 2 that stays open, or -1
};

// Applies the set-up to the calling process: every catchable signal back to
// its default disposition, an empty signal mask, every descriptor above 2
// but `keep_fd` closed, and a new session when asked. Meant for a freshly
// forked child (or a process about to exec another program); it uses only
// calls that are safe between fork and exec. False only when the new session
// could not be made; everything else has been applied then too.
bool child_setup_apply(const Child_Setup& setup);
