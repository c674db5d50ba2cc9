// The device tree's pictures: its five 18 x 18 item images (0 channel
// closed, 1 channel open, 2 recorder logged in, 3 recorder not logged in,
// 4 the second phase of a blinking recorder) and the 16 x 16 alarm icon.
#pragma once

#include <wx/bitmap.h>

inline constexpr int kTreeImageCount = 5;
inline constexpr int kTreeImageSize = 18;
inline constexpr int kAlarmIconSize = 16;

// Image 0 to 4 (masked); image 0 for any other index.
wxBitmap TreeImage(int index);
wxBitmap AlarmIcon();
