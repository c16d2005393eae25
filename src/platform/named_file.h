// Reading and replacing files named by a user, a setting or a folder the
// user does not control. A name may turn out to be a FIFO (open and read
// block for ever), a device (/dev/zero reads until memory runs out), or a
// symbolic link planted to redirect a write; every caller gets the same
// checks and the same wording for a refusal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class Named_File_Error : uint8_t {
    None,
    Not_Found,
    Open_Failed,     // permission, a folder in the way, ...: see sys_errno
    Symbolic_Link,   // refused by Named_File_Links::Refuse
    Not_Regular,     // a folder, FIFO, socket or device
    Too_Large,       // above the caller's cap, checked before reading
    Read_Failed,
    Out_Of_Memory,
    Write_Failed,    // creating, writing or renaming the replacement
};

enum class Named_File_Links : uint8_t {
    Follow,  // the type check applies to the file the link names
    Refuse,  // a link at the name itself is refused
};

struct Named_File_Result {
    Named_File_Error error = Named_File_Error::None;
    int sys_errno = 0;  // the failing call's errno, when there was one
    bool ok() const { return error == Named_File_Error::None; }
};

// A short lower-case reason for messages ("not a regular file", "larger
// than 65536 bytes", "No space left on device", ...); `cap` is the limit the
// caller passed, for Too_Large.
std::string named_file_reason(Named_File_Result result, uint64_t cap = 0);

// The whole file into `out` (emptied on failure). The name is opened
// without blocking, its type and size are checked before any byte is read,
// and a file that grows past `cap` while being read is refused as well.
Named_File_Result named_file_read(const std::string& path, uint64_t cap, std::string* out,
                                  Named_File_Links links = Named_File_Links::Follow);

// Replaces the file at `path` with `data`: written whole into a new file
// beside it (created exclusively, so no planted name is followed), flushed,
// then renamed over `path`. A `path` that exists and is not a regular file,
// a symbolic link included, is refused and left as it was; so is every
// earlier content when anything fails. The new file gets `mode` under the
// process's umask, or, with `keep_mode` and a file to replace, that file's
// permission bits (a user's private file stays private).
Named_File_Result named_file_replace(const std::string& path, std::string_view data, unsigned mode = 0644,
                                     bool keep_mode = true);
