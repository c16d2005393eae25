// The updater's HTTPS transfers (libcurl). Only https is spoken, also after
// a redirect, and certificate checking is always on.
#pragma once

#include <string>

#include "update_types.h"

// Caps on what a transfer may bring: the manifest is small text, an archive
// is one package.
constexpr long long k_updater_max_manifest_bytes = 16ll << 20;
constexpr long long k_updater_max_archive_bytes = 1ll << 30;
constexpr long k_updater_max_redirects = 5;

Update_Error curl_fetch_url(const std::string& url, std::string* body);
Update_Error curl_download_file(const std::string& url, const std::string& dest);

size_t buffer_write_callback(char* data, size_t size, size_t count, void* user);
size_t file_write_callback(char* data, size_t size, size_t count, void* user);
