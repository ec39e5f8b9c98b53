// libFuzzer target: any bytes given to the bundle loader end in one of its three outcomes, with no
// crash, hang, out-of-bounds read or runaway allocation.
#include "data/DataManager.h"
#include "data/DataTables.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace skymap::Game;
    DataManager::ResetTablesForTests();
    (void)DataManager::Instance().TryLoadCSV(std::span<const std::uint8_t>(data, size));
    return 0;
}
