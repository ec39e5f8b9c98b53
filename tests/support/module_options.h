// The options every test that boots the whole module starts from: the source tree's assets and
// the build's generated ones, a fixed moment (ISO 8601, UTC), and the test's host.
#pragma once

#include "core/Module.h"
#include "platform/core/datetime.h"

#include <string_view>

namespace skymap::testing_support {

inline ModuleOptions TestModuleOptions(std::string_view startUtc, IHost* host) {
    ModuleOptions o;
    o.assetsDir = SKYMAP_TEST_ASSETS;
    o.generatedAssetsDir = SKYMAP_TEST_GENERATED_ASSETS;
    o.startUtc = *DateTime::ParseIso8601(startUtc);
    o.host = host;
    return o;
}

}  // namespace skymap::testing_support
