// What the main dialog's parts (its play controls, its panes, its record
// source) and its features reach of it: its controls' ids, its windows and
// the operations they share. The dialog (MainDialog.h) implements it and
// sits above its parts, which include only this.
#pragma once

#include <wx/window.h>

#include <ctime>
#include <functional>
#include <string>

#include "explorer/core/Edition.h"
#include "explorer/main/PlayPaneLayout.h"

class CCalendarWnd;
class CFileCheckDlg;
class CFileListDownloads;
class CImageDlg;
class CLogDlg;
class CTabFileListDlg;

class MainWindow {
 public:
  enum Control {
    kPlay = 8004,
    kStop = 8006,
    kTabs = 8007,
    kCalendar = 8010,
    kCurvePlace = 8011,
    kStep = 8014,
    kFullScreen = 8015,
    kSnap = 8016,
    kVideoList = 8019,
    kAudioList = 8020,
    kSpeedList = 8021,
    kPlayLabel = 8022,  // 8022 to 8029: the captions of the play controls
    kVideoArea = 8030,
    kPanelTree = 8031,
    kPanelList = 8032,
    kPanelCaption = 8033,
    kDownloadInfo = 8034,
    kTimeDiagram = 8035,
    kSaveAs = 8036,
    kSpeedDiagram = 8037,
    kSaveAsLabel = 8038,
    kMarkBox = 8048,
  };
  static constexpr int kSelectionFrame = 300;  // 301 to 304: the panes' frames
  static constexpr int kSetUpTimer = 2184;
  static constexpr int kProgressTimer = 10;

  virtual ~MainWindow() = default;

  // The command of a button, list or check box of the dialog (its id): a
  // later handler for the same id replaces the earlier one.
  virtual void AddCommand(int id, std::function<void()> handler) = 0;
  virtual const ExplorerEdition& Edition() const = 0;
  virtual void ArrangePlayWindows(int count) = 0;
  // An entry of the operation log (8-bit texts).
  virtual void WriteOperLog(const std::string& text, const std::string& recorder) = 0;
  // Text data of a played frame: the GPS sentences and the G-sensor lines,
  // to every feature.
  virtual void OnGpsData(int window, const std::string& text) = 0;
  virtual void OnGsensorData(int window, const std::string& text) = 0;
  // A snapshot just saved, shown in the snapshot preview.
  virtual void ShowSnapshot(const std::string& path) = 0;
  // The shared play time moved on: the calendar follows it.
  virtual void ShowPlayTime(std::time_t t) = 0;
  virtual void LeaveFullScreen() = 0;
  virtual int32_t SourceLogin() const = 0;
  virtual bool SetUpDone() const = 0;

  virtual CCalendarWnd* Calendar() const = 0;
  virtual PlayPaneLayout& Panes() = 0;
  virtual CImageDlg* Pane(int index) const = 0;
  // The pages are null until the set-up has finished.
  virtual CTabFileListDlg* FileListPage() const = 0;
  virtual CLogDlg* LogPage() const = 0;
  virtual CFileCheckDlg* FileCheckDialog() const = 0;
  virtual CFileListDownloads* Downloads() const = 0;
};
