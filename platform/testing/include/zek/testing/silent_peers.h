#pragma once
// For tests: peers that connect and send nothing, from any loopback address (127.x.y.z, so
// that a server counts them as many machines), and the threads this process runs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "zek/foundation/qxSocket.h"

namespace zek::testing {

// A connection to 127.0.0.1:port made from `address`; throws when it cannot be made.
inline std::unique_ptr<TqxTcpConnection> ZEKPeerFrom(const std::string& address, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  auto connection = std::make_unique<TqxTcpConnection>(fd);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 || inet_pton(AF_INET, "127.0.0.1", &to.sin_addr) != 1)
    throw std::runtime_error("not an address: " + address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
    throw std::runtime_error("cannot connect from " + address + ": " + std::strerror(errno));
  return connection;
}

// Threads of this process now.
inline size_t ZEKThreadCount() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

}  // namespace zek::testing
