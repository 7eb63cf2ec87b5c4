/*
 * Hands out one process-wide broker client, built on first use.
 */
#include "zek/services/ZEKCAKernel.h"

namespace zek {

TqxORBClient& ZEKBrokerClient() {
  static TqxORBClient client;
  return client;
}

}  // namespace zek
