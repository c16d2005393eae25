/*
 * Runs a shell command with its standard input and output on pipes and exchanges one line each way
 * per request. Start fills the Peer_Process, ask uses its streams, and stop closes them and reaps
 * the child.
 */
#include "peer_process.h"

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

bool peer_process_start(Peer_Process* p, const std::string& command) {
    int in[2], out[2];
    if (pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        return false;
    }
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held the write end of out, a read could not see end of file after the peer
    // exits.
    close(in[0]);
    close(out[1]);
    p->pid = pid;
    p->to = fdopen(in[1], "w");
    p->from = fdopen(out[0], "r");
    return p->to && p->from;
}

double peer_process_ask_ms(Peer_Process* p, const std::string& request) {
    if (!p->to || !p->from) return -1;
    std::fputs((request + "\n").c_str(), p->to);
    // Without the flush the request could stay buffered while both sides wait.
    std::fflush(p->to);
    char line[256];
    if (!std::fgets(line, sizeof line, p->from)) return -1;
    char* end = nullptr;
    double ms = std::strtod(line, &end);
    return end == line ? -1 : ms;
}

void peer_process_stop(Peer_Process* p) {
    // Closed before waitpid, or a peer still reading requests would never exit.
    if (p->to) std::fclose(p->to);
    if (p->from) std::fclose(p->from);
    p->to = p->from = nullptr;
    if (p->pid > 0) waitpid(p->pid, nullptr, 0);
    p->pid = -1;
}
