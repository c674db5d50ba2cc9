// Linked into test programs that use the file share backend: libsmbclient
// leaks a copy of its log file name (talloc) each time a context is made,
// and keeps its global state until the process ends; the leak checker would
// report both as leaks of ours. (A program that also links ToolkitLeaks.cpp
// needs one list with the lines of both.)
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libtalloc.so\n"
         "leak:libdbus-1.so\n";
}
