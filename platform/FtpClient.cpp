/*
 * Each public call checks its arguments, builds an escaped URL, takes a fresh curl handle from
 * make_easy and performs it once, so calls share no connection, just the one-time start of curl. A
 * Transfer or StartRead on the call's stack links curl's C callbacks to the file, the buffer or
 * the progress function, and must stay valid while curl_easy_perform runs. A callback ends a
 * transfer early through its return value; the call then reads the CURLcode and returns false or
 * -1.
 */
#include "platform/FtpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/UrlEscape.h"

namespace plat {
namespace {

std::once_flag g_curl_once;  // trivially destructible
bool g_curl_ready = false;

// call_once makes concurrent first callers wait for the one initialisation. Its result is kept, so
// a failed start is not tried again and make_easy then returns null on each call.
bool curl_ready() {
  std::call_once(g_curl_once, [] { g_curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return g_curl_ready;
}

// ':', '@', '/' and '%' are refused, so the text stays the host part of the URL and cannot add a
// port, an account or a path.
bool address_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

bool usable_address(std::string_view address) {
  return !address.empty() && std::all_of(address.begin(), address.end(), address_char);
}

// FTP commands are text lines, so a CR or LF in a name would end the command early. The cast
// matters where char is signed: byte 0xE9 would be negative, compare below 0x20 and be refused.
bool usable_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\';
  });
}

// ftp://address:port/[folder/]name, the names escaped (so a name is sent as
// it stands, and a folder is one CWD).
std::string ftp_url(std::string_view address, uint16_t port, std::string_view name, std::string_view folder = {}) {
  std::string url = "ftp://";
  url += address;
  url += ':';
  url += std::to_string(port);
  url += '/';
  if (!folder.empty()) {
    append_url_escaped(&url, folder);
    url += '/';
  }
  append_url_escaped(&url, name);
  return url;
}

// Rounds up, with a minimum of 1, because curl takes these limits in seconds and 0 would not mean
// a short limit: 1500 ms gives 2, 10000 ms gives 10, 0 ms gives 1.
long whole_seconds(std::chrono::milliseconds t) {
  return static_cast<long>(std::max<int64_t>(1, (t.count() + 999) / 1000));
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// A handle for one call, set up for passive FTP with the account and the
// time-outs; the error text goes to `error`.
Easy make_easy(const std::string& url, const FtpSettings& s, char* error) {
  if (!curl_ready()) return nullptr;
  Easy h(curl_easy_init());
  if (!h) return nullptr;
  CURL* c = h.get();
  // curl copies string options, so the callers may pass a temporary URL. The error buffer is not
  // copied: it must outlive the handle, which is why callers declare it first.
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // never through a proxy of the environment
  curl_easy_setopt(c, CURLOPT_USERNAME, s.user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
  // Keeps curl from using signals for its time-outs, which would disturb a process with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // At least 1, since 0 would select curl's own, much longer default.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, s.connect_timeout.count())));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, whole_seconds(s.stall_timeout));
  // Less than 1 byte per second over the stall time counts as a stall, so a slow transfer that
  // still moves is not cut off.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, whole_seconds(s.stall_timeout));
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L);
  curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
  // The path goes into the transfer command itself, without a CWD before it; ftp_read_start
  // overrides this.
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  error[0] = '\0';
  return h;
}

// The views need not end in a null character, so they are copied for %s. curl's detailed text is
// preferred; the general text for the code serves when the buffer is empty.
void log_failure(const char* what, std::string_view name, std::string_view address, CURLcode rc,
                 const char* error) {
  const std::string n(name);
  const std::string a(address);
  debug_log("ftp: %s%s%s at %s failed: %s\n", what, n.empty() ? "" : " ", n.c_str(), a.c_str(),
            error[0] != '\0' ? error : curl_easy_strerror(rc));
}

// For a put, the file is open before the transfer starts; for a fetch it stays null until on_data
// gets the first bytes.
struct Transfer {
  const FtpProgress* progress = nullptr;
  std::unique_ptr<LayerFile> file;
  std::string destination;
  bool file_failed = false;
};

// curl passes both directions at once, and upload figures above zero select the upload pair:
// up_total 500 with up_now 200 reports (200, 500). A callback that returns false becomes 1, which
// makes curl abort.
int on_progress(void* data, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total, curl_off_t up_now) {
  const auto* t = static_cast<const Transfer*>(data);
  if (t->progress == nullptr || !*t->progress) return 0;
  const bool upload = up_total > 0 || up_now > 0;
  const curl_off_t now = upload ? up_now : down_now;
  const curl_off_t total = upload ? up_total : down_total;
  return (*t->progress)(static_cast<uint64_t>(std::max<curl_off_t>(0, now)),
                        static_cast<uint64_t>(std::max<curl_off_t>(0, total)))
             ? 0
             : 1;
}

// The destination is opened at the first data, so a failed log-on or a missing remote file leaves
// an existing destination untouched.
size_t on_data(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t->file) {
    t->file = file_open(t->destination, OpenMode::kCreate);
    if (!t->file) {
      t->file_failed = true;
      return 0;  // not n: an error
    }
  }
  if (!t->file->write(data, n)) {
    t->file_failed = true;
    return 0;  // not n: an error
  }
  return n;
}

// A result of 0 tells curl that the file has ended, so a read error needs the separate abort code.
size_t on_upload(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const int64_t got = t->file->read(data, size * count);
  if (got < 0) {
    t->file_failed = true;
    return CURL_READFUNC_ABORT;
  }
  return static_cast<size_t>(got);
}

// curl calls the progress function only once NOPROGRESS is cleared; without a callback the handle
// keeps its silent default.
void watch_progress(CURL* c, Transfer* t) {
  if (t->progress == nullptr || !*t->progress) return;
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, t);
}

}  // namespace

