// Colour tables of the full-screen programs (newt colour sets, in the order
// of struct newtColors).
#pragma once

#include <newt.h>

// The console's colours.
extern struct newtColors myColors;
