// Where the tests find the source tree and the build tree (also when a test
// program is run by hand). The folders are compiled into one source of the
// build (TestPaths.cpp, made by CMake), not into every test's command line,
// so that the objects of a checkout in another folder are the same and a
// compiler cache serves them.
#pragma once

// Without a trailing '/'.
const char* SolSourceDir();
const char* SolBinaryDir();
