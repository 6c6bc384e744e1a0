/*
 * Keeps the registry as a map from case-folded key path to Key, and converts it to and from the
 * line-based text form. Each key holds its values in insertion order. Parse starts from a Store
 * that already holds both roots and passes each "K " and "V " line through validation into create
 * and setValue, skipping anything malformed. Serialize walks the map in folded-path order, and
 * because a path sorts before any longer path it prefixes, every key is written before the keys
 * below it. Lookup, creation and sub-key listing all fold the path first, so case never tells two
 * keys apart.
 */
#include "registry_store.h"

#include <charconv>

#include "platform/percent_escape.h"
#include "text.h"

namespace platform::registry {

namespace {

constexpr std::string_view kHeader = "Norvane registry 1";

// The root is the text before the first backslash, or the whole path when it has none, compared
// without regard to ASCII case.
bool HasKnownRoot(std::string_view path) {
  std::string_view root = path.substr(0, path.find('\\'));
  return text::EqualsNoCase(root, kLocalMachine) || text::EqualsNoCase(root, kCurrentUser);
}

// A stored path must be a known root followed by non-empty components of
// legal length; anything else in the file is damage and is skipped.
bool IsValidPath(std::string_view path) {
  if (!HasKnownRoot(path)) return false;
  std::size_t start = 0;
  // Each component ends at a backslash or at the end of the path, so a leading, doubled or
  // trailing backslash gives an empty component and fails. For "HKEY_CURRENT_USER\Software" (26
  // chars), the components are 17 and 8 long, start then becomes 27 and the loop ends.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::size_t length = end - start;
    if (length == 0 || length > kMaxKeyNameLength) return false;
    start = end + 1;
  }
  return true;
}

// Splits on every tab, so n tabs give n + 1 fields and a trailing tab adds an empty last field.
// Tabs inside a field are stored escaped, so splitting before unescaping cannot cut a field in
// two.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Accepts only a whole run of decimal digits that fits in 32 bits. "12x", "", "+1" and any
// overflowing number give nullopt.
std::optional<uint32_t> ParseType(std::string_view text) {
  uint32_t type = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), type);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return type;
}

// create also makes every missing parent, so a key line alone restores its whole chain.
void ParseKeyLine(Store& store, std::string_view field) {
  std::optional<std::string> path = PercentUnescape(field);
  if (path && IsValidPath(*path)) store.create(*path);
}

// A value line must have exactly four fields. Every field must unescape, the type must parse, and
// the name and data must be within their limits, or the whole line is dropped. A later line with
// the same name (ignoring case) replaces the earlier one through setValue.
void ParseValueLine(Store& store, std::string_view rest) {
  std::vector<std::string_view> fields = SplitTabs(rest);
  if (fields.size() != 4) return;
  std::optional<std::string> path = PercentUnescape(fields[0]);
  std::optional<std::string> name = PercentUnescape(fields[1]);
  std::optional<uint32_t> type = ParseType(fields[2]);
  std::optional<std::string> data = PercentUnescape(fields[3]);
  if (!path || !name || !type || !data || !IsValidPath(*path)) return;
  if (name->size() > kMaxValueNameLength || data->size() > kMaxDataSize) return;
  store.create(*path).setValue(*name, *type, std::vector<uint8_t>(data->begin(), data->end()));
}

}  // namespace

// Linear, case-insensitive search. The pointer it returns points into the values vector and stops
// being valid once a value is added or erased.
Value* Key::findValue(std::string_view name) {
  for (Value& value : values) {
    if (text::EqualsNoCase(value.name, name)) return &value;
  }
  return nullptr;
}

// An existing value keeps the case of its stored name and gets only the new type and data.
void Key::setValue(std::string_view name, uint32_t type, std::vector<uint8_t> data) {
  if (Value* existing = findValue(name)) {
    existing->type = type;
    existing->data = std::move(data);
    return;
  }
  values.push_back(Value{std::string(name), type, std::move(data)});
}

// Removes the first match only; setValue never stores two names that match, so that match is the
// only one.
bool Key::eraseValue(std::string_view name) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (text::EqualsNoCase(it->name, name)) {
      values.erase(it);
      return true;
    }
  }
  return false;
}

// Every Store, including one built by Parse, starts with both roots, so they exist even when the
// text names neither.
Store::Store() {
  create(kLocalMachine);
  create(kCurrentUser);
}

// Any other line, the header included, is ignored; its text is never checked.
Store Store::Parse(std::string_view text) {
  Store store;
  for (std::string_view line : text::Lines(text)) {
    if (line.starts_with("K ")) ParseKeyLine(store, line.substr(2));
    if (line.starts_with("V ")) ParseValueLine(store, line.substr(2));
  }
  return store;
}

// Data bytes are copied into a string only so that PercentEscape can take them. The type is
// written in decimal, the form ParseType reads back.
std::string Store::Serialize() const {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [folded, key] : keys_) {
    out += "K " + PercentEscape(key.path) + '\n';
    for (const Value& value : key.values) {
      std::string data(value.data.begin(), value.data.end());
      out += "V " + PercentEscape(key.path) + '\t' + PercentEscape(value.name) + '\t' + std::to_string(value.type) + '\t' +
             PercentEscape(data) + '\n';
    }
  }
  return out;
}

// std::map nodes do not move, so the pointer stays valid until this key is erased.
Key* Store::find(std::string_view path) {
  auto it = keys_.find(text::Folded(path));
  return it == keys_.end() ? nullptr : &it->second;
}

// Recurses on the part before the last backslash first, so "HKEY_CURRENT_USER\A\B" creates the
// root, then "...\A", then itself. A key that already exists keeps the case it was first created
// with. The path is not validated here.
Key& Store::create(std::string_view path) {
  std::size_t slash = path.rfind('\\');
  if (slash != std::string_view::npos) create(path.substr(0, slash));
  auto [it, inserted] = keys_.try_emplace(text::Folded(path));
  if (inserted) it->second.path = std::string(path);
  return it->second;
}

// Removes only this exact entry; keys below it stay in the map.
void Store::erase(std::string_view path) { keys_.erase(text::Folded(path)); }

// lower_bound jumps to the first folded path at or after "path\", and the loop stops at the first
// one that no longer starts with it. Keys two or more levels down are visited but skipped. Folding
// keeps lengths, so the same offset cuts the stored path. For "HKEY_CURRENT_USER" the prefix is 18
// chars: "...\Software" gives "Software", while "...\Software\X" is skipped.
std::vector<std::string> Store::subKeyNames(std::string_view path) const {
  std::string prefix = text::Folded(path) + '\\';
  std::vector<std::string> names;
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix); ++it) {
    std::string_view rest = std::string_view(it->first).substr(prefix.size());
    if (rest.find('\\') == std::string_view::npos) names.push_back(it->second.path.substr(prefix.size()));
  }
  return names;
}

}  // namespace platform::registry
