/*
 * Makes the web view on the first load and keeps it on one page: the navigation handler vetoes
 * each address that differs from the recorded one by more than its query or fragment. Scripts go
 * straight to the native WebKit view, by the call its version offers.
 */
#include "ui/map/MapBrowser.h"

#include <wx/webview.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace {

// "map.html?z=3" gives "map.html"; without a mark, find_first_of returns npos and the whole
// address stays.
std::string WithoutQuery(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

void UseMapBrowserRenderer() { setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0); }

MapBrowser::MapBrowser(wxWindow* host, int id) : host_(host), id_(id) {}

MapBrowser::~MapBrowser() {
  if (view_ != nullptr) view_->Unbind(wxEVT_WEBVIEW_NAVIGATING, &MapBrowser::OnNavigating, this);
}

void MapBrowser::Navigate(const std::string& url) {
  // Recorded before the load, because OnNavigating compares the load's own address with it and
  // would veto a new page otherwise.
  page_ = WithoutQuery(url);
  if (view_ == nullptr) {
    view_ = wxWebView::New(host_, id_);
    view_->EnableContextMenu(false);
    view_->EnableAccessToDevTools(false);
    view_->Bind(wxEVT_WEBVIEW_NAVIGATING, &MapBrowser::OnNavigating, this);
  }
  view_->LoadURL(wxString::FromUTF8(url));
}

void MapBrowser::OnNavigating(wxWebViewEvent& event) {
  if (WithoutQuery(event.GetURL().utf8_string()) != page_) event.Veto();
}

void MapBrowser::Run(const std::string& script) const {
  if (view_ == nullptr) return;
  auto* web = static_cast<WebKitWebView*>(view_->GetNativeBackend());
  if (web == nullptr) return;
  // No callback: nothing waits for the result, and nothing refers to this
  // object once the engine has the script.
#if WEBKIT_CHECK_VERSION(2, 40, 0)
  webkit_web_view_evaluate_javascript(web, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
#else
  webkit_web_view_run_javascript(web, script.c_str(), nullptr, nullptr, nullptr);
#endif
}
