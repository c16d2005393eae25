// Helpers for the update tests: temporary folders, running programs with a
// chosen environment, test archives and the local HTTPS release server.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct Ut_Temp_Dir {
    std::string path;
    explicit Ut_Temp_Dir(const char* tag);
    ~Ut_Temp_Dir();
    Ut_Temp_Dir(const Ut_Temp_Dir&) = delete;
    Ut_Temp_Dir& operator=(const Ut_Temp_Dir&) = delete;
};

std::string ut_source_dir();  // tests/update in the source tree
std::string ut_build_dir();   // the build folder

void ut_write_file(const std::string& path, const std::string& bytes);
std::string ut_read_file(const std::string& path);
bool ut_exists(const std::string& path);
unsigned ut_mode(const std::string& path);
std::string ut_sha256_hex(const std::string& bytes);

struct Ut_Run_Result {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs argv with the data-folder variables cleared and then `env` applied
// ("NAME=value"); standard input is /dev/null.
Ut_Run_Result ut_run(const std::vector<std::string>& argv, const std::vector<std::string>& env);
pid_t ut_spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path);
int ut_wait(pid_t pid);

// Writes an archive from a description (see make_archive.py) and returns its
// bytes.
std::string ut_make_archive(const std::string& out_path, const std::string& json_description);

// Polls for a file for up to `seconds`; for files written by detached
// children.
bool ut_wait_for_file(const std::string& path, int seconds);

// The test authority and certificates, made once per process.
std::string ut_ca_dir();

struct Ut_Https_Server {
    std::string root;  // files served below it; routes.json configures faults
    int port = 0;
    pid_t pid = -1;
    // cert is "server" (127.0.0.1, localhost) or "other" (another name).
    bool start(const std::string& root_dir, const std::string& cert = "server");
    void stop();
    std::string url() const;  // https://127.0.0.1:<port>
    std::vector<std::string> requests() const;
    ~Ut_Https_Server() { stop(); }
};
