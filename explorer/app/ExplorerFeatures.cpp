/*
 * Makes new feature objects on each call and returns their ownership to the caller; the push order
 * is the list's order.
 */
#include "explorer/app/ExplorerFeatures.h"

#include "explorer/main/DownloadPanelFeature.h"
#include "explorer/main/MapFeature.h"
#include "explorer/main/TaxPageFeature.h"

ExplorerFeatures MakeExplorerFeatures() {
  ExplorerFeatures features;
  features.push_back(std::make_unique<MapFeature>());
  features.push_back(std::make_unique<TaxPageFeature>());
  features.push_back(std::make_unique<DownloadPanelFeature>());
  return features;
}
