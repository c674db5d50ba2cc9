/*
 * Answers login requests by deciphering the user and password, comparing them with the configured
 * accounts and sending back either the device information or a reason for the refusal. The
 * constructor registers on_login with the core, which calls it for login packets. The decision and
 * the recorded attempt are made under one hold of the core's lock, which setters and readers on
 * other threads also take.
 */
#include "testbed/sim/LoginArea.h"

#include <nettle/des.h>

#include <algorithm>
#include <cstring>

namespace soltest::sim {
namespace {

constexpr size_t kTextBlock = 64;

}  // namespace

LoginArea::LoginArea(SimCore& core) : core_(core), accounts_(core.options().accounts) {
  core_.handle(kSimLogin, [this](const Session& session, const Bytes& bytes) { on_login(session, bytes); });
}

void LoginArea::set_accounts(std::vector<RecorderAccount> accounts) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  accounts_ = std::move(accounts);
}

std::vector<LoginAttempt> LoginArea::logins() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return logins_;
}

void LoginArea::clear_locked() { logins_.clear(); }

std::optional<std::string> LoginArea::decipher_text(const uint8_t* block) const {
  // A block of zeros means the field was not sent, which the attempt records as no value rather
  // than as deciphered text.
  if (std::all_of(block, block + kTextBlock, [](uint8_t b) { return b == 0; })) return std::nullopt;
  uint8_t plain[kTextBlock];
  des_ctx ctx;
  nettle_des_set_key(&ctx, reinterpret_cast<const uint8_t*>(core_.options().login_key.data()));
  // DES works on 8-byte blocks, so the 64 bytes are eight blocks, each deciphered on its own. A
  // text may fill all 64 with no terminator, hence strnlen.
  nettle_des_decrypt(&ctx, kTextBlock, plain, block);
  return std::string(reinterpret_cast<const char*>(plain), strnlen(reinterpret_cast<const char*>(plain), kTextBlock));
}

void LoginArea::on_login(const Session& session, const Bytes& bytes) {
  LoginAttempt attempt;
  // Byte 134 is the last one read: 6 + 64 = 70 starts the password and 70 + 64 = 134 is the flag.
  // A shorter request gets no answer and no recorded attempt.
  if (bytes.size() < 135) {
    core_.note("login request too short");
    return;
  }
  attempt.user = decipher_text(&bytes[6]);
  attempt.password = decipher_text(&bytes[70]);
  attempt.flag = bytes[134];
  RecorderInfo info;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    const SimCore::State& state = core_.state();
    info = state.info;
    const std::string user = attempt.user.value_or("");
    const std::string password = attempt.password.value_or("");
    auto account = std::find_if(accounts_.begin(), accounts_.end(),
                                [&](const RecorderAccount& a) { return a.user == user; });
    // A forced reason wins over the account check, so even a correct login is refused with it.
    if (state.switches.refuse_reason != 0) {
      attempt.reason = state.switches.refuse_reason;
    } else if (account == accounts_.end()) {
      attempt.reason = 1;
    } else if (account->password != password) {
      attempt.reason = 2;
    }
    attempt.status = attempt.reason != 0 ? 1 : 0;
    logins_.push_back(attempt);
  }
  core_.note("login of user '" + attempt.user.value_or("") + "' " +
             (attempt.status == 0 ? std::string("accepted") : "refused with reason " + std::to_string(attempt.reason)));
  // Called after the lock is released, because answer takes the same non-recursive lock.
  core_.answer(session,
               attempt.status == 0 ? login_accepted(info) : login_refused(attempt.reason));
}

Bytes login_accepted(const RecorderInfo& info) {
  Bytes b = packet(kSimLogin | kSimAnswerFlag, 80);
  put_text(b, 8, info.serial, 40);  // byte 48 stays 0
  std::copy(info.counts.begin(), info.counts.end(), b.begin() + 49);
  put32(b, 55, info.device_type);
  put_text(b, 64, info.name, 16);
  return b;
}

Bytes login_refused(uint8_t reason) {
  Bytes b = packet(kSimLogin | kSimAnswerFlag, 8);
  b[6] = 1;
  b[7] = reason;
  return b;
}

}  // namespace soltest::sim
