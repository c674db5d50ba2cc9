/*
 * Keeps the recorder nodes together with their tree items and carries out logins, logouts, menu
 * commands and the timers that act on them. A recorder enters through AddDvrNode, from the list
 * file or an announcement; StartDvrLogin then either fills the dialog or starts a worker, whose
 * answer comes back through CompleteLogin. Slow library commands run one at a time through
 * RunCommand and finish in a callback. SetUp has to run first, since recorders are appended below
 * the root it makes. Callbacks that outlast a call find their recorder again by key or handle, as
 * nodes may go meanwhile.
 */
#include "client/devices/DeviceListCore.h"

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <ctime>

#include "client/devices/DeviceCommands.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/TreeMenu.h"
#include "client/shell/AppValues.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/Edition.h"
#include "client/shell/MainMenu.h"
#include "platform/Clock.h"
#include "platform/TextCode.h"
#include "solbrin/NetDvr.h"
#include "ui/core/Language.h"
#include "ui/core/UiThread.h"

// AddListedNodes passes the id vector to the library as rows of 6 bytes by a cast, which holds
// only while a DeviceId has exactly that size.
static_assert(sizeof(DeviceId) == 6, "device ids are packed 6-byte arrays");

namespace {

constexpr size_t kFormKeyMax = 19;
constexpr size_t kFormTextMax = 16;

std::string Paren(std::string_view a, std::string_view b) {
  std::string out(a);
  out += '(';
  out += b;
  out += ')';
  return out;
}

// The text before the first '(' of an item's text; empty without one.
std::string TextBeforeParen(const std::string& text) {
  const size_t paren = text.find('(');
  return paren == std::string::npos ? std::string() : text.substr(0, paren);
}

std::string Lang(const char* key) { return LoadLangString(key).Gbk(); }

}  // namespace

// Has to be built on the user-interface thread: the thread id taken here is what WriteOperLog
// later compares with to decide whether it may touch the log rows directly.
DeviceListCore::DeviceListCore(DeviceTreeView& tree, DeviceListUi& ui, UiThreadPoster& poster)
    : tree_(tree),
      ui_(ui),
      poster_(poster),
      ui_thread_(std::this_thread::get_id()),
      alive_(std::make_shared<DeviceListUi*>(&ui)),
      workers_(poster, [this](const LoginRequest& request, const LoginResult& result) {
        CompleteLogin(request, result);
      }) {}

// The completion callback uses this object, so the login workers are closed while all members
// still exist.
DeviceListCore::~DeviceListCore() { workers_.Close(); }

// Deleting all items makes every item handle held by a node stale, so this belongs before the
// first AddDvrNode.
void DeviceListCore::SetUp() {
  tree_.DeleteAllItems();
  root_ = tree_.AddRoot(Lang("IDS_DVR_List"), kImageChannelClosed);
  ui_.StartTimer(kTimerAutoCopy, kAutoCopyPeriodMs);
}

// ---- Node list ----------------------------------------------------------------------------

DavirNetNode* DeviceListCore::FindDvrNode(std::string_view key, uint32_t ip) {
  // The first node in list order that meets either test wins. The key is compared only when it is
  // a device id, while an address of 0 matches nothing.
  const bool device_id = IsDeviceIdKey(key);
  for (auto& entry : nodes_) {
    DavirNetNode& node = entry->node;
    if (ip != 0 && node.ipAddress == ip) return &node;
    // A recorder known by device id only has no address to match.
    if (device_id && SameRecorderKey(node.dvrId, key)) return &node;
  }
  return nullptr;
}

DavirNetNode* DeviceListCore::NodeByKey(std::string_view key) { return FindNode(this, key); }

DavirNetNode* DeviceListCore::NodeByItem(TreeItemHandle item) {
  // Nodes whose item was dropped hold a null handle, so without this test a null item would find
  // one of them.
  if (item == nullptr) return nullptr;
  for (auto& entry : nodes_) {
    if (entry->view.treeItem == item) return &entry->node;
  }
  return nullptr;
}

DavirNetNode* DeviceListCore::NodeByChannelItem(TreeItemHandle item, int* channel) {
  if (item == nullptr) return nullptr;
  for (auto& entry : nodes_) {
    // OnDvrLoginOK makes no channel items for a recorder with more channels than the array holds,
    // so there is nothing to search.
    if (entry->node.channelCount > kNodeChannels) continue;
    for (size_t i = 0; i < kNodeChannels; ++i) {
      if (entry->view.channelItems[i] == item) {
        *channel = static_cast<int>(i);
        return &entry->node;
      }
    }
  }
  return nullptr;
}

// Finds the view by the node's address in memory, not by its key: a copy of a node gives null, and
// two nodes with the same key stay apart.
NodeViewState* DeviceListCore::ViewOf(const DavirNetNode& node) {
  for (auto& entry : nodes_) {
    if (&entry->node == &node) return &entry->view;
  }
  return nullptr;
}

const NodeViewState* DeviceListCore::ViewOf(const DavirNetNode& node) const {
  for (const auto& entry : nodes_) {
    if (&entry->node == &node) return &entry->view;
  }
  return nullptr;
}

TreeItemHandle DeviceListCore::ItemOf(const DavirNetNode& node) const {
  const NodeViewState* view = ViewOf(node);
  return view != nullptr ? view->treeItem : nullptr;
}

