// The toolkit's headers most windows use, on top of the standard ones,
// for targets that have the toolkit on their include path.
#pragma once

#include "std.h"

#if __has_include(<wx/defs.h>)
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/window.h>
#endif
