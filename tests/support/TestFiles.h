// Real temporary folders, whole-file reads and writes, and a full-disk
// harness, shared by the tests that work on real files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace test_files {

using Bytes = std::string;

// A real folder under the temporary folder (or under `parent`), removed with
// everything in it. Its path ends in the system's separator.
class TempFolder {
public:
    TempFolder() : TempFolder(SystemTemporaryFolder()) {}
    explicit TempFolder(const std::string &parent)
    {
#ifdef _WIN32
        std::random_device random;
        for (int attempt = 0; path_.empty() && attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                std::filesystem::path(parent) / ("nolvzip-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate))
                path_ = candidate.string() + '\\';
        }
        if (path_.empty())
            throw std::runtime_error("cannot make a temporary folder in " + parent);
#else
        std::string pattern = parent + "/nolvzip-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed in " + parent);
        path_ = pattern;
        path_ += '/';
#endif
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // The folder, ending in its separator.
    const std::string &Path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + name; }

    // The names in the folder, hidden temporary files included.
    std::set<std::string> Listing() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(path_))
            names.insert(entry.path().filename().string());
        return names;
    }

private:
    static std::string SystemTemporaryFolder()
    {
#ifdef _WIN32
        return std::filesystem::temp_directory_path().string();
#else
        const char *tmp = std::getenv("TMPDIR");
        return tmp && *tmp ? tmp : "/tmp";
#endif
    }

    std::string path_;
};

inline void WriteFile(const std::string &path, const Bytes &data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

inline Bytes ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifndef _WIN32
// Runs `body` in a child process and returns its wait status.
inline int StatusInChild(const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// The body's result from a wait status, or -1 if the child did not exit normally.
inline int ExitCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process whose files may not grow past `limit`
// bytes, so writes past it fail with EFBIG as on a full disk. Returns the
// body's result, or -1 if the child did not exit normally.
inline int WithFileSizeLimit(rlim_t limit, const std::function<int()> &body)
{
    return ExitCode(StatusInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        return body();
    }));
}

#endif

// Sets an environment variable for the scope, then restores it.
class ScopedEnv {
public:
    ScopedEnv(const std::string &name, const char *value) : name_(name)
    {
        if (const char *old = std::getenv(name.c_str()))
            old_ = old, had_ = true;
        Set(value);
    }
    ~ScopedEnv() { Set(had_ ? old_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    void Set(const char *value) const
    {
#ifdef _WIN32
        // The C library's copy and the process's block both change.
        ::_putenv_s(name_.c_str(), value ? value : "");
#else
        if (value)
            ::setenv(name_.c_str(), value, 1);
        else
            ::unsetenv(name_.c_str());
#endif
    }

    std::string name_;
    std::string old_;
    bool had_ = false;
};

} // namespace test_files
