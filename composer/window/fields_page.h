// Page 3: the field catalog of the chosen files (listed from the host once
// per file) and the fields the query selects, with their functions.
#pragma once

#include <cstddef>
#include <vector>

#include "page.h"

class QListWidget;
class QPushButton;

namespace nvquery {

class FieldsPage : public Page {
  Q_OBJECT
 public:
  FieldsPage(PageContext& context, QWidget* window);

  // Lists the fields of files not listed yet and shows the selected fields.
  void enter();

 signals:
  // The file at that index has fields of a type the composer does not
  // support and is to leave the query.
  void fileRejected(int index);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // True when files were rejected (and removed) on the way.
  bool updateFieldCatalog();
  void refreshSelectedFields();
  void addFields();
  void addFieldsOfHeader(int headerRow);
  void removeFields();
  void moveField(bool up);
  void selectedFieldClicked();
  void toggleFunctionPanel();
  void functionChosen();
  void removeFunction();
  void updateRemoveFunctionButton();
  std::vector<std::size_t> highlightedFieldNumbers() const;

  TabStopList* lb3Fields_ = nullptr;
  TabStopList* lb3Sel_ = nullptr;
  QPushButton* btn3Ajouter_ = nullptr;
  QPushButton* btn3Retirer_ = nullptr;
  QPushButton* btnMoveUp_ = nullptr;
  QPushButton* btnMoveDown_ = nullptr;
  QPushButton* btn3Fonction_ = nullptr;
  QPushButton* btnBlank_ = nullptr;
  QFrame* pnl3Oper_ = nullptr;
  QListWidget* lb3Oper_ = nullptr;
  QLabel* txt3Descrip_ = nullptr;
};

}  // namespace nvquery
