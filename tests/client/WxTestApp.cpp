/*
 * Builds the double click as an event object processed before the call returns, without moving the
 * real pointer.
 */
#include "client/WxTestApp.h"

void DoubleClickText(CNetTreeCtrl* tree, TreeItemHandle item) {
  const wxRect text = tree->TextRect(item);
  wxMouseEvent click(wxEVT_LEFT_DCLICK);
  click.SetPosition(text.GetPosition() + wxPoint(4, text.height / 2));
  click.SetEventObject(tree);
  tree->GetEventHandler()->ProcessEvent(click);
}
