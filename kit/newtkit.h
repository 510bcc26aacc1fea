// Thin layer over newt and S-Lang: owners for forms and windows, and the
// places where the C interfaces want a mutable string.
#pragma once

#include <newt.h>

#include <vector>

namespace newtkit {

// Hot keys of the programs' forms.
inline constexpr int kCtrlA = 1;
inline constexpr int kCtrlO = 15;

// Owns a form: destroys it (and every component added to it) on every way
// out. Pops the window too, once one has been opened through it.
class Form {
public:
    explicit Form(newtComponent vertBar = nullptr, const char *help = nullptr, int flags = 0);
    ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    newtComponent get() const { return form_; }
    operator newtComponent() const { return form_; }

    // Opens the grid as a centred window with the title, frees the grid and
    // remembers that the window must be popped.
    void openWindow(newtGrid grid, const char *title);

private:
    newtComponent form_;
    bool windowOpen_ = false;
};

// Owns components that stand in a grid but are never added to a form (blank
// spacer labels), and destroys them on every way out.
class Detached {
public:
    Detached() = default;
    ~Detached();
    Detached(const Detached &) = delete;
    Detached &operator=(const Detached &) = delete;

    // A label holding one blank, to fill an empty grid cell.
    newtComponent spacer();

private:
    std::vector<newtComponent> components_;
};

// Moves the screen cursor to a component's first cell plus columns, for
// drawing on it directly through S-Lang. Component positions are relative to
// the current window.
void gotoComponent(newtComponent component, int columns = 0);

// newtSetColors with the whole table. This newt draws the current entry of a
// focused list in the "active selected listbox" pair, where the programs'
// tables (which leave that pair unset) mean the "active listbox" pair: an
// unset active-selected pair follows the active-listbox pair.
void applyColors(const struct newtColors &colors);

// S-Lang colour object change (object numbers are newt's colour sets). A
// change of the active-listbox set also reaches the list's focused entry.
void setColorSet(int object, const char *foreground, const char *background);

} // namespace newtkit
