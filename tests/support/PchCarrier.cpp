// A program that only carries the test programs' precompiled header
// (tests/CMakeLists.txt); it does nothing.
int main() { return 0; }
