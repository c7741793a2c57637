/*
 * Provides POSIX file helpers for atomic replacement, bounded reading and name handling.
 * WriteFileAtomic writes a temporary sibling file, syncs it, renames it over the target and syncs
 * the directory, so the target holds either its old content or the complete new content.
 * OpenInputFile and ReadWholeFile refuse non-regular files and files above a byte limit, checking
 * the size both at open and while reading. IsPlainFileName, JoinPath and DirName work on strings
 * only.
 */
#include "Files.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nv {

namespace {
// Keeps writing after partial writes and retries after EINTR.
bool WriteAll(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}
} // namespace

bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error)
{
    // The temporary file sits beside the target, so the rename stays inside one directory.
    const std::string tmp = path + ".tmp~";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = "cannot create " + tmp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = WriteAll(fd, data) && ::fsync(fd) == 0;
    // Saved because close may change errno.
    const int savedErrno = errno;
    ::close(fd);
    if (!written) {
        ::unlink(tmp.c_str());
        if (error)
            *error = "cannot write " + tmp + ": " + std::strerror(savedErrno);
        return false;
    }
    // On failure the old target stays as it was and the temporary file is removed.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        ::unlink(tmp.c_str());
        if (error)
            *error = "cannot replace " + path + ": " + std::strerror(e);
        return false;
    }
    std::string dir = DirName(path);
    if (dir.empty())
        dir = ".";
    // Syncing the directory makes the rename durable; a failure here does not change the result.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

namespace {
std::string TooLarge(const std::string& path, uint64_t size, size_t maxBytes)
{
    return path + ": " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
           " bytes such a file may have";
}
} // namespace

int OpenInputFile(const std::string& path, size_t maxBytes, std::string* error, size_t* size)
{
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    std::string reason;
    // fstat on the open descriptor checks the same file that will be read.
    if (::fstat(fd, &st) != 0)
        reason = path + ": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        reason = path + ": not a regular file";
    else if (uint64_t(st.st_size) > maxBytes)
        reason = TooLarge(path, uint64_t(st.st_size), maxBytes);
    if (!reason.empty()) {
        ::close(fd);
        if (error)
            *error = reason;
        return -1;
    }
    // Blocking reads are restored after the non-blocking open.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (size)
        *size = size_t(st.st_size);
    return fd;
}

// Makes the same checks as OpenInputFile by path, without opening the file; an empty string means
// the file is acceptable.
std::string CheckInputFile(const std::string& path, size_t maxBytes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return path + ": not a regular file";
    if (uint64_t(st.st_size) > maxBytes)
        return TooLarge(path, uint64_t(st.st_size), maxBytes);
    return {};
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes, std::string* error)
{
    size_t size = 0;
    const int fd = OpenInputFile(path, maxBytes, error, &size);
    if (fd < 0)
        return std::nullopt;
    std::string data;
    // Reserves the size reported at open, although the loop reads until end of file regardless.
    data.reserve(size);
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (error)
                *error = path + ": " + std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.append(buf, size_t(n));
        // A file that grows while it is read is held to the same limit.
        if (data.size() > maxBytes) {
            if (error)
                *error = TooLarge(path, data.size(), maxBytes);
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return data;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFileIfExists(const std::string& path)
{
    // A file that is already absent counts as success.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string JoinPath(const std::string& dir, const std::string& name)
{
    // An empty folder leaves the name unchanged.
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

bool IsPlainFileName(std::string_view name)
{
    // "." and ".." would name a folder, not a file.
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    // "C:name" would be drive-relative on the system the files come from.
    if (name.size() >= 2 && name[1] == ':')
        return false;
    return true;
}

// For example, "a/b" gives "a", "/b" gives "/", and "b" gives "".
std::string DirName(const std::string& path)
{
    const auto pos = path.find_last_of('/');
    if (pos == std::string::npos)
        return {};
    if (pos == 0)
        return "/";
    return path.substr(0, pos);
}

} // namespace nv
