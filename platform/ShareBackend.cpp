#include "platform/ShareBackend.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <libsmbclient.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <forward_list>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/Immortal.h"
#include "platform/UrlEscape.h"

namespace plat {
namespace {

// ---- Process-wide libsmbclient state -----------------------------------------

// Each recorder share (server and share name) has a libsmbclient context of
// its own, and so a connection and a lock of its own: a call waiting on a
// silent share holds back no call to another share. libsmbclient allows
// that once its thread functions are installed (below), but still keeps
// some state for the whole process, which this lock guards:
//  - making and freeing contexts: a new context sets the process-wide log
//    level and dialect range, and freeing the last one tears libsmbclient's
//    configuration down (the next context builds it again);
//  - the first session after libsmbclient was (re)built: the first
//    connection fills tables of the process lazily and without a lock of
//    its own (the security mechanisms', the character sets'), so until one
//    call has completed every call takes this lock too ("warm", below);
//  - every call, when the thread functions cannot be installed (each call
//    then runs alone, as libsmbclient requires without them).
struct SmbGlobals {
  std::mutex setup;
  bool threads_tried = false;          // under `setup`
  std::atomic<bool> threaded{false};   // thread functions installed
  std::atomic<bool> warm{false};       // a call completed since libsmbclient was built
  size_t contexts = 0;                 // live contexts, under `setup`
  char min_protocol[16] = {};          // the range set last, under `setup`
  char max_protocol[16] = {};
};

SmbGlobals& globals() {
  static Immortal<SmbGlobals> g;  // see Immortal.h
  return *g;
}

// libsmbclient's thread functions (libsamba-util's `smb_thread_functions`,
// version SAMBA_UTIL_0.0.1; the same seven functions libsmbclient.h's
// smbc_thread_impl takes, which Debian's libsmbclient does not export).
// With them, libsmbclient keeps its stack of temporary allocations per
// thread and guards its own shared counters; without them that stack is
// one object of the process and no two calls may overlap.
struct SmbThreadFunctions {
  int (*create_mutex)(const char* name, void** lock, const char* location);
  void (*destroy_mutex)(void* lock, const char* location);
  int (*lock_mutex)(void* lock, int lock_type, const char* location);
  int (*create_tls)(const char* name, void** key, const char* location);
  void (*destroy_tls)(void** key, const char* location);
  int (*set_tls)(void* key, const void* value, const char* location);
  void* (*get_tls)(void* key, const char* location);
};

constexpr int kSmbUnlock = 2;  // lock_type: 1 locks, 2 unlocks

// The mutexes libsmbclient asks for. It makes one more each time it is
// built again (once its last context was freed) and destroys none, so they
// are kept here, reachable, for the life of the process.
struct SmbMutexes {
  std::mutex lock;
  std::forward_list<pthread_mutex_t> made;  // under `lock`; nodes never move
};

SmbMutexes& smb_mutexes() {
  static Immortal<SmbMutexes> mutexes;  // see Immortal.h
  return *mutexes;
}

int smb_create_mutex(const char*, void** lock, const char*) {
  SmbMutexes& m = smb_mutexes();
  std::lock_guard<std::mutex> guard(m.lock);
  try {
    m.made.emplace_front();
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  pthread_mutex_init(&m.made.front(), nullptr);
  *lock = &m.made.front();
  return 0;
}
void smb_destroy_mutex(void* lock, const char*) { pthread_mutex_destroy(static_cast<pthread_mutex_t*>(lock)); }
int smb_lock_mutex(void* lock, int lock_type, const char*) {
  auto* m = static_cast<pthread_mutex_t*>(lock);
  return lock_type == kSmbUnlock ? pthread_mutex_unlock(m) : pthread_mutex_lock(m);
}
int smb_create_tls(const char*, void** key, const char*) {
  auto* k = new (std::nothrow) pthread_key_t;
  if (k == nullptr) return ENOMEM;
  const int e = pthread_key_create(k, nullptr);
  if (e != 0) {
    delete k;
    return e;
  }
  *key = k;
  return 0;
}
void smb_destroy_tls(void** key, const char*) {
  if (*key == nullptr) return;
  auto* k = static_cast<pthread_key_t*>(*key);
  pthread_key_delete(*k);
  delete k;
  *key = nullptr;
}
int smb_set_tls(void* key, const void* value, const char*) {
  return pthread_setspecific(*static_cast<pthread_key_t*>(key), value);
}
void* smb_get_tls(void* key, const char*) {
  return key == nullptr ? nullptr : pthread_getspecific(*static_cast<pthread_key_t*>(key));
}

constexpr SmbThreadFunctions kSmbThreadFunctions = {smb_create_mutex, smb_destroy_mutex, smb_lock_mutex,
                                                    smb_create_tls,   smb_destroy_tls,   smb_set_tls,
                                                    smb_get_tls};

// Installs the thread functions before the process's first call into
// libsmbclient (they must be in place before its first temporary
// allocation). libsamba-util is loaded with libsmbclient, which takes its
// thread functions from there. True when they are in place, also when
// another copy of this layer in the process installed them. Under `setup`.
bool install_thread_functions() {
  void* util = dlopen("libsamba-util.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (util == nullptr) return false;
  constexpr const char* kVersion = "SAMBA_UTIL_0.0.1";
  auto set = reinterpret_cast<int (*)(const SmbThreadFunctions*)>(dlvsym(util, "smb_thread_set_functions", kVersion));
  auto* installed = static_cast<const SmbThreadFunctions* const*>(dlvsym(util, "global_tfp", kVersion));
  bool ok = false;
  if (set != nullptr && installed != nullptr) ok = *installed != nullptr || set(&kSmbThreadFunctions) == 0;
  dlclose(util);  // the library stays: libsmbclient needs it
  return ok;
}

// Sets libsmbclient's (global) protocol range when it differs from the one
// set last. Under `setup`.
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

// ---- Shares ----------------------------------------------------------------------

// One recorder share of a backend: its libsmbclient context (made at its
// first call) and the lock every call on it holds, shared by the backend
// and the share's open files. libsmbclient keeps one connection per server
// in the context, tests a connection it takes from its cache (an echo when
// it has been idle) and reconnects one that is gone.
class ShareLink {
 public:
  explicit ShareLink(const ShareOptions& options) : options_(options) {}
  ~ShareLink() {
    if (ctx_ == nullptr) return;
    SmbGlobals& g = globals();
    SigPipeGuard pipe;
    // Freeing may tear libsmbclient's configuration down, so it runs alone
    // (it leaves each server with a tree disconnect, which waits on a
    // silent one: only the backend's end frees contexts).
    std::lock_guard<std::mutex> setup(g.setup);
    smbc_free_context(ctx_, 1);
    if (--g.contexts == 0) {
      // libsmbclient dropped its configuration with its last context: the
      // next one builds it again, with the range set afresh.
      g.min_protocol[0] = g.max_protocol[0] = '\0';
      g.warm = false;
    }
  }
  ShareLink(const ShareLink&) = delete;
  ShareLink& operator=(const ShareLink&) = delete;

  // Whether calls of different shares may overlap now.
  static bool concurrent() {
    const SmbGlobals& g = globals();
    return g.threaded.load() && g.warm.load();
  }

  // One call on this share: its lock, the process-wide lock where the call
  // may not overlap others (see SmbGlobals), SIGPIPE kept away. context() is
  // the share's context, made on first use (null when none can be made).
  class Call {
   public:
    explicit Call(ShareLink& link) : link_(link), share_(link.lock_), setup_(globals().setup, std::defer_lock) {
      if (!concurrent()) setup_.lock();
    }
    ~Call() {
      // A completed call has filled whatever the first session fills.
      if (ok_ && setup_.owns_lock() && !globals().warm.load()) globals().warm = true;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    SMBCCTX* context() {
      if (link_.ctx_ != nullptr) return link_.ctx_;
      if (setup_.owns_lock()) return link_.make_context();
      // Making the context runs alone; the call goes on alone too when the
      // context is the first of a libsmbclient built again meanwhile.
      setup_.lock();
      SMBCCTX* ctx = link_.make_context();
      if (concurrent()) setup_.unlock();
      return ctx;
    }
    // Tells that the call got its answer.
    void completed(bool ok) { ok_ = ok; }

   private:
    ShareLink& link_;
    std::lock_guard<std::mutex> share_;
    std::unique_lock<std::mutex> setup_;
    SigPipeGuard pipe_;
    bool ok_ = false;
  };

 private:
  static void authenticate(SMBCCTX* ctx, const char* /*server*/, const char* /*share*/, char* workgroup,
                           int workgroup_size, char* user, int user_size, char* password, int password_size) {
    const auto* link = static_cast<const ShareLink*>(smbc_getOptionUserData(ctx));
    if (link == nullptr) return;
    const ShareCredentials& c = link->options_.credentials;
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

  // Under the share's lock and `setup`.
  SMBCCTX* make_context() {
    SmbGlobals& g = globals();
    if (!g.threads_tried) {
      g.threads_tried = true;
      g.threaded = install_thread_functions();
      if (!g.threaded) debug_log("share: libsmbclient without thread functions: share calls take turns\n");
    }
    SMBCCTX* ctx = smbc_new_context();
    if (ctx == nullptr) return nullptr;
    smbc_setDebug(ctx, 0);
    // Process-wide and lasting (libsmbclient logs to standard output unless
    // told): set with the first context, while no call runs.
    if (g.contexts == 0) smbc_setOptionDebugToStderr(ctx, 1);
    smbc_setOptionUserData(ctx, this);
    smbc_setFunctionAuthDataWithContext(ctx, &ShareLink::authenticate);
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
    ++g.contexts;
    set_protocols(ctx, options_.min_protocol, options_.max_protocol);
    ctx_ = ctx;
    return ctx;
  }

  const ShareOptions options_;
  std::mutex lock_;
  SMBCCTX* ctx_ = nullptr;  // under lock_
};

void log_failure(const char* what, const std::string& url, int e) {
  debug_log("share: %s %s failed: %s\n", what, url.c_str(), std::strerror(e));
}

// ---- Open files ------------------------------------------------------------------

class ShareFile final : public LayerFile {
 public:
  ShareFile(std::shared_ptr<ShareLink> link, SMBCFILE* file, std::string url)
      : link_(std::move(link)), file_(file), url_(std::move(url)) {}
  ~ShareFile() override { close(); }

  int64_t read(void* data, size_t n) override {
    const int64_t got = read_at(data, n, position_);
    if (got > 0) position_ += static_cast<uint64_t>(got);
    return got;
  }

  int64_t read_at(void* data, size_t n, uint64_t offset) override {
    if (file_ == nullptr) return -1;
    ShareLink::Call call(*link_);
    SMBCCTX* ctx = call.context();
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
    call.completed(true);
    return static_cast<int64_t>(done);
  }

  bool write(const void* data, size_t n) override {
    if (!write_at(data, n, position_)) return false;
    position_ += n;
    return true;
  }

  bool write_at(const void* data, size_t n, uint64_t offset) override {
    if (file_ == nullptr) return false;
    ShareLink::Call call(*link_);
    SMBCCTX* ctx = call.context();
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
    call.completed(true);
    return true;
  }

  bool seek(uint64_t offset) override {
    if (file_ == nullptr) return false;
    position_ = offset;
    return true;
  }

  int64_t size() override {
    if (file_ == nullptr) return -1;
    ShareLink::Call call(*link_);
    SMBCCTX* ctx = call.context();
    struct stat st {};
    if (smbc_getFunctionFstat(ctx)(ctx, file_, &st) != 0) {
      log_failure("size of", url_, errno);
      return -1;
    }
    call.completed(true);
    return static_cast<int64_t>(st.st_size);
  }

  bool truncate(uint64_t length) override {
    if (file_ == nullptr) return false;
    ShareLink::Call call(*link_);
    SMBCCTX* ctx = call.context();
    if (smbc_getFunctionFtruncate(ctx)(ctx, file_, static_cast<off_t>(length)) != 0) {
      log_failure("cut", url_, errno);
      return false;
    }
    call.completed(true);
    return true;
  }

  bool flush() override { return file_ != nullptr; }

  bool close() override {
    if (file_ == nullptr) return false;
    ShareLink::Call call(*link_);
    SMBCCTX* ctx = call.context();
    const bool ok = smbc_getFunctionClose(ctx)(ctx, std::exchange(file_, nullptr)) == 0;
    if (!ok) log_failure("close", url_, errno);
    call.completed(ok);
    return ok;
  }

 private:
  // The file was opened on the share's context, which therefore exists.
  bool seek_to(SMBCCTX* ctx, uint64_t offset) {
    if (smbc_getFunctionLseek(ctx)(ctx, file_, static_cast<off_t>(offset), SEEK_SET) < 0) {
      log_failure("seek in", url_, errno);
      return false;
    }
    return true;
  }

  std::shared_ptr<ShareLink> link_;
  SMBCFILE* file_;
  std::string url_;
  uint64_t position_ = 0;
};

// ---- Backend -----------------------------------------------------------------------

// "smb://server/share" of a share address, the server in lower case: the
// share whose context serves it.
std::string share_key(const std::string& url) {
  constexpr std::string_view kScheme = "smb://";
  const size_t server_end = url.find('/', kScheme.size());
  if (server_end == std::string::npos) return url;
  const size_t share_end = url.find('/', server_end + 1);
  std::string key = url.substr(0, share_end);
  for (size_t i = kScheme.size(); i < server_end; ++i) {
    key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
  }
  return key;
}

class ShareBackend final : public FileBackend {
 public:
  explicit ShareBackend(ShareOptions options) : options_(std::move(options)) {}

  std::unique_ptr<LayerFile> open(const std::string& path, OpenMode mode) override {
    const std::string url = share_url(path);
    if (url.empty()) return nullptr;
    int flags = 0;
    switch (mode) {
      case OpenMode::kRead: flags = O_RDONLY; break;
      case OpenMode::kCreate: flags = O_RDWR | O_CREAT | O_TRUNC; break;
      case OpenMode::kUpdate: flags = O_RDWR; break;
    }
    const std::shared_ptr<ShareLink> link = link_of(url);
    SMBCFILE* file = nullptr;
    const bool opened = run(*link, "open", url, [&](SMBCCTX* ctx) {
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
    return std::make_unique<ShareFile>(link, file, url);
  }

  FileInfo info(const std::string& path) override {
    const std::string url = share_url(path);
    if (url.empty()) return {};
    struct stat st {};
    const bool ok = run(*link_of(url), "look up", url,
                        [&](SMBCCTX* ctx) { return smbc_getFunctionStat(ctx)(ctx, url.c_str(), &st) == 0; });
    return ok ? info_of(st) : FileInfo{};
  }

  bool list(const std::string& path, std::vector<FolderEntry>* entries, ListDetail) override {
    const std::string url = share_url(path);
    if (url.empty()) return false;
    return run(*link_of(url), "list", url, [&](SMBCCTX* ctx) {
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
    return run(*link_of(url), "make folder", url,
               [&](SMBCCTX* ctx) { return smbc_getFunctionMkdir(ctx)(ctx, url.c_str(), 0777) == 0; });
  }

  // Both names on one share (a rename to another share fails, as on the
  // server).
  bool rename(const std::string& from, const std::string& to) override {
    const std::string from_url = share_url(from);
    const std::string to_url = share_url(to);
    if (from_url.empty() || to_url.empty()) return false;
    return run(*link_of(from_url), "rename", from_url, [&](SMBCCTX* ctx) {
      return smbc_getFunctionRename(ctx)(ctx, from_url.c_str(), ctx, to_url.c_str()) == 0;
    });
  }

  bool remove(const std::string& path) override {
    const std::string url = share_url(path);
    if (url.empty()) return false;
    return run(*link_of(url), "remove", url, [&](SMBCCTX* ctx) {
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
  // The share of an address, made at its first use and kept while the
  // backend lives.
  std::shared_ptr<ShareLink> link_of(const std::string& url) {
    const std::string key = share_key(url);
    std::lock_guard<std::mutex> guard(links_lock_);
    std::shared_ptr<ShareLink>& link = links_[key];
    if (!link) link = std::make_shared<ShareLink>(options_);
    return link;
  }

  // Runs one call on a share's context.
  template <typename Body>
  bool run(ShareLink& link, const char* what, const std::string& url, Body&& body) {
    ShareLink::Call call(link);
    SMBCCTX* ctx = call.context();
    if (ctx == nullptr) return false;
    errno = 0;
    if (body(ctx)) {
      call.completed(true);
      return true;
    }
    const int e = errno;
    if (e != ENOENT) log_failure(what, url, e);
    errno = e;
    return false;
  }

  const ShareOptions options_;
  std::mutex links_lock_;
  std::map<std::string, std::shared_ptr<ShareLink>> links_;  // under links_lock_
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
    append_url_escaped(&url, *name);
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
