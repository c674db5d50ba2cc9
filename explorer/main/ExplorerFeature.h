// A feature of the explorer's main dialog (the download information panel,
// the map page with the curve chart, the TAX page, ...): the controls and
// pages it adds to the dialog and the commands it answers. The dialog is
// made of its own play panes, play controls, record source and file list
// and log pages, and of its features: at each step of its set-up it lets
// each one, in the order they were given, add its part, register its
// commands (CMainDialog::AddCommand) and provide what others reach
// (CMainDialog::Provide); at its destruction it stops them the other way
// round. The dialog knows no feature by name; the library's entry gives it
// its features (explorer/app/ExplorerFeatures.h).
// User-interface thread only.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "explorer/play/ClipInfo.h"

class CMainDialog;

class ExplorerFeature {
 public:
  virtual ~ExplorerFeature() = default;

  // The dialog's construction, after its own controls: the feature's
  // controls (CMainDialog::KeepControl scales them with the dialog) and
  // the commands of its buttons and lists.
  virtual void CreateControls(CMainDialog& dialog) {}
  // The deferred set-up, once the event loop runs: the feature's tab pages,
  // after the dialog's file list and log pages ...
  virtual void AddPages(CMainDialog& dialog) {}
  // ... and, once every page exists, what the feature sets up on them.
  virtual void Start(CMainDialog& dialog) {}

  // The tab control shows the page `selection`.
  virtual void PageChanged(CMainDialog& dialog, int selection) {}
  // Text data of a played frame, on the user-interface thread: the GPS
  // sentences, the G-sensor lines (the editions with the speed curve
  // switch).
  virtual void OnGpsData(CMainDialog& dialog, int window, const std::string& text) {}
  virtual void OnGsensorData(CMainDialog& dialog, int window, const std::string& text) {}
  // A day's search found the clips of the window the feature follows
  // (window 0, or the window of a single file opened by itself) ...
  virtual void ClipsFound(CMainDialog& dialog, const ClipList& clips) {}
  // ... and the calendar chose a day (its local midnight).
  virtual void DayChosen(CMainDialog& dialog, std::time_t day_start) {}

  // The dialog's destruction, the last feature first: nothing the feature
  // started (threads) runs any more. Its windows go with the dialog.
  virtual void Stop() {}
};

using ExplorerFeatures = std::vector<std::unique_ptr<ExplorerFeature>>;