// Creates the tree item first and the node only when that worked, so a new node starts with a
// valid item. A recorder already known keeps its node and texts, but may still be logged in
// automatically below.
void DeviceListCore::AddDvrNode(std::string_view name, std::string_view key, std::string_view display_name, int,
                                uint32_t ip, uint16_t port, int from_list, int kind) {
  if (key.empty() && ip == 0) return;
  DavirNetNode* target = FindDvrNode(key, ip);
  if (target == nullptr) {
    tree_.SetItemImage(root_, kImageChannelOpen);
    std::string text;
    // This edition shows the bare name. Otherwise it is "name(key)", or "key(address)" when there
    // is no name. DropDvrItem reads the name back out of this text, so the two must keep the same
    // form.
    if (CurrentEdition() == Edition::Marrowby) text = std::string(name);
    else if (name.empty()) text = Paren(key, Ipv4Text(ip));
    else text = Paren(name, key);
    const TreeItemHandle item = tree_.AppendItem(root_, text, kImageLoggedOut);
    last_inserted_ = item;
    if (item != nullptr) {
      auto entry = std::make_unique<NodeEntry>();
      entry->view.treeItem = item;
      DavirNetNode* node = &entry->node;
      node->ipAddress = ip;
      node->port = port;
      node->dvrName = NodeText(name, kDvrNameWidth);
      // A recorder with an address is keyed by its address.
      node->dvrId = NodeText(ip != 0 ? std::string_view(Ipv4Text(ip)) : key, kDvrIdWidth);
      node->sequence = next_sequence_;
      node->kind = static_cast<uint8_t>(kind);
      // A recorder known by device id counts as offline until a login succeeds; one with an
      // address counts as online at once.
      node->online = kind == kNodeByDeviceId ? 0 : 1;
      node->busName = NodeText(display_name, kBusNameWidth);
      node->fromList = from_list;
      node->seenAtMs = plat::monotonic_ms();
      // The old tail is linked before the new entry is stored. Entries are held by pointer, so
      // nodes keep their place in memory when the vector grows and `next` stays valid.
      if (!nodes_.empty()) nodes_.back()->node.next = node;
      target = node;
      nodes_.push_back(std::move(entry));
    }
    // The number is used up even when the tree refused the item, so sequence numbers are never
    // given twice but may have gaps.
    ++next_sequence_;
  }
  const ShellValues& shell = Shell();
  // Only announced recorders (from_list 0) log in by themselves, also on a repeated announcement
  // of one that is logged out. A login already under way is not doubled, as StartDeviceLogin
  // checks for it.
  if (target != nullptr && from_list == 0 && (shell.check_auto_backup || shell.check_auto_login) &&
      target->loggedIn == 0) {
    StartDvrLogin(*target);
    to_expand_ = ItemOf(*target);
    // The expanding is left to a timer that OnTimer stops at its first tick.
    ui_.StartTimer(kTimerExpand, 1);
  }
  tree_.Expand(root_);
  tree_.Redraw();
}

void DeviceListCore::LoadDvrList(int hand_only) {
  const std::string path = SysConfigFile("DvrList.ini");
  // This first read has no resolver. It serves to see whether an entry holds a host name, that is,
  // has no device id and an address that is neither empty nor dotted.
  DvrListFile file = ReadDvrListFile(path, HostResolver{});
  const bool named = std::any_of(file.entries.begin(), file.entries.end(), [](const DvrListEntry& e) {
    return e.device_id.empty() && !DottedToIpv4(e.address) && !e.address.empty();
  });
  // Without names to look up, or when no nodes are wanted, the first read is good enough and
  // everything is done before returning.
  if (hand_only != 0 || !named || !resolve_) {
    AddListedNodes(file, hand_only);
    return;
  }
  // Host names are looked up on a worker (the file read again with the
  // resolver), the pane busy; the nodes come once all are known.
  // A load while one looks names up is left to that one.
  if (names_.Running()) return;
  ShowBusy(true);
  // The job gets its own copies of the path and the resolver, so the worker does not touch
  // members; nodes and tree are changed in the second function.
  names_.Run<DvrListFile>([path, resolve = resolve_] { return ReadDvrListFile(path, resolve); },
                          [this](DvrListFile resolved) {
                            ShowBusy(false);
                            AddListedNodes(resolved, 0);
                          });
}

void DeviceListCore::AddListedNodes(const DvrListFile& file, int hand_only) {
  if (hand_only == 0) {
    // The nodes come with from_list 1, so loading the list starts no automatic logins. An entry
    // with a device id is added with address 0 and is therefore matched by its id alone.
    for (const DvrListEntry& e : file.entries) {
      if (e.device_id.empty()) AddDvrNode(e.name, e.address, e.name, 15, e.ip, e.port, 1, kNodeByAddress);
      else AddDvrNode(e.name, e.device_id, e.name, 15, 0, e.port, 1, kNodeByDeviceId);
    }
  }
  NET_DVR_Add_Dvr_list(reinterpret_cast<const uint8_t(*)[6]>(file.ids.data()),
                       static_cast<int32_t>(file.entries.size()));
  ui_.StartTimer(kTimerListLoaded, 3000);
}

