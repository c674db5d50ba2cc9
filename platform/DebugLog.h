// The libraries' debug log. Silent unless the environment variable
// SOLBRIN_DEBUG_LOG names a file to append to ("-" for standard error).
#pragma once

namespace plat {

bool debug_log_enabled();
void debug_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Reports an internal failure at a source location.
void report_internal_error(const char* file, int line);

}  // namespace plat

#define PLAT_INTERNAL_ERROR() ::plat::report_internal_error(__FILE__, __LINE__)
