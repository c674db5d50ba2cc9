/*
 * Hands the tab control a function that makes the TAX page, and returns at once in an edition
 * whose tax_page is unset.
 */
#include "explorer/main/TaxPageFeature.h"

#include "explorer/main/MainDialog.h"
#include "explorer/pages/TaxShowDlg.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

void TaxPageFeature::AddPages(CMainDialog& dialog) {
  if (!dialog.Edition().tax_page) return;
  dialog.Tabs()->AddPage(FromGbk("TAX\xCA\xFD\xBE\xDD"),
                         [](wxWindow* parent, int id) { return new CTaxShowDlg(parent, id); }, CTaxShowDlg::kTemplate);
}