void DeviceListCore::DropDvrItem(std::string_view name) {
  const bool whole = CurrentEdition() == Edition::Marrowby;
  for (TreeItemHandle child : tree_.Children(root_)) {
    const std::string text = tree_.ItemText(child);
    const std::string cut = whole ? text : TextBeforeParen(text);
    if (cut != name) continue;
    // The node stays; it no longer has tree items.
    for (auto& entry : nodes_) {
      // The handles are cleared before the item is deleted, so that no node is left pointing at an
      // item that is gone. Later calls for this node then find a null item.
      if (entry->view.treeItem != child) continue;
      entry->view.treeItem = nullptr;
      entry->view.channelItems.fill(nullptr);
    }
    tree_.DeleteItem(child);
    return;
  }
  for (auto& entry : nodes_) {
    if (entry->node.dvrId == name) entry->node.dvrId.clear();
  }
}

void DeviceListCore::FreeNodeList() {
  // The order matters: login workers are closed before the nodes go, and the menu state is reset
  // because it holds a bare pointer to one of them.
  workers_.Close();
  menu_ = TreeMenuState{};
  nodes_.clear();
}

bool DeviceListCore::IsSelectedNode(const DavirNetNode& node) const {
  const TreeItemHandle item = ItemOf(node);
  return item != nullptr && tree_.Selection() == item;
}

void DeviceListCore::SetNodeText(DavirNetNode& node, const std::string& text) {
  if (const TreeItemHandle item = ItemOf(node)) tree_.SetItemText(item, text);
}

void DeviceListCore::DeleteChannelItems(DavirNetNode& node) {
  NodeViewState* view = ViewOf(node);
  if (view == nullptr) return;
  // The tree deletes the items themselves; the handles are cleared right after, or
  // NodeByChannelItem could match a new item that reuses an old handle.
  tree_.DeleteChildren(view->treeItem);
  view->channelItems.fill(nullptr);
}

void DeviceListCore::SetChannelItemImage(DavirNetNode& node, int channel, int image) {
  const NodeViewState* view = ViewOf(node);
  // Channel numbers are 1-based here and the array is 0-based: channel 1 is element 0, and 0 or
  // anything above kNodeChannels is ignored.
  if (view == nullptr || channel < 1 || channel > static_cast<int>(kNodeChannels)) return;
  tree_.SetItemImage(view->channelItems[static_cast<size_t>(channel - 1)], image);
}

// ---- Alarms ---------------------------------------------------------------------------------

void DeviceListCore::SetAlarmBlink(const DavirNetNode& node, bool on) {
  if (NodeViewState* view = ViewOf(node)) view->alarmBlink = on ? 1 : 0;
}

void DeviceListCore::SetShownAlarm(const DavirNetNode& node, const std::array<uint8_t, 3>& state) {
  if (NodeViewState* view = ViewOf(node)) view->shownAlarm = state;
}

// Statuses may come faster than the blink period: a running timer is not
// started again, or it would never tick.
void DeviceListCore::StartBlinkTimer() {
  if (blinking_) return;
  blinking_ = true;
  ui_.StartTimer(kTimerBlink, kBlinkPeriodMs);
}

void DeviceListCore::StopBlinkTimer(const DavirNetNode& node) {
  // The flag is cleared with the timer, otherwise StartBlinkTimer would take it for running and
  // never start it again. The item may have stopped in its second phase, hence the image.
  blinking_ = false;
  ui_.StopTimer(kTimerBlink);
  if (const TreeItemHandle item = ItemOf(node)) tree_.SetItemImage(item, kImageLoggedIn);
}

// ---- Operation log --------------------------------------------------------------------------

void DeviceListCore::WriteOperLog(std::string_view operator_name, std::string_view recorder, std::string_view text,
                                  int kind) {
  // Taken once and shared, so the row and the file entry carry the same time even when the row is
  // shown later.
  const std::string time = OperLogTimeNow();
  // Texts are copied because the views may be gone when a posted row runs. The weak pointer makes
  // such a row do nothing once this object has been destroyed.
  auto show = [alive = std::weak_ptr<DeviceListUi*>(alive_), recorder = std::string(recorder), time,
               text = std::string(text), kind] {
    const auto ui = alive.lock();
    if (!ui) return;
    if (IOperLogRows* rows = (*ui)->OperLogRows()) rows->AddOperLogRow(recorder, time, text, kind);
  };
  if (std::this_thread::get_id() == ui_thread_) show();
  else poster_.Post(show);
  AppendOperLogEntry(operator_name, recorder, text, kind, time);
}

// ---- Logins ---------------------------------------------------------------------------------

LoginRequest DeviceListCore::MakeRequest(const DavirNetNode& node, const std::string& user,
                                         const std::string& password, bool lan, bool stop_record) const {
  // Copies everything the login needs, so the worker never reads the node, which may change or be
  // freed while it connects.
  LoginRequest r;
  r.key = node.dvrId;
  r.title = Paren(node.dvrId, node.busName);
  r.kind = node.kind;
  r.ip = node.ipAddress;
  r.port = node.port;
  r.user = user;
  r.password = password;
  r.lan = lan;
  r.stop_record = stop_record;
  return r;
}

void DeviceListCore::SetFormFor(const DavirNetNode& node, const std::string& user, const std::string& password) {
  const std::string key = node.dvrId;
  form_.title = Paren(key, node.busName);
  form_.dvr_name = node.dvrName;
  form_.key = FormKey(key);
  form_.user = NodeText(user, kFormTextMax + 1);
  form_.password = NodeText(password, kFormTextMax + 1);
}

// The form holds a shortened key. Comparisons with it, and the entries of dialog_logins_, go
// through the same shortening; a full key compared directly could fail to match its own form.
std::string DeviceListCore::FormKey(const std::string& key) { return NodeText(key, kFormKeyMax + 1); }

