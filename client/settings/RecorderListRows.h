// The recorder list page's rules without windows: the editor's check of the
// six device-id boxes and the duplicate test of the page's rows.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "client/devices/DvrListFile.h"

// The six two-character boxes of a device id: kDeviceIdAccepted, 0 when a
// box does not hold exactly two characters (the first box takes the
// focus), or k (1 to 6) for the first box whose characters are not both
// hexadecimal digits.
inline constexpr int kDeviceIdAccepted = -1;
int CheckDeviceIdBoxes(const std::array<std::string, 6>& boxes);

// The device id of the boxes: the six texts joined, letter case kept.
std::string JoinDeviceId(const std::array<std::string, 6>& boxes);

// Whether a row other than the one being changed has the device id, letter
// case not counting (changing_row -1 while adding).
bool DeviceIdListed(const std::vector<DvrListRow>& rows, const std::string& device_id, int changing_row);
