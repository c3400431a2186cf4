// File systems made for a test: a size-limited tmpfs, a loop image of a given
// type, or a FAT floppy image through FUSE. Making one needs root (or FUSE)
// and the tools; when it cannot be made, Reason() says why, for GTEST_SKIP.
#pragma once

#include "TestFiles.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_files {

class ScopedMount {
public:
    // A tmpfs of `bytes`.
    static std::unique_ptr<ScopedMount> Tmpfs(size_t bytes, std::string *reason)
    {
        auto m = std::unique_ptr<ScopedMount>(new ScopedMount);
        if (!m->Run("mount -t tmpfs -o size=" + std::to_string(bytes) + " nolvzip-test " + m->Quoted(), reason))
            return nullptr;
        return m;
    }

    // A loop-mounted image of `bytes` made by `mkfs` (e.g. "mkfs.btrfs -q"),
    // mounted as `type` where one is given.
    static std::unique_ptr<ScopedMount> Image(const std::string &mkfs, size_t bytes, std::string *reason,
                                              const std::string &type = "")
    {
        auto m = std::unique_ptr<ScopedMount>(new ScopedMount);
        const std::string image = m->work_ / "image";
        if (!m->Run(MakeImage(image, mkfs, bytes) + " && mount -o loop" + (type.empty() ? "" : " -t " + type) + " '" + image
                        + "' " + m->Quoted(),
                    reason))
            return nullptr;
        return m;
    }

    // The shell command that makes an empty image file of `bytes` and a file
    // system on it with `mkfs`.
    static std::string MakeImage(const std::string &image, const std::string &mkfs, size_t bytes)
    {
        return "truncate -s " + std::to_string(bytes) + " '" + image + "' && " + mkfs + " '" + image
               + "' >/dev/null 2>&1";
    }

    // An image of `bytes` made by `mkfs` and mounted through FUSE by `mount`
    // (e.g. "fusefat -o rw+", "mount.exfat-fuse"), given the image and the folder.
    static std::unique_ptr<ScopedMount> FuseImage(const std::string &mkfs, const std::string &mount, size_t bytes,
                                                  std::string *reason)
    {
        auto m = std::unique_ptr<ScopedMount>(new ScopedMount);
        const std::string image = m->work_ / "image";
        m->fuse_ = true;
        if (!m->Run(MakeImage(image, mkfs, bytes) + " && " + mount + " '" + image + "' " + m->Quoted() + " >/dev/null 2>&1",
                    reason))
            return nullptr;
        return m;
    }

    // The same through a loop device, for a FUSE program that wants a block
    // device when run by root (mount.exfat-fuse).
    static std::unique_ptr<ScopedMount> FuseLoopImage(const std::string &mkfs, const std::string &mount, size_t bytes,
                                                      std::string *reason)
    {
        auto m = std::unique_ptr<ScopedMount>(new ScopedMount);
        const std::string image = m->work_ / "image";
        m->fuse_ = true;
        m->loop_ = m->work_ / "loop";
        if (!m->Run(MakeImage(image, mkfs, bytes) + " && losetup -f --show '" + image + "' >'" + m->loop_ + "' && " + mount
                        + " \"$(cat '" + m->loop_ + "')\" " + m->Quoted() + " >/dev/null 2>&1",
                    reason))
            return nullptr;
        return m;
    }

    // A 1.44 MB FAT floppy image, mounted through FUSE (fusefat).
    static std::unique_ptr<ScopedMount> FatFloppy(std::string *reason)
    {
        auto m = std::unique_ptr<ScopedMount>(new ScopedMount);
        const std::string image = m->work_ / "floppy.img";
        m->fuse_ = true;
        if (!m->Run("truncate -s 1440K '" + image + "' && mkfs.vfat '" + image + "' >/dev/null 2>&1 && fusefat -o rw+ '"
                        + image + "' " + m->Quoted() + " >/dev/null 2>&1",
                    reason))
            return nullptr;
        return m;
    }

    ~ScopedMount()
    {
        if (mounted_) {
            const std::string cmd = fuse_ ? "fusermount -u " + Quoted() : "umount " + Quoted();
            if (std::system((cmd + " 2>/dev/null").c_str()) != 0)
                ::umount2(Path().c_str(), MNT_DETACH);
        }
        if (!loop_.empty())
            (void)!std::system(("[ -s '" + loop_ + "' ] && losetup -d \"$(cat '" + loop_ + "')\" 2>/dev/null").c_str());
    }

    // The mounted folder, ending in "/".
    std::string Path() const { return work_ / "mnt/"; }
    std::string operator/(const std::string &name) const { return Path() + name; }

private:
    ScopedMount() { std::filesystem::create_directory(work_ / "mnt"); }

    std::string Quoted() const { return "'" + work_ / "mnt" + "'"; }

    bool Run(const std::string &command, std::string *reason)
    {
        const int status = std::system(command.c_str());
        mounted_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!mounted_) {
            *reason = "cannot make the test file system (needs root, loop devices or FUSE, and the tools): `"
                      + command + "` failed";
            return false;
        }
        // fusefat daemonizes and may return before its mount is there.
        for (int i = 0; i < 1000 && !IsMountPoint(); ++i)
            ::usleep(10000);
        if (!IsMountPoint()) {
            ADD_FAILURE() << "`" << command << "` succeeded but nothing was mounted on " << Path();
            *reason = "the mount did not appear";
            return false;
        }
        return true;
    }

    // A mount point is on another device than the folder that holds it.
    bool IsMountPoint() const
    {
        struct stat mount {}, parent {};
        return ::stat(Path().c_str(), &mount) == 0 && ::stat(work_.Path().c_str(), &parent) == 0
               && mount.st_dev != parent.st_dev;
    }

    TempFolder work_;
    bool mounted_ = false;
    bool fuse_ = false;
    std::string loop_; // the file naming the loop device to give back
};

// The bytes in use on the file system that holds `folder`.
inline uint64_t UsedBytes(const std::string &folder)
{
    struct statvfs fs {};
    ::statvfs(folder.c_str(), &fs);
    return static_cast<uint64_t>(fs.f_blocks - fs.f_bfree) * fs.f_frsize;
}

} // namespace test_files
