// A list box whose entries are TAB-separated columns lined up at tab stops
// given in dialog units, as the composer's lists show fields, conditions
// and joins. Each entry may carry a number (its catalog index, selected-field
// number, ...), kept in Qt::UserRole.
#pragma once

#include <QListWidget>
#include <string>
#include <vector>

namespace nvquery {

class TabStopList : public QListWidget {
  Q_OBJECT
 public:
  explicit TabStopList(const char* objectName, QWidget* parent);

  void setTabStops(std::vector<int> dialogUnits);
  const std::vector<int>& tabStopPixels() const { return stops_; }

  // Entries are ANSI texts, as the model keeps them.
  void addEntry(const std::string& ansiText, int number = 0);
  std::string entryText(int row) const;
  int entryNumber(int row) const;
  // Rows of the highlighted entries, top to bottom.
  std::vector<int> highlightedRows() const;
  bool hasCurrent() const { return currentRow() >= 0; }
  void clearHighlights();

 private:
  std::vector<int> stops_;
};

}  // namespace nvquery