bool DeviceListCore::FormShows(const std::string& key) const { return form_.key == FormKey(key); }

void DeviceListCore::ShowLoginBusy(bool busy) {
  // Only changes are passed on, so callers may report the state as often as they like.
  if (busy == login_busy_) return;
  login_busy_ = busy;
  ui_.ShowLoginBusy(busy);
}

void DeviceListCore::ShowLoginDialogWith(const SavedLogin& saved, std::string info) {
  form_.info = std::move(info);
  form_.lan = saved.lan;
  form_.remember = saved.remember;
  form_.stop_record = saved.stop_record;
  // Busy while this recorder's own login from the dialog runs, whatever
  // another recorder's does.
  ShowLoginBusy(DialogLoginRunning());
  ui_.ShowLoginDialog();
}

void DeviceListCore::StartDvrLogin(DavirNetNode& given) {
  // Looks the node up by key, so where several nodes share one, the first stands for the recorder,
  // as it does in TakeLogin and OnDvrLoginOK.
  DavirNetNode* node = NodeByKey(given.dvrId);
  if (node == nullptr) return;
  const std::string key = node->dvrId;
  const SavedLogin saved = ReadSavedLogin(key);
  const bool with_dialog = ShowLoginDialogOption();
  // The dialog opens when the option asks for it or when no pair is saved; in the first case the
  // form still starts with whatever was saved.
  if (with_dialog || !saved.saved) {
    SetFormFor(*node, saved.user, saved.password);
    // Without a saved pair (it was not remembered) the operator gives it in
    // the dialog instead of a login bound to fail.
    ShowLoginDialogWith(saved, Lang(with_dialog ? "IDS_NotLogin" : "IDS_NoSavedLogin"));
    return;
  }
  // Without the dialog: the form stays the recorder's that the dialog shows.
  const std::string user = NodeText(saved.user, kFormTextMax + 1);
  const std::string password = NodeText(saved.password, kFormTextMax + 1);
  node->userName = NodeText(user, kUserNameWidth);
  node->password = NodeText(password, kPasswordWidth);
  // The recorder's own saved flags, not what the dialog last held.
  StartDeviceLogin(MakeRequest(*node, user, password, saved.lan, saved.stop_record));
}

void DeviceListCore::StartDeviceLogin(const LoginRequest& request) {
  // One login per key at a time. This check comes before the text change, so a second request
  // leaves the item as it is.
  if (workers_.Running(request.key)) return;  // that recorder is connecting already
  if (DavirNetNode* node = NodeByKey(request.key)) {
    tree_.SetItemText(ItemOf(*node), Paren(request.key, Lang("IDS_ShowConnecting")));
  }
  tree_.Redraw();
  workers_.Start(request);
}

void DeviceListCore::DialogLogin() {
  if (DialogLoginRunning()) return;  // this recorder's login from the dialog runs already
  form_.user = NodeText(form_.user, kFormTextMax + 1);
  form_.password = NodeText(form_.password, kFormTextMax + 1);
  form_.info = Lang("IDS_Logining") + form_.title + " ...";
  ui_.LoginFormChanged();
  DavirNetNode* node = NodeByKey(form_.key);
  if (node == nullptr) return;  // the recorder was removed meanwhile
  node->userName = NodeText(form_.user, kUserNameWidth);
  node->password = NodeText(form_.password, kPasswordWidth);
  LoginRequest request = MakeRequest(*node, form_.user, form_.password, form_.lan, form_.stop_record);
  // Such a login is sent without from_dialog, so the dialog is not marked busy and a failure is
  // handled like that of an automatic login, including the tree text.
  if (node->kind == kNodeByDeviceId) {  // through the relay server, as every login by device id
    StartDeviceLogin(request);
    return;
  }
  request.from_dialog = true;
  request.remember = form_.remember;
  // A login of that recorder without the dialog runs already: its answer
  // comes to this dialog too.
  if (!workers_.Start(request)) return;
  // Recorded only after the worker has taken the request. CompleteLogin removes the same shortened
  // key, which ends the busy state.
  dialog_logins_.insert(FormKey(request.key));
  ShowLoginBusy(true);
}

void DeviceListCore::LoginFailed(const LoginRequest& request, int32_t error, bool from_dialog) {
  if (!from_dialog) {
    // The item text changes only for logins outside the dialog, since only StartDeviceLogin had
    // set it to "connecting".
    for (auto& entry : nodes_) {
      if (entry->node.dvrId == request.key) {
        tree_.SetItemText(entry->view.treeItem, Paren(request.key, Lang("IDS_ShowConnectFaild")));
      }
    }
    tree_.Redraw();
  }
  const std::string message = FormatLangGbk(LoginErrorKey(error), {request.title});
  if (FormShows(request.key)) {  // not into another recorder's dialog
    form_.info = from_dialog ? Lang("IDS_Login_Error") + " " + message : message;
    ui_.LoginFormChanged();
  }
  LogOperation(request.title, message);
  // A login without the dialog that the recorder refused for its user name
  // or password: the operator gives them in the dialog, told why.
  DavirNetNode* node = NodeByKey(request.key);
  // Other errors, such as an unreachable recorder, do not open the dialog, as another password
  // would not help. A recorder that got logged in meanwhile is left alone too.
  if (!from_dialog && error == kLoginRefusedError && node != nullptr && node->loggedIn == 0) {
    SetFormFor(*node, request.user, request.password);
    // The saved entry supplies the remember flag, while network type and stop-record are those the
    // failed attempt really used.
    SavedLogin flags = ReadSavedLogin(request.key);
    flags.lan = request.lan;
    flags.stop_record = request.stop_record;
    ShowLoginDialogWith(flags, message);
  }
}

