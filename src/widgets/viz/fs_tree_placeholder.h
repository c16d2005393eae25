// PLACEHOLDER for the parallel filesystem tree of the editing widgets'
// subsystem, which walks a folder with worker threads. This stand-in walks
// on the calling thread and gives the same shape of result: one node per
// folder (node 0 the folder asked for), files and links adding their sizes
// to the folder that holds them, links never followed. Subfolders are added
// in name order. The real walker replaces this file.
#pragma once

#include "vxui_jagged_tree_record.h"

// False (and an empty tree) when the path's status cannot be read; `error`
// then holds the errno value.
bool vxui_build_fs_tree_parallel(const char* path, FS_Tree* out, int* error);
