/*
 * Fills a cache of archives named by their SHA-256 digest. A cached file is hashed again before it
 * is accepted; otherwise the archive is fetched through download_file_proc and must match the
 * digest before success is reported.
 */
#include "update_download.h"

#include <unistd.h>

#include "dist.h"
#include "update_checksum.h"

Update_Download_Proc download_file_proc = nullptr;

std::string get_archive_path(const std::string& cache_dir, std::string_view digest) {
    std::string file(digest);
    file += ".tar.zst";
    return dist_path_join(cache_dir, "archives", file);
}

Update_Error download_archive(const std::string& cache_dir, std::string_view server, std::string_view digest) {
    if (!update_digest_text_ok(digest)) return Update_Error::Checksum_Invalid_Format;
    std::string path = get_archive_path(cache_dir, digest);
    if (dist_path_exists(path)) {
        if (verify_file_sha256(path, digest) == Update_Error::None) return Update_Error::None;
        // A copy that fails the check is dropped and fetched anew.
        unlink(path.c_str());
    }
    ensure_dir(dist_path_join(cache_dir, "archives"));
    if (!download_file_proc) return Update_Error::Download_Failed;
    std::string url(server);
    url += "/archives/";
    url += digest;
    url += ".tar.zst";
    Update_Error e = download_file_proc(url, path);
    if (e != Update_Error::None) {
        // Removes whatever a failed transfer left under the final name.
        unlink(path.c_str());
        return e;
    }
    if (verify_file_sha256(path, digest) != Update_Error::None) {
        unlink(path.c_str());
        return Update_Error::Checksum_Mismatch;
    }
    return Update_Error::None;
}
