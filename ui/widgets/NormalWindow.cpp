/*
 * Sets the GTK type hint of a top-level window to normal, provided its widget already exists.
 */
#include "ui/widgets/NormalWindow.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

void MarkAsNormalWindow(wxTopLevelWindow& window) {
  auto* widget = static_cast<GtkWidget*>(window.GetHandle());
  if (widget != nullptr && GTK_IS_WINDOW(widget)) {
    gtk_window_set_type_hint(GTK_WINDOW(widget), GDK_WINDOW_TYPE_HINT_NORMAL);
  }
}
