// The main dialog's features, in the order the dialog sets them up (and
// stops them the other way round): the map page with the curve chart, the
// TAX page (after the map tab), the download information panel with its
// switches and the page's downloads.
#pragma once

#include "explorer/main/ExplorerFeature.h"

ExplorerFeatures MakeExplorerFeatures();
