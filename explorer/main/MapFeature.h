// The main dialog's map page and curve chart: the map tab (the GPS
// sentences of the played frames show the vehicle's place on it), the
// curve chart in the place of control 8011 with the three G-sensor curves
// (a click plays every window from its time), the G-sensor loader thread,
// and the Tessan edition's route of the played clip. Provides the map page
// (CExplorerMapDlg), the curve chart (CCurveCtrl) and itself.
#pragma once

#include <ctime>
#include <string>
#include <thread>

#include "explorer/main/ExplorerFeature.h"

class CCurveCtrl;
class CExplorerMapDlg;

class MapFeature : public ExplorerFeature {
 public:
  ~MapFeature() override;

  void AddPages(CMainDialog& dialog) override;
  void Start(CMainDialog& dialog) override;
  void PageChanged(CMainDialog& dialog, int selection) override;
  void OnGpsData(CMainDialog& dialog, int window, const std::string& text) override;
  void OnGsensorData(CMainDialog& dialog, int window, const std::string& text) override;
  void ClipsFound(CMainDialog& dialog, const ClipList& clips) override;
  void DayChosen(CMainDialog& dialog, std::time_t day_start) override;
  void Stop() override;

  // A loader thread reads the clips' G-sensor samples into the curve chart
  // (G-Sensor and RudEZEzoduv editions), once an earlier loader has ended.
  // After every search: window 0's found clips, or the single file's.
  void LoadGsensorData(const ClipList& clips);
  // The map page's export button: the followed window's next frame exports
  // its clip's route (Tessan edition).
  void RequestRoute() { route_flag_ = true; }
  bool RouteRequested() const { return route_flag_; }

 private:
  void SetUpCurveChart(CMainDialog& dialog);
  void OnCurveClick(std::time_t t, int x);
  void StopGsensorLoad();

  CMainDialog* dialog_ = nullptr;
  CExplorerMapDlg* map_page_ = nullptr;
  CCurveCtrl* curve_ = nullptr;
  bool first_position_seen_ = false;  // the first good GPS sentence showed the map page
  bool route_flag_ = false;
  std::jthread gsensor_loader_;
};
