/*
 * Passes left clicks on a live pane to its host, testing the session lock anew at each click.
 */
#include "client/devices/RealImage.h"

#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"

CRealImage1::CRealImage1(wxWindow* parent, int index, LivePaneHost* host)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      index_(index),
      host_(host) {
  SetBackgroundColour(*wxBLACK);
  Bind(wxEVT_LEFT_DOWN, &CRealImage1::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CRealImage1::OnLeftDClick, this);
}

void CRealImage1::OnSelectClick() {
  if (host_ != nullptr) host_->OnLivePaneMessage(nullptr, index_);
}

void CRealImage1::OnZoomClick() {
  if (host_ != nullptr) host_->OnLivePaneMessage(this, index_);
}

void CRealImage1::OnLeftDown(wxMouseEvent& event) {
  // Skipped before the lock test, so the default handling of the click, such as taking the focus,
  // happens even while the session is locked.
  event.Skip();
  if (Shell().session_locked != 0) {
    RunSessionLockPrompt();
    return;
  }
  OnSelectClick();
}

void CRealImage1::OnLeftDClick(wxMouseEvent& event) {
  event.Skip();
  if (Shell().session_locked != 0) {
    RunSessionLockPrompt();
    return;
  }
  // The first press of the double click has normally selected this pane already.
  OnZoomClick();
}
