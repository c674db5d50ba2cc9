// Logins and logouts against the simulated recorder: the exchange, the
// device information, refusals, silence, short and late answers, misuse of
// handles and record folders.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sdk/DvrFixture.h"
#include "sdk/frame/SdkState.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/device/DvrLive.h"
#include "sdk/device/DvrLogin.h"
#include "sdk/device/DvrPackets.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/TimeScale.h"

namespace {

using namespace std::chrono_literals;
using soltest::RecorderSwitches;
using Login = DvrFixture;

// strnlen stops at the field's size, so a text that fills its field without a terminating zero is
// read whole and not past the end.
std::string text_of(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

TEST_F(Login, AcceptedLoginFillsTheDeviceInfoAndLogoutEndsTheRecord) {
  DvrDeviceInfo info;
  // The 0xEE fill marks bytes the login leaves alone. Without it, an untouched reserved byte could
  // not be told from one written as zero.
  std::memset(&info, 0xEE, sizeof info);
  // The second argument is not used: the recorder is reached on the SDK port.
  const int32_t h = NET_DVR_Login("127.0.0.2", 1234, "admin", "12345", &info, 0x103);
  ASSERT_GT(h, 0) << NET_DVR_GetLastError();

  const auto expected = test_info();
  EXPECT_EQ(text_of(info.serial, sizeof info.serial), expected.serial);
  EXPECT_EQ(std::vector<uint8_t>(info.counts, info.counts + 6),
            std::vector<uint8_t>(expected.counts.begin(), expected.counts.end()));
  EXPECT_EQ(info.reserved[0], 0xEE);
  EXPECT_EQ(info.reserved[1], 0xEE) << "bytes 54-55 are not written";
  EXPECT_EQ(text_of(info.name, sizeof info.name), expected.name);

  // What the recorder received: one 135-byte login whose texts it could
  // decipher, and the caller's flag byte.
  auto request = recorder->wait_for(sol::kCmdLogin, 1, 2s);
  ASSERT_TRUE(request);
  // The logout below is 6 bytes with a length of 0, so the header takes 6 bytes. The login has 135
  // - 6 = 129 bytes after it, yet its length field says 128: the field does not count the last
  // byte.
  EXPECT_EQ(request->bytes.size(), 135u);
  EXPECT_EQ(request->length_field, 128u);
  const auto logins = recorder->logins();
  ASSERT_EQ(logins.size(), 1u);
  EXPECT_EQ(logins[0].user, "admin");
  EXPECT_EQ(logins[0].password, "12345");
  // Only the low byte of the flag argument travels: 0x103 & 0xFF = 0x03.
  EXPECT_EQ(logins[0].flag, 0x03);

  {
    // The block drops the test's own reference before the logout, so the checks after it see a
    // record that the test no longer holds.
    auto r = sol::dvr_lookup(h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, sol::kKindDirect);
    // Milliseconds, set by the record's kind. This is the wait of later commands; the login's own
    // wait for its answer is 5 s a try.
    EXPECT_EQ(r->answer_timeout, 3000);
    EXPECT_EQ(r->liveness_start, 10000);
    EXPECT_EQ(r->ip, soltest::ipv4("127.0.0.2"));
    // The record carries 9999 although the call passed 1234, so the caller's port does not reach
    // it either.
    EXPECT_EQ(r->port, 9999);
    // The channel count is the fifth of the six counts, counts[4]. The six values in test_info()
    // all differ, so picking a neighbour would show.
    EXPECT_EQ(r->channel_count, 8);
    EXPECT_EQ(r->device_type, 0xA1B2C3D4u);
    EXPECT_EQ(r->name_text(), "BUS-17");
    EXPECT_STREQ(r->user.data(), "admin");
    EXPECT_STREQ(r->password.data(), "12345");
    EXPECT_EQ(sol::online_dvrs(), std::vector<std::shared_ptr<sol::DvrRecord>>{r});
    EXPECT_EQ(sol::session_list(), std::vector<sol::SessionHandle>{r->session});
  }

  // A result of 1 proves little, because a logout of an invalid handle returns 1 as well. The
  // packet at the recorder and the empty lists below show that the record really ended.
  EXPECT_EQ(NET_DVR_Logout(h), 1);
  auto logout = recorder->wait_for(sol::kCmdLogout, 1, 2s);
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->bytes.size(), 6u);
  EXPECT_EQ(logout->length_field, 0u);
  EXPECT_EQ(sol::dvr_lookup(h), nullptr);
  EXPECT_TRUE(sol::online_dvrs().empty());
  EXPECT_TRUE(sol::session_list().empty());
  expect_pool_whole();
}

// With a null info pointer there is no caller's structure to copy from, so the count in the record
// has to come from the answer itself.
TEST_F(Login, LoginWithoutDeviceInfoStillKeepsTheChannelCount) {
  const int32_t h = login("viewer", "");
  ASSERT_GT(h, 0);
  auto r = sol::dvr_lookup(h);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->channel_count, 8);
  EXPECT_EQ(recorder->logins().at(0).password, "") << "an empty password is sent enciphered";
  NET_DVR_Logout(h);
}

