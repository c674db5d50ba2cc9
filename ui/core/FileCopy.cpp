/*
 * Moves the data in chunks of up to 256 KiB and commits the output only after a read has returned
 * 0; each failure before that returns with the output uncommitted.
 */
#include "ui/core/FileCopy.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/FileLayer.h"

bool CopyFileThroughLayer(const std::string& source, const std::string& target, std::string* why,
                          const std::atomic<bool>* stop) {
  const auto fail = [why](const std::string& text) {
    if (why != nullptr) *why = text;
    return false;
  };
  std::unique_ptr<plat::LayerFile> in = plat::file_open(source, plat::OpenMode::kRead);
  if (!in) return fail("cannot read " + source);
  plat::LayerOutputFile out;
  if (!out.open(target)) return fail("cannot write " + target);
  std::vector<char> buffer(256 * 1024);
  for (;;) {
    // Looked at once before each read, so a stop set during a blocking call waits for that call,
    // and one set during the last read no longer prevents the commit.
    if (stop != nullptr && stop->load()) return fail("stopped: " + target);
    const int64_t n = in->read(buffer.data(), buffer.size());
    if (n < 0) return fail("cannot read " + source);
    if (n == 0) break;
    if (!out.write(buffer.data(), static_cast<size_t>(n))) return fail("cannot write " + target);
  }
  if (!out.commit()) return fail("cannot write " + target);
  return true;
}
