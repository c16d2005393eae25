// The content-addressed archive cache: cache/archives/<digest>.tar.zst.
#pragma once

#include <string>
#include <string_view>

#include "update_types.h"

// Downloads a URL into a file; the updater sets it to its HTTPS transfer.
// The engine links no HTTP code, so while it is unset downloads fail.
using Update_Download_Proc = Update_Error (*)(const std::string& url, const std::string& dest);
extern Update_Download_Proc download_file_proc;

// cache/archives/<digest>.tar.zst below the cache folder. The digest must
// already have passed update_digest_text_ok.
std::string get_archive_path(const std::string& cache_dir, std::string_view digest);

// Makes sure the cache holds a verified copy of the archive. A digest that
// is not 64 hexadecimal digits is refused with Checksum_Invalid_Format
// before it forms any path or URL.
Update_Error download_archive(const std::string& cache_dir, std::string_view server, std::string_view digest);
