// The condition panel (Child10): floats over page 5 or 6 to add a condition
// on a field or to change a condition: operator, NOT, a constant or a
// parameter, and And or Or with the condition before it. While it shows,
// the window's commands and the page under it wait.
#pragma once

#include <QFrame>
#include <array>
#include <cstdint>
#include <string>

#include "page.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nvquery {

class ConditionPanel : public QFrame {
  Q_OBJECT
 public:
  ConditionPanel(PageContext& context, QWidget* window);

  // 1 and 2 add a record or group condition, 3 and 4 change one; 0 before
  // the first opening.
  int mode() const { return mode_; }
  // Opens in that mode on the field at position (modes 1 and 2: catalog
  // index or selected-field number) or the condition at position (modes 3
  // and 4, from 1).
  void open(int mode, std::size_t position, const std::string& fieldName, bool connectorShown);
  void dismiss();

 signals:
  void opened();
  void closed();
  // A condition of page 5 or 6 was added or changed.
  void conditionsChanged(int page);
  void helpRequested(uint32_t context);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void add();

  PageContext& context_;
  int mode_ = 0;
  std::size_t position_ = 0;

  QLabel* pnlCondTitle_ = nullptr;
  QLabel* txtFldName_ = nullptr;
  std::array<QRadioButton*, 7> optOper_{};
  QCheckBox* chkNot_ = nullptr;
  QRadioButton* optConst_ = nullptr;
  QRadioButton* optParam_ = nullptr;
  QRadioButton* optAnd_ = nullptr;
  QRadioButton* optOr_ = nullptr;
  QLineEdit* tbValue_ = nullptr;
  QPushButton* btnAdd_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QPushButton* btnCondHelp_ = nullptr;
};

}  // namespace nvquery
