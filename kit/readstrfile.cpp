#include "kit/readstrfile.h"

#include "kit/autowin.h"

#include <cstring>

char *CPGetText(const char *id, char *destination, char *text)
{
    if (!LookUpText(id, destination, text)) {
        msgWindow("Error", " ok ", "Read rc file failed!");
        std::strcpy(destination, "No Such Name");
    }
    return destination;
}
