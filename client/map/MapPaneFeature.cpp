/*
 * Creates the map pane, hands it to the frame, and registers it under two types that ShutDown
 * withdraws in reverse.
 */
#include "client/map/MapPaneFeature.h"

#include "client/map/MapDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"

void MapPaneFeature::CreatePanes(CMainFrame& frame) {
  auto* map = new CMapDlg(&frame);
  frame.PlaceMapPane(map);
  Panes().Provide(map);
  Panes().Provide<IMapPane>(map);
}

void MapPaneFeature::ShutDown() {
  Panes().Withdraw<IMapPane>();
  Panes().Withdraw<CMapDlg>();
}
