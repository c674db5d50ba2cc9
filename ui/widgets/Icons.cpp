// The application's icons (128 the client, 185 and 190 the editions'), drawn as 32x32 XPM images.
#include "ui/widgets/Icons.h"

#include <wx/icon.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// One drawing for every icon; only the body colour differs.
const char* const kPixels[] = {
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

// An XPM image of the drawing with the given body colour.
wxIcon MakeIcon(const char* body_colour) {
  // The string needs a name of its own: the vector holds only its c_str() pointer, which has to
  // stay valid until wxIcon has read the image.
  const std::string body = std::string("b c ") + body_colour;
  // The first string reads width 32, height 32, 6 colours, 1 character per pixel. Exactly six
  // colour lines have to follow, so a new colour in the drawing needs a line here and a higher
  // count.
  std::vector<const char*> xpm = {"32 32 6 1", "  c None", "o c #1B1B1B", body.c_str(),
                                  "l c #3C3C3C", "h c #9EC9F0", "r c #E53935"};
  // The 32 rows follow the 7 header strings, 39 in all; each row has to be 32 characters long to
  // match the header.
  xpm.insert(xpm.end(), std::begin(kPixels), std::end(kPixels));
  return wxIcon(xpm.data());
}

}  // namespace

// Builds a new icon on every call. 128 has no case of its own but falls to the default, as unknown
// numbers do.
wxIcon AppIcon(int id) {
  switch (id) {
    case 185: return MakeIcon("#2E8B57");
    case 190: return MakeIcon("#B03A2E");
    default: return MakeIcon("#2A6FB0");
  }
}
