// The explorer's pictures by resource number, drawn in the code: the play
// controls' bitmaps (each button's normal, pressed and disabled images;
// the normal one serves as hover image too), the tab icons, the explorer's
// own icon and the buttons' cursor.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/icon.h>

// 151, 152, 154, 155, 158 and 166 and their pressed and disabled images
// (211 to 220, 226, 227); an invalid bitmap for any other number.
wxBitmap ExplorerBitmap(int id);
// 141 file list, 142 log, 143 map (16 x 16); 166 the explorer (32 x 32);
// an invalid icon for any other number.
wxIcon ExplorerIcon(int id);
// 245, the play controls' hand.
wxCursor ExplorerCursor(int id);
