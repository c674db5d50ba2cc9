#include "client/app/ClientFeatures.h"

#include "client/devices/DevicesFeature.h"
#include "client/live/LiveFeature.h"
#include "client/map/MapFeature.h"
#include "client/remote/RemoteFeature.h"
#include "client/settings/SettingsFeature.h"
#include "client/shell/PlaceholderDlg.h"

ClientFeatures MakeClientFeatures() {
  ClientFeatures features;
  features.push_back(std::make_unique<LiveFeature>());
  features.push_back(std::make_unique<DevicesFeature>());
  features.push_back(std::make_unique<MapFeature>());
  features.push_back(std::make_unique<RemoteFeature>());
  // The local settings window and the password dialog.
  features.push_back(std::make_unique<SettingsFeature>());
  // The recorder list page, remote playback and file check.
  features.push_back(std::make_unique<PlaceholderFeature>(PlaceholderFeature::Window{179, 0, nullptr, true}));
  for (int template_id : {174, 183}) {
    features.push_back(std::make_unique<PlaceholderFeature>(PlaceholderFeature::Window{template_id}));
  }
  return features;
}
