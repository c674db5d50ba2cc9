// Linked into window test programs: the windowing toolkit and its libraries
// keep allocations (caches, type registrations, font configuration) until
// the process ends, which the leak checker would report as leaks of ours.
// The client's logins reach the recorders' share through libsmbclient, so
// the list holds SambaLeaks.cpp's lines too; the map pane's browser engine
// (WebKitGTK and its JavaScript engine) keeps its own.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libtalloc.so\n"
         "leak:libsamba-util.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libfontconfig.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libpangocairo-1.0.so\n"
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libX11.so\n"
         "leak:libatk-1.0.so\n"
         "leak:libatk-bridge-2.0.so\n"
         "leak:libdbus-1.so\n"
         "leak:libwx_gtk3u_core-3.2.so\n"
         "leak:libwx_baseu-3.2.so\n"
         "leak:libwebkit2gtk-4.0.so\n"
         "leak:libjavascriptcoregtk-4.0.so\n";
}
