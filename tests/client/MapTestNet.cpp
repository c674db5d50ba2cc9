/*
 * Points the IPv4 default route at loopback and serves one fixed picture over HTTP from a
 * background thread. The constructor binds the socket and starts that thread, which polls a
 * wake-up descriptor, the listening socket and the open connections together. Paths it reads go
 * into a list shared with callers under a mutex. Destruction signals the wake-up descriptor and
 * joins the thread before closing what it polls.
 */
#include "client/MapTestNet.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

bool OnlyLoopback() {
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) return false;
  bool only = true;
  // The list ends at an entry whose index is 0.
  for (auto* i = list; i->if_index != 0; ++i) only = only && std::strcmp(i->if_name, "lo") == 0;
  if_freenameindex(list);
  return only;
}

void WriteAll(int fd, const std::string& head, const std::vector<uint8_t>& body) {
  std::string out = head;
  out.append(reinterpret_cast<const char*>(body.data()), body.size());
  size_t done = 0;
  while (done < out.size()) {
    // send may take only part of the data, hence the loop; MSG_NOSIGNAL turns a vanished peer into
    // an error instead of a SIGPIPE that could end the process.
    const ssize_t n = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool SetLoopbackDefaultRoute(bool present) {
  if (!OnlyLoopback()) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  rtentry route{};
  for (sockaddr* a : {&route.rt_dst, &route.rt_genmask, &route.rt_gateway}) a->sa_family = AF_INET;
  route.rt_flags = RTF_UP;
  char device[] = "lo";
  route.rt_dev = device;
  // Adding a route that exists or deleting one that is absent counts as success; errno is read
  // before close can change it.
  const bool ok = ::ioctl(fd, present ? SIOCADDRT : SIOCDELRT, &route) == 0 ||
                  (present ? errno == EEXIST : errno == ESRCH);
  ::close(fd);
  return ok;
}

TileServer::TileServer(std::vector<uint8_t> png) : png_(std::move(png)) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose a free port, which getsockname then writes back into address.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) ::close(fd);
    return;
  }
  listen_ = fd;
  port_ = ntohs(address.sin_port);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Serve(); });
}

TileServer::~TileServer() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    thread_.join();
  }
  if (listen_ >= 0) ::close(listen_);
  if (wake_ >= 0) ::close(wake_);
}

std::string TileServer::Template() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/{z}/{x}/{y}.png";
}

std::vector<std::string> TileServer::Paths() const {
  std::lock_guard<std::mutex> guard(lock_);
  return paths_;
}

// One thread serves every connection: each request is read whole, answered
// and its connection closed.
void TileServer::Serve() {
  std::map<int, std::string> requests;  // connection -> bytes read so far
  for (;;) {
    // Rebuilt each round, so connections start at index 2 and erasing from the map below cannot
    // disturb the loop.
    std::vector<pollfd> fds = {{wake_, POLLIN, 0}, {listen_, POLLIN, 0}};
    for (const auto& r : requests) fds.push_back({r.first, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) break;
    if (fds[1].revents != 0) {
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      // Creates an empty entry, so the next poll includes this connection.
      if (client >= 0) requests[client];
    }
    for (size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      const int client = fds[i].fd;
      std::string& request = requests[client];
      char buffer[4096];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n > 0) request.append(buffer, static_cast<size_t>(n));
      // Waits for the blank line ending the headers; a closed or failed connection falls through
      // and is dropped unanswered.
      if (n > 0 && request.find("\r\n\r\n") == std::string::npos) continue;
      if (n > 0) {
        // For "GET /3/1/2.png HTTP/1.1", start is 4 and the next space is at 14, giving the 10
        // characters "/3/1/2.png".
        const size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        {
          std::lock_guard<std::mutex> guard(lock_);
          paths_.push_back(path);
        }
        WriteAll(client,
                 "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(png_.size()) +
                     "\r\nConnection: close\r\n\r\n",
                 png_);
      }
      ::close(client);
      requests.erase(client);
    }
  }
  for (const auto& r : requests) ::close(r.first);
}
