/*
 * Keeps a session's member overrides in a map keyed by library and file name. An entry under an
 * empty library stands for that file in any library, and find tries the exact library before it.
 */
#include "storage/overrides.h"

namespace hostemu::storage {

void Overrides::set(const std::string& library, const std::string& file, MemberRef target) {
  entries_[{library, file}] = std::move(target);
}

void Overrides::remove(const std::string& library, const std::string& file) {
  entries_.erase({library, file});
}

std::optional<MemberRef> Overrides::find(const std::string& library,
                                         const std::string& file) const {
  if (auto it = entries_.find({library, file}); it != entries_.end()) return it->second;
  if (auto it = entries_.find({std::string(), file}); it != entries_.end()) return it->second;
  return std::nullopt;
}

}  // namespace hostemu::storage
