// Linked into test programs that use the file share backend: libsmbclient
// leaks a copy of its log file name (talloc) each time a context is made,
// keeps its global state until the process ends, and leaves the stack of
// temporary allocations it keeps per thread (libsamba-util, with its thread
// functions) when a thread that used it ends; the leak checker would report
// these as leaks of ours. (A program that also links ToolkitLeaks.cpp needs
// one list with the lines of both.)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libtalloc.so\n"
         "leak:libsamba-util.so\n"
         "leak:libdbus-1.so\n";
}
