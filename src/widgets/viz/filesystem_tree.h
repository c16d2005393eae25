// The filesystem tree: reads a whole folder hierarchy with a pool of worker
// threads into an FS_Tree (one node per folder; files and links add their
// sizes to the folder that holds them; links are never followed).
#pragma once

#include "vxui_jagged_tree_record.h"

// False (and an empty tree) when the status of `path` cannot be read;
// `error` then holds the errno value (0 on success). Folders that cannot be
// opened stay without children and are counted in `unreadable_folders`.
bool vxui_build_fs_tree_parallel(const char* path, FS_Tree* out, int* error);

// Test seam: the number of worker threads a build starts (8 by default; 0
// makes every thread start fail, as when the process is out of threads).
void fs_tree_set_worker_count(int count);
// Test seam: read every entry as DT_UNKNOWN, as on file systems that do not
// report entry types.
void fs_tree_set_ignore_entry_types(bool ignore);
