// Recorder logins through the device library, and the worker threads that
// run them, so that the user-interface thread never waits for a recorder.
//
// A login takes a copy of everything it needs when it starts (the key, the
// recorder's address or device id, user name, password and flags), so two
// logins started one after the other never mix their recorders or
// credentials. A worker only calls the library; its result is handed to the
// user-interface thread, where the nodes and the tree change.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "solbrin/NetDvr.h"

class UiThreadPoster;

struct LoginRequest {
  std::string key;    // the recorder's dvrId
  std::string title;  // "<key>(<display name>)": the recorder in the log entry of a failure
  uint8_t kind = 0;   // 2: by device id (the key's twelve hexadecimal digits), else by address
  uint32_t ip = 0;    // network byte order
  uint16_t port = 0;
  std::string user;
  std::string password;
  bool stop_record = true;  // stop recording at the recorder during live view
  bool lan = true;          // false: WAN
  // A login by address from the login dialog's button, and the dialog's
  // remember flag then.
  bool from_dialog = false;
  bool remember = true;
};

struct LoginResult {
  int32_t handle = -1;  // the login handle; negative on failure
  int32_t error = 0;    // the library's last error after a failure
  DvrDeviceInfo info{};
};

// The mode byte of NET_DVR_Login: bit 0 stop recording, bit 1 WAN.
int32_t LoginMode(bool stop_record, bool lan);

// Logs in by the request's kind: NET_DVR_Login_P2P with the device id and
// the stop-recording flag, or NET_DVR_Login with the dotted address and the
// mode. Blocks until the library answers.
LoginResult RunLogin(const LoginRequest& request);

// The library's last error of a login that the recorder refused for its
// user name or password (or a text too long to send).
inline constexpr int32_t kLoginRefusedError = NET_DVR_ERR_GENERAL;

// The language key of the message for a failed login, by the library's last
// error. The texts may hold one %s, the recorder.
const char* LoginErrorKey(int32_t error);

class LoginWorkers {
 public:
  // Called on the user-interface thread with each finished login.
  using Done = std::function<void(const LoginRequest&, const LoginResult&)>;

  LoginWorkers(UiThreadPoster& poster, Done done);
  ~LoginWorkers();
  LoginWorkers(const LoginWorkers&) = delete;
  LoginWorkers& operator=(const LoginWorkers&) = delete;

  // User-interface thread. Starts a worker; false when a login of that key
  // is still running (or the workers are closed).
  bool Start(const LoginRequest& request);
  bool Running(const std::string& key) const;

  // User-interface thread. No result is handed on after this: running
  // workers are waited for (the library bounds every login), and a login
  // that succeeds after the close is logged out again.
  void Close();

 private:
  struct State;
  std::shared_ptr<State> state_;
};
