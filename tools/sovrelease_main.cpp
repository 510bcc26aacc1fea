// sovrelease: takes no arguments (any given are ignored); one output line.
// Exit status 0 with a version, 1 when not installed, 2 when the value is
// too short to hold a version.
#include "sovrelease.h"

int main() { return sovrelease::ReportVersion(sovrelease::DefaultValuePath()); }
