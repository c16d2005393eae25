// Reading a folder's entries through getdents64, a buffer at a time, over a
// descriptor the caller opened: the one record loop behind every folder
// walk (the filesystem tree, the finder's index, the process list). Names
// are taken by the record's own length, so any byte but NUL (a newline
// included) stays part of a name. Each walker keeps its own limits and
// what it stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// DT_* values of the entry types the walkers tell apart.
enum : unsigned char { DIR_ENTRY_UNKNOWN = 0, DIR_ENTRY_DIR = 4, DIR_ENTRY_REG = 8, DIR_ENTRY_LNK = 10 };

struct Dir_Entry {
    std::string_view name;  // NUL-terminated in the buffer; valid until the next read
    unsigned char type = DIR_ENTRY_UNKNOWN;
    uint64_t inode = 0;
};

struct Dir_Reader {
    int fd = -1;
    char* buffer = nullptr;  // the caller's
    size_t capacity = 0;
    long filled = 0;
    long at = 0;
    bool ended = false;
    bool failed = false;      // a read failed: the folder may hold more than was listed
    bool hide_types = false;  // every entry reads as DIR_ENTRY_UNKNOWN (to test the status fall-backs)
};

Dir_Reader dir_reader_start(int fd, char* buffer, size_t capacity, bool hide_types = false);
// The next entry other than "." and ".."; false at the end or after a
// failed read (then `failed` is set).
bool dir_reader_next(Dir_Reader* reader, Dir_Entry* out);
// The entry's type from its status, links not followed, when the file
// system gave none; DIR_ENTRY_UNKNOWN when the status cannot be read, and 1
// (a FIFO's value, standing for "some other type") for anything but a
// folder, a file or a link.
unsigned char dir_entry_type(int dir_fd, const Dir_Entry& entry);
