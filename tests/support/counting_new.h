// A test binary that links counting_new.cpp counts every global allocation, so a test can show
// that warm frames allocate nothing: read AllocationCount() before and after.
#pragma once

namespace skymap::testing_support {

long AllocationCount();

}  // namespace skymap::testing_support
