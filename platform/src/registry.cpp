/*
 * Provides registry-style calls over one text file under the data root. A handle is a heap
 * RegistryKey holding a key path and an access mask, kept in a process-wide set. The two roots are
 * static records that are never freed. Each store call goes through WithStore, which, under the
 * table's mutex, parses the file, runs the operation, and writes the file back only when the
 * operation marked it changed. WithKey adds handle and access checks. The helpers at the end wrap
 * open or create, query or set, and close into single calls.
 */
#include "platform/registry.h"

#include <cstring>
#include <mutex>
#include <set>

#include "file_store.h"
#include "platform/byte_order.h"
#include "platform/data_root.h"
#include "registry_store.h"

// An open key handle remembers only the key's path and the access it was
// opened with; every call reads the registry file afresh (and a change
// writes it back), so that other processes and a changed NORVANE_HOME are
// seen at once. The file is small: reading it per call costs little.
struct platform::RegistryKey {
  // A backslash-joined path below a root's path, looked up in the store afresh on each call.
  std::string path;
  // Checked bit by bit in WithKey. Handles from RegCreateKeyEx get KEY_ALL_ACCESS whatever the
  // parent had.
  uint32_t access = 0;
};

namespace platform {

namespace {

// Root records are accepted by Resolve and RegCloseKey without being in the open set, and are
// never deleted.
RegistryKey localMachineKey{std::string(registry::kLocalMachine), KEY_ALL_ACCESS};
RegistryKey currentUserKey{std::string(registry::kCurrentUser), KEY_ALL_ACCESS};

struct HandleTable {
  // Guards the handle set and each whole read-modify-write of the file. Resolve and NewHandle rely
  // on WithStore already holding it.
  std::recursive_mutex mutex;
  // Raw pointers owned through this set: added by NewHandle, deleted only by RegCloseKey.
  std::set<RegistryKey*> open;
};

// Never destroyed: modules may close keys while the process exits.
HandleTable& Handles() {
  static auto* table = new HandleTable;
  return *table;
}

// Rebuilt on every call through DataRoot, so each call uses the data root as it is at that moment.
std::filesystem::path RegistryFile() { return DataRoot() / "registry.txt"; }

// Any pointer not currently open yields null, so a closed or unknown handle becomes
// ERROR_INVALID_HANDLE instead of being dereferenced.
RegistryKey* Resolve(HKEY key) {
  if (key == &localMachineKey || key == &currentUserKey) return key;
  return Handles().open.count(key) ? key : nullptr;
}

// Reads the store, lets the operation work on it and writes it back when
// the operation changed it. Changing operations hold the folder lock over
// the whole read-modify-write cycle.
template <typename Operation>
long WithStore(bool changes, Operation operation) {
  // The process mutex is taken before the folder lock and held through the write. The folder lock
  // is taken only when the operation may change the file.
  std::lock_guard guard(Handles().mutex);
  std::filesystem::path file = RegistryFile();
  std::optional<files::FolderLock> lock;
  if (changes) lock.emplace(file.parent_path());
  std::optional<std::string> content = files::ReadAll(file);
  std::error_code error;
  // A registry file that exists but cannot be read is never overwritten:
  // that would lose every key in it.
  if (!content && changes && std::filesystem::exists(file, error)) return ERROR_CANTWRITE;
  // A missing file parses as an empty store, and for reads so does one that cannot be read.
  registry::Store store = registry::Store::Parse(content.value_or(""));
  bool changed = false;
  long result = operation(store, changed);
  // A failed write replaces the operation's own result, so ERROR_SUCCESS from a changing call
  // means the file was rewritten.
  if (changed && !files::ReplaceAll(file, store.Serialize())) return ERROR_CANTWRITE;
  return result;
}

// The path of a sub-key below a key; empty components are skipped.
std::optional<std::string> JoinPath(const std::string& base, const char* subKey) {
  // For base R and subKey "A\\B\\", the result is R\A\B. Leading, doubled or trailing backslashes
  // add nothing, and a null or empty subKey gives the base itself. One component longer than
  // kMaxKeyNameLength fails the whole path.
  std::string path = base;
  std::string_view rest = subKey ? subKey : "";
  while (!rest.empty()) {
    std::size_t slash = rest.find('\\');
    std::string_view part = rest.substr(0, slash);
    if (part.size() > registry::kMaxKeyNameLength) return std::nullopt;
    if (!part.empty()) path.append("\\").append(part);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  }
  return path;
}

long NewHandle(const std::string& path, uint32_t access, HKEY* result) {
  auto* key = new RegistryKey{path, access};
  Handles().open.insert(key);
  *result = key;
  return ERROR_SUCCESS;
}

}  // namespace

const HKEY HKEY_LOCAL_MACHINE = &localMachineKey;
const HKEY HKEY_CURRENT_USER = &currentUserKey;

// The reserved third argument is ignored, and opening never writes the file. A missing target
// under a present parent is ERROR_FILE_NOT_FOUND. If the parent's own key is gone too,
// ERROR_KEY_DELETED marks the handle as stale. The new handle carries the access asked for, not
// the parent's.
long RegOpenKeyEx(HKEY root, const char* subKey, uint32_t, uint32_t access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return WithStore(false, [&](registry::Store& store, bool&) {
    RegistryKey* parent = Resolve(root);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::optional<std::string> path = JoinPath(parent->path, subKey);
    if (!path) return ERROR_INVALID_PARAMETER;
    registry::Key* key = store.find(*path);
    if (!key) return store.find(parent->path) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    return NewHandle(key->path, access, result);
  });
}

// An existing key is opened with full access and no check. Only making a new key needs
// KEY_CREATE_SUB_KEY on the parent, and only that marks the file changed.
long RegCreateKeyEx(HKEY root, const char* subKey, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return WithStore(true, [&](registry::Store& store, bool& changed) {
    RegistryKey* parent = Resolve(root);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::optional<std::string> path = JoinPath(parent->path, subKey);
    if (!path) return ERROR_INVALID_PARAMETER;
    if (!store.find(parent->path)) return ERROR_KEY_DELETED;
    registry::Key* key = store.find(*path);
    if (!key) {
      if (!(parent->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      key = &store.create(*path);
      changed = true;
    }
    return NewHandle(key->path, KEY_ALL_ACCESS, result);
  });
}

// A second close of the same handle no longer finds it in the set and returns
// ERROR_INVALID_HANDLE, so the handle is deleted only once.
long RegCloseKey(HKEY key) {
  std::lock_guard guard(Handles().mutex);
  if (key == &localMachineKey || key == &currentUserKey) return ERROR_SUCCESS;
  if (!Handles().open.erase(key)) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

// Runs an operation on the key behind an open handle, after checking the
// handle and its access.
template <typename Operation>
long WithKey(HKEY handle, uint32_t accessNeeded, bool changes, Operation operation) {
  return WithStore(changes, [&](registry::Store& store, bool& changed) {
    RegistryKey* open = Resolve(handle);
    if (!open) return ERROR_INVALID_HANDLE;
    // Every bit of accessNeeded must be in the handle's mask; missing any one bit gives
    // ERROR_ACCESS_DENIED.
    if ((open->access & accessNeeded) != accessNeeded) return ERROR_ACCESS_DENIED;
    registry::Key* key = store.find(open->path);
    if (!key) return ERROR_KEY_DELETED;
    return operation(store, *key, changed);
  });
}

// With data null, only *size, if given, is set to the value's length. With a buffer too small,
// nothing is copied, *size gets the length needed and ERROR_MORE_DATA is returned. For example, a
// 6-byte value with *size 4 gives ERROR_MORE_DATA and *size 6. *type is filled in either way.
long RegQueryValueEx(HKEY handle, const char* valueName, uint32_t* type, uint8_t* data, uint32_t* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  return WithKey(handle, KEY_QUERY_VALUE, false, [&](registry::Store&, registry::Key& key, bool&) {
    // A null name selects the value stored under the empty name.
    registry::Value* value = key.findValue(valueName ? valueName : "");
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    auto needed = static_cast<uint32_t>(value->data.size());
    if (data && *size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, value->data.data(), needed);
    if (size) *size = needed;
    return ERROR_SUCCESS;
  });
}

long RegSetValueEx(HKEY handle, const char* valueName, uint32_t type, const uint8_t* data, uint32_t size) {
  std::string_view name = valueName ? valueName : "";
  // Arguments are checked before any lock or file access, so bad input never touches the store.
  if ((!data && size) || size > registry::kMaxDataSize || name.size() > registry::kMaxValueNameLength) {
    return ERROR_INVALID_PARAMETER;
  }
  return WithKey(handle, KEY_SET_VALUE, true, [&](registry::Store&, registry::Key& key, bool& changed) {
    key.setValue(name, type, std::vector<uint8_t>(data, data + size));
    // Setting always counts as a change, so the file is rewritten even when the same bytes were
    // stored.
    changed = true;
    return ERROR_SUCCESS;
  });
}

long RegDeleteValue(HKEY handle, const char* valueName) {
  return WithKey(handle, KEY_SET_VALUE, true, [&](registry::Store&, registry::Key& key, bool& changed) {
    // Only an actual removal marks the file for rewriting; a missing value leaves the file
    // untouched.
    changed = key.eraseValue(valueName ? valueName : "");
    return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
}

long RegDeleteKey(HKEY root, const char* subKey) {
  if (!subKey || !*subKey) return ERROR_INVALID_PARAMETER;
  return WithStore(true, [&](registry::Store& store, bool& changed) {
    RegistryKey* parent = Resolve(root);
    if (!parent) return ERROR_INVALID_HANDLE;
    std::optional<std::string> path = JoinPath(parent->path, subKey);
    // A subKey made only of backslashes joins back to the parent's own path and is rejected here.
    if (!path || *path == parent->path) return ERROR_INVALID_PARAMETER;
    if (!store.find(*path)) return ERROR_FILE_NOT_FOUND;
    // A key that still has subkeys is refused, so one call never removes a whole subtree.
    if (!store.subKeyNames(*path).empty()) return ERROR_ACCESS_DENIED;
    store.erase(*path);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Indexes into subKeyNames as read by this call. The file is read again on each call, so indexes
// shift if keys are created or deleted between calls.
long RegEnumKey(HKEY handle, uint32_t index, std::string* name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  return WithKey(handle, KEY_ENUMERATE_SUB_KEYS, false, [&](registry::Store& store, registry::Key& key, bool&) {
    std::vector<std::string> names = store.subKeyNames(key.path);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    *name = names[index];
    return ERROR_SUCCESS;
  });
}

namespace {

// Opens, sizes and reads in separate calls, each rereading the file, so another writer can change
// the value between them.
std::optional<std::vector<uint8_t>> ReadValue(HKEY root, const char* subKey, const char* valueName,
                                              uint32_t* type) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
  std::vector<uint8_t> data;
  long result = ERROR_MORE_DATA;
  // The value may change between the size query and the read; retry then.
  while (result == ERROR_MORE_DATA) {
    uint32_t size = 0;
    // A null data pointer asks only for the size.
    result = RegQueryValueEx(key, valueName, type, nullptr, &size);
    if (result != ERROR_SUCCESS) break;
    data.resize(size);
    result = RegQueryValueEx(key, valueName, type, data.data(), &size);
    // The value may have shrunk since sizing, so the buffer is cut to the length the read
    // reported.
    if (result == ERROR_SUCCESS) data.resize(size);
  }
  // Closed on every path once the open succeeded.
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return data;
}

bool WriteValue(HKEY root, const char* subKey, const char* valueName, uint32_t type, const uint8_t* data,
                std::size_t size) {
  HKEY key = nullptr;
  // Going through RegCreateKeyEx means a missing key is created, which needs KEY_CREATE_SUB_KEY on
  // root.
  if (RegCreateKeyEx(root, subKey, &key) != ERROR_SUCCESS) return false;
  long result = RegSetValueEx(key, valueName, type, data, static_cast<uint32_t>(size));
  RegCloseKey(key);
  return result == ERROR_SUCCESS;
}

}  // namespace

std::optional<std::string> RegReadString(HKEY root, const char* subKey, const char* valueName) {
  uint32_t type = REG_NONE;
  std::optional<std::vector<uint8_t>> data = ReadValue(root, subKey, valueName, &type);
  if (!data || type != REG_SZ) return std::nullopt;
  std::string text(data->begin(), data->end());
  // Only REG_SZ counts. The text stops at the first zero byte, which drops the terminator
  // RegWriteString stores, and a value without one is taken whole.
  return text.substr(0, text.find('\0'));
}

std::optional<uint32_t> RegReadDword(HKEY root, const char* subKey, const char* valueName) {
  uint32_t type = REG_NONE;
  std::optional<std::vector<uint8_t>> data = ReadValue(root, subKey, valueName, &type);
  // Exactly four bytes, read little-endian: bytes 01 00 00 00 give 1.
  if (!data || type != REG_DWORD || data->size() != 4) return std::nullopt;
  const std::vector<uint8_t>& b = *data;
  return byteorder::read32le(b.data());
}

std::optional<std::vector<uint8_t>> RegReadBinary(HKEY root, const char* subKey, const char* valueName) {
  // Any type is accepted and returned as raw bytes.
  return ReadValue(root, subKey, valueName, nullptr);
}

bool RegWriteString(HKEY root, const char* subKey, const char* valueName, const std::string& value) {
  // The terminating zero is stored too, so "abc" becomes four bytes.
  return WriteValue(root, subKey, valueName, REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                    value.size() + 1);
}

bool RegWriteDword(HKEY root, const char* subKey, const char* valueName, uint32_t value) {
  uint8_t bytes[4];
  // Little-endian whatever the host order, matching RegReadDword.
  byteorder::write32le(bytes, value);
  return WriteValue(root, subKey, valueName, REG_DWORD, bytes, sizeof bytes);
}

bool RegWriteBinary(HKEY root, const char* subKey, const char* valueName, const std::vector<uint8_t>& value) {
  return WriteValue(root, subKey, valueName, REG_BINARY, value.data(), value.size());
}

}  // namespace platform
