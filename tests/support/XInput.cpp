/*
 * Feeds pointer and key events to the X server through the XTest extension on a connection of its
 * own, and reads back where windows, menus, message boxes and file choosers are through Xlib, GDK
 * and GTK. The finder functions turn toolkit state into screen points, which the input methods
 * then press. InputScript keeps a list of steps, a condition and an action apiece, and a one-shot
 * timer walks through them, also inside the nested loop of a modal dialog. The steps share the
 * current index, the tick count since the last action, the last spot and the deadline. A step that
 * runs out of time stalls the script, which from then on cancels the dialogs it finds.
 */
#include "support/XInput.h"

#include "support/WxTestApp.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

// The topmost viewable window among the root window's children (topmost
// last) that holds the screen point, 0 when none does; whether it is an
// override-redirect one (a popup).
Window TopmostAt(Display* d, const wxPoint& screen, bool* popup = nullptr) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // The server lists the children from bottom to top, so the loop below lets a later match
  // overwrite an earlier one and ends with the topmost. A failed query counts as no window.
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    // The attributes give a position relative to the parent. The parent is the root here, so the
    // rectangle is already in screen coordinates.
    if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable &&
        wxRect(a.x, a.y, a.width, a.height).Contains(screen)) {
      found = children[i];
      if (popup != nullptr) *popup = a.override_redirect != 0;
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

// A display without the XTest extension is treated like no display: the connection is closed and
// display_ set back to null, so one null check in the methods covers both cases.
XInput::XInput() : display_(XOpenDisplay(nullptr)) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (display_ != nullptr && !XTestQueryExtension(Dpy(display_), &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(Dpy(display_));
    display_ = nullptr;
  }
}

XInput::~XInput() {
  if (display_ != nullptr) XCloseDisplay(Dpy(display_));
}

// A point in the middle of the window's height, moved sideways by a counter that goes on with
// every call. Two clicks in a row on a wide enough window thus land apart and are not joined into
// a double click.
wxPoint XInput::Spot(const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  // Four spots 16 pixels apart around the middle (farther apart than the
  // toolkit's double-click distance), kept inside a narrow window.
  const int reach = std::max(0, r.width / 2 - 2);
  // The counter gives -24, -8, 8, 24 and starts over. In a window 100 wide reach is 48 and the
  // offsets stay as they are; in one 20 wide reach is 8 and they become -8, -8, 8, 8. Below a
  // width of 6 reach is 0 and the middle is used.
  const int dx = std::clamp(16 * (spot_++ % 4) - 24, -reach, reach);
  return {r.x + r.width / 2 + dx, r.y + r.height / 2};
}

// Sends what is queued and waits until the server has processed it. The program has not handled
// the resulting events by then; that takes a run of the event loop. There is no null check here,
// so callers must have made it.
void XInput::Sync() { XSync(Dpy(display_), False); }

void XInput::MoveTo(const wxPoint& screen) {
  if (display_ == nullptr) return;
  // Screen -1 stands for the screen the pointer is on.
  XTestFakeMotionEvent(Dpy(display_), -1, screen.x, screen.y, CurrentTime);
  Sync();
}

// Moves the pointer to the point and runs the event loop until the window itself reports a motion
// or an enter event. The answer therefore says that the program has seen the pointer there, not
// just that the server has moved it.
bool XInput::HoverOver(wxWindow* w, const wxPoint& screen, std::chrono::milliseconds wait) {
  if (display_ == nullptr) return false;
  bool seen = false;
  const auto see = [&](wxMouseEvent& event) {
    // Passes the event on, so that the window's own hover handling still runs.
    event.Skip();
    seen = true;
  };
  w->Bind(wxEVT_MOTION, see);
  w->Bind(wxEVT_ENTER_WINDOW, see);
  // One pixel beside the point first: a pointer that already rests on the point would cause no
  // motion event, and the wait would run out.
  MoveTo(screen + wxPoint(1, 0));
  MoveTo(screen);
  const bool ok = PumpUntil([&] { return seen; }, wait);
  // The handlers refer to local variables of this call, so they must be gone before it returns,
  // also after a timeout.
  w->Unbind(wxEVT_MOTION, see);
  w->Unbind(wxEVT_ENTER_WINDOW, see);
  return ok;
}

// The click is sent even when the window reported no pointer in time; the result tells only
// whether it did.
bool XInput::Click(wxWindow* w, int button, std::chrono::milliseconds wait) {
  const wxPoint at = Spot(w);
  const bool rested = HoverOver(w, at, wait);
  Click(at, button);
  return rested;
}

bool XInput::DoubleClick(wxWindow* w, std::chrono::milliseconds wait) {
  const wxPoint at = Spot(w);
  const bool rested = HoverOver(w, at, wait);
  DoubleClick(at);
  return rested;
}

// Mouse events go to the child window under the pointer and do not travel up to the parent, so
// HoverOver has to listen on that child. Without a child at the point the list itself is taken; of
// several the last one is.
wxWindow* XInput::ListPartAt(wxWindow* list, const wxPoint& screen) {
  wxWindow* under = list;
  for (wxWindow* child : list->GetChildren()) {
    if (child->GetScreenRect().Contains(screen)) under = child;
  }
  return under;
}

// Up to three tries, each with a hover of at most 30 seconds and a wait of at most 10 for the
// click's effect. A hover that fails uses up its try without a click.
bool XInput::ClickItemUntil(wxWindow* list, const std::function<wxPoint()>& at, const std::function<bool()>& taken) {
  for (int click = 0; click < 3; ++click) {
    if (click > 0) {
      fprintf(stderr, "XInput: a click on an item was not taken; clicking once more\n");
      PumpFor(std::chrono::seconds(1));  // not a double click with the one before
    }
    // Asked again on every try, since the item may have moved meanwhile.
    const wxPoint p = at();
    if (!HoverOver(ListPartAt(list, p), p, std::chrono::seconds(30))) continue;
    Click(p);
    if (PumpUntil(taken, std::chrono::seconds(10))) return true;
  }
  return false;
}

// Only queues the event. The callers sync, so that a press and its release can go out together,
// and they check the display first.
void XInput::Button(int button, bool press) {
  XTestFakeButtonEvent(Dpy(display_), static_cast<unsigned>(button), press ? True : False, CurrentTime);
}

void XInput::Down(int button) {
  if (display_ == nullptr) return;
  Button(button, true);
  Sync();
}

void XInput::Up(int button) {
  if (display_ == nullptr) return;
  Button(button, false);
  Sync();
}

void XInput::Click(const wxPoint& screen, int button) {
  if (display_ == nullptr) return;
  MoveTo(screen);
  Button(button, true);
  Button(button, false);
  Sync();
}

void XInput::Press(const wxPoint& screen, int button) {
  if (display_ == nullptr) return;
  MoveTo(screen);
  Button(button, true);
  Sync();
}

void XInput::Release(const wxPoint& screen, int button) {
  if (display_ == nullptr) return;
  MoveTo(screen);
  Button(button, false);
  Sync();
}

void XInput::DoubleClick(const wxPoint& screen) {
  if (display_ == nullptr) return;
  MoveTo(screen);
  // Both clicks are queued at one spot with a single sync after them, which keeps them well within
  // the toolkit's double-click time.
  for (int i = 0; i < 2; ++i) {
    Button(1, true);
    Button(1, false);
  }
  Sync();
}

// Takes a keysym name such as "End" or "BackSpace". A name that X does not know, or a key that the
// keyboard map lacks, gives keycode 0 and sends nothing.
void XInput::Key(const char* name) {
  if (display_ == nullptr) return;
  const KeyCode code = XKeysymToKeycode(Dpy(display_), XStringToKeysym(name));
  if (code == 0) return;
  XTestFakeKeyEvent(Dpy(display_), code, True, CurrentTime);
  XTestFakeKeyEvent(Dpy(display_), code, False, CurrentTime);
  Sync();
}

// The key stays down for the input that follows until KeyUp is called with the same name, as for a
// held modifier.
void XInput::KeyDown(const char* name) {
  if (display_ == nullptr) return;
  const KeyCode code = XKeysymToKeycode(Dpy(display_), XStringToKeysym(name));
  if (code == 0) return;
  XTestFakeKeyEvent(Dpy(display_), code, True, CurrentTime);
  Sync();
}

void XInput::KeyUp(const char* name) {
  if (display_ == nullptr) return;
  const KeyCode code = XKeysymToKeycode(Dpy(display_), XStringToKeysym(name));
  if (code == 0) return;
  XTestFakeKeyEvent(Dpy(display_), code, False, CurrentTime);
  Sync();
}

// Types by keycode, so it depends on the keyboard map of the server. The keys go to the window
// that has the input focus, which must be set before.
void XInput::Type(const std::string& text) {
  if (display_ == nullptr) return;
  Display* d = Dpy(display_);
  const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
  for (char c : text) {
    // The keysyms of printable ASCII characters are their codes.
    const auto sym = static_cast<KeySym>(static_cast<unsigned char>(c));
    // Control characters, line breaks among them, and bytes outside ASCII are left out; a line
    // break has to be sent with Key.
    if (c < 0x20 || c > 0x7E) continue;
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) continue;
    // A key whose plain symbol is not the wanted one needs Shift. For "A" the keycode is that of
    // the "a" key, whose plain symbol is 0x61 and not 0x41, so Shift goes down around it; for "a"
    // the two are equal.
    const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    if (shifted) XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(d, shift, False, CurrentTime);
    Sync();
  }
}

