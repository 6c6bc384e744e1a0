// The transfer server's reading of OPTIONS: format names set the
// conversation's formats, the default words keep them, and a name from the
// wrong list is refused with a message that says which.
#include <gtest/gtest.h>

#include <string>

#include "transfer/request_text.h"

namespace hostemu::transfer {
namespace {

using storage::DateFormat;
using storage::DateTimeFormat;
using storage::TimeFormat;

DateTimeFormat Current() {
  DateTimeFormat f;
  f.date = DateFormat::Usa;
  f.time = TimeFormat::Eur;
  return f;
}

TEST(OptionsTextTest, FormatNamesSetAndDefaultWordsKeep) {
  struct Case {
    const char* text;
    DateFormat date;
    TimeFormat time;
  };
  const Case cases[] = {
      {"OPTIONS DATFMT(DMY) TIMFMT(HMS)", DateFormat::Dmy, TimeFormat::Hms},
      {"OPTIONS DATFMT(JUL) TIMFMT(JIS)", DateFormat::Jul, TimeFormat::Jis},
      {"OPTIONS DATFMT(DFT) TIMFMT(NUL)", DateFormat::Usa, TimeFormat::Eur},
      {"OPTIONS IGNDECERR(Y)", DateFormat::Usa, TimeFormat::Eur},
  };
  for (const Case& c : cases) {
    const DateTimeFormat f = ParseOptionsText(c.text, Current());
    EXPECT_EQ(f.date, c.date) << c.text;
    EXPECT_EQ(f.time, c.time) << c.text;
  }
}

TEST(OptionsTextTest, UnknownFormatNamesAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"OPTIONS DATFMT(XYZ)", "Unknown date format XYZ."},
      {"OPTIONS TIMFMT(JUL)", "Unknown time format JUL."},  // a date format only
      {"OPTIONS DATFMT(HMS)", "Unknown date format HMS."},  // a time format only
  };
  for (const Case& c : cases) {
    try {
      ParseOptionsText(c.text, Current());
      ADD_FAILURE() << c.text << " was taken";
    } catch (const storage::HostError& e) {
      EXPECT_EQ(e.message().id, "SQL0104") << c.text;
      EXPECT_EQ(e.message().text, c.message) << c.text;
    }
  }
}

}  // namespace
}  // namespace hostemu::transfer
