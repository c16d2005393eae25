// A peer that lives in another process and answers one timing per request:
// started once, so its start-up and data loading stay outside every pair.
#pragma once

#include <cstdio>
#include <string>
#include <sys/types.h>

struct Peer_Process {
    pid_t pid = -1;
    FILE* to = nullptr;    // the peer's standard input
    FILE* from = nullptr;  // the peer's standard output
};

// Starts `command` through /bin/sh; false when it could not be started.
bool peer_process_start(Peer_Process* p, const std::string& command);

// Writes one request line and reads one answer line as a number of
// milliseconds; negative when the peer did not answer with a number.
double peer_process_ask_ms(Peer_Process* p, const std::string& request);

// Closes the peer's input (its signal to exit) and waits for it.
void peer_process_stop(Peer_Process* p);