// Every login ends here, good or bad. The dialog's busy state is ended first, and only if the form
// still shows this recorder.
void DeviceListCore::CompleteLogin(const LoginRequest& request, const LoginResult& result) {
  if (request.from_dialog) {
    dialog_logins_.erase(FormKey(request.key));
    if (FormShows(request.key)) ShowLoginBusy(false);
  }
  if (result.handle < 0) {
    LoginFailed(request, result.error, request.from_dialog);
    return;
  }
  if (request.from_dialog) SetShowLoginDialogOption(0);
  TakeLogin(request, result);
  // Must follow TakeLogin, because OnDvrLoginOK saves the pair for every successful login;
  // deleting it earlier would leave it stored against the operator's choice.
  if (request.from_dialog && !request.remember) DeleteLoginPair(request.key);
}

void DeviceListCore::TakeLogin(const LoginRequest& request, const LoginResult& result) {
  DavirNetNode* first = NodeByKey(request.key);
  // With the recorder already logged in, the new handle is given back at once and the node keeps
  // its old one. OnDvrLoginOK then only refreshes and saves the user name and password.
  if (first == nullptr || first->loggedIn != 0) {
    // Nobody takes this login: the recorder is gone or holds another one.
    NET_DVR_Logout(result.handle);
    if (first != nullptr) OnDvrLoginOK(request.key, request.user, request.password);
    return;
  }
  // All nodes with the key receive the handle and device data, but OnDvrLoginOK marks only the
  // first one as logged in.
  for (auto& entry : nodes_) {
    DavirNetNode& node = entry->node;
    if (node.dvrId != request.key) continue;
    node.loginHandle = result.handle;
    node.channelCount = result.info.counts[4];
    node.infoCount = result.info.counts[0];
    node.deviceInfo = result.info;
  }
  OnDvrLoginOK(request.key, request.user, request.password);
}

void DeviceListCore::OnDvrLoginOK(const std::string& key, const std::string& user, const std::string& password) {
  DavirNetNode* node = NodeByKey(key);
  if (node == nullptr) return;
  NodeViewState& view = *ViewOf(*node);
  node->userName = NodeText(user, kUserNameWidth);
  node->password = NodeText(password, kPasswordWidth);
  SaveLoginPair(key, user, password);
  node->online = 1;
  // User, password and online state are renewed for every login; the rest, from log entry to
  // channel items, happens only on the change from logged out to logged in.
  if (node->loggedIn != 0) return;
  node->loggedIn = 1;
  const std::string text = LoggedInText(*node);
  tree_.SetItemText(view.treeItem, text);
  LogOperation(node->busName, FormatLangGbk("IDS_DVRLoginOK", {text}));

  if (FormShows(key)) {  // the dialog of another recorder stays
    form_.info = Lang("IDS_Login_OK");
    ui_.LoginFormChanged();
    ui_.HideLoginDialogLater();
  }

  view.channelItems.fill(nullptr);
  // A count above kNodeChannels gives no channel items at all instead of a shortened list.
  if (node->channelCount <= kNodeChannels && view.treeItem != nullptr) {
    const std::string channel = Lang("IDS_Channel");
    for (int n = 1; n <= node->channelCount; ++n) {
      char number[8];
      // Two digits at least, so channel 3 reads "03" and channel 12 reads "12"; channel n goes to
      // element n - 1.
      std::snprintf(number, sizeof number, "%02d", n);
      view.channelItems[static_cast<size_t>(n - 1)] =
          tree_.AppendItem(view.treeItem, channel + number, kImageChannelClosed);
    }
  }
  tree_.Expand(view.treeItem);
  tree_.Redraw();
  tree_.SetItemImage(view.treeItem, kImageLoggedIn);
  ui_.ShowTitle(node->busName);
}

int DeviceListCore::LogoutDvr(const std::string& key, int) {
  DavirNetNode* node = NodeByKey(key);
  if (node == nullptr) return 0;
  // The library is asked first. If it refuses, node, tree and panes stay as they were, and only a
  // log entry tells of it.
  if (NET_DVR_Logout(node->loginHandle) == 0) {
    LogOperation(node->busName, FormatLangGbk("IDS_DVRLogoutFail", {key}));
    return 0;
  }
  DeleteChannelItems(*node);
  NodeViewState& view = *ViewOf(*node);
  node->loggedIn = 0;
  // Blinking, open channels and alarm inputs belong to the ended login; cleared here, they do not
  // show up again at the next one.
  view.alarmBlink = 0;
  node->channelOpen.fill(0);
  node->alarmInput.fill(0);
  tree_.SetItemImage(view.treeItem, kImageLoggedOut);
  tree_.Collapse(view.treeItem);
  if (ILiveView* live = ui_.LiveView()) live->ClearPanesOf(key);
  LogOperation(node->busName, FormatLangGbk("IDS_DVRLogoutSuccess", {key}));
  return 1;
}

void DeviceListCore::SetRemember(bool on) {
  form_.remember = on;
  // Written under the form's recorder as soon as the box is changed, not when the login succeeds.
  // The two setters below do the same.
  WriteLoginOption("IsSavePwd", form_.key, on ? 1 : 0);
}

