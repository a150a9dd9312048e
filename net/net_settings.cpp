/*
 * Returns the one settings object of the process, made on first call.
 */
#include "net/net_settings.h"

namespace gh {

NetSettings& NetworkSettings() {
  static NetSettings settings;
  return settings;
}

}  // namespace gh
