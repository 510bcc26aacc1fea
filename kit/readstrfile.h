// The console's catalogue lookup: the newt-free catalogue (catalogue.h) and
// the lookup that answers a catalogue that is not loaded with an error window.
#pragma once

#include "core/catalogue.h"

// Copies the text of the ID into destination ("No Such Name" when absent or
// empty) and returns destination, which must hold kReadStringSize bytes. A
// catalogue that is not loaded is reported in an error window.
char *CPGetText(const char *id, char *destination, char *text);
