// The browser that shows the map page (ui/core/MapPage.h): a wxWebView on
// WebKitGTK, made as a child of its host window when the page is first
// loaded. It stays on that page: every navigation to another address (a
// link of the page, a script) is refused, so no remote page ever runs in
// it. Scripts are handed to the engine without waiting for their result, so
// a call never runs a nested event loop and no answer can arrive for a
// browser that is gone. User-interface thread only.
#pragma once

#include <string>

class wxWebView;
class wxWebViewEvent;
class wxWindow;

// Chooses the engine's way of drawing that shows a web view placed inside
// other child windows where it lies: the engine's DMA-BUF renderer leaves
// the top rows of such a view unpainted, so it is turned off (unless the
// environment already says otherwise). Changes the environment: call it
// at start-up, before any thread is started.
void UseMapBrowserRenderer();

class MapBrowser {
 public:
  // The browser's window id (the control of the host's template).
  MapBrowser(wxWindow* host, int id);
  // The browser window stays the host's (which destroys it); it no longer
  // calls this object.
  ~MapBrowser();
  MapBrowser(const MapBrowser&) = delete;
  MapBrowser& operator=(const MapBrowser&) = delete;

  // Makes the browser window (the first time) and loads the page at the
  // file URL (a query is allowed).
  void Navigate(const std::string& url);
  // The browser window; null until the first Navigate.
  wxWebView* Window() const { return view_; }
  // Runs the script in the page that is shown; its result is not looked at
  // and an error skips it silently. Nothing without a browser window.
  void Run(const std::string& script) const;

 private:
  void OnNavigating(wxWebViewEvent& event);

  wxWindow* host_;
  int id_;
  wxWebView* view_ = nullptr;  // a child of the host, which destroys it
  std::string page_;           // the page's address without its query
};