TEST_F(Login, AbsentTextsGoAsZeros) {
  // The recorder must hold an account with empty texts, or it would refuse this login as an
  // unknown user.
  recorder->set_accounts({{"", ""}});
  const int32_t h = NET_DVR_Login("127.0.0.2", 0, nullptr, nullptr, nullptr, 0);
  ASSERT_GT(h, 0);
  const auto seen = recorder->logins().at(0);
  // No value here means the field arrived as plain zeros. That differs from an empty string, which
  // is enciphered and which the recorder reports as a present but empty text.
  EXPECT_FALSE(seen.user.has_value());
  EXPECT_FALSE(seen.password.has_value());
  NET_DVR_Logout(h);
}

TEST_F(Login, RefusalsEndTheLoginAtOnceWithTheirError) {
  struct Case {
    const char* name;
    const char* user;
    const char* password;
    // Zero forces nothing: the recorder then judges the user and password by its accounts, as the
    // first two cases need.
    uint8_t forced_reason;  // the recorder refuses every login with it
    int32_t error;
  };
  const Case cases[] = {
      {"unknown user (reason 1)", "nobody", "12345", 0, 1},
      {"wrong password (reason 2)", "admin", "54321", 0, 1},
      {"reason 1", "admin", "12345", 1, 1},
      {"reason 2", "admin", "12345", 2, 1},
      {"reason 3", "admin", "12345", 3, 8},
      {"another reason leaves the last error", "admin", "12345", 9, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is emptied for each case so that the count of 1 below covers this case's login
    // alone.
    recorder->clear_log();
    RecorderSwitches s;
    s.refuse_reason = c.forced_reason;
    recorder->set_switches(s);
    // Reason 9 maps to no error, so its case passes only if this value is still there afterwards.
    // For the others it shows that the error was newly set.
    sol::set_last_error(kUntouched);
    EXPECT_EQ(login(c.user, c.password), -1);
    EXPECT_EQ(NET_DVR_GetLastError(), c.error);
    EXPECT_EQ(recorder->count(sol::kCmdLogin), 1u) << "a refusal is not retried";
    EXPECT_EQ(sol::dvr_handle_count(), 0u);
    EXPECT_TRUE(sol::online_dvrs().empty());
    EXPECT_TRUE(sol::session_list().empty());
  }
  expect_pool_whole();
}

TEST_F(Login, SilenceFailsWithError5AfterTheConfiguredTries) {
  // 1 s per try; the session's connect, which the recorder answers, waits
  // 600 ms.
  sol::ScopedTimeScale fast(0.2);
  RecorderSwitches s;
  s.silent = true;
  recorder->set_switches(s);
  for (uint32_t tries : {3u, 4u}) {
    SCOPED_TRACE(tries);
    // The first pass runs on the library's default of three tries; only the second changes the
    // setting, to four.
    if (tries != 3) {
      ASSERT_EQ(NET_DVR_SetConnectTime(0, tries), 1);
    }
    recorder->clear_log();
    sol::set_last_error(kUntouched);
    EXPECT_EQ(login(), -1);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
    // The recorder logs what it received on its own thread, later on a
    // loaded machine.
    EXPECT_TRUE(recorder->wait_for(sol::kCmdLogin, tries, 20s));
    // The wait above ends once enough requests are logged, so it proves a minimum. The exact count
    // rules out an extra try.
    EXPECT_EQ(recorder->count(sol::kCmdLogin), tries);
    EXPECT_EQ(sol::dvr_handle_count(), 0u);
    EXPECT_TRUE(sol::session_list().empty());
  }
}

// Size decides what an answer means. From 55 bytes an accepting answer is taken; at 54 the login
// fails after one request, with no retry. A 7-byte packet, one short of the 8-byte refusal, is
// ignored like one of a foreign type, so the login goes through its three tries and times out.
TEST_F(Login, ShortWrongAndLateAnswers) {
  struct Case {
    const char* name;
    RecorderSwitches switches;
    bool accepted;
    int32_t error;   // when refused
    size_t packets;  // login requests sent
    double scale;    // of the library's waits
  };
  auto cut = [](size_t size) {
    RecorderSwitches s;
    s.answer_size = size;
    return s;
  };
  RecorderSwitches wrong_type;
  // The answer to a login has type 0x8004, so this one is off by a single digit.
  wrong_type.answer_type = 0x8005;
  RecorderSwitches late;
  late.answer_delay = 200ms;  // the wait is 5 s
  // A login that is answered waits at the real scale (the session's
  // connect and the answer, however busy the machine); the ones that go
  // unanswered wait a fifth of it (a connect of 600 ms, tries of 1 s).
  const Case cases[] = {
      {"55 bytes are enough", cut(55), true, 0, 1, 1.0},
      {"54 bytes are not", cut(54), false, 1, 1, 1.0},
      {"7 bytes count as no answer", cut(7), false, 5, 3, 0.2},
      {"an answer of another type is no answer", wrong_type, false, 5, 3, 0.2},
      {"a late answer within the time-out", late, true, 0, 1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scale lasts to the end of this pass, so it covers the login and the logout of one case
    // and does not leak into the next.
    sol::ScopedTimeScale scale(c.scale);
    recorder->clear_log();
    recorder->set_switches(c.switches);
    sol::set_last_error(kUntouched);
    DvrDeviceInfo info{};
    const int32_t h = login("admin", "12345", &info);
    EXPECT_EQ(h > 0, c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(NET_DVR_GetLastError(), c.error);
    }
    // The recorder logs what it received on its own thread, later on a
    // loaded machine.
    EXPECT_TRUE(recorder->wait_for(sol::kCmdLogin, c.packets, 20s));
    EXPECT_EQ(recorder->count(sol::kCmdLogin), c.packets);
    // An accepted login is ended here so that the next case starts without an open record.
    if (h > 0) NET_DVR_Logout(h);
  }
}

TEST_F(Login, FieldsThatDidNotArriveReadZero) {
  RecorderSwitches s;
  // The shortest accepted answer: it logs in but leaves out the device type and the name.
  s.answer_size = 55;
  recorder->set_switches(s);
  // The status answering the login's first keepalive carries the name.
  recorder->set_reply(soltest::kSimKeepalive, {soltest::ReplyMode::kSilent});
  DvrDeviceInfo info;
  // With this fill, a zero read below was written by the login and was not there before.
  std::memset(&info, 0xEE, sizeof info);
  const int32_t h = login("admin", "12345", &info);
  ASSERT_GT(h, 0);
  // Bytes 8-54 arrived: the serial up to its byte 46 and the six counts.
  EXPECT_EQ(text_of(info.serial, sizeof info.serial), test_info().serial);
  EXPECT_EQ(info.counts[4], 8);
  EXPECT_EQ(info.serial[47], 0) << "answer byte 55 did not arrive";
  EXPECT_EQ(text_of(info.name, sizeof info.name), "");
  auto r = sol::dvr_lookup(h);
  // The recorder's type is 0xA1B2C3D4, so zero shows that the missing bytes were not filled with
  // leftovers from the receive buffer.
  EXPECT_EQ(r->device_type, 0u);
  EXPECT_EQ(r->name_text(), "");
  NET_DVR_Logout(h);
}

TEST_F(Login, TextLengthsAndAddresses) {
  // 64 and 65 sit on either side of the limit. A text of 64 leaves no room for a terminating zero
  // in its block and must still arrive whole.
  const std::string max(64, 'u');
  const std::string over(65, 'u');
  recorder->set_accounts({{max, max}});
  const int32_t h = login(max.c_str(), max.c_str());
  ASSERT_GT(h, 0) << "64 characters fill the block";
  EXPECT_EQ(recorder->logins().at(0).user, max);
  EXPECT_EQ(recorder->logins().at(0).password, max);
  NET_DVR_Logout(h);

  struct Case {
    const char* name;
    const char* address;
    const char* user;
    const char* password;
  };
  const Case cases[] = {
      {"user of 65", "127.0.0.2", over.c_str(), "x"},
      {"password of 65", "127.0.0.2", "admin", over.c_str()},
      {"octet above 255", "127.0.0.256", "admin", "12345"},
      {"three parts", "127.0.2", "admin", "12345"},
      {"a name", "recorder", "admin", "12345"},
      {"trailing blank", "127.0.0.2 ", "admin", "12345"},
      {"empty", "", "admin", "12345"},
      {"null", nullptr, "admin", "12345"},
  };
  // The login above already left a session in the recorder's list, so the check compares with this
  // number and not with zero. An unchanged number means the arguments are refused before a session
  // is opened.
  const size_t sessions_before = recorder->sessions().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sol::set_last_error(kUntouched);
    EXPECT_EQ(NET_DVR_Login(c.address, 9999, c.user, c.password, nullptr, 0), -1);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_GENERAL);
  }
  EXPECT_EQ(recorder->sessions().size(), sessions_before) << "nothing was sent";
  EXPECT_EQ(sol::dvr_handle_count(), 0u);
}