void DeviceListCore::SetStopRecord(bool on) {
  form_.stop_record = on;
  WriteLoginOption("IsStopRecord", form_.key, on ? 1 : 0);
}

void DeviceListCore::SetLan(bool lan) {
  form_.lan = lan;
  WriteLoginOption("NetType", form_.key, lan ? 1 : 0);
}

// ---- Tree actions ---------------------------------------------------------------------------

int DeviceListCore::ItemLevel(TreeItemHandle item) const {
  if (item == nullptr) return -1;
  int level = 0;
  // Counts the ancestors: 0 is the root, 1 a recorder, 2 a channel. A null or deeper item gives
  // -1, which the callers treat as nothing to act on.
  for (TreeItemHandle p = tree_.Parent(item); p != nullptr; p = tree_.Parent(p)) ++level;
  return level <= 2 ? level : -1;
}

bool DeviceListCore::PrepareTreeMenu(TreeItemHandle item, bool focused) {
  if (Shell().session_locked != 0) {
    ui_.RunLockPrompt();
    return false;
  }
  const int level = ItemLevel(item);
  // Filled in a local first and stored only once the item is known, so a refused right click
  // leaves the earlier menu state untouched.
  TreeMenuState state;
  state.item = item;
  if (level == 1) {
    state.kind = 1;
    state.node = NodeByItem(item);
    if (state.node == nullptr) return false;
  } else if (level == 2) {
    int channel = 0;
    state.kind = 3;
    state.node = NodeByChannelItem(item, &channel);
    if (state.node == nullptr) return false;
    state.channel = static_cast<uint8_t>(channel);
  } else if (level != 0) {
    return false;
  }
  menu_ = state;
  ApplyTreeMenuStates(menu_enabled_, TreeMenuTarget{level, tree_.ItemImage(item), focused, Shell().operator_level});
  return true;
}

// True means the command belongs to the tree, even if it was refused or found no recorder; only an
// unknown number gives false.
bool DeviceListCore::OnTreeCommand(int command) {
  switch (command) {
    case kCmdTreeLogin:
    case kCmdTreeLoginAs:
      if (menu_.node != nullptr) {
        // A login always concerns the recorder, even when the menu was opened on one of its
        // channels.
        menu_.kind = 1;
        StartDvrLogin(*menu_.node);
      }
      return true;
    case kCmdTreeClose:
      if (menu_.node == nullptr) return true;
      if (menu_.kind == 1) {
        // The recorder is looked up by its item again, so one whose item was removed after the
        // menu opened is not logged out.
        if (DavirNetNode* node = NodeByItem(menu_.item)) LogoutDvr(node->dvrId, 0);
      } else if (menu_.kind == 3) {
        // The menu keeps the channel 0-based, the live view counts from 1: stored channel 0 is
        // closed as channel 1.
        if (ILiveView* live = ui_.LiveView()) live->CloseVideo(menu_.node->dvrId, menu_.channel + 1, 1);
      }
      return true;
    case kCmdTreeLookOn:
      if (ILiveView* live = ui_.LiveView()) live->OnWatch(menu_);
      return true;
    case kCmdTreeRefresh: NET_DVR_Refresh(); return true;
    case kCmdTreeExplore:
      if (!MayExplore(Shell().operator_level)) ui_.ShowMessage("IDS_Invalidfunction");
      else ui_.RunMainCommand(kCmdExplore);
      return true;
    case kCmdTreeExploreWindows: {
      if (!MayExplore(Shell().operator_level)) {
        ui_.ShowMessage("IDS_Invalidfunction");
        return true;
      }
      // The recorder's file server; a recorder without an address has none.
      const std::string url = menu_.node != nullptr ? RecorderShareUrl(menu_.node->ipAddress) : std::string();
      if (!url.empty()) ui_.OpenWithDesktop(url);
      return true;
    }
    case kCmdTreeRestart:
      if (Shell().operator_level == 3) ui_.ShowMessage("IDS_Invalidfunction");
      else RestartRecorder();
      return true;
    case kCmdTreeExportConfig: ExportConfig(); return true;
    case kCmdTreeImportConfig: ImportConfig(); return true;
    case kCmdTreeUpgrade: {
      const DavirNetNode* node = NodeByItem(menu_.item);
      if (IRecorderMaintenance* maintenance = ui_.Maintenance()) {
        maintenance->OpenUpgrade(node != nullptr ? node->loginHandle : 0, node != nullptr ? node->busName : "");
      }
      return true;
    }
    case kCmdTreeSendCommand: {
      const DavirNetNode* node = NodeByItem(menu_.item);
      if (IRecorderMaintenance* maintenance = ui_.Maintenance()) {
        maintenance->RunSendCommand(node != nullptr ? node->loginHandle : 0);
      }
      return true;
    }
    case kCmdTreeAddDvr:
      if (Shell().operator_level == 3) ui_.ShowMessage("IDS_Invalidfunction");
      else ui_.RunMainCommand(kCmdTreeAddDvr);  // the recorder list window's command
      return true;
    default: return false;
  }
}

void DeviceListCore::ShowBusy(bool busy) {
  // Counts overlapping work so that the display changes only at the ends. With a name lookup and a
  // command at once the count runs 1, 2, 1, 0, giving one show and one hide.
  if (busy && busy_count_++ == 0) ui_.ShowBusy(true);
  if (!busy && busy_count_ > 0 && --busy_count_ == 0) ui_.ShowBusy(false);
}