// The screen rectangle of the open menu or other pop-up, empty when there is none, so that callers
// can wait for either state with IsEmpty().
wxRect XInput::Popup() const {
  if (display_ == nullptr) return {};
  Display* d = Dpy(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return {};
  wxRect found;
  // Topmost last: the last mapped override-redirect window is the pop-up.
  // A tooltip is one too, but no menu: the pointer that rests on a control
  // a moment longer (a loaded machine) brings one up, which must not be
  // taken for the menu that a click is about to open.
  const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
  const Atom tooltip = XInternAtom(d, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  const auto is_tooltip = [&](Window w) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool found_tooltip = false;
    // Reads up to eight atoms, as a window may name several types in order of preference. A window
    // without the property leaves data null and counts as no tooltip.
    if (XGetWindowProperty(d, w, type, 0, 8, False, XA_ATOM, &actual, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
      if (actual == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        found_tooltip = std::find(atoms, atoms + items, tooltip) != atoms + items;
      }
      XFree(data);
    }
    return found_tooltip;
  };
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    // Windows of one pixel in either direction are passed over, since nothing could be chosen in
    // them.
    if (XGetWindowAttributes(d, children[i], &a) != 0 && a.override_redirect && a.map_state == IsViewable &&
        a.width > 1 && a.height > 1 && !is_tooltip(children[i])) {
      found = wxRect(a.x, a.y, a.width, a.height);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Gives the keyboard focus to the topmost window at the point, which is needed where no window
// manager does so on a click. With a pop-up on top the focus is left alone and the answer is
// false.
bool XInput::FocusTopLevelAt(const wxPoint& screen) {
  if (display_ == nullptr) return false;
  Display* d = Dpy(display_);
  bool popup = false;
  const Window found = TopmostAt(d, screen, &popup);
  if (found == 0 || popup) return false;
  // Should the window go away, the focus reverts to the window under the pointer instead of to
  // none.
  XSetInputFocus(d, found, RevertToPointerRoot, CurrentTime);
  Sync();
  return true;
}

// Raises a modal dialog that another window of the program hides, so that the next click reaches
// it; true when it did. A running window manager is left to do the stacking itself.
bool XInput::UncoverModal(wxWindow* window) {
  if (display_ == nullptr || window == nullptr) return false;
  auto* dialog = dynamic_cast<wxDialog*>(wxGetTopLevelParent(window));
  if (dialog == nullptr || !dialog->IsModal() || WindowManagerRuns()) return false;
  const unsigned long mine = XWindowOf(dialog);
  if (mine == 0) return false;
  // The topmost window at the window's middle.
  const wxRect r = window->GetScreenRect();
  Display* d = Dpy(display_);
  const Window top = TopmostAt(d, wxPoint(r.x + r.width / 2, r.y + r.height / 2));
  // Root children can be compared with the dialog's own window because no window manager runs here
  // that could have put it into a frame.
  if (top == 0 || top == mine) return false;
  // Only another of the program's own windows that is no modal one (the
  // dialog's own message box or file chooser stays in front).
  bool covering = false;
  for (wxWindow* w : wxTopLevelWindows) {
    auto* other = dynamic_cast<wxDialog*>(w);
    if (w != dialog && w->IsShownOnScreen() && XWindowOf(w) == top && (other == nullptr || !other->IsModal())) {
      covering = true;
    }
  }
  if (!covering) return false;
  fprintf(stderr, "XInput: another window of the program covers the modal dialog; raising the dialog\n");
  XRaiseWindow(d, mine);
  Sync();
  return true;
}

// Asks the server for a new size, as from outside the program. The window is known by its exact
// rectangle: one that differs by a pixel is not found, and of several equal ones the lowest is
// taken. True means that the request was sent, not that the program has laid itself out again.
bool XInput::ResizeTopLevel(const wxRect& where, const wxSize& size) {
  if (display_ == nullptr) return false;
  Display* d = Dpy(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return false;
  bool done = false;
  for (unsigned i = 0; i < count && !done; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) != 0 && !a.override_redirect && a.map_state == IsViewable &&
        wxRect(a.x, a.y, a.width, a.height) == where) {
      XResizeWindow(d, children[i], static_cast<unsigned>(size.x), static_cast<unsigned>(size.y));
      done = true;
    }
  }
  if (children != nullptr) XFree(children);
  Sync();
  return done;
}

namespace {

// Searches depth first and returns the first button in child order, or null. The lists from GTK
// are freed, but not the widgets in them, which the containers own.
GtkWidget* FindButton(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c != nullptr && found == nullptr; c = c->next) found = FindButton(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// The texts of the passing notes (PassingNote) while their objects live.
std::multiset<std::string>& PassingTexts() {
  // A multiset, because two notes with the same text may live at once and each must take back just
  // its own entry.
  static std::multiset<std::string> texts;
  return texts;
}

std::string MessageText(GtkWidget* dialog) {
  gchar* message = nullptr;
  // The property is handed out as a copy, which has to be freed here.
  g_object_get(G_OBJECT(dialog), "text", &message, nullptr);
  std::string text = message != nullptr ? message : "";
  g_free(message);
  return text;
}

// The message boxes shown, but for passing notes (unless asked for them).
template <class Visit>
void ForEachMessageDialog(Visit visit, bool passing_too = false) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (!GTK_IS_MESSAGE_DIALOG(widget) || !gtk_widget_get_mapped(widget)) continue;
    // A box that a live PassingNote will answer is hidden from the other lookups; otherwise a
    // script would take it for the box it waits for.
    if (!passing_too && PassingTexts().count(MessageText(widget)) > 0) continue;
    visit(widget);
  }
  g_list_free(windows);
}

}  // namespace

// The index among the root's children, where a higher number is nearer the top, or -1. A window
// that a window manager has put into a frame is no child of the root and gives -1;
// ManagedStackingPlace serves that case.
int StackingPlace(const wxWindow* top_level) {
  GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(top_level->GetHandle()));
  if (window == nullptr) return -1;
  const Window mine = gdk_x11_window_get_xid(window);
  Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return -1;
  int place = -1;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == mine) place = static_cast<int>(i);
  }
  if (children != nullptr) XFree(children);
  return place;
}

