// The device list's logic: the node list, the recorder tree it draws, the
// tree's menu states, double click, selection and timers, the recorder
// logins and logouts, and the operation-log writer. The window
// (CDVRListDlg) owns one and gives it its tree (DeviceTreeView) and the
// rest of its surroundings (DeviceListUi); tests give fakes.
//
// Everything here runs on the user-interface thread, except the login
// workers (LoginWorker.h: every login, also the login dialog's) and the
// device commands' worker (the restart request and its pause, the
// configuration export and import), whose results come back to it through
// the poster; while a command's worker runs the pane shows busy and no
// second command starts, and while the dialog's login runs the dialog
// shows busy.
// Node links change only here; nodes are never unlinked before
// FreeNodeList. Beside each node the list keeps how its tree shows it
// (NodeViewState); nothing else reads that.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/devices/DeviceList.h"
#include "client/devices/DvrListFile.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/LoginWorker.h"
#include "client/shell/OperLog.h"
#include "ui/core/UiWorker.h"

class UiThreadPoster;

// The recorder tree: a root, a recorder item per node under it and channel
// items under a logged-in recorder. Texts are 8-bit. Items are handles that
// stay unique; one that was deleted is ignored by every call.
class DeviceTreeView {
 public:
  using Item = TreeItemHandle;
  virtual ~DeviceTreeView() = default;
  virtual void DeleteAllItems() = 0;
  virtual Item AddRoot(const std::string& text, int image) = 0;
  // Appends a child; null when the tree refuses it.
  virtual Item AppendItem(Item parent, const std::string& text, int image) = 0;
  // Deletes the item with its children.
  virtual void DeleteItem(Item item) = 0;
  virtual void DeleteChildren(Item item) = 0;
  virtual std::vector<Item> Children(Item item) const = 0;
  virtual Item Parent(Item item) const = 0;
  virtual std::string ItemText(Item item) const = 0;
  virtual void SetItemText(Item item, const std::string& text) = 0;
  virtual int ItemImage(Item item) const = 0;
  virtual void SetItemImage(Item item, int image) = 0;
  virtual void Expand(Item item) = 0;
  virtual void Collapse(Item item) = 0;
  virtual Item Selection() const = 0;
  virtual void Redraw() = 0;
};

// Images of the tree's items.
enum TreeImage : int {
  kImageChannelClosed = 0,  // also the root when it is created
  kImageChannelOpen = 1,    // also the root once a recorder is added
  kImageLoggedIn = 2,
  kImageLoggedOut = 3,
  kImageBlink = 4,
};

// Timers of the device list pane.
enum DeviceListTimer : int {
  kTimerAutoCopy = 32769, // the automatic copy, every kAutoCopyPeriodMs from the pane's set-up
  kTimerExpand = 11111,   // expands the item of a login that started
  kTimerBlink = 22222,    // alarm blinking every kBlinkPeriodMs (started and stopped by the status pane)
  kTimerListLoaded = 888, // started when the list file is read; stops itself
};

inline constexpr int kBlinkPeriodMs = 200;
inline constexpr int kAutoCopyPeriodMs = 5000;
// How long the pane waits (on the commands' worker, the pane busy) after it
// logged out a recorder it restarted.
inline constexpr int kRestartPauseMs = 2000;

// The recorder login dialog's values (dialog 139); texts 8-bit.
struct LoginForm {
  std::string title;     // "<key>(<display name>)"
  std::string dvr_name;  // control 1021
  std::string key;       // the recorder being logged in (at most 19 bytes)
  std::string user;      // control 1022, at most 16 bytes
  std::string password;  // control 1020, at most 16 bytes
  std::string info;      // information line 1019
  bool remember = true;     // 1438
  bool stop_record = true;  // 1439
  bool lan = true;          // 1245 LAN / 1246 WAN
};

// The device list's surroundings.
class DeviceListUi {
 public:
  virtual ~DeviceListUi() = default;
  // The login dialog: shown with the form (focus on the password), its
  // information line changed, hidden 300 ms after a successful login.
  virtual void ShowLoginDialog() = 0;
  virtual void LoginFormChanged() = 0;
  virtual void HideLoginDialogLater() = 0;
  // The dialog's login runs (true) or has ended (false): the dialog shows
  // busy meanwhile (the busy cursor, its controls disabled but leave).
  virtual void ShowLoginBusy(bool busy) = 0;
  virtual void StartTimer(int id, int period_ms) = 0;
  virtual void StopTimer(int id) = 0;
  // The pane's title picture shows the name.
  virtual void ShowTitle(const std::string& name) = 0;
  // A message box with the language text of the key.
  virtual void ShowMessage(const char* key) = 0;
  // The session-lock prompt, which runs instead of tree actions while the
  // session is locked.
  virtual void RunLockPrompt() = 0;
  // The status pane's texts emptied; the map page asked to centre on the
  // recorder with that sequence number (when the page is loaded).
  virtual void ClearStatus() = 0;
  virtual void MapSetPosition(int32_t sequence) = 0;
  // Null while there is none.
  virtual ILiveView* LiveView() = 0;
  virtual IOperLogRows* OperLogRows() = 0;

