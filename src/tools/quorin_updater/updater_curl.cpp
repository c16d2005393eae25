/*
 * Fetches a URL over HTTPS with libcurl, either into a string or into a file. Both entry points
 * build their handle through the same setup and differ in the write callback, its state and the
 * size cap. While curl_easy_perform runs, libcurl hands each received chunk to the callback, which
 * stores it or returns 0 to abort the transfer. The state lives on the caller's stack, so it has
 * to outlast the handle that points to it. A failed transfer leaves the string empty or removes
 * the file.
 */
#include "updater_curl.h"

#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include "update_io.h"

namespace {

struct Buffer_State {
    std::string buf;
    size_t limit = 0;
};

// The descriptor stays -1 until the destination is opened, which happens after the handle already
// points here.
struct File_State {
    int fd = -1;
    bool error = false;
    long long written = 0;
    long long limit = 0;
};

// The default also takes in a chunk refused by a callback, an announced length over the cap and
// too many redirects.
Update_Error map_curl_result(CURLcode rc) {
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION: return Update_Error::Network_Failed;
    case CURLE_OPERATION_TIMEDOUT: return Update_Error::Network_Timeout;
    default: return Update_Error::Download_Failed;
    }
}

Update_Error map_response_code(long code) {
    if (code == 404) return Update_Error::Manifest_Not_Found;
    if (code >= 400) return Update_Error::Server_Unavailable;
    return Update_Error::None;
}

long long archive_max_bytes() {
#ifdef QUORIN_UPDATER_TEST_HOOKS
    // Test builds only: lets a small archive stand for an oversized one.
    if (const char* m = std::getenv("QUORIN_UPDATER_TEST_ARCHIVE_MAX")) return std::atoll(m);
#endif
    return k_updater_max_archive_bytes;
}

long transfer_timeout_seconds() {
#ifdef QUORIN_UPDATER_TEST_HOOKS
    // Test builds only: lets the stalled-body test end in seconds.
    if (const char* t = std::getenv("QUORIN_UPDATER_TEST_TIMEOUT")) return std::atol(t);
#endif
    // Bounds the whole transfer, connecting included, so a download still receiving data ends at
    // 300 seconds too.
    return 300;
}

CURL* transfer_setup(const std::string& url, curl_write_callback write_fn, void* state, long long max_bytes) {
    CURL* curl = curl_easy_init();
    if (!curl) return nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, k_updater_max_redirects);
    // The manifest carries no signature: its authenticity rests on the
    // verified HTTPS connection, so neither the configured server nor a
    // redirect may move the transfer to plain http.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes libcurl match the certificate against the host name, not just check its
    // chain.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef QUORIN_UPDATER_TEST_HOOKS
    // Test builds only: trust the test authority instead of the system store.
    if (const char* ca = std::getenv("QUORIN_UPDATER_TEST_CA")) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
#endif
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, transfer_timeout_seconds());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // The option is read as a variadic argument, so the value must have exactly the type
    // curl_off_t.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(max_bytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_fn);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, state);
    return curl;
}

}  // namespace

// Reaching the limit exactly is allowed: with a limit of 10 and 8 bytes held, 2 more are stored
// and 3 are refused. An empty chunk returns 0, which equals its size and so is no error to
// libcurl.
size_t buffer_write_callback(char* data, size_t size, size_t count, void* user) {
    size_t n = size * count;
    if (n == 0 || !user) return 0;
    auto* st = static_cast<Buffer_State*>(user);
    // A server that sends no length is held to the cap here.
    if (st->buf.size() + n > st->limit) return 0;
    st->buf.append(data, n);
    return n;
}

size_t file_write_callback(char* data, size_t size, size_t count, void* user) {
    size_t n = size * count;
    if (n == 0 || !user) return 0;
    auto* st = static_cast<File_State*>(user);
    if (st->error) return 0;
    // libcurl enforces the size cap only when the server announces a length.
    if (st->written + static_cast<long long>(n) > st->limit) return 0;
    size_t chunk = n < k_update_max_write ? n : k_update_max_write;
    ssize_t w = write(st->fd, data, chunk);
    if (w < 0 || static_cast<size_t>(w) < n) {
        st->error = true;
        return 0;
    }
    st->written += static_cast<long long>(n);
    return n;
}

// The body is filled only on success, by moving the finished buffer into it.
Update_Error curl_fetch_url(const std::string& url, std::string* body) {
    body->clear();
    Buffer_State st;
    st.buf.reserve(4096);
    st.limit = static_cast<size_t>(k_updater_max_manifest_bytes);
    CURL* curl = transfer_setup(url, buffer_write_callback, &st, k_updater_max_manifest_bytes);
    if (!curl) return Update_Error::Network_Failed;
    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    // The response code belongs to the handle and has to be read before cleanup frees it.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) return map_curl_result(rc);
    Update_Error e = map_response_code(code);
    if (e != Update_Error::None) return e;
    *body = std::move(st.buf);
    return Update_Error::None;
}

Update_Error curl_download_file(const std::string& url, const std::string& dest) {
    File_State st;
    st.limit = archive_max_bytes();
    CURL* curl = transfer_setup(url, file_write_callback, &st, st.limit);
    if (!curl) return Update_Error::Network_Failed;
    // Opened only once the handle exists, so a failed setup leaves an earlier file at dest
    // untouched.
    st.fd = open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (st.fd < 0) {
        curl_easy_cleanup(curl);
        return Update_Error::Staging_Write_Failed;
    }
    CURLcode rc = curl_easy_perform(curl);
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    curl_easy_cleanup(curl);
    // Closed before any result is examined, so no return below leaks the descriptor. Some file
    // systems report a delayed write error only here, so a failed close discards the file.
    bool close_failed = close(st.fd) != 0;
    if (rc != CURLE_OK) {
        unlink(dest.c_str());
        return map_curl_result(rc);
    }
    if (st.error || close_failed) {
        unlink(dest.c_str());
        return Update_Error::IO_Error;
    }
    Update_Error e = map_response_code(code);
    if (e != Update_Error::None) {
        unlink(dest.c_str());
        return e;
    }
    return Update_Error::None;
}
