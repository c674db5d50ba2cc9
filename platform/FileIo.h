// Whole reads and writes on file descriptors, retried on interruption, and
// the replacement of a file by a complete new one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Reads up to n bytes at offset; fewer only at the end of the file; -1 on a
// read error.
ssize_t read_at(int fd, void* data, size_t n, uint64_t offset);

// Reads up to n bytes from the current position; fewer only at the end of
// the file; -1 on a read error.
ssize_t read_some(int fd, void* data, size_t n);

// Writes all n bytes at the current position, or at offset; false on error.
bool write_all(int fd, const void* data, size_t n);
bool write_all_at(int fd, const void* data, size_t n, uint64_t offset);

// Writes the contents to a new file in the target's folder with the given
// mode, flushes it to disk and renames it over the target, so that readers
// see the old file or the complete new one. False (and no new file left
// behind) on any failure.
bool replace_file_contents(const std::string& target, std::string_view contents, mode_t mode);

}  // namespace plat
