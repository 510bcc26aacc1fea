// sovprodreg: product link tool of the agent.
#include "prodreg.h"

int main(int argc, char **argv) { return prodreg::run(argc, argv); }
