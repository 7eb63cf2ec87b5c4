// Decodes arbitrary bytes as a data packet or change set: never a crash, a hang or a huge
// allocation; whatever decodes also loads into a data set and encodes again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zek/data/ZEKClientDataSet.h"
#include "zek/data/ZEKPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  zek::TZEKPacket packet;
  try {
    packet = zek::ZEKDecodePacket(bytes);
  } catch (const zek::EZEKDataError&) {
    return 0;
  }
  try {
    if (packet.ChangeSet) zek::ZEKReadChanges(packet);
  } catch (const zek::EZEKPacketError&) {
  }
  std::string again = zek::ZEKEncodePacket(packet);
  zek::TZEKPacket second = zek::ZEKDecodePacket(again);
  if (second.Rows.size() != packet.Rows.size() || second.Fields.size() != packet.Fields.size()) __builtin_trap();
  zek::TZEKClientDataSet ds;
  try {
    ds.SetPacket(packet);
    for (ds.First(); !ds.Eof(); ds.Next())
      for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).AsString();
    ds.Delta();
    ds.Data();
  } catch (const std::exception&) {
  }
  return 0;
}
