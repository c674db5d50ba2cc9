// A whole-file copy through the file layer (platform/FileLayer.h), so that
// either side may be a local path or a recorder's share path: the copy is
// written under a temporary name beside the target and takes the target's
// name only once it is complete, so the target holds the old file or the
// whole new one, never a cut one. Any thread; it blocks while it copies.
#pragma once

#include <atomic>
#include <string>

// True when the whole source is in place at the target (an existing file
// there is replaced). On failure `why` (when given) tells which side
// failed, with its path; a set `stop` ends the copy early as a failure.
bool CopyFileThroughLayer(const std::string& source, const std::string& target, std::string* why = nullptr,
                          const std::atomic<bool>* stop = nullptr);