bool DeviceListCore::RunCommand(std::function<bool()> job, std::function<void(bool)> done) {
  // Only one command runs at a time. When refused, neither job nor done is called, so a caller
  // that must tell the operator something has to look at the result.
  if (commands_.Running()) return false;
  ShowBusy(true);
  return commands_.Run<bool>(std::move(job), [this, done = std::move(done)](bool result) {
    // Ends the busy state before done runs, because done may open message boxes or start the next
    // command, which raises it again.
    ShowBusy(false);
    done(result);
  });
}

void DeviceListCore::RestartRecorder() {
  DavirNetNode* node = NodeByItem(menu_.item);
  if (node == nullptr) return;
  // Handle, key and name are copied; the node itself may be gone when the callback runs, so it is
  // looked up again by key.
  const int32_t handle = node->loginHandle;
  const std::string key = node->dvrId;
  const std::string name = node->busName;
  // The result is not looked at: a logged-in recorder is logged out anyway.
  RunCommand([handle] { return NET_DVR_RebootDVR(handle) != 0; },
             [this, key, name](bool) {
               DavirNetNode* node = NodeByKey(key);
               if (node == nullptr || node->loggedIn == 0) {
                 LogOperation(name, Lang("IDS_RebootDVR"));
                 return;
               }
               node->loggedIn = 0;
               // The text is set before LogoutDvr, which changes image and channel items but not
               // the text, so "disconnecting" stays visible afterwards.
               tree_.SetItemText(ItemOf(*node), Paren(node->dvrId, Lang("IDS_DisConnecting")));
               tree_.Redraw();
               LogoutDvr(node->dvrId, 1);
               // The pause, on the worker; the entry follows it.
               RunCommand([] {
                            std::this_thread::sleep_for(std::chrono::milliseconds(kRestartPauseMs));
                            return true;
                          },
                          [this, name](bool) { LogOperation(name, Lang("IDS_RebootDVR")); });
             });
}

namespace {

// The Config folder of the backup root (made when missing) and the file
// the export proposes in it.
std::string ProposedConfigFile(const std::string& display_name) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The display name is 8-bit GBK text while file paths here are UTF-8, so the finished file name
  // is converted before it joins the folder.
  return MakeBackupFolder("Config") + "/" + plat::to_utf8(plat::TextCode::Gbk, ConfigFileName(local, display_name));
}

}  // namespace

void DeviceListCore::ExportConfig() {
  DavirNetNode* node = NodeByItem(menu_.item);
  // Tested before the file dialog opens; otherwise the operator would choose a file and RunCommand
  // would then silently refuse the job.
  if (node == nullptr || commands_.Running()) return;
  const std::string name = node->busName;
  const int32_t handle = node->loginHandle;
  const std::optional<std::string> path = ui_.ChooseConfigFile(true, ProposedConfigFile(name));
  if (!path) return;
  // 0 is success, -1 failure. The export runs on the commands' worker; its
  // end is told either way.
  RunCommand([handle, file = *path] { return NET_DVR_GetConfigFile(handle, file.c_str()) == 0; },
             [this, name, file = *path](bool exported) {
               if (exported) ui_.ShowText(FormatLangText(LoadLangString("IDS_ExportConfigDone"), {plat::utf8_to_gbk(file)}).Utf8());
               else ui_.ShowText("Failed");
               LogOperation(name, Lang("IDS_ExportConfigFile") + " " + plat::utf8_to_gbk(file));
             });
}

void DeviceListCore::ImportConfig() {
  DavirNetNode* node = NodeByItem(menu_.item);
  if (node == nullptr || commands_.Running()) return;
  const std::string name = node->busName;
  const int32_t handle = node->loginHandle;
  const std::optional<std::string> path = ui_.ChooseConfigFile(false, ProposedConfigFile(name));
  if (!path) return;
  RunCommand([handle, file = *path] { return NET_DVR_SetConfigFile(handle, file.c_str()) == 0; },
             [this, name, handle, file = *path](bool imported) {
               // Holds its own copies, so the restart callback can take it along after this
               // callback has ended. Each way out writes the import entry once, on the restart
               // path after the restart's own entry.
               auto log = [this, name, file] {
                 LogOperation(name, Lang("IDS_ImportConfigFile") + " " + plat::utf8_to_gbk(file));
               };
               if (!imported) {
                 ui_.ShowText("Failed");
                 log();
                 return;
               }
               ui_.ShowMessage("IDS_ImportConfigDone");
               IRecorderMaintenance* maintenance = ui_.Maintenance();
               // Without the maintenance windows there is nobody to confirm, so the import stands
               // and the recorder is not restarted.
               if (maintenance == nullptr || !maintenance->ConfirmRestart()) {
                 log();
                 return;
               }
               maintenance->HideRemoteWindow();
               RunCommand([handle] { return NET_DVR_RestartApplication(handle) != 0; },
                          [this, name, handle, log](bool) {
                            ui_.ShowMessage("IDS_ResetDVR");
                            // Finds the nodes by login handle, so it also works when the menu has
                            // moved on to another recorder. The command's result does not matter
                            // here: the logout follows either way.
                            LogOutRestartingRecorder(this, handle);
                            LogOperation(name, Lang("IDS_ResetDVR"));
                            log();
                          });
             });
}

std::string DeviceListCore::LoggedInText(const DavirNetNode& node) const {
  if (CurrentEdition() == Edition::Marrowby) return node.busName;
  return Paren(node.busName, node.kind == kNodeByDeviceId ? node.dvrId : Ipv4Text(node.ipAddress));
}

