// The login exchange on a network record and the logout packet.
#pragma once

#include <cstdint>

#include "sdk/device/DvrRecord.h"
#include "solbrin/NetDvr.h"

namespace sol {

// How long the login waits for each answer (1-ms polls).
inline constexpr int64_t kLoginAnswerPolls = 5000;

// Sends the login request up to login_tries() times. 0 when the recorder
// accepted: the user name and password are kept in the record, with the
// channel count, device type and name from the answer (also without a
// DvrDeviceInfo), and `info` is filled when given. -1 otherwise, with the
// last error: 1 a text longer than 64 bytes, a refusal with reason 1 or 2,
// an accepted answer shorter than 55 bytes; 8 a refusal with reason 3 (other
// reasons leave it); 5 no answer (or one shorter than 8 bytes) in the last
// try; 10 the record was logged out meanwhile. A refusal is not retried.
int dvr_login(DvrRecord& record, const char* user, const char* password, DvrDeviceInfo* info, uint8_t flag);

// Sends the logout packet (type 5, 6 bytes) without waiting.
void dvr_logout(DvrRecord& record);

}  // namespace sol
