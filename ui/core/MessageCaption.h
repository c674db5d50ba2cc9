// The caption of a program's message boxes while it has no main window yet
// (AppMessageBox, UiText.h): the program sets its rule once at start-up;
// without a rule the caption is empty.
#pragma once

#include <functional>
#include <string>

// The rule gives the caption (UTF-8) each time a message box needs one.
void SetStartCaptionRule(std::function<std::string()> rule);
std::string StartCaption();
