// Owners of what the programs would otherwise close by hand: C streams, file
// descriptors and registry keys. Each closes what it holds on every way out;
// close() is there for callers that must see the result (a failed flush).
#pragma once

#include "agentlib/hostbase.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace owners {

// Holds a handle and releases it with Close when the owner ends.
template <class Handle, Handle Empty, int (*Close)(Handle)> class Owner {
public:
    Owner() = default;
    explicit Owner(Handle h) : h_(h) {}
    ~Owner() { close(); }
    Owner(Owner &&other) noexcept : h_(std::exchange(other.h_, Empty)) {}
    Owner &operator=(Owner &&other) noexcept
    {
        if (this != &other) {
            close();
            h_ = std::exchange(other.h_, Empty);
        }
        return *this;
    }
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;

    Handle get() const { return h_; }
    explicit operator bool() const { return h_ != Empty; }
    // Where an operation that opens stores its handle (closes what was held).
    Handle *out()
    {
        close();
        return &h_;
    }
    Handle release() { return std::exchange(h_, Empty); }
    void reset(Handle h = Empty)
    {
        close();
        h_ = h;
    }
    // Closes now; the close operation's result (0 when nothing was held).
    int close() { return h_ != Empty ? Close(std::exchange(h_, Empty)) : 0; }

private:
    Handle h_ = Empty;
};

namespace detail {
inline int closeStream(std::FILE *f) { return std::fclose(f); }
inline int closeDescriptor(int fd) { return ::close(fd); }
inline int closeKey(HKEY key) { return static_cast<int>(RegCloseKey(key)); }
} // namespace detail

using File = Owner<std::FILE *, nullptr, detail::closeStream>;
using Descriptor = Owner<int, -1, detail::closeDescriptor>;
using RegistryKey = Owner<HKEY, nullptr, detail::closeKey>;

} // namespace owners
