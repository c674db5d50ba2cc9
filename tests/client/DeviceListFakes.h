// The device list without windows: its logic (DeviceListCore) over the
// tree's items (TreeItems), with surroundings that record what the list
// asks of them and a poster whose tasks run when the test says.
#pragma once

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/devices/DeviceList.h"
#include "client/devices/DeviceListCore.h"
#include "client/devices/SdkEvents.h"
#include "client/devices/TreeItems.h"
#include "client/shell/OperLog.h"
#include "testbed/Patience.h"

namespace devtest {

// Tasks queued by any thread, run when the test says.
class QueuePoster : public UiThreadPoster {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
    posted_.notify_all();
  }
  // Runs the tasks as they come until `done` holds; false when it still
  // does not after the limit (time that counts, testbed/Patience.h).
  bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    soltest::PatientDeadline deadline(limit);
    while (!done()) {
      {
        std::unique_lock<std::mutex> guard(lock_);
        while (tasks_.empty()) {
          const std::chrono::nanoseconds left = deadline.Left();
          if (left <= std::chrono::nanoseconds::zero()) return done();
          posted_.wait_for(guard, left);
        }
      }
      RunAll();
    }
    return true;
  }
  size_t RunAll() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::vector<std::function<void()>> tasks_;
};

// A tree that can refuse new items.
class FakeTree : public TreeItems {
 public:
  Item AppendItem(Item parent, const std::string& text, int image) override {
    return refuse ? nullptr : TreeItems::AppendItem(parent, text, image);
  }
  bool refuse = false;
};

class FakeLiveView : public ILiveView {
 public:
  void OpenByDoubleClick(const std::string& key, int channel) override {
    calls.push_back("open " + key + " " + std::to_string(channel));
  }
  int CloseVideo(const std::string& key, int channel, int stop) override {
    calls.push_back("close " + key + " " + std::to_string(channel) + " " + std::to_string(stop));
    return 1;
  }
  void OnWatch(const TreeMenuState& menu) override { calls.push_back("watch " + std::to_string(menu.channel)); }
  void ClearPanesOf(const std::string& key) override { calls.push_back("clear " + key); }
  void ClosePanesOf(const std::string& key) override { calls.push_back("close panes " + key); }
  std::vector<std::string> calls;
};

class FakeRows : public IOperLogRows {
 public:
  void AddOperLogRow(std::string_view recorder, std::string_view time, std::string_view text, int kind) override {
    realtime.push_back(std::string(recorder) + "|" + std::string(text));
    if (kind != 0) alarms.push_back(std::string(recorder) + "|" + std::string(text));
    times.push_back(std::string(time));
  }
  // The real-time row a colour went to, as "<row index>:<rrggbb>".
  void ColourLastRealTimeRow(uint32_t rgb) override {
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06x", rgb);
    coloured.push_back(std::to_string(realtime.size() - 1) + ":" + colour);
  }
  std::vector<std::string> realtime, alarms, times, coloured;
};

class FakeMaintenance : public IRecorderMaintenance {
 public:
  void OpenUpgrade(int32_t login_handle, const std::string& recorder_name) override {
    calls.push_back("upgrade " + std::to_string(login_handle) + " " + recorder_name);
  }
  void RunSendCommand(int32_t login_handle) override { calls.push_back("send " + std::to_string(login_handle)); }
  bool ConfirmRestart() override {
    calls.push_back("prompt");
    return confirm;
  }
  void HideRemoteWindow() override { calls.push_back("hide"); }
  bool confirm = false;
  std::vector<std::string> calls;
};

class FakeUi : public DeviceListUi {
 public:
  void ShowLoginDialog() override { ++dialogs_shown; }
  void LoginFormChanged() override { ++form_changes; }
  void HideLoginDialogLater() override { ++dialog_hides; }
  void ShowLoginBusy(bool busy) override { login_busy_changes.push_back(busy); }
  void StartTimer(int id, int period_ms) override { timers[id] = period_ms; }
  void StopTimer(int id) override { timers.erase(id); }
  void ShowTitle(const std::string& name) override { title = name; }
  void ShowMessage(const char* key) override { messages.push_back(key); }
  void RunLockPrompt() override { ++lock_prompts; }
  void ClearStatus() override { ++status_clears; }
  void MapSetPosition(int32_t sequence) override { map_positions.push_back(sequence); }
  ILiveView* LiveView() override { return &live; }
  IOperLogRows* OperLogRows() override { return &rows; }
  void ShowText(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> ChooseConfigFile(bool save, const std::string& initial) override {
    file_dialogs.push_back((save ? "save " : "open ") + initial);
    return chosen_file;
  }
  void RunMainCommand(int command) override { main_commands.push_back(command); }
  void OpenWithDesktop(const std::string& url) override { opened.push_back(url); }
  void ShowBusy(bool busy) override { busy_changes.push_back(busy); }
  IRecorderMaintenance* Maintenance() override { return &maintenance; }

  int dialogs_shown = 0, form_changes = 0, dialog_hides = 0, lock_prompts = 0, status_clears = 0;
  std::map<int, int> timers;  // running timers and their periods
  std::string title;
  std::vector<std::string> messages;
  std::vector<int32_t> map_positions;
  FakeLiveView live;
  FakeRows rows;
  // The device commands.
  std::optional<std::string> chosen_file;  // what the file dialogs answer (nothing: Cancel)
  std::vector<std::string> file_dialogs;   // "save <initial>" / "open <initial>"
  std::vector<int> main_commands;
  std::vector<std::string> opened;
  std::vector<bool> busy_changes;  // the pane's busy look shown (true) and ended
  std::vector<bool> login_busy_changes;  // the login dialog's busy look
  FakeMaintenance maintenance;
};

// A device list with its fakes.
struct TestDeviceList {
  TestDeviceList() { core.SetUp(); }

  // A node by address key (no IPv4 address) with the given state.
  DavirNetNode& AddNode(const std::string& key, const std::string& display, int32_t handle, bool logged_in,
                           int32_t sequence = 0) {
    core.AddDvrNode(key, key, display, 15, 0, 0, 1, 1);
    DavirNetNode* node = Nodes().back();
    node->loginHandle = handle;
    node->loggedIn = logged_in ? 1 : 0;
    node->sequence = sequence;
    return *node;
  }
  // The nodes in list order.
  std::vector<DavirNetNode*> Nodes() {
    std::vector<DavirNetNode*> nodes;
    ForEachNode(&core, [&](DavirNetNode& node) { nodes.push_back(&node); });
    return nodes;
  }
  size_t size() { return Nodes().size(); }
  // Hands the workers' results to the list until none runs.
  bool Settle() { return poster.RunUntil([this] { return !core.WorkerRunning(); }); }
  // The recorder items' texts in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (TreeItemHandle item : tree.Children(core.RootItem())) texts.push_back(tree.ItemText(item));
    return texts;
  }
  // How the tree shows a node of the list.
  NodeViewState& View(const DavirNetNode& node) { return *core.ViewOf(node); }
  void Select(const DavirNetNode& node) { tree.SelectItem(View(node).treeItem); }

  FakeTree tree;
  FakeUi ui;
  QueuePoster poster;
  DeviceListCore core{tree, ui, poster};
};

// Operation-log lines as "op|recorder|text|kind".
class RecordingLog : public IOperLogWriter {
 public:
  void WriteOperLog(std::string_view op, std::string_view recorder, std::string_view text, int kind) override {
    entries.push_back(std::string(op) + "|" + std::string(recorder) + "|" + std::string(text) + "|" +
                      std::to_string(kind));
  }
  std::vector<std::string> entries;
};

}  // namespace devtest
