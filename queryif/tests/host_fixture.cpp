/*
 * Builds one emulated host for the query interface tests: it writes TESTLIB into a fresh data
 * folder, starts the host on that folder, installs the router and writes router.ini with the
 * host's two ports, then loads NVDXL32.dll and binds all sixteen exports. The order in the
 * constructor matters. The database is filled before the host is created on the same folder. The
 * ports are read from the started host. The scripted UI provider is in place before the library
 * loads. The destructor works in reverse order: it frees the library, clears the provider, then
 * destroys the host.
 */
#include "host_fixture.h"

#include <cstdlib>

#include "routercore/setup.h"
#include "storage/database.h"
#include "storage/users.h"

namespace queryif_test {
namespace {

using hostemu::storage::FieldDef;
using hostemu::storage::FileSpec;
using hostemu::storage::Value;

// TESTLIB holds CUST, with one field of each kind the catalog and select tests check, two rows and
// a second member OLD. It also holds ORDERS, whose description contains double quotes. The user
// DEMO is created here, and the constructor signs on as DEMO.
void FillTestLibrary(hostemu::storage::Database& db) {
  db.createLibrary("TESTLIB", "Query interface tests");
  FileSpec cust;
  cust.library = "TESTLIB";
  cust.name = "CUST";
  cust.text = "Customers";
  cust.fields = {FieldDef::zoned("ID", 5, 0), FieldDef::character("NAME", 12), FieldDef::packed("CREDIT", 9, 2),
                 FieldDef::binary("RANK", 2), FieldDef::binary("VISITS", 4), FieldDef::zoned("RATE", 5, 3),
                 FieldDef::date("SINCE")};
  // Each field's description is "Field " plus its name, for example "Field CREDIT", which is what
  // the catalog test expects.
  for (FieldDef& field : cust.fields) field.text = "Field " + field.name;
  db.createFile(cust);
  db.addMember({"TESTLIB", "CUST", "OLD"}, "Old customers");
  db.insertRows({"TESTLIB", "CUST", ""},
                {{Value::ofDecimal("1"), Value::ofString("ANN"), Value::ofDecimal("1234.50"), Value::ofInteger(-1),
                  Value::ofInteger(100000), Value::ofDecimal("-1.250"), Value::ofDate("2024-02-29")},
                 {Value::ofDecimal("2"), Value::ofString("B\xC3\x9C" "R"), Value::ofDecimal("-0.01"),
                  Value::ofInteger(7), Value::ofInteger(-3), Value::ofDecimal("0.5"), Value::ofDate("1999-12-31")}});
  FileSpec orders;
  orders.library = "TESTLIB";
  orders.name = "ORDERS";
  orders.text = "Orders \"open\"";
  orders.fields = {FieldDef::zoned("CUSID", 5, 0), FieldDef::packed("AMT", 7, 2)};
  db.createFile(orders);
  hostemu::storage::createUser(db, "DEMO", "DEMO", 4096);
}

// Looks up an export by name and stores it under the member's own pointer type. A missing name
// leaves the member null and marks the test failed, but the test carries on.
template <typename Proc>
void Bind(platform::ModuleHandle module, const char* name, Proc& proc) {
  proc = platform::GetProc<Proc>(module, name);
  EXPECT_NE(proc, nullptr) << name << " is not exported";
}

}  // namespace

Exports BindExports(platform::ModuleHandle module) {
  Exports e;
  Bind(module, "NvdSysList", e.sysList);
  Bind(module, "NvdQryTables", e.qryTables);
  Bind(module, "NvdFetchTables", e.fetchTables);
  Bind(module, "NvdQryColumns", e.qryColumns);
  Bind(module, "NvdFetchColumns", e.fetchColumns);
  Bind(module, "NvdResetApi", e.resetApi);
  Bind(module, "NvdSelectApi", e.selectApi);
  Bind(module, "NvdFetchApi", e.fetchApi);
  Bind(module, "NvdFieldApi", e.fieldApi);
  Bind(module, "NvdCloseApi", e.closeApi);
  Bind(module, "NvdGetColumn", e.getColumn);
  Bind(module, "NvdExtractFieldInfo", e.extractFieldInfo);
  Bind(module, "ParamTwoMsgProc", e.paramTwoMsgProc);
  Bind(module, "NvdEnterParam", e.enterParam);
  Bind(module, "NvdEnterParamEx", e.enterParamEx);
  Bind(module, "NvdGetQryStmt", e.getQryStmt);
  return e;
}

HostStandIn::HostStandIn() {
  // These are the name and password of the user created in FillTestLibrary. The argument 1
  // overwrites any value already in the environment.
  setenv("NORVANE_USER", "DEMO", 1);
  setenv("NORVANE_PASSWORD", "DEMO", 1);
  const auto dataDir = home_.path() / "host";
  FillTestLibrary(*hostemu::storage::Database::open(dataDir));
  host_ = std::make_unique<hostemu::Host>(hostemu::HostOptions{dataDir, false, 0, 0});
  host_->start();
  std::string error;
  // The router is installed from the library folder. A failure is reported with its error text,
  // but construction continues.
  EXPECT_TRUE(routercore::InstallRouter(testsupport::LibDir(), &error)) << error;
  // APPCHOST is made the default system. SOCKHOST gets the host's database port with LinkType 15,
  // and APPCHOST gets its APPC port with LinkType 2, both on loopback.
  home_.write("router.ini", "[Router]\nDefaultSystem=APPCHOST\n"
                            "[SOCKHOST]\nAddress=127.0.0.1:" + std::to_string(host_->databasePort()) +
                                "\nLinkType=15\n"
                                "[APPCHOST]\nAddress=127.0.0.1:" + std::to_string(host_->appcPort()) +
                                "\nLinkType=2\n");
  // Message boxes the library shows are recorded by ui_, where the tests read them; this works
  // because the provider is set before the load.
  platform::SetUiProvider(&ui_);
  module_ = platform::LoadLibrary("NVDXL32.dll");
  EXPECT_NE(module_, nullptr) << platform::LastLoadError();
  exports_ = BindExports(module_);
}

// Teardown runs in the reverse order of construction.
HostStandIn::~HostStandIn() {
  if (module_) platform::FreeLibrary(module_);
  platform::SetUiProvider(nullptr);
  host_.reset();
}

}  // namespace queryif_test
