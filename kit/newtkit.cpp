#include "kit/newtkit.h"

#include <dlfcn.h>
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

Detached::~Detached()
{
    for (newtComponent c : components_)
        newtComponentDestroy(c);
}

newtComponent Detached::spacer()
{
    components_.push_back(newtLabel(-1, -1, " "));
    return components_.back();
}

// newt's own cursor placement: adds the current window's origin. Exported by
// libnewt 0.52 but not declared in newt.h.
extern "C" void newtGotorc(int row, int col);

void gotoComponent(newtComponent component, int columns)
{
    int left = 0;
    int top = 0;
    newtComponentGetPosition(component, &left, &top);
    newtGotorc(top, left + columns);
}

namespace {
bool g_selectedFollowsActive = false;

void setObjectColor(int object, const char *foreground, const char *background)
{
    char name[] = "";
    SLtt_set_color(object, name, const_cast<char *>(foreground), const_cast<char *>(background));
}
} // namespace

void applyColors(const struct newtColors &colors)
{
    newtSetColors(colors);
    g_selectedFollowsActive = colors.actSelListboxFg == nullptr && colors.actSelListboxBg == nullptr;
    if (g_selectedFollowsActive)
        setObjectColor(NEWT_COLORSET_ACTSELLISTBOX, colors.actListboxFg, colors.actListboxBg);
}

void setColorSet(int object, const char *foreground, const char *background)
{
    setObjectColor(object, foreground, background);
    if (object == NEWT_COLORSET_ACTLISTBOX && g_selectedFollowsActive)
        setObjectColor(NEWT_COLORSET_ACTSELLISTBOX, foreground, background);
}

} // namespace newtkit

// Two keys of this newt differ from what the programs' forms expect: its key
// reader turns Ctrl-A into its Home key, so a form's hot key 1 could never
// fire, and every form ends on Escape, which the programs' forms ignore.
// This definition takes the place of newt's own reader (newt's forms call it
// through the dynamic linker): it passes Ctrl-A on as 1, drops Escape, and
// hands every other key to newt's reader, which decodes sequences as before.
extern "C" int newtGetKey(void)
{
    using Reader = int (*)(void);
    static Reader newtReader = reinterpret_cast<Reader>(dlsym(RTLD_NEXT, "newtGetKey"));
    for (;;) {
        unsigned int key = SLang_getkey();
        if (key == newtkit::kCtrlA)
            return static_cast<int>(key);
        // An interrupted read (for example by a window resize) is left to
        // newt, which reads again.
        if (key <= 0xff)
            SLang_ungetkey(static_cast<unsigned char>(key));
        int decoded = newtReader();
        if (decoded != NEWT_KEY_ESCAPE)
            return decoded;
    }
}
