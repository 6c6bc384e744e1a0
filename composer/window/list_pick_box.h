// A combo box with an edit field that tells a pick from its list apart.
// QComboBox reports `activated` also when its edit field finishes editing
// (Enter, or merely losing the focus) with a text that equals an entry of
// the list; a box that starts work on a pick would then start it on every
// focus change. `picked` comes only from the list itself: a click or Enter
// on an entry of the open list.
#pragma once

#include <QComboBox>

namespace nvquery {

class ListPickBox : public QComboBox {
  Q_OBJECT
 public:
  explicit ListPickBox(QWidget* parent = nullptr);
  void showPopup() override;
  void hidePopup() override;

 signals:
  void picked();

 private:
  bool listOpen_ = false;
};

}  // namespace nvquery
