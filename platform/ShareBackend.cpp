#include "platform/ShareBackend.h"

#include <fcntl.h>
#include <iconv.h>
#include <libsmbclient.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/Immortal.h"

namespace plat {
namespace {

// ---- Process-wide libsmbclient state -----------------------------------------

// libsmbclient keeps process-wide state (its configuration, its stack of
// temporary allocations) and, as Debian builds it, offers no thread support
// for it: every call into it, on any context, runs under this one lock.
struct SmbGlobals {
  std::mutex lock;
  char min_protocol[16] = {};  // the range set last
  char max_protocol[16] = {};
};

SmbGlobals& globals() {
  static Immortal<SmbGlobals> g;  // see Immortal.h
  return *g;
}

// Sets libsmbclient's (global) protocol range when it differs from the one
// set last. Under the lock.
void set_protocols(SMBCCTX* ctx, const std::string& min_protocol, const std::string& max_protocol) {
  SmbGlobals& g = globals();
  if (min_protocol == g.min_protocol && max_protocol == g.max_protocol) return;
  if (min_protocol.size() >= sizeof g.min_protocol || max_protocol.size() >= sizeof g.max_protocol) return;
  smbc_setOptionProtocols(ctx, min_protocol.empty() ? nullptr : min_protocol.c_str(),
                          max_protocol.empty() ? nullptr : max_protocol.c_str());
  std::memcpy(g.min_protocol, min_protocol.c_str(), min_protocol.size() + 1);
  std::memcpy(g.max_protocol, max_protocol.c_str(), max_protocol.size() + 1);
}

// Blocks SIGPIPE on this thread for the life of the guard: libsmbclient
// writes to its sockets with writev(), which raises SIGPIPE on a connection
// the server closed, and that must not end the process. A SIGPIPE raised meanwhile is taken
// away before the mask is restored. errno is kept.
class SigPipeGuard {
 public:
  SigPipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~SigPipeGuard() {
    const int saved = errno;
    if (!was_pending_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec now{};
        while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    errno = saved;
  }
  SigPipeGuard(const SigPipeGuard&) = delete;
  SigPipeGuard& operator=(const SigPipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool was_pending_ = false;
};

// Holds the process-wide lock and keeps SIGPIPE away for one call.
class SmbCall {
 public:
  SmbCall() : guard_(globals().lock) {}

 private:
  std::lock_guard<std::mutex> guard_;
  SigPipeGuard pipe_;
};

// ---- Names -------------------------------------------------------------------------

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text in another code; nothing when it cannot be written there.
std::optional<std::string> recode(const char* to, const char* from, std::string_view in) {
  if (is_ascii(in)) return std::string(in);
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 4, '\0');
  char* in_at = const_cast<char*>(in.data());
  size_t in_left = in.size();
  char* out_at = out.data();
  size_t out_left = out.size();
  const size_t r = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

constexpr const char* kNameCode = "CP936";  // the libraries' 8-bit texts (GBK)

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

void append_escaped(std::string* url, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      *url += ch;
    } else {
      *url += '%';
      *url += kHex[c >> 4];
      *url += kHex[c & 15];
    }
  }
}

EntryKind kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISREG(mode)) return EntryKind::kFile;
  return EntryKind::kOther;
}

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  info.kind = kind_of(st.st_mode);
  info.size = info.kind == EntryKind::kFile ? static_cast<uint64_t>(st.st_size) : 0;
  info.modified = static_cast<int64_t>(st.st_mtime);
  return info;
}

// ---- Session ---------------------------------------------------------------------

