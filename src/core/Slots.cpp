/*
 * Keeps three tables of plain function pointers, for calls with no argument, with a mode and with
 * text, each indexed by the slot's enum value. Registering writes an entry, exchanging swaps it,
 * and running looks it up and calls it. Nothing here locks, so registration must not overlap a run
 * on another thread.
 */
#include "core/Slots.h"

#include <array>
#include <utility>

namespace skymap {
namespace {
// Function-local statics: registrations run during static initialisation of other files.
std::array<SlotFn, static_cast<int>(Slot::Count)>& Table() {
    // The braces null each entry, which RunSlot reads as unfilled. Count only sizes the table and
    // is not a slot to pass in.
    static std::array<SlotFn, static_cast<int>(Slot::Count)> t{};
    return t;
}
std::array<ModeSlotFn, static_cast<int>(ModeSlot::Count)>& ModeTable() {
    static std::array<ModeSlotFn, static_cast<int>(ModeSlot::Count)> t{};
    return t;
}
std::array<TextSlotFn, static_cast<int>(TextSlot::Count)>& TextTable() {
    static std::array<TextSlotFn, static_cast<int>(TextSlot::Count)> t{};
    return t;
}
}  // namespace

void RegisterTextSlot(TextSlot slot, TextSlotFn fn) { TextTable()[static_cast<int>(slot)] = fn; }

bool RunTextSlot(TextSlot slot, const std::string& arg) {
    TextSlotFn fn = TextTable()[static_cast<int>(slot)];
    if (!fn) return false;
    fn(arg);
    return true;
}

// A second registration for the same slot replaces the first without notice.
void RegisterSlot(Slot slot, SlotFn fn) { Table()[static_cast<int>(slot)] = fn; }
void RegisterModeSlot(ModeSlot slot, ModeSlotFn fn) { ModeTable()[static_cast<int>(slot)] = fn; }
SlotFn ExchangeSlot(Slot slot, SlotFn fn) { return std::exchange(Table()[static_cast<int>(slot)], fn); }
TextSlotFn ExchangeTextSlot(TextSlot slot, TextSlotFn fn) { return std::exchange(TextTable()[static_cast<int>(slot)], fn); }
ModeSlotFn ExchangeModeSlot(ModeSlot slot, ModeSlotFn fn) { return std::exchange(ModeTable()[static_cast<int>(slot)], fn); }


bool RunSlot(Slot slot) {
    SlotFn fn = Table()[static_cast<int>(slot)];
    if (!fn) return false;
    fn();
    return true;
}

bool RunModeSlot(ModeSlot slot, SolarSystemMode mode) {
    ModeSlotFn fn = ModeTable()[static_cast<int>(slot)];
    if (!fn) return false;
    fn(mode);
    return true;
}

}  // namespace skymap
