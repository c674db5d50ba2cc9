// A name server for tests that answers late: it serves the IPv4 address of
// the names it is given on UDP 127.0.0.1:53 of the test's network
// namespace and holds every question about them until the test lets it
// answer (or a minute has passed), so that a look-up really waits on the
// network. Questions about other names are answered at once: no such name.
// ScopedResolverConf points this process's resolver at it.
//
//   testsupport::SlowNameServer dns;
//   ASSERT_TRUE(dns.ok()) << dns.failure();
//   dns.add("bus7.fleet.test", "127.0.0.9");
//   testsupport::ScopedResolverConf conf;
//   ASSERT_TRUE(conf.ok()) << conf.failure();
//   ... a look-up starts; dns.questions() counts it ... dns.answer();
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SlowNameServer {
 public:
  // How long a question is held at most when the test never answers.
  static constexpr std::chrono::seconds kLongestHold{60};

  SlowNameServer() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
      failure_ = std::string("cannot serve 127.0.0.1:53: ") + std::strerror(errno) +
                 " (run the test through scripts/netns-run.sh)";
      return;
    }
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
      failure_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowNameServer() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
      }
      Wake();
      thread_.join();
    }
    for (int fd : {socket_, wake_[0], wake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  SlowNameServer(const SlowNameServer&) = delete;
  SlowNameServer& operator=(const SlowNameServer&) = delete;

  bool ok() const { return thread_.joinable(); }
  const std::string& failure() const { return failure_; }

  void add(const std::string& name, const std::string& ipv4) {
    in_addr address{};
    ::inet_pton(AF_INET, ipv4.c_str(), &address);
    std::lock_guard<std::mutex> guard(lock_);
    names_[Lower(name)] = address.s_addr;
  }
  // Questions about the names given, so far.
  int questions() const {
    std::lock_guard<std::mutex> guard(lock_);
    return questions_;
  }
  // The held questions are answered now, later ones at once.
  void answer() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      holding_ = false;
    }
    Wake();
  }
  // From now on questions about the names are held again.
  void hold() {
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = true;
  }

 private:
  struct Held {
    std::vector<uint8_t> reply;
    sockaddr_in from{};
    std::chrono::steady_clock::time_point until;
  };

  static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  }

  void Wake() {
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &b, 1);
  }

  // The reply to a question: its id and question, the address of a known
  // name (A questions), no record for its other questions, no such name
  // for an unknown name. `known` tells which it was; empty for no question.
  std::vector<uint8_t> Reply(const uint8_t* q, size_t n, bool* known) {
    *known = false;
    if (n < 12 || (q[2] & 0x80) != 0 || q[4] != 0 || q[5] != 1) return {};
    std::string name;
    size_t at = 12;
    while (at < n && q[at] != 0) {
      const size_t label = q[at];
      if (label > 63 || at + 1 + label > n) return {};
      if (!name.empty()) name += '.';
      name.append(reinterpret_cast<const char*>(q + at + 1), label);
      at += 1 + label;
    }
    if (at + 5 > n) return {};
    const size_t question_end = at + 5;
    const uint16_t type = static_cast<uint16_t>(q[at + 1] << 8 | q[at + 2]);
    uint32_t address = 0;
    {
      std::lock_guard<std::mutex> guard(lock_);
      const auto found = names_.find(Lower(name));
      if (found != names_.end()) {
        *known = true;
        address = found->second;
      }
    }
    std::vector<uint8_t> r(q, q + question_end);
    r[2] = static_cast<uint8_t>(0x84 | (q[2] & 0x01));  // a reply, authoritative, recursion as asked
    r[3] = *known ? 0x80 : 0x83;                        // recursion available; no such name
    r[6] = r[7] = r[8] = r[9] = r[10] = r[11] = 0;
    if (*known && type == 1) {
      r[7] = 1;
      const uint8_t answer[] = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4};
      r.insert(r.end(), answer, answer + sizeof answer);
      const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
      r.insert(r.end(), bytes, bytes + 4);
    }
    return r;
  }

  void Send(const Held& h) {
    ::sendto(socket_, h.reply.data(), h.reply.size(), 0, reinterpret_cast<const sockaddr*>(&h.from), sizeof h.from);
  }

  void Serve() {
    std::vector<Held> held;
    for (;;) {
      bool holding;
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (stop_) return;
        holding = holding_;
      }
      const auto now = std::chrono::steady_clock::now();
      for (auto it = held.begin(); it != held.end();) {
        if (!holding || now >= it->until) {
          Send(*it);
          it = held.erase(it);
        } else {
          ++it;
        }
      }
      int wait_ms = -1;
      for (const Held& h : held) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(h.until - now).count() + 1;
        wait_ms = wait_ms < 0 ? static_cast<int>(left) : std::min(wait_ms, static_cast<int>(left));
      }
      pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, wait_ms) < 0 && errno != EINTR) return;
      if ((fds[1].revents & POLLIN) != 0) {
        char drain[64];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
      }
      if ((fds[0].revents & POLLIN) == 0) continue;
      uint8_t query[512];
      Held h;
      socklen_t from_size = sizeof h.from;
      const ssize_t n = ::recvfrom(socket_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&h.from), &from_size);
      if (n <= 0) continue;
      bool known = false;
      h.reply = Reply(query, static_cast<size_t>(n), &known);
      if (h.reply.empty()) continue;
      if (!known) {
        Send(h);
        continue;
      }
      {
        std::lock_guard<std::mutex> guard(lock_);
        ++questions_;
        holding = holding_;
      }
      if (!holding) {
        Send(h);
        continue;
      }
      h.until = std::chrono::steady_clock::now() + kLongestHold;
      held.push_back(std::move(h));
    }
  }

  int socket_ = -1;
  int wake_[2] = {-1, -1};
  std::string failure_;
  mutable std::mutex lock_;
  std::map<std::string, uint32_t> names_;
  int questions_ = 0;
  bool holding_ = true;
  bool stop_ = false;
  std::thread thread_;
};

// This process's resolver asks 127.0.0.1 only, one try with a long wait
// for the answer: a resolv.conf of its own bind-mounted over
// /etc/resolv.conf in the test process's private mount namespace (TestMain.cpp
// makes one), gone with the object.
class ScopedResolverConf {
 public:
  ScopedResolverConf() {
    const char* private_mounts = std::getenv("SOL_TEST_PRIVATE_MOUNTS");
    if (private_mounts == nullptr || std::strcmp(private_mounts, "1") != 0) {
      failure_ = "the test process has no private mount namespace (see TestMain.cpp); run it through scripts/netns-run.sh";
      return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "sol-resolv-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      failure_ = std::string("cannot make a resolver file: ") + std::strerror(errno);
      return;
    }
    ::close(fd);
    file_ = pattern;
    std::ofstream(file_) << "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n";
    if (::mount(file_.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      failure_ = std::string("cannot bind-mount over /etc/resolv.conf: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~ScopedResolverConf() {
    if (mounted_) ::umount2("/etc/resolv.conf", MNT_DETACH);
    std::error_code ec;
    if (!file_.empty()) std::filesystem::remove(file_, ec);
  }
  ScopedResolverConf(const ScopedResolverConf&) = delete;
  ScopedResolverConf& operator=(const ScopedResolverConf&) = delete;

  bool ok() const { return mounted_; }
  const std::string& failure() const { return failure_; }

 private:
  std::string file_;
  std::string failure_;
  bool mounted_ = false;
};

}  // namespace testsupport
