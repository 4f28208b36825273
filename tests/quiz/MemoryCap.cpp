// Caps the memory a quiz test may take, so that a fault turning a loop into one that allocates without
// end fails in seconds instead of growing until the kernel kills something. A quiz test needs ~30 MiB.
#if defined(__SANITIZE_ADDRESS__)
#define ZNATOKUS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZNATOKUS_ASAN 1
#endif
#endif

#ifdef ZNATOKUS_ASAN
// The sanitizer reserves terabytes of address space for its shadow memory, so a limit on the address
// space would stop it at start; its own watch on the resident set serves instead. The preset's
// ASAN_OPTIONS come on top of these defaults and leave this one alone.
extern "C" const char *__asan_default_options()
{
    return "hard_rss_limit_mb=2048";
}
#elif defined(_WIN32)
#include <windows.h>

namespace {

// Windows has no address-space limit; a job object caps the memory its process commits.
[[maybe_unused]] const bool capped = [] {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return false;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    info.ProcessMemoryLimit = SIZE_T(1) << 30;
    return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info)
           && AssignProcessToJobObject(job, GetCurrentProcess());
}();

} // namespace
#else
#include <sys/resource.h>

namespace {

[[maybe_unused]] const bool capped = [] {
    constexpr rlim_t cap = rlim_t(1) << 30;
    const rlimit limit{cap, cap};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}();

} // namespace
#endif
