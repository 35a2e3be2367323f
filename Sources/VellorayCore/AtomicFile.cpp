/*
 * Each save runs as one strict chain of system calls, and a failing step stops it and turns errno
 * into a FileError that names the target, not the temporary file. The text overload only
 * reinterprets its characters as bytes and hands them to the span overload. Since later calls may
 * overwrite errno, every failure path copies the code before it cleans up. Reading goes through a
 * stream and returns the whole content as one string.
 */
#include "VellorayCore/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace velloray::core {
namespace {

FileError errnoError(const std::filesystem::path& path, int code) {
  return FileError{path, std::strerror(code)};
}

// macOS' fsync only reaches the drive's cache; F_FULLFSYNC reaches the platter.
int syncDescriptor(int fd) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) {
    return 0;
  }
#endif
  return ::fsync(fd);
}

// write may take fewer bytes than asked, so the loop advances by what was accepted: of 10 bytes
// with 6 taken, the last 4 go in the next call. A call interrupted by a signal is repeated. On
// false, errno still holds the reason for the caller.
bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::string FileError::description() const {
  const char* const verb = operation == Operation::read ? "Couldn't read " : "Couldn't save ";
  return verb + path.filename().string() + ": " + reason + ".";
}

Result<void, FileError> writeFileAtomically(const std::filesystem::path& target,
                                            std::span<const std::uint8_t> bytes) {
  // A bare name such as "a.plist" has no parent, so "." stands in. The temporary file must share
  // the target's folder, because rename cannot cross file systems.
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp replaces the X's in place, so it needs a writable buffer ending in NUL.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');

  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    return fail(errnoError(target, errno));
  }
  const std::string temporary(name.data());
  // The code arrives by value, read before close and unlink can change errno. This is for failures
  // while the descriptor is still open.
  auto abandon = [&](int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return fail(errnoError(target, code));
  };

  // mkstemp creates the file readable by its owner alone; the mode set here is the one the target
  // ends up with.
  if (::fchmod(fd, 0644) != 0) {
    return abandon(errno);
  }
  if (!writeAll(fd, bytes.data(), bytes.size())) {
    return abandon(errno);
  }
  if (syncDescriptor(fd) != 0) {
    return abandon(errno);
  }
  // close can report a delayed write error. The descriptor must not be closed a second time, so
  // this path does not use abandon.
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return fail(errnoError(target, code));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int code = errno;
    ::unlink(temporary.c_str());
    return fail(errnoError(target, code));
  }

  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    return fail(errnoError(target, errno));
  }
  const int synced = syncDescriptor(folderFd);
  const int code = errno;
  ::close(folderFd);
  if (synced != 0 && code != EINVAL) {  // some file systems cannot sync a folder; nothing to do
    return fail(errnoError(target, code));
  }
  return {};
}

Result<void, FileError> writeFileAtomically(const std::filesystem::path& target,
                                            std::string_view bytes) {
  return writeFileAtomically(
      target, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

Result<std::string, FileError> readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return fail(FileError{path, std::strerror(errno), FileError::Operation::read});
  }
  std::ostringstream out;
  // An empty file inserts nothing and sets the fail bit on the output stream, not on the input, so
  // it still reads as an empty string.
  out << in.rdbuf();
  if (in.bad()) {
    return fail(FileError{path, std::strerror(errno), FileError::Operation::read});
  }
  return out.str();
}

}  // namespace velloray::core
