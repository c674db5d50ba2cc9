#include "client/app/ClientFeatures.h"

#include "client/live/LiveFeature.h"
#include "client/map/MapPaneFeature.h"
#include "client/panes/DevicesFeature.h"
#include "client/remote/RemoteFeature.h"
#include "client/settings/RecorderListFeature.h"
#include "client/settings/SettingsFeature.h"
#include "client/unreached/CheckFileDlg.h"
#include "client/unreached/RemoteRecordsFeature.h"

ClientFeatures MakeClientFeatures() {
  ClientFeatures features;
  features.push_back(std::make_unique<LiveFeature>());
  features.push_back(std::make_unique<DevicesFeature>());
  features.push_back(std::make_unique<MapPaneFeature>());
  features.push_back(std::make_unique<RemoteFeature>());
  // The local settings window and the password dialog.
  features.push_back(std::make_unique<SettingsFeature>());
  // The recorder list window.
  features.push_back(std::make_unique<RecorderListFeature>());
  // The remote playback window and the remote file list.
  features.push_back(std::make_unique<RemoteRecordsFeature>());
  // The record file check window.
  features.push_back(std::make_unique<CheckFileFeature>());
  return features;
}