// 0 as long as the widget has no window of its own on the server, that is before it is realized.
unsigned long XWindowOf(const wxWindow* top_level) {
  GdkWindow* window = gtk_widget_get_window(static_cast<GtkWidget*>(top_level->GetHandle()));
  return window != nullptr ? gdk_x11_window_get_xid(window) : 0;
}

// The position is relative to the X parent, so inside a window manager's frame it is the place in
// the frame. ScreenGeometryOf gives the place on the screen.
wxRect XGeometryOf(const wxWindow* top_level) {
  const unsigned long window = XWindowOf(top_level);
  if (window == 0) return {};
  XWindowAttributes a{};
  if (XGetWindowAttributes(gdk_x11_display_get_xdisplay(gdk_display_get_default()), window, &a) == 0) return {};
  return {a.x, a.y, a.width, a.height};
}

bool XWindowViewable(unsigned long window) {
  GdkDisplay* gdk = gdk_display_get_default();
  XWindowAttributes attributes{};
  // A destroyed window is an X error, trapped here.
  gdk_x11_display_error_trap_push(gdk);
  const Status got = XGetWindowAttributes(gdk_x11_display_get_xdisplay(gdk), window, &attributes);
  // Popping the trap waits for the server, so an error from the request above has arrived by now.
  const int error = gdk_x11_display_error_trap_pop(gdk);
  return got != 0 && error == 0 && attributes.map_state == IsViewable;
}

