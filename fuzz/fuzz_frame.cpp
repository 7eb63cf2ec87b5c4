// Receives a frame from arbitrary bytes sent by a peer that then hangs up.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <exception>

#include "zek/foundation/qxTransport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;  // stays within one socket buffer: no writer thread needed
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  int big = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  zek::TqxTcpConnection writer(fds[0]);
  zek::TqxTcpConnection reader(fds[1]);
  try {
    writer.WriteAll(data, size);
  } catch (const std::exception&) {
    return 0;
  }
  writer.Close();
  zek::TqxTransport t(&reader);
  zek::TqxTransport::SetMaxFrameSize(1 << 24);
  try {
    for (int i = 0; i < 4; ++i) {
      t.Prepare(true);
      t.Buffer().ReadVariant();
      t.Commit();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
