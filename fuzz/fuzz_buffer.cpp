// Reads a message's values from arbitrary bytes: never a crash, a hang or a huge allocation.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "zek/foundation/qxDataBuffer.h"
#include "zek/foundation/qxORB.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  zek::TqxDataBuffer b;
  b.WriteRaw(data + 1, size - 1);
  b.SetPosition(0);
  try {
    switch (data[0] % 4) {
      case 0:
        while (b.Remaining() > 0) b.ReadVariant();
        break;
      case 1:
        while (b.Remaining() > 0) b.ReadOleVariant();
        break;
      case 2: {
        zek::TqxORBEnvironment env;
        env.LoadFrom(b);
        b.ReadString();
        b.ReadWideString();
        break;
      }
      default: {
        zek::TqxVariant v = b.ReadVariant();
        zek::TqxDataBuffer out;
        out.WriteVariant(v);  // what was read can be written again
        out.SetPosition(0);
        out.ReadVariant();
        break;
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