namespace {

// The toolkit's connection, not the one that XInput opens. The error traps below work on this one.
Display* GdkXDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

// The windows of a window property of type WINDOW (EWMH lists).
std::vector<Window> WindowProperty(Window window, const char* name) {
  Display* d = GdkXDisplay();
  std::vector<Window> windows;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  GdkDisplay* gdk = gdk_display_get_default();
  // The window may be gone by the time it is asked. The trap turns that X error into an empty
  // list, on which WindowManagerRuns relies.
  gdk_x11_display_error_trap_push(gdk);
  const int got = XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 4096, False, XA_WINDOW, &type,
                                     &format, &count, &left, &data);
  gdk_x11_display_error_trap_pop_ignored(gdk);
  if (got == Success && data != nullptr && type == XA_WINDOW && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);  // format 32: longs
    windows.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return windows;
}

}  // namespace

// By the EWMH convention the root names a check window, and that window names itself in the same
// property. The second read matters: a window manager that died may leave the root's property
// behind, but its window is gone or no longer answers so.
bool WindowManagerRuns() {
  const std::vector<Window> check = WindowProperty(DefaultRootWindow(GdkXDisplay()), "_NET_SUPPORTING_WM_CHECK");
  if (check.size() != 1) return false;
  const std::vector<Window> itself = WindowProperty(check[0], "_NET_SUPPORTING_WM_CHECK");
  return itself.size() == 1 && itself[0] == check[0];
}

// The place in the window manager's own list, bottom to top, which holds the program's windows and
// not their frames. -1 without such a list or when the window is not in it.
int ManagedStackingPlace(const wxWindow* top_level) {
  const unsigned long mine = XWindowOf(top_level);
  const std::vector<Window> stacking = WindowProperty(DefaultRootWindow(GdkXDisplay()), "_NET_CLIENT_LIST_STACKING");
  const auto at = std::find(stacking.begin(), stacking.end(), mine);
  return mine != 0 && at != stacking.end() ? static_cast<int>(at - stacking.begin()) : -1;
}

// 0 when no window manager keeps the property or no window is active.
unsigned long ActiveXWindow() {
  const std::vector<Window> active = WindowProperty(DefaultRootWindow(GdkXDisplay()), "_NET_ACTIVE_WINDOW");
  return active.size() == 1 ? active[0] : 0;
}

bool HoldsXFocus(const wxWindow* top_level) {
  const unsigned long mine = XWindowOf(top_level);
  Display* d = GdkXDisplay();
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(d, &focus, &revert);
  // Up from the focus window (the toolkit keeps the focus on a window of
  // its own inside the top-level one).
  GdkDisplay* gdk = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk);
  bool inside = false;
  // No focus at all (0) and focus that follows the pointer (PointerRoot) are no windows and end
  // the walk at once.
  for (Window w = focus; w != 0 && w != PointerRoot && !inside;) {
    inside = w == mine;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    // A parent that is the root ends the walk. With the focus on an inner window F of top-level T,
    // the first round compares F, the second T, and the answer is true whether or not T sits in a
    // frame.
    w = parent == root ? 0 : parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gdk);
  return mine != 0 && inside;
}

