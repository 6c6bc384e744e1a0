// Host catalog browsing: the listing modes of library texts, the entries
// read from the host, the recently used libraries, and files whose fields
// the composer cannot handle.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <cstring>

#include "catalog_rules.h"
#include "settings/settings.h"
#include "window_fixture.h"

namespace nvquery::testing {
namespace {

TEST(ListingModes, FollowTheShapeOfTheLibraryText) {
  struct Case {
    const char* text;
    int mode;  // -1: refused
    const char* objectText;
  };
  const Case cases[] = {
      {"QGPL", 2, "QGPL/"},
      {"*USRLIBL", 0, "*USRLIBL/"},
      {"QGPL/", 2, "QGPL/"},
      {"QGPL/CUST*", 2, "QGPL/CUST*"},
      {"QGPL/CUSTOMER", 3, "QGPL/CUSTOMER"},
      {"QGPL/CUSTOMER(*ALL)", 3, "QGPL/CUSTOMER(*ALL)"},
      {"QGPL/CUSTOMER(MBR1)", 4, "QGPL/CUSTOMER(MBR1)"},
      {"A,B", 4, "A,B/"},
      {"Q*", -1, ""},
  };
  for (const Case& c : cases) {
    const std::optional<ListingMode> mode = ListingModeOf(c.text);
    EXPECT_EQ(mode ? mode->mode : -1, c.mode) << c.text;
    if (mode) {
      EXPECT_EQ(ObjectText(c.text), c.objectText) << c.text;
    }
  }
}

TEST(TableEntries, DropTheLibraryAndConvertTheHostText) {
  char buffer[kTableEntrySize];
  std::memset(buffer, ' ', sizeof buffer);
  std::memcpy(buffer, "QGPL/CUSTOMER(MBR1)", 19);
  std::memcpy(buffer + 33, "Say \"hi\" \x81", 10);  // 0x81 is u-umlaut in the OEM code page
  EXPECT_EQ(TableEntry(std::string_view(buffer, sizeof buffer), *ListingModeOf("QGPL/CUSTOMER")),
            "CUSTOMER(MBR1)\tSay 'hi' \xFC");
}

TEST(RecentLibraries, KeepTheUserLibraryListFirstAndTenAtMost) {
  std::vector<std::string> recent = RecentLibrariesFromSetting("A,,B,*USRLIBL,C,D,E,F,G,H,I,J");
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(recent.front(), "*USRLIBL");
  EXPECT_EQ(recent[1], "A");
  EXPECT_EQ(recent.back(), "I");
  EXPECT_FALSE(RememberLibrary(recent, "B"));  // known texts keep their place
  EXPECT_TRUE(RememberLibrary(recent, "QGPL"));
  PutUserLibraryListFirst(recent);
  EXPECT_EQ(RecentLibrariesSetting(recent), "*USRLIBL,QGPL,A,B,C,D,E,F,G,H");
  EXPECT_EQ(FileTextFor(" qgpl/customer ", "CUSTOMER(MBR1)"), "QGPL/CUSTOMER(MBR1)");
}

TEST_F(WindowTest, ListsMembersAndRemembersTheLibrary) {
  openWindow(LinkedCatalog());
  chooseSystem("SOCKHOST");
  next();
  EXPECT_EQ(find<QLabel>("pnlConnect")->text(), " ");
  listLibrary("q*");
  EXPECT_EQ(lastMessage(), text(1524));
  listLibrary("qgpl/customer");  // typed in lower case, shown upper case
  EXPECT_EQ(find<QLabel>("pnlConnect")->text(), "X");
  EXPECT_EQ(list("lb2Find")->count(), 3);  // the file's three members
  clickEntry("lb2Find", "CUSTOMER(PROSPECT)");
  EXPECT_EQ(find<QLabel>("txt2Descrip")->text(), "Prospective customers");
  click("btn2Ajouter");
  click("btn2Ajouter");  // an entry already selected is not added again
  ASSERT_EQ(list("lb2Sel")->count(), 1);
  EXPECT_EQ(list("lb2Sel")->item(0)->text().section('\t', 0, 0), "QGPL/CUSTOMER(PROSPECT)");
  EXPECT_EQ(settings::Read(settings::Key::userlib), "*USRLIBL,QGPL/CUSTOMER");

  clickRow("lb2Sel", 0);
  click("btn2Retirer");
  EXPECT_EQ(list("lb2Sel")->count(), 0);
  EXPECT_FALSE(find<QWidget>("btnSAVE")->isEnabled());
  click("btn2Retirer");
  EXPECT_EQ(lastMessage(), text(1515));
}

// The sample host has no field of a type the composer cannot handle: this
// catalog reports ORDERS' QTY as a FLOAT field, everything else as listed.
class FloatFieldCatalog final : public HostCatalog {
 public:
  int32_t systemList(void* w, uint32_t& count, char* names) override {
    return LinkedCatalog().systemList(w, count, names);
  }
  int32_t queryTables(void* w, const char* s, const char* t) override { return LinkedCatalog().queryTables(w, s, t); }
  int32_t fetchTable(void* w, char* entry) override { return LinkedCatalog().fetchTable(w, entry); }
  int32_t queryColumns(void* w, const char* s, const char* text) override {
    orders_ = std::strstr(text, "ORDERS") != nullptr;
    return LinkedCatalog().queryColumns(w, s, text);
  }
  int32_t fetchColumn(void* w, char* record) override {
    const int32_t result = LinkedCatalog().fetchColumn(w, record);
    if (result == 0 && orders_ && std::memcmp(record, "QTY ", 4) == 0) std::memcpy(record + 10, "FLOAT", 5);
    return result;
  }
  void reset() override { LinkedCatalog().reset(); }

