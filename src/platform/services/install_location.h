// Where an installed module finds its data: share/skymap beside the binary that holds this code
// (the shared library in lib/, or an app in bin/ that linked the static library), else the
// prefix it was configured to be installed into. Never the source or build tree: an installed
// library must start on a device that never saw either.
#pragma once

#include <string>

namespace skymap {

// The data folder holding assets/ (and generated/), or empty when none is found.
std::string InstalledDataDir();

// The build-time textures that belong with an assets folder: generated/ beside it (the installed
// layout share/skymap/{assets,generated}) or inside it; empty when neither exists.
std::string GeneratedBesideAssets(const std::string& assetsDir);

}  // namespace skymap
