// Pages 5 to 7 share one layout: the fields a condition or sort key can
// take, Add and Remove, the conditions or sort keys chosen, and a
// description line. The two condition pages and the sort page fill it.
#pragma once

#include "page.h"

class QPushButton;

namespace nvquery {

class ListPage : public Page {
  Q_OBJECT
 public:
  ListPage(PageContext& context, int number, QWidget* window);

 protected:
  TabStopList* fields_ = nullptr;
  TabStopList* chosen_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QLabel* description_ = nullptr;
};

// Page 5 (record conditions, WHERE) and page 6 (group conditions, HAVING).
// The condition panel edits a condition; the page asks for it.
class ConditionPage : public ListPage {
  Q_OBJECT
 public:
  // Page 5 or 6.
  ConditionPage(PageContext& context, int number, QWidget* window);

  // The fields a condition can take and the conditions, from the query.
  void fill();
  void refillConditions();

 signals:
  // The panel is to open in that mode (1 and 2 add a record or group
  // condition on the field at position, 3 and 4 change the condition at
  // position) for the field of that name.
  void panelWanted(int mode, std::size_t position, const std::string& fieldName, bool connectorShown);

 private:
  int addMode() const { return number_ == 5 ? 1 : 2; }
  int changeMode() const { return number_ == 5 ? 3 : 4; }
  void openPanel(int mode);
  void removeCondition();
  void describeAvailable();
  void describeCondition();
  void describeField(int number);

  int number_;
};

// Page 7: the sort keys, each ascending or descending.
class SortPage : public ListPage {
  Q_OBJECT
 public:
  SortPage(PageContext& context, QWidget* window);

  // The fields a key can take (all selected but the count column) and the keys.
  void fill();

 private:
  void refillSortKeys();
  void addSortKey();
  void toggleSortKey();
  void removeSortKey();
  void describeEntry(bool fromSortList);
};

}  // namespace nvquery
