// Login (type 4): the recorder's accounts and the login attempts it saw.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "testbed/sim/SimCore.h"

namespace soltest::sim {

// The answers to a login: accepted (80 bytes, with the device information)
// and refused (8 bytes, with the reason).
Bytes login_accepted(const RecorderInfo& info);
Bytes login_refused(uint8_t reason);

class LoginArea {
 public:
  explicit LoginArea(SimCore& core);

  void set_accounts(std::vector<RecorderAccount> accounts);
  std::vector<LoginAttempt> logins() const;
  void clear_locked();  // the attempts; hold the core's lock

 private:
  void on_login(const Session& session, const Bytes& bytes);
  std::optional<std::string> decipher_text(const uint8_t* block) const;

  SimCore& core_;
  // Guarded by the core's lock.
  std::vector<RecorderAccount> accounts_;
  std::vector<LoginAttempt> logins_;
};

}  // namespace soltest::sim