TEST_F(Login, NoSessionNoRelay) {
  sol::ScopedTimeScale fast(0.02);
  // With connects ignored, the login fails before its request goes out, hence the count of zero
  // login packets below. The 3 s connect wait shrinks to 3000 * 0.02 = 60 ms.
  recorder->set_connect_answer(soltest::SessionPeer::ConnectAnswer::kIgnore);
  sol::set_last_error(kUntouched);
  EXPECT_EQ(login(), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT) << "the session could not be opened in time";
  EXPECT_EQ(recorder->count(sol::kCmdLogin), 0u);
  EXPECT_TRUE(sol::session_list().empty());
  EXPECT_EQ(sol::dvr_handle_count(), 0u);

  // A relay server's address changes nothing.
  EXPECT_EQ(NET_DVR_Add_Server("relay.example"), 0);
  const uint8_t id[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(NET_DVR_Login_P2P(id, "admin", "12345", nullptr, 0), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_RELAY_NOT_CONNECTED);
  EXPECT_EQ(sol::dvr_handle_count(), 0u);

  // Registering ids needs the relay server too; the last error stays.
  const uint8_t ids[200][6] = {};
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 3), -1);
  EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 200), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
}

// ---- Exchanges -------------------------------------------------------------------

struct Exchange : DvrFixture {
  // Adds a record without logging in, so a test can drive send and wait itself. Passing kNoSession
  // makes a direct record open its own session. Tests may leave the record open: the
  // NET_DVR_Cleanup in TearDown ends network records.
  std::shared_ptr<sol::DvrRecord> open() {
    auto r = sol::add_online_dvr(sol::DvrOpenArgs{soltest::ipv4("127.0.0.2"), 9999, sol::kNoSession,
                                                   sol::kKindDirect, 0, 0});
    EXPECT_TRUE(r);
    return r;
  }
  static sol::LoginRequest request() {
    sol::LoginRequest req;
    sol::build_login_request("admin", "12345", 0, &req);
    return req;
  }
};

