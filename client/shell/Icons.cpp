// The application's icons (128 the client, 185 and 190 the editions'), drawn as 32x32 XPM images.
#include "client/shell/Icons.h"

#include <wx/icon.h>

namespace {

// The first string gives width, height, number of colours and characters per pixel: 32 by 32, 6
// colours, 1 character. Six colour lines follow, then 32 rows of 32 characters, 39 strings in all.
// A space is transparent. The row "  obbbbboollllhhhhlllloobbbbbo  ", for example, reads as 2
// clear pixels, 1 o, 5 b, 2 o, 4 l, 4 h, 4 l, 2 o, 5 b, 1 o and 2 clear ones, which makes 32. An
// added colour must also raise the 6, and a row of another length breaks the image.
const char* const k128[] = {
    "32 32 6 1",
    "  c None",
    "o c #1B1B1B",
    "b c #2A6FB0",
    "l c #3C3C3C",
    "h c #9EC9F0",
    "r c #E53935",
    "                                ",
    "        oooooooo                ",
    "        obbbbbbo                ",
    "        obbbbbbo                ",
    "  oooooooooooooooooooooooooooo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbrrrrbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbrrrrbbo  ",
    "  obbbbbbbbbboooooobbbbrrrrbbo  ",
    "  obbbbbbbboooooooooobbbbbbbbo  ",
    "  obbbbbbbooollllllooobbbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbboollllhhhhlllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboollllhhhhlllloobbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbbbooollllllooobbbbbbbo  ",
    "  obbbbbbbboooooooooobbbbbbbbo  ",
    "  obbbbbbbbbboooooobbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  oooooooooooooooooooooooooooo  ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                "
};

// The same rows and palette as k128 except for the colour of b, the camera's body, which is green
// (#2E8B57) instead of blue (#2A6FB0). A change to the drawing has to be repeated in all three
// arrays to keep the icons alike.
const char* const k185[] = {
    "32 32 6 1",
    "  c None",
    "o c #1B1B1B",
    "b c #2E8B57",
    "l c #3C3C3C",
    "h c #9EC9F0",
    "r c #E53935",
    "                                ",
    "        oooooooo                ",
    "        obbbbbbo                ",
    "        obbbbbbo                ",
    "  oooooooooooooooooooooooooooo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbrrrrbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbrrrrbbo  ",
    "  obbbbbbbbbboooooobbbbrrrrbbo  ",
    "  obbbbbbbboooooooooobbbbbbbbo  ",
    "  obbbbbbbooollllllooobbbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbboollllhhhhlllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboollllhhhhlllloobbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbbbooollllllooobbbbbbbo  ",
    "  obbbbbbbboooooooooobbbbbbbbo  ",
    "  obbbbbbbbbboooooobbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  oooooooooooooooooooooooooooo  ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                "
};

// Again only b differs, here a brick red (#B03A2E). It is a separate entry from r, the brighter
// red of the small patch at the upper right, so the patch still stands out from the body.
const char* const k190[] = {
    "32 32 6 1",
    "  c None",
    "o c #1B1B1B",
    "b c #B03A2E",
    "l c #3C3C3C",
    "h c #9EC9F0",
    "r c #E53935",
    "                                ",
    "        oooooooo                ",
    "        obbbbbbo                ",
    "        obbbbbbo                ",
    "  oooooooooooooooooooooooooooo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbrrrrbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbrrrrbbo  ",
    "  obbbbbbbbbboooooobbbbrrrrbbo  ",
    "  obbbbbbbboooooooooobbbbbbbbo  ",
    "  obbbbbbbooollllllooobbbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbboollllhhhhlllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboolllhhhhhhllloobbbbbo  ",
    "  obbbbboollllhhhhlllloobbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbboolllllllllloobbbbbbo  ",
    "  obbbbbbbooollllllooobbbbbbbo  ",
    "  obbbbbbbboooooooooobbbbbbbbo  ",
    "  obbbbbbbbbboooooobbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  obbbbbbbbbbbbbbbbbbbbbbbbbbo  ",
    "  oooooooooooooooooooooooooooo  ",
    "                                ",
    "                                ",
    "                                ",
    "                                ",
    "                                "
};

}  // namespace

// Builds a new wxIcon from the XPM strings at each call, so the caller gets an object of its own
// and the arrays stay unchanged. No icon file or resource is needed at run time.
wxIcon AppIcon(int id) {
  switch (id) {
    case 185: return wxIcon(k185);
    case 190: return wxIcon(k190);
    // 128 has no case of its own: it and any unknown id get the client's icon, so a wrong id shows
    // the blue camera and not an empty icon.
    default: return wxIcon(k128);
  }
}
