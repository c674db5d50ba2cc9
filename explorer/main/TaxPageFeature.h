// The TAX page of the main dialog's tab control, after the map tab, in the
// edition that has it (ExplorerEdition::tax_page).
#pragma once

#include "explorer/main/ExplorerFeature.h"

class TaxPageFeature : public ExplorerFeature {
 public:
  void AddPages(CMainDialog& dialog) override;
};