TEST_F(Exchange, AStaleAnswerIsDiscardedByTheNextExchange) {
  auto r = open();
  ASSERT_TRUE(r);
  RecorderSwitches late;
  late.answer_delay = 150ms;
  recorder->set_switches(late);
  uint8_t answer[2048];
  {
    sol::DvrExchange x(*r);
    ASSERT_EQ(x.send(request().data(), sol::kLoginRequestSize), 135);
    // The wait of 20 ms is far below the answer's delay of 150 ms, so it gives up first and the
    // answer is left to arrive in the record's queue.
    EXPECT_EQ(x.wait(sol::kCmdLogin | sol::kAnswerFlag, answer, sizeof answer, 20), -1);
    EXPECT_EQ(sol::last_error(), NET_DVR_ERR_TIMEOUT);
  }
  // The accepting answer arrives after its wait gave up.
  ASSERT_TRUE(eventually([&] { return r->answers->size() == 1; }));

  // The second answer is a refusal so that it can be told from the queued acceptance. The new
  // switches also replace the delay, so it comes at once.
  RecorderSwitches refuse;
  refuse.refuse_reason = 3;
  recorder->set_switches(refuse);
  sol::DvrExchange x(*r);
  ASSERT_EQ(x.send(request().data(), sol::kLoginRequestSize), 135);
  const int n = x.wait(sol::kCmdLogin | sol::kAnswerFlag, answer, sizeof answer, 2000);
  // A refusal is 8 bytes: the 6-byte header, a result byte of 1 and the reason.
  ASSERT_EQ(n, 8);
  EXPECT_EQ(answer[6], 1) << "the refusal, not the stale acceptance";
  EXPECT_EQ(answer[7], 3);
  EXPECT_EQ(answer[8], 0) << "the rest of the buffer is zeroed";
}

