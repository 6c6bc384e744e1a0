/*
 * Builds page 8's read-only, wrapping, monospaced text box. showStatement fills the box with the
 * statement the model composes at that call, trimmed of blanks and converted for display by Shown.
 */
#include "statement_page.h"

#include <QPlainTextEdit>

namespace nvquery {

StatementPage::StatementPage(PageContext& context, QWidget* window) : Page(context, 8, window) {
  tb8Stmt_ = Make<QPlainTextEdit>(this, "tb8Stmt", 120, 120, 5268, 3960);
  tb8Stmt_->setReadOnly(true);
  tb8Stmt_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  mono.setPointSizeF(8.25);
  tb8Stmt_->setFont(mono);
}

void StatementPage::showStatement() {
  const std::string statement(composer::TrimBlanks(context_.model().composeStatement().text()));
  tb8Stmt_->setPlainText(Shown(statement));
}

}  // namespace nvquery
