#include "list_pick_box.h"

#include <QTimer>

namespace nvquery {

ListPickBox::ListPickBox(QWidget* parent) : QComboBox(parent) {
  connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
    if (!listOpen_) return;
    listOpen_ = false;
    emit picked();
  });
}

void ListPickBox::showPopup() {
  listOpen_ = true;
  QComboBox::showPopup();
}

// The list emits its pick right after it closes; a list closed without a
// pick (Escape, a click elsewhere) leaves no pick behind.
void ListPickBox::hidePopup() {
  QComboBox::hidePopup();
  QTimer::singleShot(0, this, [this] { listOpen_ = false; });
}

}  // namespace nvquery
