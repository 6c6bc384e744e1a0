// Page 8: the statement composed from the query, to read; also what the
// SQL preview shows over any page.
#pragma once

#include "page.h"

class QPlainTextEdit;

namespace nvquery {

class StatementPage : public Page {
  Q_OBJECT
 public:
  StatementPage(PageContext& context, QWidget* window);

  void showStatement();

 private:
  QPlainTextEdit* tb8Stmt_ = nullptr;
};

}  // namespace nvquery
