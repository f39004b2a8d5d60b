#pragma once

// Full disks and file-size limits, for the tests of what writes files whole
// or not at all.

#include <cerrno>
#include <cstring>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

/// Lowers the soft file-size limit for its lifetime: a write past it comes up
/// short, then fails with EFBIG.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool Set() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

/// Gives the process a mount namespace of its own, so that what it mounts
/// outlives it nowhere; returns why it could not (mounting needs root), for
/// the test to skip, or an empty string.
inline std::string PrivateMounts()
{
    if (geteuid() != 0)
        return "mounting a small tmpfs needs root; the file-size limit cases cover this without";
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no mount namespace of its own here: ") + std::strerror(errno);
    return {};
}

/// Mounts a tmpfs of size ("8k", as mount(8) writes it) on folder, after
/// PrivateMounts(); false, with errno set, where it could not.
inline bool MountTmpfs(const std::string &folder, const std::string &size)
{
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}
