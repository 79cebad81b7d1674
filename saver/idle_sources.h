// Which desktop tells zaz that the session is idle: the first source in the table's order
// that the session offers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/idle_source.h"

namespace saver {

// The idle source is the platform's: each desktop implements it beside its backend.
using platform::IdleEvent;
using platform::IdleSource;
using platform::OpenIdleSource;

struct IdleSourceRow {
  const char* name;     // what is looked for, as the refusal names it
  OpenIdleSource open;  // nullptr: not built into this zaz
};

// The sources in the order they are asked.
std::span<const IdleSourceRow> IdleSources();

// The first of `rows` that opens; where none does, nullptr and `*refusal` names what was
// looked for and why each was not there.
std::unique_ptr<IdleSource> ChooseIdleSource(std::span<const IdleSourceRow> rows,
                                             std::int64_t idle_ms, std::string* refusal);

}  // namespace saver
