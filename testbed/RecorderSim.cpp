/*
 * Builds one simulated recorder out of a core and seven areas, then passes a test's calls on to
 * whichever of them holds the state concerned. The areas are constructed on the core before it
 * starts, and the core is stopped before they are destroyed. State that several areas share
 * (device information, switches, share folder, configuration store, whether the recorder is away)
 * lives in the core, and the code here locks the core's mutex whenever it touches that state
 * directly. Calls that go to a method of the core or of an area take no lock here. The packet
 * builders at the end need no instance.
 */
#include "testbed/RecorderSim.h"

#include "testbed/sim/ConfigArea.h"
#include "testbed/sim/ControlArea.h"
#include "testbed/sim/FilesArea.h"
#include "testbed/sim/LiveArea.h"
#include "testbed/sim/LoginArea.h"
#include "testbed/sim/MaintenanceArea.h"
#include "testbed/sim/PresenceArea.h"
#include "testbed/sim/SimCore.h"
#include "testbed/sim/Viewer.h"

namespace soltest {

// Leaves the core and area pointers null until start() fills them. It is defined here, not in the
// header, because the header only forward-declares the pointed-to types, and code that may destroy
// a unique_ptr needs the complete type.
RecorderSim::RecorderSim() = default;

// The order matters: the core comes first because each area's constructor takes it, and
// core.start() comes last so that the handlers are registered before packets can arrive. A new
// area belongs between the two.
std::unique_ptr<RecorderSim> RecorderSim::start(const Options& options) {
  if (options.login_key.size() != 8) return nullptr;
  // Plain new, since the constructor is private and std::make_unique could not call it.
  std::unique_ptr<RecorderSim> made(new RecorderSim);
  made->core_ = std::make_unique<sim::SimCore>(options);
  sim::SimCore& core = *made->core_;
  made->login_ = std::make_unique<sim::LoginArea>(core);
  made->live_ = std::make_unique<sim::LiveArea>(core);
  made->control_ = std::make_unique<sim::ControlArea>(core);
  made->presence_ = std::make_unique<sim::PresenceArea>(core);
  made->files_ = std::make_unique<sim::FilesArea>(core);
  made->config_ = std::make_unique<sim::ConfigArea>(core);
  made->maintenance_ = std::make_unique<sim::MaintenanceArea>(core);
  // Returning null here destroys the half-started recorder, so its destructor calls stop() on a
  // core whose start() failed; SimCore::stop must cope with that.
  if (!core.start()) return nullptr;
  return made;
}

// Members are destroyed in reverse order of declaration, so the areas would go first, while the
// core could still call into them. The null test covers start() being left by an exception before
// the core was made.
RecorderSim::~RecorderSim() {
  if (core_) core_->stop();  // before the areas go: no handler or thread of theirs runs after this
}

Endpoint RecorderSim::endpoint() const { return core_->peer().endpoint(); }

// ---- Configuration ----------------------------------------------------------------

void RecorderSim::set_accounts(std::vector<RecorderAccount> accounts) { login_->set_accounts(std::move(accounts)); }

// Replaces the whole record under the core's mutex. To change one field, take info(), edit the
// copy and set it again; a default-made RecorderInfo would reset the other fields too.
void RecorderSim::set_info(const RecorderInfo& info) {
  std::lock_guard<std::mutex> guard(core_->mutex());
  core_->state().info = info;
}

RecorderInfo RecorderSim::info() const { return core_->info(); }

void RecorderSim::set_switches(const RecorderSwitches& switches) {
  std::lock_guard<std::mutex> guard(core_->mutex());
  core_->state().switches = switches;
}

RecorderSwitches RecorderSim::switches() const { return core_->switches(); }

void RecorderSim::set_connect_answer(SessionPeer::ConnectAnswer answer) { core_->set_connect_answer(answer); }

void RecorderSim::set_status(const RecorderStatus& status) { presence_->set_status(status); }

void RecorderSim::set_drive(std::optional<GpsDrive> drive) { presence_->set_drive(drive); }

void RecorderSim::set_status_period(std::chrono::milliseconds period) { presence_->set_status_period(period); }

void RecorderSim::set_announce(bool announce) { presence_->set_announce(announce); }

// With a count of 3 and a gap of 200 ms, the answers fall due 200, 400 and 600 ms after the query.
void RecorderSim::set_query11_answers(size_t count, std::chrono::milliseconds gap) {
  control_->set_query11_answers(count, gap);
}

void RecorderSim::set_stream(const StreamSpec& spec) { live_->set_stream(spec); }

void RecorderSim::hold_streams(bool held) { live_->hold_streams(held); }

void RecorderSim::set_file_server_hook(std::function<void(bool start)> hook) {
  files_->set_file_server_hook(std::move(hook));
}

void RecorderSim::set_prepare_answer(std::optional<uint8_t> status) { files_->set_prepare_answer(status); }

// The core takes the code before the reply, the reverse of the order here, where the code is last
// so that it can be left out. For example, a reply set for type 7 with code 3 is used for that
// sub-code even when type 7 has a reply of its own.
void RecorderSim::set_reply(uint16_t type, CommandReply reply, std::optional<uint16_t> code) {
  core_->set_reply(type, code, reply);
}

void RecorderSim::clear_replies() { core_->clear_replies(); }

size_t RecorderSim::held_answers() const { return core_->held_answers(); }

void RecorderSim::let_go_answers() { core_->let_go_answers(); }

void RecorderSim::set_share_folder(std::string folder) {
  std::lock_guard<std::mutex> guard(core_->mutex());
  core_->state().share_folder = std::move(folder);
}

// ---- The configuration store -------------------------------------------------------------

ConfigStore RecorderSim::config() const {
  // The return value is copied before the guard is released, so the caller gets a consistent
  // snapshot, and editing it does not change the recorder.
  std::lock_guard<std::mutex> guard(core_->mutex());
  return core_->state().config;
}

// Overwrites the entire store. A record the library writes between a test's config() and this call
// is lost, so use set_config_record to change a single record.
void RecorderSim::set_config(const ConfigStore& store) {
  std::lock_guard<std::mutex> guard(core_->mutex());
  core_->state().config = store;
}

std::optional<ConfigBytes> RecorderSim::config_record(uint16_t code, uint8_t channel) const {
  std::lock_guard<std::mutex> guard(core_->mutex());
  return core_->state().config.get(code, channel);
}

bool RecorderSim::set_config_record(uint16_t code, uint8_t channel, const ConfigBytes& bytes) {
  std::lock_guard<std::mutex> guard(core_->mutex());
  return core_->state().config.set(code, channel, bytes);
}

void RecorderSim::set_gsensor_period(std::chrono::milliseconds period) { config_->set_gsensor_period(period); }

// ---- Going away --------------------------------------------------------------------------

void RecorderSim::restart(std::optional<std::chrono::milliseconds> away) {
  // A unique_lock, not a lock_guard, because go_down is handed the lock itself and so is able to
  // release it while it works. Whatever it still holds is released on return.
  std::unique_lock<std::mutex> held(core_->mutex());
  core_->go_down(held, away);
}

void RecorderSim::power_on() { core_->power_on(); }

bool RecorderSim::down() const {
  std::lock_guard<std::mutex> guard(core_->mutex());
  return core_->state().down;
}

size_t RecorderSim::restarts() const {
  std::lock_guard<std::mutex> guard(core_->mutex());
  return core_->state().restarts;
}

// ---- Observation --------------------------------------------------------------------

std::vector<ReceivedPacket> RecorderSim::received() const { return core_->received(); }

size_t RecorderSim::count(uint16_t type) const { return core_->count(type); }

// The count includes packets that have already arrived: after two logins, wait_for(4, 2, ...) is
// met at once, and waiting for the next login takes an n of 3. After clear_log the count begins
// again, so n goes back to 1.
std::optional<ReceivedPacket> RecorderSim::wait_for(uint16_t type, size_t n, std::chrono::milliseconds timeout) {
  return core_->wait_for(type, n, timeout);
}

std::vector<LoginAttempt> RecorderSim::logins() const { return login_->logins(); }

std::vector<SessionPeer::Session> RecorderSim::sessions() const { return core_->peer().sessions(); }

size_t RecorderSim::packets_sent() const { return core_->packets_sent(); }

std::vector<StreamReceipt> RecorderSim::receipts() const { return live_->receipts(); }

std::vector<size_t> RecorderSim::receipt_batches() const { return live_->receipt_batches(); }

std::vector<PtzCommand> RecorderSim::ptz_commands() const { return control_->ptz_commands(); }

std::vector<std::string> RecorderSim::system_commands() const { return files_->system_commands(); }

std::vector<PrepareRequest> RecorderSim::prepare_requests() const { return files_->prepare_requests(); }

std::vector<PtzRequest> RecorderSim::ptz_requests() const { return control_->ptz_requests(); }

RecordingState RecorderSim::recording(uint8_t channel) const { return control_->recording(channel); }

std::array<uint8_t, 4> RecorderSim::video_effect(uint8_t channel) const { return control_->video_effect(channel); }

std::vector<std::vector<uint8_t>> RecorderSim::installed_firmware() const {
  return maintenance_->installed_firmware();
}

std::vector<uint16_t> RecorderSim::formatted_disks() const { return maintenance_->formatted_disks(); }

std::vector<LogEntry> RecorderSim::log_entries() const { return maintenance_->log_entries(); }

bool RecorderSim::wait_streams_ended(std::chrono::milliseconds timeout) { return live_->wait_streams_ended(timeout); }

// One lock spans all the clears, so code that takes the mutex cannot add an entry between them and
// leave the lists out of step. The _locked methods rely on the caller holding the core's mutex and
// must not lock it themselves, since a std::mutex is not recursive.
void RecorderSim::clear_log() {
  std::lock_guard<std::mutex> guard(core_->mutex());
  core_->clear_log_locked();
  login_->clear_locked();
  files_->clear_locked();
  maintenance_->clear_locked();
}

// ---- Sending ---------------------------------------------------------------------------

bool RecorderSim::send_packet(const SessionPeer::Session& session, const std::vector<uint8_t>& packet) {
  return core_->send_packet(session, packet);
}

std::optional<SessionPeer::Session> RecorderSim::connect_to(Endpoint library, std::chrono::milliseconds timeout) {
  return core_->peer().connect(library, timeout);
}

std::optional<SessionPeer::Session> RecorderSim::peer_ready(Endpoint library, uint32_t library_session) {
  return core_->peer().peer_ready(library, library_session);
}

// Goes straight to the peer with no session and no packet building, so malformed bytes can be sent
// as they are.
bool RecorderSim::send_raw(Endpoint to, const std::vector<uint8_t>& bytes) { return core_->peer().send(to, bytes); }

// ---- Packets (each built by the area that sends it) -------------------------------------

std::vector<uint8_t> RecorderSim::login_accepted(const RecorderInfo& info) { return sim::login_accepted(info); }

// The sim:: qualifier is needed in these builders: an unqualified name would find the static
// member itself, which would then call itself without end.
std::vector<uint8_t> RecorderSim::login_refused(uint8_t reason) { return sim::login_refused(reason); }

std::vector<uint8_t> RecorderSim::status_packet(const RecorderInfo& info, const RecorderStatus& status) {
  return sim::status_packet(info, status);
}

std::vector<uint8_t> RecorderSim::announcement(const RecorderInfo& info) { return sim::announcement(info); }

// The caller splits the frame and works out the time. At 25 frames per second, frame 3 has a pts
// of 3 x 90,000 / 25 = 10,800. A piece of 1,000 bytes gives a length field of 1,018 and a packet
// of 1,024 bytes. The 8-bit count limits a frame to 255 packets.
std::vector<uint8_t> RecorderSim::stream_packet(uint8_t index, uint8_t count, uint32_t frame, bool key, uint8_t channel,
                                                int64_t pts, const uint8_t* data, size_t size) {
  return sim::stream_packet(index, count, frame, key, channel, pts, data, size);
}

std::vector<uint8_t> RecorderSim::transfer_answer(uint8_t status, uint8_t channel) {
  return sim::transfer_answer(status, channel);
}

std::vector<uint8_t> RecorderSim::registration(const std::vector<std::array<uint8_t, 6>>& ids) {
  return sim::registration(ids);
}

std::vector<uint8_t> RecorderSim::address_query(const std::array<uint8_t, 6>& id) { return sim::address_query(id); }

std::vector<uint8_t> RecorderSim::relay_connect(uint32_t own_session, const std::array<uint8_t, 6>& id) {
  return sim::relay_connect(own_session, id);
}

std::vector<uint8_t> RecorderSim::transparent(uint32_t source, uint32_t destination,
                                              const std::vector<uint8_t>& inner) {
  return sim::transparent(source, destination, inner);
}

}  // namespace soltest