wxRect ScreenGeometryOf(const wxWindow* top_level) {
  const unsigned long window = XWindowOf(top_level);
  if (window == 0) return {};
  Display* d = GdkXDisplay();
  XWindowAttributes a{};
  if (XGetWindowAttributes(d, window, &a) == 0) return {};
  int x = 0, y = 0;
  Window child = 0;
  // Translates the window's own corner to the root, which takes in any frame around it.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

bool TransientFor(const wxWindow* top_level, const wxWindow* parent) {
  return gtk_window_get_transient_for(GTK_WINDOW(top_level->GetHandle())) == GTK_WINDOW(parent->GetHandle());
}

// Tries the client area on a grid of 3 pixels, row by row, until the hit test answers the tab. The
// point is 2 pixels further in than the first hit, away from the tab's edge: a hit at (1, 4) gives
// (3, 6), then turned into screen coordinates. (-1, -1) when no grid point hits the tab.
wxPoint TabPoint(wxNotebook* tabs, int index) {
  const wxSize size = tabs->GetClientSize();
  for (int y = 1; y < size.y; y += 3) {
    for (int x = 1; x < size.x; x += 3) {
      if (tabs->HitTest(wxPoint(x, y)) == index) return tabs->ClientToScreen(wxPoint(x + 2, y + 2));
    }
  }
  return wxPoint(-1, -1);
}

wxPoint MenuTitlePoint(const wxFrame* frame, int index) {
  // The handle need not be the menu bar widget itself but may be a container around it, so the
  // search goes down from there with a stack.
  std::vector<GtkWidget*> pending{static_cast<GtkWidget*>(frame->GetMenuBar()->GetHandle())};
  while (!pending.empty()) {
    GtkWidget* w = pending.back();
    pending.pop_back();
    if (GTK_IS_MENU_BAR(w)) {
      GList* items = gtk_container_get_children(GTK_CONTAINER(w));
      // An index past the last title gives null and with it (-1, -1).
      GtkWidget* item = static_cast<GtkWidget*>(g_list_nth_data(items, static_cast<guint>(index)));
      g_list_free(items);
      if (item == nullptr) return wxPoint(-1, -1);
      GtkWidget* top = gtk_widget_get_toplevel(item);
      gint x = 0, y = 0, ox = 0, oy = 0;
      // The item's place inside its top-level window, to which the screen origin of that window is
      // added. With the origin at 100, the item at 40 and a width of 60, x is 100 + 40 + 30 = 170.
      gtk_widget_translate_coordinates(item, top, 0, 0, &x, &y);
      gdk_window_get_origin(gtk_widget_get_window(top), &ox, &oy);
      GtkAllocation a;
      gtk_widget_get_allocation(item, &a);
      return wxPoint(ox + x + a.width / 2, oy + y + a.height / 2);
    }
    if (GTK_IS_CONTAINER(w)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(w));
      for (GList* c = children; c != nullptr; c = c->next) pending.push_back(GTK_WIDGET(c->data));
      g_list_free(children);
    }
  }
  return wxPoint(-1, -1);
}

// Opens the menu with a real click and has the keys answer it. True only when the keys were given
// and the pop-up has closed again, so that the caller's next input does not land on a menu that is
// still open.
bool ChooseFromMenuBar(XInput& input, wxFrame* frame, int index, std::vector<std::string> keys) {
  const wxPoint title = MenuTitlePoint(frame, index);
  if (title == wxPoint(-1, -1)) return false;
  input.FocusTopLevelAt(title);
  input.MoveTo(title + wxPoint(1, 0));
  PumpFor(std::chrono::milliseconds(30));
  // Made before the click, so that it is already in place when the menu opens.
  PopupAnswer answer(input, std::move(keys));
  input.Click(title);
  return PumpUntil([&] { return answer.answered(); }, std::chrono::seconds(20)) &&
         PumpUntil([&] { return input.Popup().IsEmpty(); }, std::chrono::seconds(20));
}

// Finds the first shown box with a usable button and gives its text and the middle of that button.
// Either pointer may be null, and both targets stay untouched when the answer is false.
bool ShownMessageBox(std::string* text, wxPoint* ok) {
  bool found = false;
  ForEachMessageDialog([&](GtkWidget* dialog) {
    if (found) return;
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // A box without an OK response, such as a question, is still reported, with the first button
    // found in it.
    if (button == nullptr) button = FindButton(dialog);
    if (button == nullptr || !gtk_widget_get_mapped(button)) return;
    gint x = 0, y = 0, ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(button, dialog, 0, 0, &x, &y)) return;
    gdk_window_get_origin(gtk_widget_get_window(dialog), &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    gchar* message = nullptr;
    g_object_get(G_OBJECT(dialog), "text", &message, nullptr);
    if (text != nullptr) *text = message != nullptr ? message : "";
    g_free(message);
    // With the dialog's origin at (300, 200), the button at (40, 90) in it and 80 by 30 large, the
    // point is (380, 305).
    if (ok != nullptr) *ok = wxPoint(ox + x + a.width / 2, oy + y + a.height / 2);
    found = true;
  });
  return found;
}

namespace {

// The screen point of a shown message box's button of the response.
bool MessageBoxButton(int response, wxPoint* at) {
  bool found = false;
  ForEachMessageDialog([&](GtkWidget* dialog) {
    if (found) return;
    GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
    // Unlike ShownMessageBox there is no fallback to another button: a box without this response
    // is passed over, so Yes is not pressed on a box that has only OK.
    if (button == nullptr || !gtk_widget_get_mapped(button)) return;
    gint x = 0, y = 0, ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(button, dialog, 0, 0, &x, &y)) return;
    gdk_window_get_origin(gtk_widget_get_window(dialog), &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    if (at != nullptr) *at = wxPoint(ox + x + a.width / 2, oy + y + a.height / 2);
    found = true;
  });
  return found;
}

template <class Visit>
void ForEachFileChooser(Visit visit) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) visit(widget);
  }
  g_list_free(windows);
}

}  // namespace

