// raidsvcsetup -install | -remove; exit status always 0.
#include "raidsvcsetup.h"

int main(int argc, char **argv) { return raidsvcsetup::RaidSvcSetup(argc, argv); }
