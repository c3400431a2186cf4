// What Linux tells of this process and of others: leases, capabilities, the
// machine, the boot, the PID namespace and a process's start time (through
// /proc).
#include "FileSupport.h"
#include "Kernel.h"
#include "WriterMarks.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::posix {

namespace {

std::string ReadSmallFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[1024];
    const int64_t n = ReadFull(fd, text, sizeof text, -1);
    ::close(fd);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

} // namespace

int TryWriteLease(int fd)
{
    // No owner is set for its signal, so a program opening the file
    // meanwhile only waits until the lease is given back, a moment later.
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
        return errno;
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return 0;
}

bool ReadsPastPermissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[0].effective & ((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH))) != 0;
}

std::string BootMark()
{
    static const std::string mark = [] {
        const std::string id = ReadSmallFile("/proc/sys/kernel/random/boot_id");
        std::string hex;
        for (const char c : id)
            if (hex.size() < 8 && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                hex += c;
        return hex.size() == 8 ? hex : std::string();
    }();
    return mark;
}

std::string MachineMark()
{
    static const std::string mark = [] {
        std::string id;
        for (const char c : ReadSmallFile("/etc/machine-id"))
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
                id += c;
        // Without an id (some containers), each boot counts as a machine of
        // its own: a writer of an earlier boot is then not known as gone on
        // a network file system.
        if (id.size() != 32)
            id = BootMark();
        return id.empty() ? std::string() : MachineMarkOf(id);
    }();
    return mark;
}

unsigned long long PidNamespace()
{
    // Read each time: a child may have entered a namespace of its own.
    struct stat st {};
    return ::stat("/proc/self/ns/pid", &st) == 0 ? static_cast<unsigned long long>(st.st_ino) : 0;
}

long long StartOf(long long pid)
{
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty())
        return errno == ENOENT || errno == ESRCH ? 0 : -1;
    // The fields after the command's name, which may itself hold spaces and
    // parentheses: the state is the 3rd field, the start time the 22nd.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    const char *p = stat.c_str() + close + 1;
    for (int field = 3; field < 22 && *p; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
    }
    char *end = nullptr;
    const long long start = std::strtoll(p, &end, 10);
    return end != p && start > 0 ? start : -1;
}

} // namespace platform::posix