bool ShownFileChooser(wxRect* where, bool* focused) {
  bool found = false;
  ForEachFileChooser([&](GtkWidget* widget) {
    if (found) return;
    gint x = 0, y = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    if (where != nullptr) {
      *where = wxRect(x, y, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    }
    // Tells whether typed keys reach the chooser now, which AnswerFileChooser waits for before it
    // types.
    if (focused != nullptr) *focused = gtk_window_has_toplevel_focus(GTK_WINDOW(widget)) != FALSE;
    found = true;
  });
  return found;
}

bool FileChooserButton(bool accept, wxPoint* at) {
  bool found = false;
  ForEachFileChooser([&](GtkWidget* chooser) {
    if (found) return;
    GtkWidget* button = gtk_dialog_get_widget_for_response(
        GTK_DIALOG(chooser), accept ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    if (button == nullptr || !gtk_widget_get_mapped(button)) return;
    gint x = 0, y = 0, ox = 0, oy = 0;
    if (!gtk_widget_translate_coordinates(button, chooser, 0, 0, &x, &y)) return;
    gdk_window_get_origin(gtk_widget_get_window(chooser), &ox, &oy);
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    if (at != nullptr) *at = wxPoint(ox + x + a.width / 2, oy + y + a.height / 2);
    found = true;
  });
  return found;
}

bool FileChooserEntryText(std::string* text) {
  bool found = false;
  ForEachFileChooser([&](GtkWidget* chooser) {
    // Reads the entry that has the focus within the chooser. With the focus on the file list or a
    // button the answer is false, not an empty text.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser));
    if (found || focus == nullptr || !GTK_IS_ENTRY(focus)) return;
    if (text != nullptr) *text = gtk_entry_get_text(GTK_ENTRY(focus));
    found = true;
  });
  return found;
}

bool FileChooserTitle(std::string* title) {
  bool found = false;
  ForEachFileChooser([&](GtkWidget* chooser) {
    if (found || !gtk_widget_get_mapped(chooser)) return;
    const gchar* text = gtk_window_get_title(GTK_WINDOW(chooser));
    if (title != nullptr) *title = text != nullptr ? text : "";
    found = true;
  });
  return found;
}

// Includes the boxes of passing notes, so that no message box keeps its modal loop running.
void CloseMessageBoxes() {
  ForEachMessageDialog([](GtkWidget* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); },
                       true);
}

PassingNote::PassingNote(std::string text) : text_(std::move(text)) {
  // From here on the other lookups skip boxes with this text, and this timer is the one to answer
  // them.
  PassingTexts().insert(text_);
  Start(20);
}

PassingNote::~PassingNote() {
  Stop();
  // Erases a single entry through its iterator. Erasing by value would also drop the entry of
  // another live note with the same text.
  PassingTexts().erase(PassingTexts().find(text_));
}

// Answers a box whose text is exactly the note's with OK, and keeps the count and the titles for
// the test to check. Boxes with other texts are left alone.
void PassingNote::Notify() {
  ForEachMessageDialog(
      [this](GtkWidget* dialog) {
        if (MessageText(dialog) != text_) return;
        ++shown_;
        const gchar* title = gtk_window_get_title(GTK_WINDOW(dialog));
        titles_.push_back(title != nullptr ? title : "");
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      },
      true);
}

// Appends a step: the action runs once the condition has answered true. Nothing happens before
// Run, so windows and points have to be looked up inside the functions and not while the script is
// built.
InputScript& InputScript::Then(std::function<bool()> ready, std::function<void()> act) {
  steps_.push_back(Step{std::move(ready), std::move(act)});
  return *this;
}

// Adds two steps, the move and the click, so that the program can handle the hover in between. The
// place is asked for when the first one runs and kept in spot_ for the second.
InputScript& InputScript::ClickAt(std::function<wxPoint()> where) {
  Then([] { return true; },
       [this, where] {
         spot_ = where();
         input_.MoveTo(spot_ + wxPoint(1, 0));
         input_.MoveTo(spot_);
       });
  // Ticks are counted from the last action, at 10 ms or more apiece, so the pointer rests for
  // about 30 ms before the press.
  return Then([this] { return ticks_ >= 3; },
              [this] {
                input_.FocusTopLevelAt(spot_);
                input_.Click(spot_);
              });
}

// Adds three steps: one that waits until the window is shown and enabled and uncovers its dialog,
// then the two of ClickAt. The window is looked up anew each time, as it may not exist yet when
// the script is built.
InputScript& InputScript::Click(Find window) {
  Then(
      [window] {
        wxWindow* w = window();
        return w != nullptr && w->IsShownOnScreen() && w->IsEnabled();
      },
      [this, window] { input_.UncoverModal(window()); });
  return ClickAt([this, window] { return input_.Spot(window()); });
}

InputScript& InputScript::ClickToFocus(Find edit, std::function<void()> act) {
  // The index to go back to. With 0 steps before, the click takes steps 0 to 2, the focus check is
  // step 3 and the action step 4; a click without effect jumps from 3 to 0.
  const size_t first = steps_.size();
  // A click that gave the edit no focus is made again: a window that came
  // up over the dialog just then (a message box that another window of the
  // program showed, answered at once) took the click, or the focus.
  Click(edit);
  RepeatUntil(
      [edit] {
        wxWindow* w = edit();
        return w != nullptr && w->HasFocus();
      },
      first, [] { fprintf(stderr, "InputScript: a click into an edit gave it no focus; clicking again\n"); });
  return Then([] { return true; }, std::move(act));
}

// Adds one step that waits for the effect of the steps from `first` on and jumps back to them when
// it fails to come. Those steps run again in full, so they must bear being repeated.
InputScript& InputScript::RepeatUntil(std::function<bool()> taken, size_t first, std::function<void()> note) {
  // Shared pointers, because the step's functions are copied when it runs: all copies must see the
  // same deadline and count.
  auto since = std::make_shared<std::optional<soltest::PatientDeadline>>();
  auto again = std::make_shared<int>(0);
  return Then(
      [this, taken = std::move(taken), first, since, again, note = std::move(note)] {
        if (taken()) {
          // A later pass through these steps (a retry of an earlier step
          // that leads here again) gets its tries anew.
          since->reset();
          *again = 0;
          return true;
        }
        // Not taken a while after the input: it went elsewhere (a window
        // manager that moved the focus or the window on the way) or was
        // lost, and is given again from step `first`, as a person does,
        // twice at most; not taken the third time either, the script has
        // stalled here and waits no longer.
        if (!*since) {
          // The clock starts at the first look that finds the input not taken. The count goes from
          // 0 to 1 to 2 with the repeats, and the third deadline that passes stalls the script,
          // after some 15 seconds of waiting in all.
          since->emplace(std::chrono::seconds(5));
        } else if ((*since)->Passed()) {
          if (*again == 2) {
            fprintf(stderr, "InputScript: step %zu: the input was not taken after three tries\n", next_);
            Stall();
            return false;
          }
          ++*again;
          since->reset();
          note();
          // Changes the index from within a condition. That works because the false answer makes
          // Notify return without acting, and the next tick looks at step `first`.
          next_ = first;
          ticks_ = 0;
        }
        return false;
      },
      [] {});
}

// Compares the edit's whole value with the text. An edit that is gone, or is no text control,
// counts as not holding it.
InputScript& InputScript::WaitHolds(Find edit, const std::string& text, size_t first) {
  return RepeatUntil(
      [edit, text] {
        auto* w = dynamic_cast<wxTextCtrl*>(edit());
        return w != nullptr && w->GetValue().utf8_string() == text;
      },
      first,
      [edit, text] {
        auto* w = dynamic_cast<wxTextCtrl*>(edit());
        fprintf(stderr, "InputScript: the edit holds \"%s\", not \"%s\"; typing again\n",
                w != nullptr ? w->GetValue().utf8_string().c_str() : "", text.c_str());
      });
}

InputScript& InputScript::ClickUntil(Find window, std::function<bool()> taken) {
  const size_t first = steps_.size();
  Click(window);
  return RepeatUntil(std::move(taken), first,
                     [] { fprintf(stderr, "InputScript: a click was not taken; clicking again\n"); });
}

// Empties the edit from the keyboard; the edit must have the focus already.
void InputScript::Erase(const Find& edit) {
  auto* w = dynamic_cast<wxTextCtrl*>(edit());
  if (w == nullptr) return;
  input_.Key("End");
  // The keys are only sent here. The edit handles them when the event loop runs again, so its
  // length stays the same during this loop and one BackSpace goes out for each character.
  for (size_t i = 0; i < w->GetValue().length(); ++i) input_.Key("BackSpace");
}

// The erasing and the new text go out in one action, and the final check covers both. A wrong
// result leads back to the click, not just to the typing.
InputScript& InputScript::TypeInto(Find edit, const std::string& text) {
  const size_t first = steps_.size();
  // Emptied first (End and a BackSpace for each character): nothing there
  // on the first typing, what a typing that went wrong left on another.
  ClickToFocus(edit, [this, edit, text] {
    Erase(edit);
    input_.Type(text);
  });
  return WaitHolds(edit, text, first);
}

// Differs from TypeInto in that it waits until the edit is seen empty before it types, for an edit
// whose program reacts to the empty value. An edit that does not become empty ends the script at
// the step's time limit.
InputScript& InputScript::Retype(Find edit, const std::string& text) {
  const size_t first = steps_.size();
  ClickToFocus(edit, [this, edit] { Erase(edit); });
  Then(
      [edit] {
        auto* w = dynamic_cast<wxTextCtrl*>(edit());
        return w != nullptr && w->IsEmpty();
      },
      [this, text] { input_.Type(text); });
  return WaitHolds(edit, text, first);
}

// Waits for nothing: the keys go to whatever has the focus at that moment, so the step before must
// have seen to it.
InputScript& InputScript::Keys(std::vector<std::string> keys) {
  return Then([] { return true; },
              [this, keys] {
                for (const std::string& key : keys) input_.Key(key.c_str());
              });
}

InputScript& InputScript::AnswerMessage() {
  // The text is stored before the click, since the box is gone afterwards. The last step compares
  // against this entry to tell a new box from the old one.
  Then([] { return ShownMessageBox(nullptr, nullptr); },
       [this] {
         std::string text;
         ShownMessageBox(&text, nullptr);
         messages_.push_back(text);
       });
  ClickAt([] {
    wxPoint ok;
    ShownMessageBox(nullptr, &ok);
    return ok;
  });
  // Gone, or another box (a text of its own) came up at once in its place.
  return Then(
      [this] {
        std::string text;
        return !ShownMessageBox(&text, nullptr) || text != messages_.back();
      },
      [] {});
}

InputScript& InputScript::AnswerQuestion(bool yes) {
  const int response = yes ? GTK_RESPONSE_YES : GTK_RESPONSE_NO;
  Then([response] { return MessageBoxButton(response, nullptr); },
       [this] {
         std::string text;
         ShownMessageBox(&text, nullptr);
         messages_.push_back(text);
       });
  ClickAt([response] {
    wxPoint at;
    MessageBoxButton(response, &at);
    return at;
  });
  // Waits until no message box is left. Unlike in AnswerMessage, another box that follows at once
  // keeps this step waiting, even with a different text.
  return Then([] { return !ShownMessageBox(nullptr, nullptr); }, [] {});
}

InputScript& InputScript::AnswerFileChooser(const std::string& text, bool accept) {
  // Shared by the condition, which fills in the rectangle, and the action, which uses it.
  auto where = std::make_shared<wxRect>();
  Then([where] { return ShownFileChooser(where.get()); },
       [this, where] { input_.FocusTopLevelAt(wxPoint(where->x + where->width / 2, where->y + 8)); });
  Then(
      [] {
        bool focused = false;
        return ShownFileChooser(nullptr, &focused) && focused;
      },
      [this, text] {
        if (!text.empty()) input_.Type(text);
      });
  // With an empty text the chooser is answered as it stands. Otherwise the entry must show the
  // whole text before the script goes on.
  if (!text.empty()) {
    Then(
        [text] {
          std::string typed;
          return FileChooserEntryText(&typed) && typed == text;
        },
        [] {});
    // The chooser completes and checks a typed location in the background;
    // it settles before the button is pressed.
    Then([this] { return ticks_ >= 30; }, [] {});
  }
  if (!accept) {
    // Cancelling goes by the keyboard, so it needs no button position and no pointer.
    Keys({"Escape"});
    return Then([] { return !ShownFileChooser(nullptr); }, [] {});
  }
  const auto button = [] {
    wxPoint at;
    FileChooserButton(true, &at);
    return at;
  };
  ClickAt(button);
  // A press the chooser did not take (it was still checking the location)
  // is repeated, as a person presses again.
  Then([this] { return !ShownFileChooser(nullptr) || ticks_ >= 100; },
       [this, button] {
         if (ShownFileChooser(nullptr)) input_.Click(button());
       });
  return Then([] { return !ShownFileChooser(nullptr); }, [] {});
}

// The script looks every 10 ms, counted from the end of its last look: a
// look that takes longer (reading the screen in a slow build) must not
// keep the timer always due, or the toolkit's redraws, which run only when
// nothing of higher priority is ready, would never come.
void InputScript::Run() {
  // Bounds the first step's wait; Notify sets the deadline again before each action.
  deadline_.emplace(limit_);
  StartOnce(10);
}

// Runs the event loop until the script has ended. A stall also moves the index to the end, so
// timed_out_ is needed to tell it from success.
bool InputScript::Finish() {
  if (!deadline_) return false;  // never run
  // Every step bounds its own wait, so a running script always ends; this
  // bound is above any script's sum of them (three passes, as retries go).
  const auto most = (limit_ + std::chrono::seconds(15)) * static_cast<int>(steps_.size() + 1) * 3;
  // With a limit of 10 seconds and 4 steps the bound is (10 + 15) * 5 * 3 = 375 seconds.
  PumpUntil([this] { return done(); }, std::chrono::duration_cast<std::chrono::milliseconds>(most));
  return done() && !timed_out_;
}

// Cancels message boxes, file choosers and the remaining modal dialogs, so that the nested loops
// they run in can return to the test.
void InputScript::EndDialogs() {
  CloseMessageBoxes();
  ForEachFileChooser([](GtkWidget* chooser) { gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL); });
  for (wxWindow* w : wxTopLevelWindows) {
    if (auto* d = dynamic_cast<wxDialog*>(w); d != nullptr && d->IsModal()) d->EndModal(wxID_CANCEL);
  }
}