  // ---- The device commands ----
  // A message box with the text as it stands (UTF-8).
  virtual void ShowText(const std::string& text) = 0;
  // The file dialog of the configuration export (save: asks before it
  // overwrites) or import (open), offering the file at the path (file
  // system bytes), with the filter of configuration files. The chosen path,
  // or nothing when cancelled.
  virtual std::optional<std::string> ChooseConfigFile(bool save, const std::string& initial) = 0;
  // Runs a command of the main window (the explorer's, the recorder list's).
  virtual void RunMainCommand(int command) = 0;
  // Asks the desktop to open the address (an smb:// URL) with its default
  // handler.
  virtual void OpenWithDesktop(const std::string& url) = 0;
  // The device commands' worker runs (true) or has ended (false): the pane
  // shows busy meanwhile (the busy cursor, the tree disabled).
  virtual void ShowBusy(bool busy) = 0;
  // The remote configuration and maintenance windows; null while there are
  // none.
  virtual IRecorderMaintenance* Maintenance() = 0;
};

class DeviceListCore final : public IDeviceList, public IRecorderAlarms, public IOperLogWriter {
 public:
  // Made on the user-interface thread.
  DeviceListCore(DeviceTreeView& tree, DeviceListUi& ui, UiThreadPoster& poster);
  ~DeviceListCore() override;
  DeviceListCore(const DeviceListCore&) = delete;
  DeviceListCore& operator=(const DeviceListCore&) = delete;

  // The tree's first state: no item but the root.
  void SetUp();
  // The host-name resolution of the list file (tests replace it).
  void SetHostResolver(HostResolver resolve) { resolve_ = std::move(resolve); }
  // A device command's or the list's host-name worker runs.
  bool WorkerRunning() const { return commands_.Running() || names_.Running(); }

  // ---- IDeviceList ----
  DavirNetNode* NodeListHead() override { return nodes_.empty() ? nullptr : &nodes_.front()->node; }
  void AddDvrNode(std::string_view name, std::string_view key, std::string_view display_name, int reserved,
                  uint32_t ip, uint16_t port, int from_list, int kind) override;
  void DropDvrItem(std::string_view name) override;
  void LoadDvrList(int hand_only) override;
  int LogoutDvr(const std::string& key, int reason) override;
  void FreeNodeList() override;
  bool IsSelectedNode(const DavirNetNode& node) const override;
  void SetNodeText(DavirNetNode& node, const std::string& text) override;
  void DeleteChannelItems(DavirNetNode& node) override;
  void SetChannelItemImage(DavirNetNode& node, int channel, int image) override;
  void RedrawTree() override { tree_.Redraw(); }
  // Stops (and frees) the recorder's folder copy, when it has one.
  void StopFolderCopy(DavirNetNode& node) override { NET_DVR_StopCopyTree(node.copyHandle); }

  // ---- IRecorderAlarms (the status pane) ----
  void SetAlarmBlink(const DavirNetNode& node, bool on) override;
  void SetShownAlarm(const DavirNetNode& node, const std::array<uint8_t, 3>& state) override;
  void StartBlinkTimer() override;
  void StopBlinkTimer(const DavirNetNode& node) override;
  bool Blinking() const { return blinking_; }

  // ---- IOperLogWriter: a row in the bottom pane's lists and a record in
  // OperLog.ini, with one time. From any thread (rows are shown on the
  // user-interface thread).
  void WriteOperLog(std::string_view operator_name, std::string_view recorder, std::string_view text,
                    int kind) override;

  // ---- The node list ----
  // The node with the address (not 0), or with the key when the key is a
  // device id; null otherwise.
  DavirNetNode* FindDvrNode(std::string_view key, uint32_t ip);
  DavirNetNode* NodeByKey(std::string_view key);
  DavirNetNode* NodeByItem(TreeItemHandle item);
  TreeItemHandle RootItem() const { return root_; }
  // How the tree shows a node of this list (null for any other node).
  NodeViewState* ViewOf(const DavirNetNode& node);
  const NodeViewState* ViewOf(const DavirNetNode& node) const;

