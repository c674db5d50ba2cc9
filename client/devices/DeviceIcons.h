// The device tree's pictures: its five 18 x 18 item images (0 channel
// closed, 1 channel open, 2 recorder logged in, 3 recorder not logged in,
// 4 the second phase of a blinking recorder), the 16 x 16 alarm icon and the
// tab icons of the side, bottom and lower side panes.
#pragma once

#include <wx/bitmap.h>

inline constexpr int kTreeImageCount = 5;
inline constexpr int kTreeImageSize = 18;
inline constexpr int kAlarmIconSize = 16;

// Image 0 to 4 (masked); image 0 for any other index.
wxBitmap TreeImage(int index);
wxBitmap AlarmIcon();

// The 16 x 16 tab icons of the panes by their resource numbers: 166 the
// real-time list (a page of lines), 164 the alarm list (the alarm icon),
// 167 the downloads (an arrow into a tray), 170 and 171 the status pane (a
// recorder, a gauge); any other number gives 166.
wxBitmap PaneIcon(int resource);
