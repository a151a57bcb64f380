#include "support/MappedGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace MappedGuard
{
namespace
{

thread_local const char *t_begin = nullptr;
thread_local const char *t_end = nullptr;
thread_local volatile sig_atomic_t t_shortened = 0;
struct sigaction g_previous;
uintptr_t g_pageSize = 4096;

void OnBusError(int signal, siginfo_t *info, void *context)
{
    const auto *at = static_cast<const char *>(info->si_addr);
    if (t_begin && at >= t_begin && at < t_end) {
        const uintptr_t from = reinterpret_cast<uintptr_t>(at) & ~(g_pageSize - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(t_end) + g_pageSize - 1) & ~(g_pageSize - 1);
        if (::mmap(reinterpret_cast<void *>(from), to - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) != MAP_FAILED) {
            t_shortened = 1;
            return;
        }
    }
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_IGN && g_previous.sa_handler != SIG_DFL) {
        g_previous.sa_handler(signal);
    } else {
        // Back to what the signal did before; the faulting read is repeated and meets it.
        ::sigaction(SIGBUS, &g_previous, nullptr);
    }
}

} // namespace

void Install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {
        };
        action.sa_sigaction = OnBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        (void)::sigaction(SIGBUS, &action, &g_previous);
    });
}

Scope::Scope(const void *begin, size_t size) : m_outerBegin(t_begin), m_outerEnd(t_end), m_outerShortened(t_shortened)
{
    t_shortened = 0;
    t_begin = static_cast<const char *>(begin);
    t_end = t_begin + size;
}

Scope::~Scope()
{
    t_begin = m_outerBegin;
    t_end = m_outerEnd;
    t_shortened = m_outerShortened;
}

bool Scope::Shortened() const
{
    return t_shortened != 0;
}

} // namespace MappedGuard
