// Member overrides of one client session: an override makes a member (of the
// same or another file) the one that SQL sees when it names a file without a
// member. Overrides live as long as the session; they are not stored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace hostemu::storage {

struct MemberRef {
  std::string library;
  std::string file;
  std::string member;  // empty: the file's first member
  bool operator==(const MemberRef&) const = default;
};

class Overrides {
 public:
  // Overrides `file` (in `library`, or in any library when `library` is
  // empty) to `target`. Names are upper case.
  void set(const std::string& library, const std::string& file, MemberRef target);
  void remove(const std::string& library, const std::string& file);
  void clear() { entries_.clear(); }
  // The override for library/file: one for that library first, then one
  // made for the file name in any library.
  std::optional<MemberRef> find(const std::string& library, const std::string& file) const;

 private:
  std::map<std::pair<std::string, std::string>, MemberRef> entries_;
};

}  // namespace hostemu::storage