TEST_F(Exchange, PacketsOfAnotherTypeAreDiscardedWhileWaiting) {
  auto r = open();
  ASSERT_TRUE(r);
  RecorderSwitches late;
  late.answer_delay = 100ms;
  recorder->set_switches(late);
  sol::DvrExchange x(*r);
  ASSERT_EQ(x.send(request().data(), sol::kLoginRequestSize), 135);
  // Once the request has arrived, the recorder has a session to send on, and the real answer is
  // still held back by its 100 ms. The packet of type 0x8009 therefore normally gets there first,
  // while the exchange is open.
  ASSERT_TRUE(recorder->wait_for(sol::kCmdLogin, 1, 2s));
  const auto session = recorder->sessions().at(0);
  ASSERT_TRUE(recorder->send_packet(session, soltest::command_packet(0x8009, {0, 0, 0})));
  uint8_t answer[2048];
  const int n = x.wait(sol::kCmdLogin | sol::kAnswerFlag, answer, sizeof answer, 2000);
  ASSERT_EQ(n, 80);
  EXPECT_EQ(sol::get_u16(answer + 2), 0x8004);
  // The foreign packet was taken out and dropped, not put back for a later exchange to find.
  EXPECT_EQ(r->answers->size(), 0u);
}

// The one-byte query: 13 bytes out, then answers are read until four waits
// in a row time out, and the call fails.
TEST_F(Login, Query11ReadsAnswersUntilFourWaitsTimeOutThenFails) {
  // The login comes before the time scale is shortened, so a busy machine does not make it time
  // out.
  const int32_t h = login();
  ASSERT_GT(h, 0);
  // A wait of the answer time-out: 600 ms, far above the gap between two
  // answers (and what a loaded machine adds to it).
  sol::ScopedTimeScale fast(0.2);
  struct Case {
    size_t answers;
    std::chrono::milliseconds gap;
    uint8_t value;
  };
  const Case cases[] = {{0, 0ms, 0x5A}, {1, 0ms, 0x01}, {3, 40ms, 0xFE}};
  // The log is not cleared between cases, so this running total says which packet belongs to the
  // current case: the first, second, then third.
  size_t sent = 0;
  for (const Case& c : cases) {
    recorder->set_query11_answers(c.answers, c.gap);
    sol::set_last_error(kUntouched);
    // No case expects 99, so even the result of 0 answers has to be written by the call.
    size_t read = 99;
    EXPECT_EQ(sol::dvr_query11(h, c.value, &read), -1);
    // The call returns -1 even when answers came; this count is how a caller learns that they did.
    // With three answers 40 ms apart, each arrives well within a 600 ms wait, and the call ends
    // after the four silent waits.
    EXPECT_EQ(read, c.answers);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
    auto packet = recorder->wait_for(sol::kCmdQuery11, ++sent, 2s);
    ASSERT_TRUE(packet);
    // The value sits at byte 11 of 13. As in the login, the length field is one less than what
    // follows the header: 13 - 6 = 7 bytes, field 6.
    EXPECT_EQ(packet->bytes, (std::vector<uint8_t>{'u', 'b', 0x11, 0, 6, 0, 0, 0, 0, 0, 0, c.value, 0}));
  }
  EXPECT_EQ(sol::dvr_query11(0, 1), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
  // The refused handle added nothing: the total is still that of the three cases.
  EXPECT_EQ(recorder->count(sol::kCmdQuery11), sent);
}

// The kind picks both times: 3000 and 10000 for direct, 5000 and 30000 for peer, 8000 and 60000
// for relayed. It also decides whether a session is opened to the address: a peer gets one, a
// relayed record does not.
TEST_F(Exchange, KindsSetTimesAndRelayedRecordsCannotSend) {
  auto peer = sol::add_online_dvr(
      sol::DvrOpenArgs{soltest::ipv4("127.0.0.2"), 9999, sol::kNoSession, sol::kKindPeer, 0, 0});
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->answer_timeout, 5000);
  EXPECT_EQ(peer->liveness_start, 30000);
  EXPECT_NE(peer->session, sol::kNoSession);

  auto relayed = sol::add_online_dvr(sol::DvrOpenArgs{soltest::ipv4("10.1.2.3"), 9999, sol::kNoSession,
                                                       sol::kKindRelayed, 0x1111, 0x2222});
  ASSERT_TRUE(relayed);
  EXPECT_EQ(relayed->answer_timeout, 8000);
  EXPECT_EQ(relayed->liveness_start, 60000);
  EXPECT_EQ(relayed->session, sol::kNoSession);
  EXPECT_TRUE(relayed->relayed);
  // The last argument, 0x2222, is the key of this lookup, not 0x1111.
  EXPECT_EQ(sol::find_dvr_by_server_session(0x2222), relayed);
  sol::KeepalivePacket keepalive = sol::encode_keepalive();
  EXPECT_EQ(sol::dvr_send_cmd(*relayed, keepalive.data(), keepalive.size()), -1);
  EXPECT_EQ(sol::last_error(), NET_DVR_ERR_RELAY_NOT_CONNECTED) << "no relay server is connected";
  // Both records are deleted by hand because the pool check counts no live record, and the peer's
  // receive thread holds a buffer until its record ends.
  sol::delete_online_dvr(relayed);
  sol::delete_online_dvr(peer);
  expect_pool_whole();
}

