// The observe simulation dialog. Start-up only hides it; the observe session fills it in.
#pragma once

#include "core/DlgBase.h"

namespace skymap {

class DlgSimulation : public DlgBase<DlgSimulation> {
public:
    std::string fileName() const override { return "DlgSimulation"; }
    Anchor anchor() const override { return Anchor::FillCanvas(); }
};

}  // namespace skymap
