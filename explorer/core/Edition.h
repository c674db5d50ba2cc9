// The explorer's editions: the edition key (Copyright.ini of the host's
// folder) compared, case-sensitively, with the edition words, and what each
// changes in the main dialog. A key that is no edition word ("Harnwell",
// the default) gets the standard behaviour.
#pragma once

#include <string_view>

inline constexpr std::string_view kDefaultEditionKey = "Harnwell";

struct ExplorerEdition {
  bool tessan = false;    // one window, panes start hidden, own title and icon, Save As shown, no frames
  bool marrowby = false;  // recorder card root SDFile/Record under the backup root; DVRID alone in the source list
  int window_count = 4;   // configured play windows: 1 in Tessan and QT4706
  bool tax_page = false;  // Relbo: a fourth tab with the TAX page
  bool hide_panel_switches = false;  // buttons 8034 and 8035 hidden (Tessan, Velstad, Rezize_Diz)
  bool speed_curve_switch = false;   // button 8037 shown as the speed curve switch (G-Sensor, RudEZEzoduv)
  bool gsensor_curves = false;       // the G-sensor curves loaded and their cursor moved (G-Sensor, RudEZEzoduv)
  bool gps_time_in_route = false;    // route coordinates preceded by their date and time (SaveGpsTime)
  bool unit_lists = false;  // the file list's unit (bus number) lists and filter (Tessan, RudEZEzoduv)
  bool download_only_menu = false;  // the file list's menu holds only Download (Redarerodiz, Rozeruvozev1)
};

ExplorerEdition ExplorerEditionOf(std::string_view key);
