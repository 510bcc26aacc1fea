// volrecfix: takes no arguments (any given are ignored); exit status 0 when
// the short-path log was written, -1 otherwise.
#include "volrecfix.h"

int main() { return volrecfix::RunVolRecFix(volrecfix::DefaultLogPath()); }
