/*
 * Checks, joins and looks up a device id typed in six boxes.
 */
#include "client/settings/RecorderListRows.h"

#include "platform/TextCode.h"

int CheckDeviceIdBoxes(const std::array<std::string, 6>& boxes) {
  for (const std::string& box : boxes) {
    if (box.size() != 2) return 0;
  }
  // Every box holds two characters by now, so both indexes exist. Boxes "00", "1g", "22" and so on
  // give 2.
  for (size_t k = 0; k < boxes.size(); ++k) {
    if (plat::hex_digit(boxes[k][0]) < 0 || plat::hex_digit(boxes[k][1]) < 0) return static_cast<int>(k) + 1;
  }
  return kDeviceIdAccepted;
}

std::string JoinDeviceId(const std::array<std::string, 6>& boxes) {
  std::string id;
  for (const std::string& box : boxes) id += box;
  return id;
}

bool DeviceIdListed(const std::vector<DvrListRow>& rows, const std::string& device_id, int changing_row) {
  for (size_t i = 0; i < rows.size(); ++i) {
    // A changing_row of -1 equals no index, so adding compares every row.
    if (static_cast<int>(i) == changing_row) continue;
    if (SameRecorderKey(rows[i].device_id, device_id)) return true;
  }
  return false;
}
