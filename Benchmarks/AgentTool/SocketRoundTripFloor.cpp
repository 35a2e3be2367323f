// The floor for timing velloray-mcp: a C++ hello-world process that makes the same socket round
// trip (one request line out, one reply line back, the bytes to standard output) and nothing else:
// no JSON parsing, no formatting.
//
// Usage: socket-round-trip-floor SOCKET-PATH
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    return 2;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return 1;
  }
  const char request[] = "{\"arguments\":{},\"tool\":\"get_layout\"}\n";
  if (::write(fd, request, sizeof request - 1) != static_cast<ssize_t>(sizeof request - 1)) {
    return 1;
  }
  std::string reply;
  char buffer[65536];
  for (ssize_t n;
       reply.find('\n') == std::string::npos && (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  for (std::size_t written = 0; written < reply.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, reply.data() + written, reply.size() - written);
    if (n <= 0) {
      return 1;
    }
    written += static_cast<std::size_t>(n);
  }
  return 0;
}
