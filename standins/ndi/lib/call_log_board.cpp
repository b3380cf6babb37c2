/*
 * Logging reports itself as off, and a line passed in is dropped.
 */
#include "lib/call_log.h"

namespace ndi_call_log {

bool enabled() { return false; }
void write(nlohmann::ordered_json) {}

}  // namespace ndi_call_log
