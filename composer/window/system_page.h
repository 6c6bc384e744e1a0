// Page 1: the host system (typed or picked from the router's list), the
// options of the sheet the query fills, and the query's description.
#pragma once

#include <array>
#include <string>

#include "page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace nvquery {

class SystemPage : public Page {
  Q_OBJECT
 public:
  SystemPage(PageContext& context, QWidget* window);

  // Lists the systems and gives the system box the focus.
  void enter();
  // Leaving for page 2 needs a system: without one, a warning and the
  // system list once more.
  bool validateForNext();
  // The system box's name (at most 10 characters) into the query, when it
  // changed; gives the name taken.
  std::string takeOverSystem();
  // The page as the query has it, after a Load.
  void restoreFromModel();
  void showDescription();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string typedSystem() const;
  void readSystemList();
  void browseSystems();
  void optionsChanged();

  QComboBox* cb1Systems_ = nullptr;
  QPushButton* btn1Chercher_ = nullptr;
  QCheckBox* chk1Header_ = nullptr;
  QCheckBox* chk1Size_ = nullptr;
  QCheckBox* chk1Prefix_ = nullptr;
  std::array<QRadioButton*, 3> opt1Join_{};
  QLineEdit* tb1Descrip_ = nullptr;
  bool systemListRetried_ = false;  // the wake-up flag
};

}  // namespace nvquery