bool ftp_probe(std::string_view address, const FtpSettings& settings) {
  if (!usable_address(address)) return false;
  char error[CURL_ERROR_SIZE];
  Easy h = make_easy(ftp_url(address, settings.port, ""), settings, error);
  if (!h) return false;
  // Connect and log on, then stop: no transfer.
  curl_easy_setopt(h.get(), CURLOPT_CONNECT_ONLY, 1L);
  const CURLcode rc = curl_easy_perform(h.get());
  if (rc != CURLE_OK) {
    log_failure("probe", "", address, rc, error);
    return false;
  }
  return true;
}

bool ftp_fetch(std::string_view address, std::string_view name, std::string_view destination,
               const FtpSettings& settings, const FtpProgress& progress) {
  if (!usable_address(address) || !usable_name(name) || destination.empty()) return false;
  char error[CURL_ERROR_SIZE];
  Easy h = make_easy(ftp_url(address, settings.port, name), settings, error);
  if (!h) return false;
  Transfer t;
  t.progress = &progress;
  t.destination = std::string(destination);
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &on_data);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &t);
  watch_progress(h.get(), &t);
  const CURLcode rc = curl_easy_perform(h.get());
  if (rc != CURLE_OK) {
    log_failure("fetch", name, address, rc, error);
    return false;
  }
  // An empty file sends no data: the destination is made now.
  if (!t.file) t.file = file_open(t.destination, OpenMode::kCreate);
  // The result of close() counts too, so an error reported only at closing still fails the fetch.
  if (!t.file || !t.file->close()) {
    debug_log("ftp: fetch %s: the destination cannot be written\n", t.destination.c_str());
    return false;
  }
  return true;
}

namespace {

struct StartRead {
  uint8_t* buffer = nullptr;
  size_t capacity = 0;
  size_t filled = 0;
};

// Returning less than n makes curl stop with CURLE_WRITE_ERROR. With capacity 100 and 90 filled, a
// block of 30 gives 10 bytes to the buffer and returns 0.
size_t on_start_data(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<StartRead*>(user);
  const size_t n = size * count;
  const size_t take = std::min(n, r->capacity - r->filled);
  std::copy_n(data, take, r->buffer + r->filled);
  r->filled += take;
  return r->filled < r->capacity ? n : 0;  // full: end the transfer
}

}  // namespace

int64_t ftp_read_start(std::string_view address, std::string_view folder, std::string_view name, void* buffer,
                       size_t capacity, const FtpSettings& settings) {
  if (!usable_address(address) || !usable_name(name) || (!folder.empty() && !usable_name(folder)) ||
      buffer == nullptr || capacity == 0) {
    return -1;
  }
  char error[CURL_ERROR_SIZE];
  Easy h = make_easy(ftp_url(address, settings.port, name, folder), settings, error);
  if (!h) return -1;
  StartRead r;
  r.buffer = static_cast<uint8_t*>(buffer);
  r.capacity = capacity;
  curl_easy_setopt(h.get(), CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
  curl_easy_setopt(h.get(), CURLOPT_WRITEFUNCTION, &on_start_data);
  curl_easy_setopt(h.get(), CURLOPT_WRITEDATA, &r);
  const CURLcode rc = curl_easy_perform(h.get());
  // A write error with a full buffer is the intended early end, also for a file of exactly
  // `capacity` bytes; other errors are failures.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && r.filled == capacity)) {
    log_failure("read", name, address, rc, error);
    return -1;
  }
  return static_cast<int64_t>(r.filled);
}

bool ftp_put(std::string_view address, std::string_view source, std::string_view name,
             const FtpSettings& settings, const FtpProgress& progress) {
  if (!usable_address(address) || !usable_name(name)) return false;
  Transfer t;
  t.progress = &progress;
  // The source is opened and measured before connecting, so an unreadable source fails without
  // reaching the server.
  t.file = file_open(source, OpenMode::kRead);
  if (!t.file) return false;
  const int64_t size = t.file->size();
  if (size < 0) return false;
  char error[CURL_ERROR_SIZE];
  Easy h = make_easy(ftp_url(address, settings.port, name), settings, error);
  if (!h) return false;
  curl_easy_setopt(h.get(), CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h.get(), CURLOPT_READFUNCTION, &on_upload);
  curl_easy_setopt(h.get(), CURLOPT_READDATA, &t);
  curl_easy_setopt(h.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  watch_progress(h.get(), &t);
  const CURLcode rc = curl_easy_perform(h.get());
  if (rc != CURLE_OK) {
    log_failure("put", name, address, rc, error);
    return false;
  }
  return !t.file_failed;
}

}  // namespace plat
