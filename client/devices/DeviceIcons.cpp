// The pictures as XPM images: a camera for channels, a recorder box for
// recorders; only the colour of the state differs.
#include "client/devices/DeviceIcons.h"

#include <wx/image.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// One string per pixel row, 18 rows of 18 letters, matching the size passed to Xpm. The letters
// are keys of the colour table built there. The body is drawn in 'b', the state colour, so a new
// state needs no new picture.
const char* const kCamera[] = {
    "                  ", "                  ", "                  ", "                  ",
    " ooooooooooo      ", " obbbbbbbbbo    oo", " obbwwwbbbbo  oobo", " obwwwwwbbbooobbbo",
    " obwwwwwbbbobbbbbo", " obwwwwwbbbobbbbbo", " obbwwwbbbbooobbbo", " obbbbbbbbbo  oobo",
    " obbbbbbbbbo    oo", " ooooooooooo      ", "                  ", "                  ",
    "                  ", "                  ",
};

// Only the small panel on the right is drawn in 'b'; the rest keeps its fixed greys, so the
// logged-in, logged-out and blinking boxes differ in that panel alone.
const char* const kRecorder[] = {
    "                  ", "                  ", "                  ", "                  ",
    "                  ", "oooooooooooooooooo", "oggggggggggggggggo", "ogddddddddggbbbbgo",
    "ogddddddddggbbbbgo", "ogddddddddggbbbbgo", "oggggggggggggggggo", "oooooooooooooooooo",
    " oo            oo ", "                  ", "                  ", "                  ",
    "                  ", "                  ",
};

// Drawn without 'b': its red is the fixed 'r' of the table, so the state colour passed for it
// changes nothing.
const char* const kAlarm[] = {
    "       oo       ", "      orro      ", "      orro      ", "     orrrro     ",
    "     orwwro     ", "    orrwwrro    ", "    orrwwrro    ", "   orrrwwrrro   ",
    "   orrrwwrrro   ", "  orrrrwwrrrro  ", "  orrrrrrrrrro  ", " orrrrrwwrrrrro ",
    " orrrrrwwrrrrro ", "orrrrrrrrrrrrrro", "oooooooooooooooo", "                ",
};

const char* const kPage[] = {
    "  oooooooooo    ", "  owwwwwwwwoo   ", "  owwwwwwwwowo  ", "  owddddddwoooo ",
    "  owwwwwwwwwwwo ", "  owddddddddwwo ", "  owwwwwwwwwwwo ", "  owddddddddwwo ",
    "  owwwwwwwwwwwo ", "  owddddddddwwo ", "  owwwwwwwwwwwo ", "  owddddddwwwwo ",
    "  owwwwwwwwwwwo ", "  owwwwwwwwwwwo ", "  ooooooooooooo ", "                ",
};

const char* const kDownload[] = {
    "      oooo      ", "      obbo      ", "      obbo      ", "      obbo      ",
    "   oooobbooooo  ", "    obbbbbbo    ", "     obbbbo     ", "      obbo      ",
    " oo    oo    oo ", " ogo        ogo ", " oggooooooooggo ", " oggggggggggggo ",
    " oggggggggggggo ", " oooooooooooooo ", "                ", "                ",
};

const char* const kGauge[] = {
    "                ", "     oooooo     ", "   oowwwwwwoo   ", "  owwwwwwwwwwo  ",
    " owwwwwwwwwbwwo ", " owwwwwwwwbwwwo ", "owwwwwwwwbwwwwwo", "owwwwwwwbwwwwwwo",
    "owwwwwwobwwwwwwo", "owwwwwwoowwwwwwo", "owwwwwwwwwwwwwwo", " owwwwwwwwwwwwo ",
    " oooooooooooooo ", "                ", "                ", "                ",
};

// N is deduced from the array, so every row is appended whatever the picture's height. Rows, row
// length and size must agree, because the header announces them to the XPM reader.
template <size_t N>
wxBitmap Xpm(const char* const (&pixels)[N], int size, const char* state_colour) {
  // The XPM header is width, height, number of colours and characters per pixel, "18 18 7 1" for a
  // tree image. The 7 must follow the colour lines below; a new letter needs both changed.
  const std::string header = std::to_string(size) + " " + std::to_string(size) + " 7 1";
  const std::string state = std::string("b c ") + state_colour;
  // The vector holds bare pointers into header and state, so both strings have to live until
  // wxImage has parsed the data. The blank is colour None, which gives the bitmap its mask.
  std::vector<const char*> xpm = {header.c_str(), "  c None",   "o c #282828", state.c_str(),
                                  "w c #FFFFFF",  "g c #96A0AF", "d c #46505F", "r c #E61E1E"};
  xpm.insert(xpm.end(), std::begin(pixels), std::end(pixels));
  return wxBitmap(wxImage(xpm.data()));
}

}  // namespace

wxBitmap TreeImage(int index) {
  switch (index) {
    case 1: return Xpm(kCamera, kTreeImageSize, "#28AA46");
    case 2: return Xpm(kRecorder, kTreeImageSize, "#1EC83C");
    case 3: return Xpm(kRecorder, kTreeImageSize, "#787878");
    case 4: return Xpm(kRecorder, kTreeImageSize, "#E61E1E");
    default: return Xpm(kCamera, kTreeImageSize, "#969696");
  }
}

wxBitmap AlarmIcon() { return Xpm(kAlarm, kAlarmIconSize, "#E61E1E"); }

wxBitmap PaneIcon(int resource) {
  switch (resource) {
    case 164: return AlarmIcon();
    case 167: return Xpm(kDownload, kAlarmIconSize, "#2878D2");
    // Cuts the 18 x 18 box down to 16 x 16 without scaling: the offset of -1 drops one pixel row
    // or column on each side.
    case 170: return wxBitmap(TreeImage(2).ConvertToImage().Size(wxSize(16, 16), wxPoint(-1, -1)));
    case 171: return Xpm(kGauge, kAlarmIconSize, "#E61E1E");
    default: return Xpm(kPage, kAlarmIconSize, "#2878D2");
  }
}
