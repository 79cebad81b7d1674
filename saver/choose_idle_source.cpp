/*
 * Tries each row's opener in order and returns the first source that opens, skipping rows with no
 * opener. Each failure adds "name: why" to a list joined with "; ", which becomes the refusal only
 * when nothing opens.
 */
#include <string>

#include "saver/idle_sources.h"

namespace saver {

std::unique_ptr<IdleSource> ChooseIdleSource(std::span<const IdleSourceRow> rows,
                                             std::int64_t idle_ms, std::string* refusal) {
  std::string looked;
  for (const IdleSourceRow& row : rows) {
    if (!row.open) continue;
    std::string why;
    if (auto source = row.open(idle_ms, &why)) return source;
    looked += (looked.empty() ? "" : "; ") + std::string(row.name) + ": " + why;
  }
  *refusal = "nothing here tells when the session is idle; looked for " +
             (looked.empty() ? std::string("no source (none was built in)") : looked);
  return nullptr;
}

}  // namespace saver