void DeviceListCore::AutoCopy() {
  // A copy that has ended (walked the whole tree, or was refused) no
  // longer shows in its recorder's text; the recorder still starts no
  // second copy until its link is lost.
  const std::string copying_label = Lang("IDS_ShowDownLoading");
  for (auto& entry : nodes_) {
    DavirNetNode& node = entry->node;
    const TreeItemHandle item = entry->view.treeItem;
    if (node.copyRunning == 0 || node.loggedIn == 0 || item == nullptr) continue;
    // Restores the text only while it is still exactly the copying label, so a text set by
    // something else in the meantime is not overwritten.
    if (tree_.ItemText(item) != Paren(node.dvrId, copying_label)) continue;
    TreeCopyStatus status{};
    // A copy counts as running only with a positive handle, an answered status query and done
    // still 0. A refused copy fails the first test, so the next tick takes its label away.
    const bool running =
        node.copyHandle > 0 && NET_DVR_CopyTreeStatus(node.copyHandle, &status) == 1 && status.done == 0;
    if (!running) tree_.SetItemText(item, LoggedInText(node));
  }
  // Stands after the first pass on purpose: labels of ended copies are removed even when automatic
  // backup has been switched off since.
  if (!Shell().check_auto_backup) return;
  for (auto& entry : nodes_) {
    DavirNetNode& node = entry->node;
    // copyRunning stays set after the copy has ended, so it means "already tried during this link"
    // and keeps each tick from starting another.
    if (node.loggedIn == 0 || node.copyRunning != 0) continue;
    tree_.SetItemText(entry->view.treeItem, Paren(node.dvrId, copying_label));
    const std::string folder = MakeBackupFolder("Record");
    node.copyHandle = NET_DVR_CopyTree(node.loginHandle, folder.c_str());
    // Set whatever the handle: a refused copy is not tried again until
    // the recorder's link is lost.
    node.copyRunning = 1;
  }
}

void DeviceListCore::OnDoubleClick() {
  if (Shell().session_locked != 0) {
    ui_.RunLockPrompt();
    return;
  }
  const TreeItemHandle item = tree_.Selection();
  switch (ItemLevel(item)) {
    case 1: {
      DavirNetNode* node = NodeByItem(item);
      // A double click on a logged-in recorder starts nothing; its item is left to the tree's own
      // handling.
      if (node == nullptr || node->loggedIn != 0) return;
      StartDvrLogin(*node);
      to_expand_ = item;
      ui_.StartTimer(kTimerExpand, 1);
      break;
    }
    case 2: {
      // This level may log in to recorders but not open or close channels, so the test stands only
      // in the channel case.
      if (Shell().operator_level == 3) {
        ui_.ShowMessage("IDS_Invalidfunction");
        return;
      }
      int channel = 0;
      DavirNetNode* node = NodeByChannelItem(item, &channel);
      ILiveView* live = ui_.LiveView();
      if (node == nullptr || live == nullptr) return;
      // The item's image serves as the state: anything but the closed picture means the channel is
      // open, and the double click closes it.
      if (tree_.ItemImage(item) != kImageChannelClosed) live->CloseVideo(node->dvrId, channel + 1, 1);
      else live->OpenByDoubleClick(node->dvrId, channel + 1);
      break;
    }
    default: break;
  }
}

void DeviceListCore::OnSelectionChanged(TreeItemHandle item) {
  if (ItemLevel(item) != 1) return;
  for (auto& entry : nodes_) {
    // The walk stops at the selected recorder if it is logged in. For one that is not, no entry
    // passes, so the status pane is emptied and the map stays where it is.
    if (entry->view.treeItem != item || entry->node.loggedIn == 0) {
      ui_.ClearStatus();
      continue;
    }
    const std::string name = TextBeforeParen(tree_.ItemText(item));
    int32_t sequence = 0;
    for (auto& other : nodes_) {
      if (other->node.loggedIn != 0 && other->node.busName == name) sequence = other->node.sequence;
    }
    ui_.MapSetPosition(sequence);
    break;
  }
}

void DeviceListCore::OnTimer(int id) {
  switch (id) {
    case kTimerExpand:
      tree_.Expand(to_expand_);
      tree_.Redraw();
      // Stopping the timer at its first tick turns it into a single delayed call.
      ui_.StopTimer(kTimerExpand);
      break;
    case kTimerBlink:
      for (auto& entry : nodes_) {
        const TreeItemHandle item = entry->view.treeItem;
        if (entry->view.alarmBlink != 0 && entry->node.loggedIn != 0) {
          const int image = tree_.ItemImage(item);
          // Only the two phases of the blink are swapped, image 2 to 4 and back; an item with
          // another image is not drawn into the blinking.
          if (image == kImageLoggedIn) tree_.SetItemImage(item, kImageBlink);
          else if (image == kImageBlink) tree_.SetItemImage(item, kImageLoggedIn);
        } else if (entry->node.loggedIn != 0) {
          // A recorder whose alarm ended while others still blink may have stopped in the second
          // phase; the next tick puts its normal image back.
          tree_.SetItemImage(item, kImageLoggedIn);
        }
      }
      break;
    case kTimerListLoaded: ui_.StopTimer(kTimerListLoaded); break;
    case kTimerAutoCopy: AutoCopy(); break;
    default: break;
  }
}
