// `skymap color TEXT [--saturation M]`: the star colour of a spectral type text as one JSON line.
#include <cstdio>
#include <optional>
#include <string>

#include "apps/skymap/command.h"
#include "apps/skymap/options.h"
#include "sky/StarColorConverter.h"

namespace skymap::app {
namespace {

int ColorCommand(int argc, char** argv) {
    std::optional<std::string> text;
    std::optional<double> saturation;
    Options o("color", "The star colour of a spectral type text (\"G2V\", \"K0III\", \"B9.5Vn\"), as\n"
                       "{\"r\":…,\"g\":…,\"b\":…,\"a\":…}.");
    o.Positional("TEXT", text, "the spectral type").Required();
    o.Real("--saturation", "M", -1000, 1000, saturation, "saturation multiplier (default the module's)");
    o.Note("exit status: 0 printed; 64 bad arguments.");
    if (auto rc = o.Parse(argc, argv)) return *rc;
    const float m = saturation ? float(*saturation) : StarColorConverter::DefaultSaturationMultiplier;
    const Color c = StarColorConverter::GetColorFromSpectralType(*text, m);
    std::printf("{\"r\":%.9g,\"g\":%.9g,\"b\":%.9g,\"a\":%.9g}\n", c.r, c.g, c.b, c.a);
    return 0;
}

}  // namespace

SKYMAP_COMMAND("color", ColorCommand, "the star colour of a spectral type, as one JSON line");

}  // namespace skymap::app
