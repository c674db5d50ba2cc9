#include "ui/widgets/FullScreen.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

bool WindowManagerDoesFullScreen() {
  GdkScreen* screen = gdk_screen_get_default();
  // Other display servers place full-screen windows themselves.
  if (screen == nullptr || !GDK_IS_X11_SCREEN(screen)) return true;
  // GDK checks that the manager that announced the state still runs.
  return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_FULLSCREEN")) !=
         FALSE;
}

void FullScreenPlacement::Enter(wxTopLevelWindow& window, const wxRect& screen) {
  if (on_) return;
  on_ = true;
  former_ = window.GetRect();
  by_manager_ = WindowManagerDoesFullScreen();
  if (by_manager_) {
    // A window of a fixed size tells the manager that it takes no other
    // (its least and largest sizes are its own), and a manager keeps to
    // that also in full screen: it may take any size meanwhile.
    auto* gtk = GTK_WINDOW(window.GetHandle());
    fixed_size_ = gtk_window_get_resizable(gtk) == FALSE;
    if (fixed_size_) gtk_window_set_resizable(gtk, TRUE);
    window.ShowFullScreen(true);
  } else {
    window.SetSize(screen);
  }
}

void FullScreenPlacement::Leave(wxTopLevelWindow& window) {
  if (!on_) return;
  on_ = false;
  if (by_manager_) {
    window.ShowFullScreen(false);
    if (fixed_size_) gtk_window_set_resizable(GTK_WINDOW(window.GetHandle()), FALSE);
  } else {
    window.SetSize(former_);
  }
}
