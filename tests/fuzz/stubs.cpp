// The one platform piece the decoder touches, silent as in the module by default.
#include "platform/core/log.h"

namespace skymap {
void CustomDebug::Log(std::string_view) {}
void CustomDebug::LogError(std::string_view) {}
}  // namespace skymap
