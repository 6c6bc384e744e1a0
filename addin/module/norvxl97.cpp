// NORVXL97: the add-in library the spreadsheet program loads. Its entry
// points and commands, exported by name; everything else is in core/ and
// xl/.
#include <cstdint>

#include "core/resources.h"
#include "platform/module.h"
#include "platform/ui.h"
#include "xl/commands.h"
#include "xl/frame.h"
#include "xl/registration.h"
#include "xlcall32.h"

// Attach fails without the localisation library: the spreadsheet program
// then cannot load the add-in at all.
NV_EXPORT int DllMain(void* module, uint32_t reason, void*) {
  using namespace addin;
  if (reason == platform::DLL_PROCESS_ATTACH) {
    xl::State().self = static_cast<platform::ModuleHandle>(module);
    if (!TheResources().load()) {
      platform::MessageBox(nullptr, "Cannot load localization resources!", xl::kCaption,
                           platform::MB_OK | platform::MB_ICONERROR);
      return 0;
    }
    xl::FillTables();
    xl::State().helpOpen = false;
    return 1;
  }
  if (reason == platform::DLL_PROCESS_DETACH) {
    xl::ReleaseOnUnload();
    TheResources().release();
  }
  return 1;
}

NV_EXPORT int xlAutoOpen() { return addin::xl::AutoOpen(); }
NV_EXPORT int xlAutoClose() { return addin::xl::AutoClose(); }
NV_EXPORT LPXLOPER xlAutoRegister(LPXLOPER name) { return addin::xl::AutoRegister(name); }
NV_EXPORT int xlAutoAdd() { return 1; }
NV_EXPORT int xlAutoRemove() { return 1; }
NV_EXPORT LPXLOPER xlAddInManagerInfo(LPXLOPER action) { return addin::xl::AddInManagerInfo(action); }

NV_EXPORT int32_t fExecQuery() { return addin::xl::ExecQuery(); }
NV_EXPORT int32_t fRefresh() { return addin::xl::RefreshQueries(); }
NV_EXPORT int32_t fExportData() { return addin::xl::ExportData(); }
NV_EXPORT int32_t OptionsDlg() { return addin::xl::Options(); }
NV_EXPORT int32_t fShowTwoParam(char* statement) { return addin::xl::ShowTwoParam(statement); }
NV_EXPORT int32_t fCompose() { return addin::xl::Compose(); }
NV_EXPORT int32_t fWizardHelp() { return addin::xl::WizardHelp(); }
NV_EXPORT int32_t fWriteHelp() { return addin::xl::WriteHelp(); }
NV_EXPORT int32_t fShowDialog() { return addin::xl::ShowAbout(); }
