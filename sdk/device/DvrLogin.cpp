// The login exchange and the login and logout exports.
#include <arpa/inet.h>

#include <cstring>

#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/device/DvrLive.h"
#include "sdk/device/DvrLogin.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/device/DvrShare.h"
#include "sdk/frame/SdkState.h"
#include "sdk/relay/RelayClient.h"

namespace sol {
namespace {

// Clearing the whole buffer first wipes what a longer earlier text left behind, and the bounded
// copy then leaves the bytes after the text zero. A null text is stored as an empty one.
void copy_text(const char* text, std::array<char, 65>& out) {
  out.fill(0);
  if (text != nullptr) std::memcpy(out.data(), text, strnlen(text, kLoginTextMax));
}

}  // namespace

int dvr_login(DvrRecord& record, const char* user, const char* password, DvrDeviceInfo* info, uint8_t flag) {
  LoginRequest request;
  if (!build_login_request(user, password, flag, &request)) {
    set_last_error(NET_DVR_ERR_GENERAL);
    return -1;
  }
  const uint32_t tries = login_tries();
  uint8_t answer[kPacketBufferSize];
  for (uint32_t attempt = 0; attempt < tries; ++attempt) {
    int n;
    {
      // The exchange lives only in this block, so it has ended before the answer is decoded,
      // before record.lock is taken and before the next attempt opens its own.
      DvrExchange exchange(record);
      // A failed send ends the login at once; only a missing or too short answer leads to another
      // attempt.
      if (exchange.send(request.data(), request.size()) < 1) return -1;
      n = exchange.wait(kCmdLogin | kAnswerFlag, answer, sizeof answer, kLoginAnswerPolls);
    }
    if (n < 0) {
      if (record.closed.load()) return -1;  // logged out meanwhile
      continue;                             // no answer in time (last error 5)
    }
    const LoginAnswer a = decode_login_answer(answer, static_cast<size_t>(n));
    switch (a.outcome) {
      case LoginAnswer::Outcome::kTooShort:
        set_last_error(NET_DVR_ERR_TIMEOUT);
        // Inside the switch this continues the for loop, so the request goes out again while tries
        // remain.
        continue;
      case LoginAnswer::Outcome::kRefused:
        if (const int32_t error = login_refusal_error(a.reason)) set_last_error(error);
        return -1;
      case LoginAnswer::Outcome::kAcceptedShort:
        set_last_error(NET_DVR_ERR_GENERAL);
        return -1;
      case LoginAnswer::Outcome::kAccepted: {
        // The record's login fields change together under record.lock, because other threads read
        // them under it, as the upgrade does with device_type and the log fetch with name.
        std::lock_guard<std::mutex> guard(record.lock);
        copy_text(user, record.user);
        copy_text(password, record.password);
        record.channel_count = a.channel_count();
        record.device_type = a.device_type;
        std::memcpy(record.name.data(), a.name, record.name.size());
        if (info != nullptr) fill_device_info(a, info);
        return 0;
      }
    }
  }
  return -1;
}

void dvr_logout(DvrRecord& record) {
  // Live channels are closed first, while the recorder still has the login they belong to; the
  // logout packet follows.
  live_close_channels(record);
  uint8_t packet[kCommandHeaderSize];
  encode_command_header(kCmdLogout, 0, packet);
  dvr_send_cmd(record, packet, sizeof packet);
}

}  // namespace sol

using namespace sol;

extern "C" {

// The second parameter has no name and is not used: the port comes from sdk_port(). Only the low
// byte of `flag` reaches the recorder, so 256 is sent as 0.
int32_t NET_DVR_Login(const char* address, int32_t, const char* user, const char* password, DvrDeviceInfo* info,
                      int32_t flag) {
  in_addr ip{};
  // All arguments are checked before a record is added, so a bad one leaves nothing to undo.
  // inet_pton with AF_INET takes dotted IPv4 text only, no host names.
  if (address == nullptr || inet_pton(AF_INET, address, &ip) != 1 || !login_text_fits(user) ||
      !login_text_fits(password)) {
    set_last_error(NET_DVR_ERR_GENERAL);
    return -1;
  }
  auto r = add_online_dvr(DvrOpenArgs{ip.s_addr, sdk_port(), kNoSession, kKindDirect, 0, 0});
  if (!r) return -1;
  if (dvr_login(*r, user, password, info, static_cast<uint8_t>(flag)) != 0) {
    // The record was added before the login was tried, so each failure from here on has to take it
    // out again.
    delete_online_dvr(r);
    return -1;
  }
  dvr_probe_ftp(*r);
  dvr_start_share_thread(*r);
  const int32_t handle = r->handle.load();
  if (r->closed.load()) {  // the library stopped meanwhile
    set_last_error(NET_DVR_ERR_INVALID_LOGIN);
    return -1;
  }
  return handle;
}

// Tries a direct peer session first and asks the relay only when that fails. Both ways fill the
// same DvrOpenArgs, so the rest is one path; unlike the login by address it starts no FTP probe
// and no share thread.
int32_t NET_DVR_Login_P2P(const uint8_t* device_id, const char* user, const char* password, DvrDeviceInfo* info,
                          int32_t flag) {
  P2pResult found;
  DvrOpenArgs args;
  if (connect_to_dvr_p2p(device_id, &found) == 0) {
    NetAddress peer;
    if (session_peerInfo(found.session, &peer) != 0) return -1;
    args = DvrOpenArgs{peer.ip, peer.port, found.session, kKindPeer, 0, 0};
  } else if (relay_dvr_address(device_id, &found) == 0) {
    args = DvrOpenArgs{found.ip, static_cast<uint16_t>(found.port), kNoSession, kKindRelayed,
                       found.dvr_session_on_server, found.own_server_session};
  } else {
    return -1;
  }
  auto r = add_online_dvr(args);
  if (!r) return -1;
  if (dvr_login(*r, user, password, info, static_cast<uint8_t>(flag)) != 0) {
    delete_online_dvr(r);
    return -1;
  }
  return r->handle.load();
}

// Returns 1 even for an unknown handle; only the last error tells the difference. A record folder
// has no recorder to notify and is just marked closed.
int32_t NET_DVR_Logout(int32_t handle) {
  auto r = dvr_take(handle);
  if (!r) {
    set_last_error(NET_DVR_ERR_INVALID_LOGIN);
    return 1;
  }
  if (r->mode == kModeFolder) {
    r->closed.store(true);
    return 1;
  }
  // The logout packet is sent through the record, so it must go out before the record is deleted.
  dvr_logout(*r);
  disconnect_from_share_dir(*r);
  delete_online_dvr(r);
  return 1;
}

}  // extern "C"