// ---- Handles ---------------------------------------------------------------------------

TEST_F(Login, InvalidHandlesAreRefused) {
  const int32_t stale = login();
  ASSERT_GT(stale, 0);
  const auto closed = sol::dvr_lookup(stale);  // kept past its logout
  ASSERT_EQ(NET_DVR_Logout(stale), 1);
  // Waiting here fixes the starting point: one logout is logged before the bad handles are tried,
  // so the final count can reveal a second.
  ASSERT_TRUE(recorder->wait_for(sol::kCmdLogout, 1, 2s)) << "the real logout arrived";
  // Comes to 0x08010000, a positive number like a real handle, so a test of the sign alone would
  // let it through.
  const int32_t other_kind = (2 << 26) | (1 << 16) | 0;
  const sol::KeepalivePacket keepalive = sol::encode_keepalive();
  uint8_t answer[64];
  for (int32_t bad : {0, -1, 1, 0x7FFFFFFF, stale, other_kind}) {
    SCOPED_TRACE(bad);
    sol::set_last_error(kUntouched);
    // Logout reports 1 even for a bad handle; only the last error tells the caller.
    EXPECT_EQ(NET_DVR_Logout(bad), 1);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
    sol::set_last_error(kUntouched);
    EXPECT_EQ(sol::dvr_send_cmd(bad, keepalive.data(), keepalive.size()), -1);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
    sol::set_last_error(kUntouched);
    EXPECT_EQ(sol::dvr_exchange(bad, keepalive.data(), keepalive.size(), answer, sizeof answer), -1);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
    // The library's own threads send quietly: the last error is the callers'.
    sol::set_last_error(kUntouched);
    sol::dvr_send_stream_ack(bad, 1, 0, 1);
    sol::dvr_send_quiet(bad, keepalive.data(), keepalive.size());
    EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
  }
  // The kept reference allows a send on the record itself, past the handle lookup that stopped the
  // calls above.
  sol::dvr_send_quiet(*closed, keepalive.data(), keepalive.size());
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched) << "a closed record is skipped quietly";
  // A packet that should not exist cannot be waited for, so a stray one gets 20 ms to arrive
  // before the count.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(recorder->count(sol::kCmdLogout), 1u) << "only the real logout was sent";
}

