#include "client/devices/NetNode.h"

#include "platform/TextCode.h"

std::string NodeText(std::string_view text, size_t width) {
  if (width == 0) return {};
  return std::string(plat::cut_to_bytes(plat::TextCode::Gbk, text, width - 1));
}
