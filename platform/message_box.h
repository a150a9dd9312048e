#pragma once
// Message boxes for the user and opening a web address. With the environment variable
// GEARHAVEN_NO_DIALOGS=1, or with no display, nothing is shown and nothing blocks: a
// message box's text goes to standard error instead.
#include <string>

namespace gh {

// A modal message box captioned with the application title; serious boxes are shown
// as errors. Returns 0.
int Notify(const std::string& text, int serious = 0);
// Opens the address with the desktop's default handler; 1 when handed over.
int OpenURL(const std::string& url);
// False under GEARHAVEN_NO_DIALOGS=1 or without a display.
bool DialogsEnabled();

}  // namespace gh
