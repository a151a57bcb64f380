// MappedGuard: reading a file through a mapping without dying when another program shortens it.
//
// A read past the new end of a shortened file raises a bus error. While a Scope is alive on a thread, a
// bus error of that thread inside the scope's range replaces the range's pages with zero-filled ones from
// the faulting page on, and the scope reports Shortened(); the faulting read is repeated and finds zero
// bytes. A bus error anywhere else goes to whatever handled the signal before (by default the process
// ends as it would have). Scopes nest: an inner one hides the outer one until it ends.
#pragma once

#include <csignal>
#include <cstddef>

namespace MappedGuard
{

// Installs the handler, once per process; call before the first guarded mapping is read.
void Install();

class Scope
{
  public:
    Scope(const void *begin, size_t size);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    // Whether a read inside the range met the end of a shortened file (it then read zero bytes).
    bool Shortened() const;

  private:
    const char *m_outerBegin;
    const char *m_outerEnd;
    sig_atomic_t m_outerShortened;
};

} // namespace MappedGuard
