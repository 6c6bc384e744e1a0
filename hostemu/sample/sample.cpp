/*
 * Builds the sample host database through storage::Database. fillSample refuses a database that is
 * not empty and makes the two libraries. Each helper then creates one file, adds further members
 * and inserts rows whose values follow the file's field order. The big file is filled through one
 * inserter committed once, and the user DEMO is created last.
 */
#include "sample/sample.h"

#include <cstdio>
#include <string>

#include "storage/users.h"

namespace hostemu::sample {
namespace {

using storage::FieldDef;
using storage::FileSpec;
using storage::MemberRef;
using storage::Row;
using storage::Value;

// Short wrappers that keep the row literals readable; decimals, dates, times and timestamps are
// given as text.
Value str(const char* s) { return Value::ofString(s); }
Value dec(const char* s) { return Value::ofDecimal(s); }
Value num(long long v) { return Value::ofInteger(v); }
Value date(const char* s) { return Value::ofDate(s); }
Value time(const char* s) { return Value::ofTime(s); }
Value stamp(const char* s) { return Value::ofTimestamp(s); }
Value none() { return Value::null(); }

// Every file built here gets *CHANGE public authority. Member and member text stay empty unless
// given.
FileSpec physical(std::string library, std::string name, std::string text, std::vector<FieldDef> fields,
                  std::string member = {}, std::string memberText = {}) {
  FileSpec spec;
  spec.library = std::move(library);
  spec.name = std::move(name);
  spec.text = std::move(text);
  spec.fields = std::move(fields);
  spec.publicAuthority = "*CHANGE";
  spec.member = std::move(member);
  spec.memberText = std::move(memberText);
  return spec;
}

// CUSTOMER holds three members: CUSTOMER, PROSPECT and ARCHIVE. PHONE is the only field that may
// be null.
void customers(storage::Database& db) {
  db.createFile(physical("QGPL", "CUSTOMER", "Customer master",
                         {FieldDef::zoned("CUSNUM", 6, 0, "Customer number"),
                          FieldDef::character("NAME", 30, "Customer name"),
                          FieldDef::character("CITY", 20, "City"),
                          FieldDef::character("COUNTRY", 2, "Country code"),
                          FieldDef::packed("CREDIT", 9, 2, "Credit limit"),
                          FieldDef::character("PHONE", 15, "Telephone number").orNull(),
                          FieldDef::date("SINCE", "Customer since")},
                         "CUSTOMER", "Active customers"));
  // Each row lists its values in field order, one per field. none() appears only in the PHONE
  // column, the one marked orNull(), and names carry accented letters and symbols such as £, ¢, |
  // and !.
  db.insertRows({"QGPL", "CUSTOMER", "CUSTOMER"},
                {{num(1001), str("Müller GmbH"), str("München"), str("DE"), dec("25000.00"), str("+49 89 1234"), date("1998-03-14")},
                 {num(1002), str("Smith & Sons"), str("London"), str("GB"), dec("12000.50"), str("+44 20 7946"), date("2001-11-02")},
                 {num(1003), str("O'Neil Trading"), str("Dublin"), str("IE"), dec("8000.00"), none(), date("2005-06-30")},
                 {num(1004), str("Café Crème"), str("Paris"), str("FR"), dec("15500.75"), str("+33 1 4020"), date("1999-01-01")},
                 {num(1005), str("Åkerlund AB"), str("Göteborg"), str("SE"), dec("0.00"), none(), date("2010-09-15")},
                 {num(1006), str("Price £ & ¢ Ltd"), str("Leeds"), str("GB"), dec("999.99"), str("+44 113 496"), date("2015-02-28")},
                 {num(1007), str("Pipe | Bang! Inc"), str("Boston"), str("US"), dec("43000.00"), str("+1 617 555"), date("2020-12-31")},
                 {num(1008), str("Zürich Holding"), str("Zürich"), str("CH"), dec("120000.00"), str("+41 44 668"), date("1996-07-04")}});
  // A member is added before rows are inserted into it.
  db.addMember({"QGPL", "CUSTOMER", "PROSPECT"}, "Prospective customers");
  db.insertRows({"QGPL", "CUSTOMER", "PROSPECT"},
                {{num(2001), str("Nouveau SA"), str("Lyon"), str("FR"), dec("0.00"), none(), date("2024-01-15")},
                 {num(2002), str("Next Step Ltd"), str("Cork"), str("IE"), dec("500.00"), str("+353 21 490"), date("2024-02-01")}});
  db.addMember({"QGPL", "CUSTOMER", "ARCHIVE"}, "Former customers");
  db.insertRows({"QGPL", "CUSTOMER", "ARCHIVE"},
                {{num(901), str("Old & Closed"), str("Bonn"), str("DE"), dec("0.00"), none(), date("1989-05-05")}});
}

void orders(storage::Database& db) {
  db.createFile(physical("QGPL", "ORDERS", "Customer orders",
                         {FieldDef::binary("ORDNUM", 4, 0, "Order number"),
                          FieldDef::zoned("CUSNUM", 6, 0, "Customer number"),
                          FieldDef::date("ORDDAT", "Order date"),
                          FieldDef::time("ORDTIM", "Order time"),
                          FieldDef::packed("AMOUNT", 11, 2, "Order amount"),
                          FieldDef::binary("QTY", 2, 0, "Quantity"),
                          FieldDef::character("STATUS", 1, "Status O/S/C"),
                          FieldDef::timestamp("SHIPPED", "Shipped at").orNull(),
                          FieldDef::zoned("DISCNT", 5, 2, "Discount percent").orNull()},
                         "ORDERS", "Current orders"));
  // Rows cover edge values: a negative amount and quantity, the binary-2 maximum 32767, 150000.00
  // in packed 11,2, and null SHIPPED and DISCNT on open and cancelled orders.
  db.insertRows({"QGPL", "ORDERS", "ORDERS"},
                {{num(50001), num(1001), date("2024-01-10"), time("09:15:00"), dec("1250.00"), num(10), str("S"), stamp("2024-01-12 14:30:00.000000"), dec("5.00")},
                 {num(50002), num(1001), date("2024-02-03"), time("11:00:30"), dec("310.40"), num(2), str("O"), none(), none()},
                 {num(50003), num(1002), date("2024-02-14"), time("16:45:00"), dec("-45.10"), num(-1), str("C"), none(), none()},
                 {num(50004), num(1004), date("2024-03-01"), time("08:00:00"), dec("9999.99"), num(32767), str("S"), stamp("2024-03-05 10:00:00.123456"), dec("12.50")},
                 {num(50005), num(1006), date("2024-03-20"), time("23:59:59"), dec("0.01"), num(1), str("O"), none(), none()},
                 {num(50006), num(1008), date("2024-04-02"), time("12:00:00"), dec("150000.00"), num(500), str("S"), stamp("2024-04-10 07:45:12.000001"), dec("0.75")}});
  // The second Y2023 row was ordered on 2023-12-31 but shipped in 2024.
  db.addMember({"QGPL", "ORDERS", "Y2023"}, "Orders of 2023");
  db.insertRows({"QGPL", "ORDERS", "Y2023"},
                {{num(40001), num(1001), date("2023-05-05"), time("10:10:10"), dec("700.00"), num(7), str("S"), stamp("2023-05-06 09:00:00.000000"), none()},
                 {num(40002), num(1003), date("2023-12-31"), time("17:30:00"), dec("88.80"), num(3), str("S"), stamp("2024-01-02 08:00:00.000000"), dec("1.00")}});
}

// One field of every host type, each also null-capable, with texts whose
// characters sit at different places in EBCDIC than in ASCII.
void allTypes(storage::Database& db) {
  db.createFile(physical("NORVDEMO", "ALLTYPES", "Every host field type",
                         {FieldDef::character("TEXT", 20, "Character"),
                          FieldDef::zoned("ZONED", 7, 2, "Zoned decimal"),
                          FieldDef::packed("PACKED", 9, 3, "Packed decimal"),
                          FieldDef::binary("BIN2", 2, 0, "Binary 2"),
                          FieldDef::binary("BIN4", 4, 0, "Binary 4"),
                          FieldDef::date("DATE", "Date"),
                          FieldDef::time("TIME", "Time"),
                          FieldDef::timestamp("STAMP", "Timestamp"),
                          FieldDef::character("NTEXT", 10, "Nullable character").orNull(),
                          FieldDef::packed("NPACKED", 5, 0, "Nullable packed").orNull(),
                          FieldDef::date("NDATE", "Nullable date").orNull()}));
  // Row one fills ZONED 7,2 and PACKED 9,3 to every digit (12345.67, -123456.789), plus a leap
  // day. Row two holds the binary extremes, with the 4-byte minimum written as -2147483647 - 1 so
  // that no literal exceeds int, the earliest date and the latest timestamp, and nulls in every
  // nullable field. Row three sets an empty string and zero, values that are not null, against
  // those nulls, and gives PACKED 1.5, fewer decimals than its scale of 3.
  db.insertRows({"NORVDEMO", "ALLTYPES", ""},
                {{str("Müller"), dec("12345.67"), dec("-123456.789"), num(-32768), num(2147483647), date("2024-02-29"),
                  time("13:45:30"), stamp("2024-02-29 13:45:30.123456"), str("£ ¢ | !"), dec("-99999"), date("1999-12-31")},
                 {str("[brackets] {braces}"), dec("-0.01"), dec("0.000"), num(32767), num(-2147483647 - 1), date("0001-01-01"),
                  time("00:00:00"), stamp("9999-12-31 23:59:59.999999"), none(), none(), none()},
                 {str("¬ ^ ~ ` \\ @ # $"), dec("0.00"), dec("1.5"), num(0), num(0), date("2039-12-31"),
                  time("24:00:00"), stamp("1970-01-01 00:00:00.000000"), str(""), dec("0"), date("1940-01-01")}});
}

void sourceFile(storage::Database& db) {
  // Source file QRPGSRC with first member HELLO; every row is made by the lambda below.
  db.createSourceFile("NORVDEMO", "QRPGSRC", 92, "RPG sources", "*USE", "HELLO", "Says hello");
  // Each source line is a sequence number with two decimals (seq 3 gives "3.00"), the same second
  // decimal on every line, then the text.
  const auto line = [](int seq, const char* text) {
    char number[16];
    std::snprintf(number, sizeof number, "%d.00", seq);
    return Row{dec(number), dec("240101"), str(text)};
  };
  db.insertRows({"NORVDEMO", "QRPGSRC", "HELLO"},
                {line(1, "     H DFTACTGRP(*NO)"), line(2, "     D msg             S             52A   INZ('Hello, world!')"),
                 line(3, "     C     msg           DSPLY"), line(4, "     C                   SETON                                        LR")});
  db.addMember({"NORVDEMO", "QRPGSRC", "REPORT"}, "Monthly report");
  db.insertRows({"NORVDEMO", "QRPGSRC", "REPORT"},
                {line(1, "     FQSYSPRT   O    F  132        PRINTER"), line(2, "      * Report of orders per customer")});
}

// Rows generated in one transaction through one prepared statement, so that
// the file fills in about a second.
void bigFile(storage::Database& db) {
  db.createFile(physical("NORVDEMO", "BIGFILE", "Generated rows for throughput",
                         {FieldDef::binary("ID", 4, 0, "Row number"), FieldDef::character("CODE", 10, "Item code"),
                          FieldDef::zoned("QTY", 7, 0, "Quantity"), FieldDef::packed("PRICE", 9, 2, "Price"),
                          FieldDef::date("DAY", "Day"), FieldDef::character("NAME", 20, "Item name")}));
  auto in = db.inserter({"NORVDEMO", "BIGFILE", ""});
  char code[16], price[32], day[16];
  // For i = 1 the row is ID 1, CODE IT00000001, QTY 7919, PRICE 37.01, DAY 2011-02-02 and NAME
  // Gadget £5. At i = 100000 the code still fits the 10-character CODE field, and the price
  // becomes 0.00.
  for (long long i = 1; i <= kBigFileRows; ++i) {
    std::snprintf(code, sizeof code, "IT%08lld", i);
    // (i * 37) % 100000 has at most 5 integer digits, so the price fits packed 9,2.
    std::snprintf(price, sizeof price, "%lld.%02lld", (i * 37) % 100000, i % 100);
    // Years run 2010 to 2024, months 1 to 12 and days 1 to 28, so every generated date exists.
    std::snprintf(day, sizeof day, "20%02lld-%02lld-%02lld", 10 + i % 15, 1 + i % 12, 1 + i % 28);
    in.insert({num(i), str(code), num((i * 7919) % 10000000), dec(price), date(day),
               str(i % 3 == 0 ? "Widget Ärger" : i % 3 == 1 ? "Gadget £5" : "Gizmo |x|")});
  }
  // The rows are committed together at the end.
  in.commit();
}

}  // namespace

void fillSample(storage::Database& db) {
  // Checked before anything is created, so a database that is not empty is left unchanged.
  if (!db.isEmpty())
    throw storage::HostError({"CPF9898", "The data directory already holds a host database.",
                              "The sample database is only put into an empty data directory."});
  db.createLibrary("QGPL", "General purpose library");
  db.createLibrary("NORVDEMO", "Norvane demonstration data");
  customers(db);
  orders(db);
  allTypes(db);
  sourceFile(db);
  bigFile(db);
  // Signs on as DEMO with password DEMO.
  storage::createUser(db, "DEMO", "DEMO");
}

}  // namespace hostemu::sample