TEST_F(Login, LogoutDuringACommandEndsTheCommand) {
  const int32_t h = login();
  ASSERT_GT(h, 0);
  // The answer comes far later than the command's time-out, which is
  // stretched to a minute: the command ends through the logout, with the
  // logout's error, not the time-out's, however long the request takes to
  // arrive on a busy machine.
  sol::ScopedTimeScale slow(20);
  RecorderSwitches late;
  late.answer_delay = 10min;
  recorder->set_switches(late);
  std::atomic<int> result{0};
  std::thread command([&] {
    uint8_t answer[2048];
    const auto req = Exchange::request();
    result = sol::dvr_exchange(h, req.data(), req.size(), answer, sizeof answer);
  });
  // The second login packet is the command's, the first being the real login. The check must not
  // be an ASSERT: returning before the join would destroy a running std::thread, which terminates
  // the program.
  EXPECT_TRUE(recorder->wait_for(sol::kCmdLogin, 2, 60s)) << "the command's request arrived";
  EXPECT_EQ(NET_DVR_Logout(h), 1);
  command.join();
  EXPECT_EQ(result.load(), -1);
  // The error was set on the command's thread and is read on this one, so the last error is shared
  // between threads.
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
}

TEST_F(Login, ConcurrentLogoutsEndTheRecordOnce) {
  const int32_t h = login();
  ASSERT_GT(h, 0);
  std::vector<std::thread> threads;
  std::atomic<int> ones{0};
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { ones += NET_DVR_Logout(h); });
  for (auto& t : threads) t.join();
  // Four ones do not mean four logouts: a thread that comes too late gets 1 for an invalid handle.
  // The single packet below shows that one thread ended the record.
  EXPECT_EQ(ones.load(), 4);
  ASSERT_TRUE(recorder->wait_for(sol::kCmdLogout, 1, 2s));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(recorder->count(sol::kCmdLogout), 1u);
  EXPECT_EQ(sol::dvr_handle_count(), 0u);
}

TEST_F(Login, RecordFolders) {
  // 260 characters is the longest path accepted; 261 is refused below. A failed folder login
  // returns 0, unlike the -1 of a network login.
  const std::string path(260, 'p');
  const int32_t h = NET_DVR_Login_Path(path.c_str());
  ASSERT_GT(h, 0);
  auto r = sol::dvr_lookup(h);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->mode, sol::kModeFolder);
  EXPECT_EQ(r->root_path, path);
  // A longer path is refused, not cut to another folder.
  const size_t logins = sol::dvr_handle_count();
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_Login_Path(std::string(261, 'p').c_str()), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_GENERAL);
  EXPECT_EQ(sol::dvr_handle_count(), logins);
  // A folder record has a handle but is not among the online recorders, so the handle count
  // includes it and this list does not.
  EXPECT_TRUE(sol::online_dvrs().empty());
  const sol::KeepalivePacket keepalive = sol::encode_keepalive();
  EXPECT_EQ(sol::dvr_send_cmd(h, keepalive.data(), keepalive.size()), -1) << "a folder has no session";

  // Cleanup ends network records only.
  const int32_t network = login();
  ASSERT_GT(network, 0);
  ASSERT_EQ(NET_DVR_Cleanup(), 1);
  EXPECT_EQ(sol::dvr_lookup(network), nullptr);
  EXPECT_EQ(sol::dvr_lookup(h), r);
  // The library has to be started again before the next login, and TearDown then cleans up a
  // running library as usual.
  ASSERT_EQ(NET_DVR_Init(), 1);
  const int32_t again = login();
  EXPECT_GT(again, 0) << "a fresh start logs in again";
  NET_DVR_Logout(again);

  // Since cleanup leaves folder records alone, this one needs its own logout. Otherwise its handle
  // would remain and upset later tests in the same process that expect a handle count of zero.
  EXPECT_EQ(NET_DVR_Logout(h), 1);
  EXPECT_EQ(sol::dvr_lookup(h), nullptr);
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_Login_Path(nullptr), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_GENERAL);
}

}  // namespace
