/*
 * Maps the edition key to feature flags, where one key can switch several: "Tessan" gives a single
 * window, hidden panel switches and the unit lists.
 */
#include "explorer/core/Edition.h"

ExplorerEdition ExplorerEditionOf(std::string_view key) {
  ExplorerEdition e;
  e.tessan = key == "Tessan";
  e.marrowby = key == "Marrowby";
  if (e.tessan || key == "QT4706") e.window_count = 1;
  e.tax_page = key == "Relbo";
  e.hide_panel_switches = e.tessan || key == "Velstad" || key == "Rezize_Diz";
  e.speed_curve_switch = key == "G-Sensor" || key == "RudEZEzoduv";
  e.gsensor_curves = e.speed_curve_switch;
  e.gps_time_in_route = key == "SaveGpsTime";
  e.unit_lists = e.tessan || key == "RudEZEzoduv";
  e.download_only_menu = key == "Redarerodiz" || key == "Rozeruvozev1";
  return e;
}