  // ---- Logins ----
  void StartDvrLogin(DavirNetNode& node);
  // The dialog's login button: the form holds what the operator typed. The
  // login runs on a worker; nothing while the login from the dialog of the
  // same recorder runs. The dialog may meanwhile show another recorder and
  // log it in: each answer reaches the dialog only while it shows the
  // answer's recorder.
  void DialogLogin();
  // The login from the dialog of the recorder the dialog shows runs.
  bool DialogLoginRunning() const { return dialog_logins_.count(form_.key) != 0; }
  // The dialog's check boxes and radio buttons, written at once.
  void SetRemember(bool on);
  void SetStopRecord(bool on);
  void SetLan(bool lan);
  LoginForm& Form() { return form_; }
  bool LoginRunning(const std::string& key) const { return workers_.Running(key); }

  // ---- Tree actions ----
  // A right click on the item (already selected): the menu state and the
  // items' states; false when no menu shows.
  bool PrepareTreeMenu(TreeItemHandle item, bool focused);
  const TreeMenuState& MenuState() const { return menu_; }
  const std::map<int, bool>& MenuEnabled() const { return menu_enabled_; }
  // A command of the menu; false when the device list does not handle it.
  bool OnTreeCommand(int command);
  void OnDoubleClick();
  void OnSelectionChanged(TreeItemHandle item);
  void OnTimer(int id);

 private:
  // The menu's commands of the device list (refused ones show
  // "IDS_Invalidfunction").
  void RestartRecorder();
  void ExportConfig();
  void ImportConfig();
  // Runs a command's blocking part on the commands' worker, the pane busy
  // until `done` (user-interface thread) has run; false while one runs.
  bool RunCommand(std::function<bool()> job, std::function<void(bool)> done);
  // Counts the workers that run; the pane shows busy while any does.
  void ShowBusy(bool busy);
  // The nodes of the list file's entries (none with hand_only), the ids
  // handed to the library, the list-loaded timer.
  void AddListedNodes(const DvrListFile& file, int hand_only);
  // The automatic copy's tick: a folder copy into SDFile/Record of the
  // backup root for every logged-in recorder that has not started one
  // since its link was last lost; the recorder's item shows the copy until
  // a tick finds it ended.
  void AutoCopy();
  // A logged-in recorder's item text.
  std::string LoggedInText(const DavirNetNode& node) const;
  // 0 root, 1 recorder, 2 channel, -1 deeper or none.
  int ItemLevel(TreeItemHandle item) const;
  DavirNetNode* NodeByChannelItem(TreeItemHandle item, int* channel);
  LoginRequest MakeRequest(const DavirNetNode& node, const std::string& user, const std::string& password,
                           bool lan, bool stop_record) const;
  void StartDeviceLogin(const LoginRequest& request);
  // A login's result, on the user-interface thread.
  void CompleteLogin(const LoginRequest& request, const LoginResult& result);
  // A successful login's handle to the recorder's nodes.
  void TakeLogin(const LoginRequest& request, const LoginResult& result);
  void LoginFailed(const LoginRequest& request, int32_t error, bool from_dialog);
  // A recorder's key as the dialog's form keeps it (cut), and whether the
  // form is that recorder's.
  static std::string FormKey(const std::string& key);
  bool FormShows(const std::string& key) const;
  // The dialog's busy look, changed when it changes.
  void ShowLoginBusy(bool busy);
  // The dialog's recorder (title, name, key) and texts for the node.
  void SetFormFor(const DavirNetNode& node, const std::string& user, const std::string& password);
  // Shows the dialog with the recorder's flags and the information line.
  void ShowLoginDialogWith(const SavedLogin& saved, std::string info);
  void OnDvrLoginOK(const std::string& key, const std::string& user, const std::string& password);
  // The node's items in the tree (null when it has none).
  TreeItemHandle ItemOf(const DavirNetNode& node) const;

  // A node and how the tree shows it.
  struct NodeEntry {
    DavirNetNode node;
    NodeViewState view;
  };

  DeviceTreeView& tree_;
  DeviceListUi& ui_;
  UiThreadPoster& poster_;
  std::thread::id ui_thread_;
  std::shared_ptr<DeviceListUi*> alive_;  // rows posted from other threads find the list through it
  HostResolver resolve_ = ResolveHostIpv4;
  std::vector<std::unique_ptr<NodeEntry>> nodes_;
  int busy_count_ = 0;
  UiWorker commands_{poster_};
  UiWorker names_{poster_};  // the list file's host names
  int32_t next_sequence_ = 0;
  TreeItemHandle root_ = nullptr;
  TreeItemHandle last_inserted_ = nullptr;
  TreeItemHandle to_expand_ = nullptr;
  bool blinking_ = false;  // the blink timer runs
  LoginForm form_;
  std::set<std::string> dialog_logins_;  // the form keys of the logins from the dialog that run
  bool login_busy_ = false;               // the dialog shows busy
  TreeMenuState menu_;
  std::map<int, bool> menu_enabled_;
  LoginWorkers workers_;
};
