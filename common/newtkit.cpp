#include "newtkit.h"

#include <slang.h>

namespace newtkit {

Form::Form(newtComponent vertBar, const char *help, int flags)
    : form_(newtForm(vertBar, const_cast<char *>(help), flags))
{
}

Form::~Form()
{
    if (windowOpen_)
        newtPopWindow();
    if (form_ != nullptr)
        newtFormDestroy(form_);
}

void Form::openWindow(newtGrid grid, const char *title)
{
    newtGridWrappedWindow(grid, const_cast<char *>(title));
    newtGridFree(grid, 1);
    windowOpen_ = true;
}

void setColorSet(int object, const char *foreground, const char *background)
{
    char name[] = "";
    SLtt_set_color(object, name, const_cast<char *>(foreground), const_cast<char *>(background));
}

} // namespace newtkit
