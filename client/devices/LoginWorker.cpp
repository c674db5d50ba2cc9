/*
 * Runs each recorder login on its own thread and brings the result back to the user-interface
 * thread. Start copies the request into a worker, RunLogin blocks there, and a posted step joins
 * the thread, drops its entry and calls done. The state is shared by the object, the workers and
 * the posted steps, so a step delivered late still finds it. Closing sets a flag under the lock,
 * and a login that succeeds after that is logged out.
 */
#include "client/devices/LoginWorker.h"

#include <mutex>
#include <thread>

#include "client/devices/DvrListFile.h"
#include "ui/core/UiThread.h"

// LAN with recording stopped gives 1, WAN with recording left on gives 2, and WAN with recording
// stopped gives 3.
int32_t LoginMode(bool stop_record, bool lan) { return (stop_record ? 1 : 0) | (lan ? 0 : 2); }

LoginResult RunLogin(const LoginRequest& request) {
  LoginResult result;
  if (request.kind == 2) {
    const DeviceId id = ParseDeviceId(request.key).value_or(DeviceId{});
    result.handle = NET_DVR_Login_P2P(id.data(), request.user.c_str(), request.password.c_str(), &result.info,
                                      request.stop_record ? 1 : 0);
  } else {
    result.handle = NET_DVR_Login(Ipv4Text(request.ip).c_str(), request.port, request.user.c_str(),
                                  request.password.c_str(), &result.info, LoginMode(request.stop_record, request.lan));
  }
  if (result.handle < 0) result.error = NET_DVR_GetLastError();
  return result;
}

const char* LoginErrorKey(int32_t error) {
  switch (error) {
    case kLoginRefusedError: return "IDS_LoginRefused";               // unknown user, wrong password or a text too long
    case NET_DVR_ERR_TIMEOUT: return "IDS_LoginNoAnswer";             // not reached, or no answer
    case NET_DVR_ERR_REFUSED: return "IDS_LoginRefusedByDvr";         // refused for another reason
    case NET_DVR_ERR_RELAY_NOT_CONNECTED: return "IDS_CannotConnectServer";  // no relay server
    case NET_DVR_ERR_RELAY_ADDRESS: return "IDS_CannotFindID";        // the relay server does not know the id
    default: return "IDS_ShowConnectFaild";
  }
}

struct LoginWorkers::State {
  explicit State(UiThreadPoster& p, Done d) : poster(p), done(std::move(d)) {}

  UiThreadPoster& poster;
  Done done;
  std::mutex lock;  // guards closed against the workers
  bool closed = false;
  // User-interface thread only.
  struct Worker {
    std::string key;
    std::thread thread;
  };
  std::map<uint64_t, Worker> workers;
  // Counts up and is not reused, so a late step cannot take a newer worker of the same key for its
  // own.
  uint64_t next_id = 0;

  bool is_closed() {
    std::lock_guard<std::mutex> guard(lock);
    return closed;
  }
};

LoginWorkers::LoginWorkers(UiThreadPoster& poster, Done done)
    : state_(std::make_shared<State>(poster, std::move(done))) {}

LoginWorkers::~LoginWorkers() { Close(); }

// A key counts as running until the posted step erases it, even if its thread has already ended.
bool LoginWorkers::Running(const std::string& key) const {
  for (const auto& [id, worker] : state_->workers) {
    if (worker.key == key) return true;
  }
  return false;
}

bool LoginWorkers::Start(const LoginRequest& request) {
  if (state_->is_closed() || Running(request.key)) return false;
  const uint64_t id = ++state_->next_id;
  std::shared_ptr<State> state = state_;
  // The thread may finish before this assignment does, but its step waits for the user-interface
  // thread, which is still here, so it finds the entry complete.
  state->workers[id] = {request.key, std::thread([state, id, request] {
                          const LoginResult result = RunLogin(request);
                          // Held across the post, so Close cannot slip in between the test and the
                          // handover.
                          std::lock_guard<std::mutex> guard(state->lock);
                          if (state->closed) {
                            if (result.handle >= 0) NET_DVR_Logout(result.handle);
                            return;
                          }
                          state->poster.Post([state, id, request, result] {
                            if (auto it = state->workers.find(id); it != state->workers.end()) {
                              it->second.thread.join();  // it ends right after posting this
                              state->workers.erase(it);
                            }
                            // Close may have run between the post and this step. The entry is
                            // already gone and no lock is held, so done may start the same key
                            // again.
                            if (state->is_closed()) {
                              if (result.handle >= 0) NET_DVR_Logout(result.handle);
                              return;
                            }
                            state->done(request, result);
                          });
                        })};
  return true;
}

void LoginWorkers::Close() {
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->closed = true;
  }
  // Joined with the lock released, since a finishing worker needs it; holding it here would
  // deadlock. A second call finds no workers.
  for (auto& [id, worker] : state_->workers) {
    if (worker.thread.joinable()) worker.thread.join();
  }
  state_->workers.clear();
}
