// Colour tables of the full-screen programs (newt colour sets, in the order
// of struct newtColors).
#pragma once

#include <newt.h>

// The console's colours.
extern struct newtColors myColors;

// The tool menu's colours: the console's table with two pairs changed, the
// textbox black on lightgray and the compact button left unset (null).
struct newtColors LauncherColors();
