// A dialog that a window manager treats as a normal top-level window.
//
// A window manager keeps a dialog that has no owner above every window of
// its program (EWMH: such a dialog belongs to the whole program's group),
// so none of the program's other windows could come in front of it. A
// dialog that lives beside the program's main window, as long as the
// program does, is marked a normal window instead: the operator can put it
// behind the other windows and bring it back. Call before the window is
// first shown. User-interface thread only.
#pragma once

class wxTopLevelWindow;

void MarkAsNormalWindow(wxTopLevelWindow& window);
