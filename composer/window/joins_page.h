// Page 4: joins between two of the chosen files, field by field.
#pragma once

#include "page.h"

class QComboBox;
class QListWidget;
class QPushButton;

namespace nvquery {

class JoinsPage : public Page {
  Q_OBJECT
 public:
  JoinsPage(PageContext& context, QWidget* window);

  // The file boxes filled from the query, no field listed, its joins shown.
  void enter();

 private:
  void leftFileChosen();
  void rightFileChosen();
  void addJoin();
  void removeJoin();
  void showJoin(int row);
  void refillJoins();
  void fillFieldList(QListWidget* list, int fileIndex);

  QComboBox* cb4FileL_ = nullptr;
  QComboBox* cb4FileR_ = nullptr;
  QComboBox* cb4Oper_ = nullptr;
  QListWidget* lb4FieldL_ = nullptr;
  QListWidget* lb4FieldR_ = nullptr;
  TabStopList* lb4Join_ = nullptr;
  QPushButton* btn4Ajouter_ = nullptr;
  QPushButton* btn4Retirer_ = nullptr;
  QLabel* txt4LeftDescrip_ = nullptr;
  QLabel* txt4RightDescrip_ = nullptr;
};

}  // namespace nvquery
