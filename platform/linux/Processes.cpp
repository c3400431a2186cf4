// What Linux tells of this process and of others: leases, capabilities, the
// machine, the boot, the PID namespace and a process's start time (through
// /proc).
#include "FileSupport.h"
#include "Kernel.h"
#include "WriterMarks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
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
    // Only read; a close that succeeds leaves errno as the read left it.
    ::close(fd);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

} // namespace

int TryWriteLease(int fd)
{
    if (const int error = TakeWriteLease(fd); error != 0)
        return error;
    GiveBackLease(fd);
    return 0;
}

int TakeWriteLease(int fd)
{
    // The kernel makes the process the owner of a lease's signal, SIGIO by
    // default, which ends a process that does not handle it. The owner is
    // cleared at once, so a break sends nothing; in the one step before,
    // the signal is one that a process ignores unless it asks for it.
    // F_SETSIG fails only for a signal out of range; where F_SETOWN fails,
    // a break sends SIGURG, which the process ignores.
    (void)::fcntl(fd, F_SETSIG, SIGURG);
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0)
        return errno;
    (void)::fcntl(fd, F_SETOWN, 0);
    return 0;
}

bool HoldsWriteLease(int fd)
{
    // While a break is pending the lease shows as what it is being broken to.
    return ::fcntl(fd, F_GETLEASE) == F_WRLCK;
}

void GiveBackLease(int fd)
{
    // A lease not given back goes with the descriptor's close, which follows.
    (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
}

int ExchangeNames(int folder, const std::string &a, const std::string &b)
{
    return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0 ? 0 : errno;
}

bool ReadsPastPermissions()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    // capget fails only for a header of an unknown version.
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