// The libsmbclient context of a backend (made at its first use), shared by
// the backend and its open files; used only under the process-wide lock.
// libsmbclient keeps one connection per server in it, tests a connection it
// takes from its cache (an echo when it has been idle) and reconnects one
// that is gone.
class Session {
 public:
  explicit Session(ShareOptions options) : options_(std::move(options)) {}
  ~Session() {
    if (ctx_ != nullptr) {
      SmbCall call;
      smbc_free_context(ctx_, 1);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Under an SmbCall. Null when no context can be made.
  SMBCCTX* context() {
    if (ctx_ == nullptr) ctx_ = make_context();
    return ctx_;
  }

 private:
  static void authenticate(SMBCCTX* ctx, const char* /*server*/, const char* /*share*/, char* workgroup,
                           int workgroup_size, char* user, int user_size, char* password, int password_size) {
    const auto* session = static_cast<const Session*>(smbc_getOptionUserData(ctx));
    if (session == nullptr) return;
    const ShareCredentials& c = session->options_.credentials;
    auto put = [](const std::string& value, char* to, int size) {
      if (to == nullptr || size <= 0) return;
      const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
      std::memcpy(to, value.data(), n);
      to[n] = '\0';
    };
    if (!c.workgroup.empty()) put(c.workgroup, workgroup, workgroup_size);
    put(c.user, user, user_size);
    put(c.password, password, password_size);
  }

  SMBCCTX* make_context() {
    SMBCCTX* ctx = smbc_new_context();
    if (ctx == nullptr) return nullptr;
    smbc_setDebug(ctx, 0);
    smbc_setOptionDebugToStderr(ctx, 1);
    smbc_setOptionUserData(ctx, this);
    smbc_setFunctionAuthDataWithContext(ctx, &Session::authenticate);
    smbc_setTimeout(ctx, static_cast<int>(std::clamp<int64_t>(options_.timeout.count(), 1, 3600000)));
    smbc_setOptionNoAutoAnonymousLogin(ctx, 1);
    smbc_setOptionUseKerberos(ctx, 0);
    smbc_setOptionFallbackAfterKerberos(ctx, 1);
    smbc_setOptionUseCCache(ctx, 0);
    if (smbc_init_context(ctx) == nullptr) {
      const int e = errno;
      smbc_free_context(ctx, 1);
      debug_log("share: no libsmbclient context: %s\n", std::strerror(e));
      return nullptr;
    }
    set_protocols(ctx, options_.min_protocol, options_.max_protocol);
    return ctx;
  }

  ShareOptions options_;
  SMBCCTX* ctx_ = nullptr;
};

void log_failure(const char* what, const std::string& url, int e) {
  debug_log("share: %s %s failed: %s\n", what, url.c_str(), std::strerror(e));
}

// ---- Open files ------------------------------------------------------------------

class ShareFile final : public LayerFile {
 public:
  ShareFile(std::shared_ptr<Session> session, SMBCFILE* file, std::string url)
      : session_(std::move(session)), file_(file), url_(std::move(url)) {}
  ~ShareFile() override { close(); }

  int64_t read(void* data, size_t n) override {
    const int64_t got = read_at(data, n, position_);
    if (got > 0) position_ += static_cast<uint64_t>(got);
    return got;
  }

  int64_t read_at(void* data, size_t n, uint64_t offset) override {
    if (file_ == nullptr) return -1;
    SmbCall call;
    SMBCCTX* ctx = session_->context();
    if (!seek_to(ctx, offset)) return -1;
    auto* at = static_cast<char*>(data);
    size_t done = 0;
    while (done < n) {
      const ssize_t got = smbc_getFunctionRead(ctx)(ctx, file_, at + done, n - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        log_failure("read", url_, errno);
        return -1;
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
  }

  bool write(const void* data, size_t n) override {
    if (!write_at(data, n, position_)) return false;
    position_ += n;
    return true;
  }

  bool write_at(const void* data, size_t n, uint64_t offset) override {
    if (file_ == nullptr) return false;
    SmbCall call;
    SMBCCTX* ctx = session_->context();
    if (!seek_to(ctx, offset)) return false;
    const auto* at = static_cast<const char*>(data);
    size_t done = 0;
    while (done < n) {
      const ssize_t put = smbc_getFunctionWrite(ctx)(ctx, file_, at + done, n - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        log_failure("write", url_, put < 0 ? errno : EIO);
        return false;
      }
      done += static_cast<size_t>(put);
    }
    return true;
  }

  bool seek(uint64_t offset) override {
    if (file_ == nullptr) return false;
    position_ = offset;
    return true;
  }

  int64_t size() override {
    if (file_ == nullptr) return -1;
    SmbCall call;
    SMBCCTX* ctx = session_->context();
    struct stat st {};
    if (smbc_getFunctionFstat(ctx)(ctx, file_, &st) != 0) {
      log_failure("size of", url_, errno);
      return -1;
    }
    return static_cast<int64_t>(st.st_size);
  }

  bool truncate(uint64_t length) override {
    if (file_ == nullptr) return false;
    SmbCall call;
    SMBCCTX* ctx = session_->context();
    if (smbc_getFunctionFtruncate(ctx)(ctx, file_, static_cast<off_t>(length)) != 0) {
      log_failure("cut", url_, errno);
      return false;
    }
    return true;
  }

  bool flush() override { return file_ != nullptr; }

  bool close() override {
    if (file_ == nullptr) return false;
    SmbCall call;
    SMBCCTX* ctx = session_->context();
    const bool ok = smbc_getFunctionClose(ctx)(ctx, std::exchange(file_, nullptr)) == 0;
    if (!ok) log_failure("close", url_, errno);
    return ok;
  }

 private:
  bool seek_to(SMBCCTX* ctx, uint64_t offset) {
    if (smbc_getFunctionLseek(ctx)(ctx, file_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      log_failure("seek in", url_, errno);
      return false;
    }
    return true;
  }

  std::shared_ptr<Session> session_;
  SMBCFILE* file_;
  std::string url_;
  uint64_t position_ = 0;
};

// ---- Backend -----------------------------------------------------------------------

class ShareBackend final : public FileBackend {
 public:
  explicit ShareBackend(ShareOptions options) : session_(std::make_shared<Session>(std::move(options))) {}

  std::unique_ptr<LayerFile> open(const std::string& path, OpenMode mode) override {
    const std::string url = share_url(path);
    if (url.empty()) return nullptr;
    int flags = 0;
    switch (mode) {
      case OpenMode::kRead: flags = O_RDONLY; break;
      case OpenMode::kCreate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::kUpdate: flags = O_RDWR; break;
    }
    SMBCFILE* file = nullptr;
    const bool opened = run("open", url, [&](SMBCCTX* ctx) {
      file = smbc_getFunctionOpen(ctx)(ctx, url.c_str(), flags, 0666);
      if (file == nullptr) return false;
      struct stat st {};
      if (smbc_getFunctionFstat(ctx)(ctx, file, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
        smbc_getFunctionClose(ctx)(ctx, file);
        file = nullptr;
        errno = e;
        return false;
      }
      return true;
    });
    if (!opened) return nullptr;
    return std::make_unique<ShareFile>(session_, file, url);
  }

  FileInfo info(const std::string& path) override {
    const std::string url = share_url(path);
    if (url.empty()) return {};
    struct stat st {};
    const bool ok =
        run("look up", url, [&](SMBCCTX* ctx) { return smbc_getFunctionStat(ctx)(ctx, url.c_str(), &st) == 0; });
    return ok ? info_of(st) : FileInfo{};
  }

  bool list(const std::string& path, std::vector<FolderEntry>* entries, ListDetail) override {
    const std::string url = share_url(path);
    if (url.empty()) return false;
    return run("list", url, [&](SMBCCTX* ctx) {
      entries->clear();
      SMBCFILE* dir = smbc_getFunctionOpendir(ctx)(ctx, url.c_str());
      if (dir == nullptr) return false;
      for (;;) {
        struct stat st {};
        const libsmb_file_info* f = smbc_getFunctionReaddirPlus2(ctx)(ctx, dir, &st);
        if (f == nullptr) break;
        const std::string_view server_name = f->name != nullptr ? f->name : "";
        if (server_name.empty() || server_name == "." || server_name == "..") continue;
        std::optional<std::string> name = recode(kNameCode, "UTF-8", server_name);
        if (!name) {
          debug_log("share: %s lists a name that GBK cannot write; left out\n", url.c_str());
          continue;
        }
        FolderEntry entry;
        entry.name = std::move(*name);
        entry.info = info_of(st);
        entry.info_known = true;
        entry.kind = entry.info.kind;
        entries->push_back(std::move(entry));
      }
      smbc_getFunctionClosedir(ctx)(ctx, dir);
      return true;
    });
  }

  bool make_folder(const std::string& path) override {
    const std::string url = share_url(path);
    if (url.empty()) return false;
    return run("make folder", url,
               [&](SMBCCTX* ctx) { return smbc_getFunctionMkdir(ctx)(ctx, url.c_str(), 0777) == 0; });
  }

  bool rename(const std::string& from, const std::string& to) override {
    const std::string from_url = share_url(from);
    const std::string to_url = share_url(to);
    if (from_url.empty() || to_url.empty()) return false;
    return run("rename", from_url, [&](SMBCCTX* ctx) {
      return smbc_getFunctionRename(ctx)(ctx, from_url.c_str(), ctx, to_url.c_str()) == 0;
    });
  }

  bool remove(const std::string& path) override {
    const std::string url = share_url(path);
    if (url.empty()) return false;
    return run("remove", url, [&](SMBCCTX* ctx) {
      if (smbc_getFunctionUnlink(ctx)(ctx, url.c_str()) == 0) return true;
      const int e = errno;
      // A folder (empty) goes too, as the local backend's remove() takes one.
      struct stat st {};
      if (smbc_getFunctionStat(ctx)(ctx, url.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return smbc_getFunctionRmdir(ctx)(ctx, url.c_str()) == 0;
      }
      errno = e;
      return false;
    });
  }

 private:
  // Runs one call under the process-wide lock.
  template <typename Call>
  bool run(const char* what, const std::string& url, Call&& call) {
    SmbCall lock;
    SMBCCTX* ctx = session_->context();
    if (ctx == nullptr) return false;
    errno = 0;
    if (call(ctx)) return true;
    const int e = errno;
    if (e != ENOENT) log_failure(what, url, e);
    errno = e;
    return false;
  }

  std::shared_ptr<Session> session_;
};

}  // namespace

std::string share_url(std::string_view path) {
  if (!is_share_path(path) || path.find('\0') != std::string_view::npos) return {};
  std::vector<std::string_view> names;
  size_t at = 2;
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !is_path_separator(path[end])) ++end;
    if (end > at) names.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  if (names.size() < 2) return {};
  if (!std::all_of(names[0].begin(), names[0].end(), host_char)) return {};
  std::string url = "smb://";
  url += names[0];
  for (size_t i = 1; i < names.size(); ++i) {
    const std::optional<std::string> name = recode("UTF-8", kNameCode, names[i]);
    if (!name) return {};
    url += '/';
    append_escaped(&url, *name);
  }
  return url;
}

std::shared_ptr<FileBackend> make_share_backend(ShareOptions options) {
  return std::make_shared<ShareBackend>(std::move(options));
}

bool install_share_backend(ShareOptions options) {
  return register_file_backend(kSharePrefix, make_share_backend(std::move(options)));
}

void remove_share_backend() { register_file_backend(kSharePrefix, nullptr); }

}  // namespace plat