 private:
  bool orders_ = false;
};

TEST_F(WindowTest, AFileWithAnUnsupportedFieldTypeIsAnnouncedAndRemoved) {
  static FloatFieldCatalog catalog;  // outlives the window, which calls it when closing
  openWindow(catalog);
  chooseSystem("SOCKHOST");
  next();
  addFile("QGPL", "ORDERS");
  addFile("QGPL", "CUSTOMER");
  next();
  EXPECT_EQ(window_->currentPage(), 3);
  EXPECT_EQ(lastMessage(), text(1717) + "QGPL/ORDERS" + text(1718));
  const auto& query = window_->session().model().data();
  ASSERT_EQ(query.files.size(), 1u);
  EXPECT_EQ(query.files[0].text.trimmed(), "QGPL/CUSTOMER");
  EXPECT_EQ(query.catalog.size(), 7u);
  EXPECT_EQ(list("lb3Fields")->item(0)->text().left(13), "QGPL/CUSTOMER");
  EXPECT_TRUE(list("lb3Fields")->item(0)->text().contains("(T1)"));

  // When it was the only file, page 2 comes back.
  previous();
  clickRow("lb2Sel", 0);
  click("btn2Retirer");
  addFile("QGPL", "ORDERS");
  next();
  EXPECT_EQ(window_->currentPage(), 2);
  EXPECT_EQ(list("lb2Sel")->count(), 0);
}

}  // namespace
}  // namespace nvquery::testing

namespace nvquery::testing {
namespace {

// The router's answers to the system list as a test sets them; the rest of
// the catalog is the linked library's.
class SystemListCatalog final : public HostCatalog {
 public:
  int32_t result = 0;
  uint32_t count = 0;
  int systemLists = 0;
  std::vector<std::string> listings;

  int32_t systemList(void*, uint32_t& c, char* names) override {
    ++systemLists;
    c = count;
    std::memset(names, ' ', kSystemListSize);
    std::memcpy(names, "HOSTA", 5);
    return result;
  }
  int32_t queryTables(void* w, const char* s, const char* t) override {
    listings.push_back(std::string(s) + " " + t);
    return LinkedCatalog().queryTables(w, s, t);
  }
  int32_t fetchTable(void* w, char* entry) override { return LinkedCatalog().fetchTable(w, entry); }
  int32_t queryColumns(void* w, const char* s, const char* t) override { return LinkedCatalog().queryColumns(w, s, t); }
  int32_t fetchColumn(void* w, char* record) override { return LinkedCatalog().fetchColumn(w, record); }
  void reset() override {}
};

TEST_F(WindowTest, TheSystemListIsAskedAgainOnceAndTheRouterWarnedAboutOnce) {
  static SystemListCatalog catalog;
  catalog = SystemListCatalog();
  catalog.result = kNotAvailable;
  openWindow(catalog);
  EXPECT_EQ(messageTexts(), std::vector<std::string>{text(1513)});
  next();  // no system: the list is read anew, without a second warning
  EXPECT_EQ(messageTexts(), (std::vector<std::string>{text(1513), text(1519)}));
  click("btn1Chercher");  // each Browse allows one warning again
  EXPECT_EQ(messageTexts(), (std::vector<std::string>{text(1513), text(1519), text(1513)}));
  EXPECT_TRUE(catalog.listings.empty());

  // An empty list wakes the router with a listing on the default system.
  catalog.result = 0;
  catalog.systemLists = 0;
  click("btn1Chercher");
  EXPECT_EQ(catalog.systemLists, 2);
  EXPECT_EQ(catalog.listings, std::vector<std::string>{"SYSTEM() TOF"});
  catalog.count = 1;
  click("btn1Chercher");
  auto* systems = find<QComboBox>("cb1Systems");
  ASSERT_EQ(systems->count(), 1);
  EXPECT_EQ(systems->itemText(0), "HOSTA     ");  // names keep their padding in the list
}

}  // namespace
}  // namespace nvquery::testing
