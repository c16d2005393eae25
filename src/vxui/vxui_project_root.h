// The folder of the system's source tree, for the default folder of the
// filesystem benchmark. Nothing that is read as code or data comes from
// this walk: a tree of this shape can be any cloned repository. Found once
// per process.
#pragma once

#include <string>

// A folder holding a "Makefile" or "CMakeLists.txt" (any kind of entry)
// together with "src" and "bin" directories. An empty path never is.
bool is_project_root(const std::string& dir);

// The search itself, without the cache: `vx_root` (VX_ROOT, may be null)
// when it is a root, never walked upward; otherwise `cwd` and each of its
// ancestors up to the file-system root, nearest first. Empty when none.
std::string project_root_search(const char* vx_root, const std::string& cwd);

// project_root_search over VX_ROOT and the working folder, run on the first
// call only (concurrent first callers wait for it); every call returns the
// cached answer. Empty means no root; the string lives for the process.
const std::string& find_project_root();
