#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/data_root.h"
#include "platform/error.h"
#include "text.h"

// One record per loaded module, whatever name it was loaded by: dlopen
// gives the same handle for the same file, and that handle is the module's
// identity. The record holds one dlopen reference; Windows' reference count
// is kept here so that DllMain runs exactly once on each side.
struct platform::LoadedModule {
  void* library = nullptr;
  std::filesystem::path path;
  int references = 0;
};

namespace platform {

namespace fs = std::filesystem;

fs::path ExecutableFolder() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : exe.parent_path();
}

namespace {

// The lock is held across dlopen and DllMain: a module's attach (or its
// static constructors) may load further modules on the same thread, which
// the recursive mutex allows, while other threads wait as they would for
// the Windows loader lock.
struct ModuleTable {
  std::recursive_mutex mutex;
  std::vector<std::unique_ptr<LoadedModule>> modules;
};

// Never destroyed: modules may be freed from static destructors at exit.
ModuleTable& Table() {
  static auto* table = new ModuleTable;
  return *table;
}

thread_local std::string lastLoadError;

std::string_view LastComponent(std::string_view name) {
  std::size_t slash = name.find_last_of("/\\");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

fs::path LinkMapPath(void* library) {
  link_map* map = nullptr;
  if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return {};
  return fs::path(map->l_name);
}

// dlsym on a handle also searches the module's dependencies; Windows'
// GetProcAddress finds only the module's own exports, so a symbol that
// lives in another file does not count.
void* OwnSymbol(LoadedModule* module, const char* name) {
  void* symbol = dlsym(module->library, name);
  if (!symbol) return nullptr;
  Dl_info info{};
  if (!dladdr(symbol, &info) || !info.dli_fname) return nullptr;
  if (module->path == info.dli_fname) return symbol;
  std::error_code error;
  return fs::equivalent(info.dli_fname, module->path, error) ? symbol : nullptr;
}

bool CallDllMain(LoadedModule* module, uint32_t reason) {
  auto entry = reinterpret_cast<DllMainProc>(OwnSymbol(module, "DllMain"));
  return !entry || entry(module, reason, nullptr) != 0;
}

LoadedModule* FindRecord(void* library) {
  for (auto& module : Table().modules) {
    if (module->library == library) return module.get();
  }
  return nullptr;
}

void Unload(LoadedModule* module) {
  void* library = module->library;
  auto& modules = Table().modules;
  modules.erase(std::remove_if(modules.begin(), modules.end(), [&](auto& m) { return m.get() == module; }),
                modules.end());
  dlclose(library);
}

ModuleHandle Fail(uint32_t code, std::string why) {
  SetLastError(code);
  lastLoadError = std::move(why);
  return nullptr;
}

}  // namespace

std::string ModuleFileName(std::string_view windowsName) {
  std::string_view base = LastComponent(windowsName);
  if (base.ends_with(".so")) return std::string(base);
  if (text::EndsWithNoCase(base, ".dll")) base.remove_suffix(4);
  if (base.empty()) return {};
  return "lib" + text::Folded(base) + ".so";
}

std::optional<fs::path> FindModule(std::string_view windowsName) {
  if (windowsName.find('/') != std::string_view::npos && IsFile(fs::path(windowsName))) {
    return fs::path(windowsName);
  }
  std::string file = ModuleFileName(windowsName);
  if (file.empty()) return std::nullopt;
  std::vector<fs::path> folders;
  if (fs::path exe = ExecutableFolder(); !exe.empty()) {
    folders.push_back(exe);
    folders.push_back(exe.parent_path() / "lib");
  }
  if (const char* libPath = std::getenv("NORVANE_LIB_PATH")) {
    std::string_view rest = libPath;
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      if (std::string_view folder = rest.substr(0, colon); !folder.empty()) folders.emplace_back(folder);
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // The data root's system folder, as Windows searches its system folder:
  // a product installed there (the router's modules) is found by name.
  folders.push_back(DataRoot() / "windows" / "system");
  for (const fs::path& folder : folders) {
    if (IsFile(folder / file)) return folder / file;
  }
  return fs::path(file);  // left to the system's library search
}

ModuleHandle LoadLibrary(std::string_view windowsName) {
  std::optional<fs::path> path = FindModule(windowsName);
  if (!path) return Fail(ERROR_MOD_NOT_FOUND, "no module name in \"" + std::string(windowsName) + "\"");
  // A found file is opened by its absolute path, so that the module's name
  // stays right when the working folder changes later.
  std::error_code error;
  if (path->has_parent_path()) path = fs::absolute(*path, error);
  std::lock_guard guard(Table().mutex);
  void* library = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    return Fail(ERROR_MOD_NOT_FOUND, why ? why : "cannot load " + path->string());
  }
  if (LoadedModule* known = FindRecord(library)) {
    dlclose(library);  // the record already holds its reference
    ++known->references;
    return known;
  }
  // The record exists before the attach so that DllMain may ask for its
  // own file name or load itself again.
  auto record = std::make_unique<LoadedModule>();
  record->library = library;
  record->path = LinkMapPath(library);
  record->references = 1;
  LoadedModule* module = record.get();
  Table().modules.push_back(std::move(record));
  if (!CallDllMain(module, DLL_PROCESS_ATTACH)) {
    // As on Windows: a refused attach is followed by a detach and unload.
    CallDllMain(module, DLL_PROCESS_DETACH);
    Unload(module);
    return Fail(ERROR_DLL_INIT_FAILED, "DllMain of " + path->string() + " refused the attach");
  }
  return module;
}

void* GetProcAddress(ModuleHandle module, const char* name) {
  std::lock_guard guard(Table().mutex);
  void* symbol = nullptr;
  for (auto& known : Table().modules) {
    if (known.get() == module && name) symbol = OwnSymbol(module, name);
  }
  if (!symbol) SetLastError(ERROR_PROC_NOT_FOUND);
  return symbol;
}

bool FreeLibrary(ModuleHandle module) {
  std::lock_guard guard(Table().mutex);
  auto& modules = Table().modules;
  if (std::none_of(modules.begin(), modules.end(), [&](auto& m) { return m.get() == module; })) return false;
  if (--module->references > 0) return true;
  CallDllMain(module, DLL_PROCESS_DETACH);
  Unload(module);
  return true;
}

ModuleHandle GetModuleHandle(std::string_view windowsName) {
  std::string file = ModuleFileName(windowsName);
  if (file.empty()) return nullptr;
  std::lock_guard guard(Table().mutex);
  for (auto& module : Table().modules) {
    if (module->path.filename() == file) return module.get();
  }
  return nullptr;
}

fs::path GetModuleFileName(ModuleHandle module) {
  std::lock_guard guard(Table().mutex);
  for (auto& known : Table().modules) {
    if (known.get() == module) return known->path;
  }
  return {};
}

std::string LastLoadError() { return lastLoadError; }

}  // namespace platform
