// What the composer's pages have in common: the window's shared state they
// work on (PageContext), the frame every page is (Page), and the makers of
// their controls, which place each control in twips under its design name.
#pragma once

#include <QFrame>
#include <cstdint>
#include <string>
#include <vector>

#include "composer/resources.h"
#include "composer/session.h"
#include "host_catalog.h"
#include "list_texts.h"
#include "twips.h"

class QEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nvquery {

class TabStopList;

// What the window shares with its pages: the query session with its
// messages and strings, the host catalog, the labels of list entries, and
// the busy state of the status bar.
struct PageContext {
  const composer::StringTable& strings;
  composer::Messages& messages;
  composer::ComposerSession& session;
  HostCatalog& catalog;
  ListLabels labels;
  void* handle = nullptr;  // the window's, as owner of messages and catalog calls
  // A host listing (systems, files or fields) is running: the host waits
  // let clicks in, and a second listing would mix its rows into this one.
  bool catalogBusy = false;
  QLabel* busyIndicator = nullptr;  // the status bar's, once it is built

  composer::QueryModel& model() { return session.model(); }
  QString text(uint32_t id) const;
  // A description line: the text cut and trimmed, or "< empty >".
  void setDescription(QLabel* line, const std::string& ansiText) const;
  // The hourglass and the status bar's busy mark.
  void setBusy(bool busy) const;
};

// One page of the window: a raised frame named child1 ... child8 in the
// place every page takes, hidden until the window shows it.
class Page : public QFrame {
  Q_OBJECT
 public:
  Page(PageContext& context, int number, QWidget* window);

 protected:
  PageContext& context_;
};

// A list holding more entries than this takes no further one.
inline constexpr std::size_t kListLimit = 1000;

// The system clause of the catalog calls: SYSTEM(name) of the query's system.
std::string SystemClause(const composer::QueryData& query);

// A negative result of a catalog call: the query interface library has
// shown the host's own message (the cause) already, and the composer's
// general warning would only follow it with less.
inline bool CauseShown(int32_t result) { return result < 0; }

// An ANSI text of the model as a widget shows it.
QString Shown(const std::string& ansi);
// A widget's text as the model keeps it (ANSI).
std::string AnsiText(const QString& text);

// Makers of the pages' controls: design name, place in twips, and the
// caption number (property "tag") that the window's captions come from.
template <typename Widget>
Widget* Make(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  PlaceInTwips(widget, left, top, width, height);
  return widget;
}
QLabel* Caption(QWidget* parent, uint32_t tag, const char* designed, int left, int top, int width);
QPushButton* Button(QWidget* parent, const char* name, uint32_t tag, const char* designed, int left, int top,
                    int width, int height = 300);
QLabel* DescriptionLine(QWidget* parent, const char* name, int left, int top, int width);
TabStopList* List(QWidget* parent, const char* name, int left, int top, int width, int height, bool multi,
                  std::vector<int> stops);
// Every typed letter upper case, as the host's names are.
void UpperCaseAsTyped(QLineEdit* edit);
// The box takes none of these characters.
void Refuse(QLineEdit* edit, const QString& characters);
// Boxes that take names and values show them trimmed, and wholly selected
// when they get the focus.
void TrimOnFocusChange(QLineEdit* edit, const QEvent* event);

}  // namespace nvquery