void InputScript::Stall() {
  timed_out_ = true;
  // Kept before the index is moved to the end, which would lose the step's number.
  stalled_at_ = next_;
  next_ = steps_.size();
  EndDialogs();
}

// One look at the current step. The timer is one-shot, so every path on which the script must go
// on has to arm it again; the path for a finished script does not, and the looking ends there.
void InputScript::Notify() {
  ++ticks_;
  if (timed_out_) {
    // Stalled: nothing may stay waiting in a dialog, also one that the end
    // of another opened (the lock prompt's Cancel runs the login).
    EndDialogs();
    StartOnce(20);
    return;
  }
  if (done()) return;
  // Checked before the condition, so a step whose time is up does not run even if it has just
  // become ready.
  if (deadline_ && deadline_->Passed()) {
    fprintf(stderr, "InputScript: step %zu: not ready within its bound\n", next_);
    Stall();
    StartOnce(20);
    return;
  }
  const bool ready = steps_[next_].ready();
  // Armed before the step acts: a step may run a nested event loop (a modal
  // dialog) in which the script must go on.
  StartOnce(10);
  // The condition itself may have stalled the script (RepeatUntil does). The index is then past
  // the last step and must not be used.
  if (!ready || timed_out_) return;
  // The step is copied and the index moved on before the action runs. When the action opens a
  // modal dialog, Notify is called again inside it and has to find the next step, not this one.
  Step step = steps_[next_++];
  // The waits that count ticks start from this action.
  ticks_ = 0;
  // The next step's wait is bounded from here.
  deadline_.emplace(limit_);
  // Comes last, because it may not return until a dialog is closed, and later steps may have run
  // by then; anything set after it would overwrite their state.
  step.act();
}
