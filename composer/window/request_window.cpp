/*
 * Builds and drives the composer's window. The constructor creates the frame, the pages and the
 * condition panel, wires their signals, centres the window, fixes its size, and puts string-table
 * captions on every tagged widget. Navigation goes through showPage, which validates and takes
 * over data when leaving pages 1 and 2 and skips pages the query does not need. It then hands over
 * to enterPage, which shows one page and sets the commands for it. The preview shows the statement
 * page and restores a saved snapshot when toggled off. Load and Save run file dialogs into the
 * session.
 */
#include "request_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <algorithm>

#include "condition_panel.h"
#include "fields_page.h"
#include "files_page.h"
#include "joins_page.h"
#include "list_page.h"
#include "platform/ui.h"
#include "statement_page.h"
#include "system_page.h"
#include "twips.h"

namespace nvquery {

namespace help {

uint32_t ContextOfPage(int page) {
  static constexpr uint32_t kContexts[] = {6, 7, 8, 11, 10, 12, 13, 14};
  // Pages 1 to 8 index the table at page - 1. Any other number, such as the 0 used before the
  // first activation, gets the general context.
  return page >= 1 && page <= 8 ? kContexts[page - 1] : kGeneral;
}

}  // namespace help

namespace {

// The window's client area in twips: the designed outer size less the
// frame and caption the window manager draws around it.
constexpr int kClientWidth = 7212;
constexpr int kClientHeight = 5094;
// The designed outer size is used only for centring. The window's fixed size is the client size
// above.
constexpr int kDesignedWidth = 9660;
constexpr int kDesignedHeight = 6975;
// The status bar takes the bottom strip of the client area, so its top is kClientHeight -
// kStatusBarHeight.
constexpr int kStatusBarHeight = 330;

// Page n takes the title id kPageTitleBase + n, and the preview borrows page 8's title.
constexpr uint32_t kPageTitleBase = 1000;
constexpr uint32_t kPreviewHint = 1600;
constexpr uint32_t kLoadTitle = 1700;
constexpr uint32_t kSaveTitle = 1702;

uint32_t HintOfPage(int page) {
  static constexpr uint32_t kHints[] = {1601, 1603, 1604, 1605, 1606, 1607, 1608, 1600};
  // There is no range check: only pages 1 to 8 are valid, and anything else reads outside the
  // table.
  return kHints[page - 1];
}

const char* kProductNotice = " Norvane query composer - compose a host query step by step.";

// The product logo: a host cylinder feeding a small worksheet grid.
QPixmap DrawLogo(QSize size) {
  QPixmap pixmap(size);
  // The transparent fill lets the window's background show outside the rounded corners.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Every shape is a fraction of the label's size. For example, a width of 62 px gives a corner
  // radius of 62 × 0.12 = 7.44 px.
  const qreal w = size.width(), h = size.height();
  QLinearGradient sky(0, 0, 0, h);
  sky.setColorAt(0, QColor(31, 78, 140));
  sky.setColorAt(1, QColor(14, 42, 84));
  p.setBrush(sky);
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(QRectF(0, 0, w, h), w * 0.12, w * 0.12);
  // Host database.
  const QRectF drum(w * 0.14, h * 0.12, w * 0.38, h * 0.36);
  p.setBrush(QColor(236, 196, 64));
  p.drawRect(QRectF(drum.left(), drum.top() + drum.height() * 0.12, drum.width(), drum.height() * 0.76));
  p.drawEllipse(QRectF(drum.left(), drum.bottom() - drum.height() * 0.24, drum.width(), drum.height() * 0.24));
  p.setBrush(QColor(250, 222, 120));
  // The lighter top ellipse is drawn last, so it covers the top edge of the body rectangle.
  p.drawEllipse(QRectF(drum.left(), drum.top(), drum.width(), drum.height() * 0.24));
  // Worksheet.
  const QRectF sheet(w * 0.44, h * 0.48, w * 0.44, h * 0.36);
  p.setBrush(Qt::white);
  p.drawRect(sheet);
  p.setPen(QPen(QColor(31, 78, 140), 1));
  // i = 1 and i = 2 draw the two inner lines in each direction, which splits the sheet into a 3 by
  // 3 grid.
  for (int i = 1; i < 3; ++i) {
    p.drawLine(QPointF(sheet.left() + sheet.width() * i / 3, sheet.top()),
               QPointF(sheet.left() + sheet.width() * i / 3, sheet.bottom()));
    p.drawLine(QPointF(sheet.left(), sheet.top() + sheet.height() * i / 3),
               QPointF(sheet.right(), sheet.top() + sheet.height() * i / 3));
  }
  // Arrow from host to sheet.
  p.setPen(QPen(Qt::white, qMax(1.5, w * 0.05), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(w * 0.33, h * 0.54), QPointF(w * 0.33, h * 0.70));
  p.drawLine(QPointF(w * 0.33, h * 0.70), QPointF(w * 0.40, h * 0.70));
  p.setFont(QFont(QStringLiteral("DejaVu Sans"), -1, QFont::Bold));
  QFont letter = p.font();
  letter.setPixelSize(static_cast<int>(h * 0.13));
  p.setFont(letter);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, h * 0.84, w, h * 0.16), Qt::AlignCenter, QStringLiteral("Norvane"));
  return pixmap;
}

}  // namespace

RequestWindow::RequestWindow(const composer::StringTable& strings, composer::Messages& messages,
                             composer::ComposerSession& session, HostCatalog& catalog, QWidget* parent)
    : QWidget(parent), context_{strings, messages, session, catalog, {}} {
  setObjectName(QStringLiteral("frmRequest"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  QFont font(QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                         QStringLiteral("DejaVu Sans")});
  font.setPointSizeF(8.25);
  setFont(font);
  setAutoFillBackground(true);
  // The list labels are read here because context_ was built with an empty ListLabels; the pages
  // built next see the filled ones.
  context_.labels = {strings.loadString(1609), strings.loadString(1610), strings.loadString(1708),
                     strings.loadString(1709), strings.loadString(1710)};

  // The order matters. buildFrame creates the pages and the commands, and it sets busyIndicator.
  // connectPages uses panel_, so the panel must exist before it.
  buildFrame();
  panel_ = new ConditionPanel(context_, this);
  connectPages();

  // Centred by its designed size, then given its fixed size.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect designed = TwipsRect(0, 0, kDesignedWidth, kDesignedHeight);
    designed.moveCenter(screen->availableGeometry().center());
    move(designed.topLeft());
  }
  // Centring above uses the designed outer size. The fixed size here is the client area's, in
  // pixels.
  setFixedSize(TwipsToPixelsX(kClientWidth), TwipsToPixelsY(kClientHeight));

  // The connection mark stays blank until FilesPage reports hostConnected.
  pnlConnect_->setText(QStringLiteral(" "));
  // applyCaptions only finds widgets that already exist, so it runs after every control has been
  // built.
  applyCaptions();
  updateCaption();

  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
  f1->setContext(Qt::WindowShortcut);
  connect(f1, &QShortcut::activated, this, [this] {
    QWidget* focus = QApplication::focusWidget();
    // F1 does nothing when the focus is on Help or inside the statement page or the condition
    // panel.
    if (focus == btnHELP_ || (focus && (statement_->isAncestorOf(focus) || panel_->isAncestorOf(focus)))) return;
    showHelp(helpContext_);
    // Moving the focus to Help makes a repeated F1 return early at the check above.
    btnHELP_->setFocus();
  });
}

RequestWindow::~RequestWindow() = default;

void RequestWindow::setWindowHandle(void* handle) {
  context_.handle = handle;
  context_.messages.setOwner(static_cast<platform::HWND>(handle));
}

bool RequestWindow::panelOpen() const { return panel_->isVisible(); }

int RequestWindow::panelMode() const { return panel_->mode(); }

void RequestWindow::buildFrame() {
  pnlTitle_ = new QLabel(this);
  pnlTitle_->setObjectName(QStringLiteral("pnlTitle"));
  pnlTitle_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnlTitle_->setAlignment(Qt::AlignCenter);
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSizeF(9.75);
  pnlTitle_->setFont(bold);
  PlaceInTwips(pnlTitle_, 105, 30, 5520, 480);

  logo_ = new QLabel(this);
  logo_->setObjectName(QStringLiteral("picLogo"));
  PlaceInTwips(logo_, 6120, 45, 930, 1110);
  // The pixmap takes the label's size, so the label must be placed before the logo is drawn.
  logo_->setPixmap(DrawLogo(logo_->size()));

  // The pages are built before the commands, so with Qt's default tab order, Tab reaches their
  // controls first.
  buildPages();

  // Each command gets its caption tag and a size of 1080 by 300 twips. A null action leaves the
  // wiring to the caller. Help and Quit need this because showHelp takes an argument and close
  // belongs to QWidget.
  const auto command = [this](QPushButton*& button, const char* name, uint32_t tag, const char* caption, int left,
                              int top, void (RequestWindow::*action)()) {
    button = new QPushButton(QString::fromUtf8(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("tag", tag);
    PlaceInTwips(button, left, top, 1080, 300);
    if (action != nullptr) connect(button, &QPushButton::clicked, this, action);
  };
  command(btnHELP_, "btnHELP", 1, "&Help", 5970, 1245, nullptr);
  connect(btnHELP_, &QPushButton::clicked, this, [this] { showHelp(helpContext_); });
  command(btnSQL_, "btnSQL", 2, "SQL P&review", 5970, 1665, &RequestWindow::togglePreview);
  command(btnPRECEDENT_, "btnPRECEDENT", 3, "< &Previous", 5964, 2424, &RequestWindow::previousPage);
  command(btnSUIVANT_, "btnSUIVANT", 4, "&Next >", 5964, 2784, &RequestWindow::nextPage);
  command(btnIMPORT_, "btnIMPORT", 5, "&Load...", 5964, 3540, &RequestWindow::loadQuery);
  command(btnSAVE_, "btnSAVE", 6, "&Save...", 5964, 3888, &RequestWindow::saveQuery);
  command(btnQUIT_, "btnQUIT", 7, "&Quit", 5964, 4392, nullptr);
  // close() goes through closeEvent, so Quit gets the same unsaved-changes question as the
  // window's close box.
  connect(btnQUIT_, &QPushButton::clicked, this, &QWidget::close);

  auto* info = new QFrame(this);
  info->setObjectName(QStringLiteral("pnlInfo"));
  info->setFrameStyle(QFrame::Panel | QFrame::Raised);
  PlaceInTwips(info, 0, kClientHeight - kStatusBarHeight, kClientWidth, kStatusBarHeight);
  const auto panel = [info](const char* name, int left, int width, Qt::Alignment alignment) {
    auto* label = new QLabel(info);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(alignment | Qt::AlignVCenter);
    PlaceInTwips(label, left, 30, width, 270);
    return label;
  };
  pnlInfoIn_ = panel("pnlInfoIn", 30, 5445, Qt::AlignLeft);
  pnlWORKING_ = panel("pnlWORKING", 5490, 270, Qt::AlignHCenter);
  pnlWORKING_->setText(QStringLiteral(" "));
  pnlWORKING_->setToolTip(tr("Busy"));
  pnlConnect_ = panel("pnlConnect", 5790, 270, Qt::AlignHCenter);
  pnlConnect_->setToolTip(tr("Connected to the host"));
  pnlSysname_ = panel("pnlSysname", 6075, 1080, Qt::AlignHCenter);
  // setBusy can only be called from here on, once the status bar's busy mark exists.
  context_.busyIndicator = pnlWORKING_;
}

// The pages in their order, each with its controls; the order is also the
// order Tab walks through them.
void RequestWindow::buildPages() {
  system_ = new SystemPage(context_, this);
  files_ = new FilesPage(context_, this);
  fields_ = new FieldsPage(context_, this);
  joins_ = new JoinsPage(context_, this);
  recordConditions_ = new ConditionPage(context_, 5, this);
  groupConditions_ = new ConditionPage(context_, 6, this);
  sort_ = new SortPage(context_, this);
  statement_ = new StatementPage(context_, this);
  pages_ = {system_, files_, fields_, joins_, recordConditions_, groupConditions_, sort_, statement_};
}

// What a page does that the window or another page shows.
void RequestWindow::connectPages() {
  connect(files_, &FilesPage::hostConnected, this, [this] { pnlConnect_->setText(QStringLiteral("X")); });
  // Both Save and the preview follow the files page's verdict.
  connect(files_, &FilesPage::saveAllowed, this, [this](bool allowed) {
    btnSAVE_->setEnabled(allowed);
    btnSQL_->setEnabled(allowed);
  });
  // When the fields page reports a file the host refused, the files page removes the file at that
  // index.
  connect(fields_, &FieldsPage::fileRejected, files_, &FilesPage::removeFileAt);
  for (ConditionPage* page : {recordConditions_, groupConditions_}) {
    connect(page, &ConditionPage::panelWanted, panel_, &ConditionPanel::open);
  }
  connect(panel_, &ConditionPanel::opened, this, [this] { setCommandsEnabled(false); });
  connect(panel_, &ConditionPanel::closed, this, [this] {
    // Closing the panel re-enables all the commands and both condition pages, whichever page
    // opened it.
    setCommandsEnabled(true);
    recordConditions_->setEnabled(true);
    groupConditions_->setEnabled(true);
  });
  connect(panel_, &ConditionPanel::conditionsChanged, this,
          [this](int page) { conditionPage(page)->refillConditions(); });
  connect(panel_, &ConditionPanel::helpRequested, this, &RequestWindow::showHelp);
}

void RequestWindow::applyCaptions() {
  // findChildren searches recursively, so controls on the pages and in the status bar get captions
  // too.
  for (QWidget* widget : findChildren<QWidget*>()) {
    const QVariant tag = widget->property("tag");
    // Widgets without a tag keep their designed text.
    if (!tag.isValid()) continue;
    const QString caption = context_.text(tag.toUInt());
    // QAbstractButton covers push buttons, check boxes and radio buttons. A tagged widget of any
    // other type is left unchanged.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(caption);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      group->setTitle(caption);
    }
  }
}

void RequestWindow::updateCaption() { setWindowTitle(Shown(context_.session.caption())); }

void RequestWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // activated_ makes only the first show enter page 1. Later shows, such as restoring from
  // minimised, do nothing here.
  if (activated_) return;
  activated_ = true;
  // The first page is entered once the window is on screen, so that the
  // system list is read with the window already painted.
  QTimer::singleShot(0, this, [this] {
    // From page 0, none of showPage's leave checks run, so this goes straight to entering page 1.
    showPage(0, 1);
    pnlInfoIn_->setText(QString::fromLatin1(kProductNotice));
  });
}

void RequestWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A fixed size: anything but minimising returns to it.
  if (event->type() == QEvent::WindowStateChange && !isMinimized() && (windowState() & Qt::WindowMaximized)) {
    setWindowState(windowState() & ~Qt::WindowMaximized);
  }
}

void RequestWindow::closeEvent(QCloseEvent* event) {
  // The question is asked only when the model has changed. Declining ignores the event, so the
  // window stays open.
  if (context_.model().changed()) {
    if (!context_.messages.question(composer::strings::kQuitWithoutSaving)) {
      event->ignore();
      return;
    }
    if (helpOpened_) {
      platform::WinHelp(static_cast<platform::HWND>(context_.handle), help::kFile, platform::HELP_QUIT, 0);
      helpOpened_ = false;
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The catalog is reset under the wait cursor whether or not the query was changed.
  context_.catalog.reset();
  QApplication::restoreOverrideCursor();
  event->accept();
}

void RequestWindow::showHelp(uint32_t context) {
  platform::WinHelp(static_cast<platform::HWND>(context_.handle), help::kFile, platform::HELP_CONTEXT, context);
  // helpOpened_ lets closeEvent tell help to quit.
  helpOpened_ = true;
}

// ---- Navigation -----------------------------------------------------------

// A click that arrives while a host listing runs (its waits let clicks in)
// is dropped, as the hourglass promises.
void RequestWindow::nextPage() {
  if (context_.catalogBusy) return;
  // Next works only from pages 1 to 7, so page 8 and the 0 used before activation are ignored.
  if (currentPage_ >= 1 && currentPage_ <= 7) showPage(currentPage_, currentPage_ + 1);
}

void RequestWindow::previousPage() {
  if (context_.catalogBusy) return;
  // Previous works only from pages 2 to 8.
  if (currentPage_ >= 2 && currentPage_ <= 8) showPage(currentPage_, currentPage_ - 1);
}

void RequestWindow::showPage(int from, int to) {
  if (from == 1) {
    if (to == 2 && !system_->validateForNext()) {
      // When validation fails, the window stays on page 1 and no page is entered again.
      currentPage_ = 1;
      return;
    }
    // Any move away from page 1 takes over the system box, and its name goes to the status bar.
    pnlSysname_->setText(Shown(system_->takeOverSystem()));
  }
  if (from == 2) {
    if (to == 3 && !files_->validateForNext()) {
      currentPage_ = 2;
      return;
    }
    // Any move away from page 2 takes over the chosen files, even when the move goes back to page
    // 1.
    files_->takeOverFiles();
  }
  // The skip checks read the model after the takeovers above, so they count the files just taken.
  const composer::QueryData& query = context_.model().data();
  const std::size_t files = query.files.size();
  const bool anyAggregate = std::any_of(query.selected.begin(), query.selected.end(),
                                        [](const composer::SelectedField& f) { return f.isAggregate(); });
  // With one file there is nothing to join, so Next from 3 goes to 5 and Previous from 5 goes to
  // 3. Without any aggregate field, page 6 is skipped both ways between 5 and 7. Only these exact
  // from-to pairs are adjusted.
  if (from == 3 && to == 4 && files == 1) to = 5;
  if (from == 5 && to == 4 && files == 1) to = 3;
  if (from == 5 && to == 6 && !anyAggregate) to = 7;
  if (from == 7 && to == 6 && !anyAggregate) to = 5;
  enterPage(to);
}

void RequestWindow::enterPage(int page) {
  currentPage_ = page;
  pnlTitle_->setText(context_.text(kPageTitleBase + static_cast<uint32_t>(page)));
  pnlInfoIn_->setText(" " + context_.text(HintOfPage(page)));
  helpContext_ = help::ContextOfPage(page);
  // Exactly the entered page is visible, at index page - 1.
  for (int i = 0; i < 8; ++i) pages_[static_cast<std::size_t>(i)]->setVisible(i == page - 1);
  btnPRECEDENT_->setEnabled(page != 1);
  btnSUIVANT_->setEnabled(page != 8);
  const composer::QueryData& query = context_.model().data();
  const bool hasFiles = !query.files.empty();
  switch (page) {
    case 1:
      btnIMPORT_->setEnabled(true);
      btnSAVE_->setEnabled(hasFiles);
      // The window is painted before system_->enter() reads the system list.
      repaint();
      system_->enter();
      break;
    case 2:
      btnSAVE_->setEnabled(hasFiles);
      // Selected fields enable Save and the preview on page 2, even when no file is chosen yet.
      if (!query.selected.empty()) {
        btnSAVE_->setEnabled(true);
        btnSQL_->setEnabled(true);
      }
      files_->enter();
      break;
    case 3:
      enterFieldsPage();
      break;
    case 4:
      btnSAVE_->setEnabled(true);
      btnSQL_->setEnabled(true);
      joins_->enter();
      break;
    case 5:
    case 6:
      btnSAVE_->setEnabled(true);
      btnSQL_->setEnabled(true);
      conditionPage(page)->fill();
      break;
    case 7:
      btnSAVE_->setEnabled(true);
      btnSQL_->setEnabled(true);
      sort_->fill();
      break;
    case 8:
      btnSAVE_->setEnabled(true);
      // The preview is disabled on page 8 because that page already shows the statement.
      btnSQL_->setEnabled(false);
      statement_->showStatement();
      break;
    default:
      break;
  }
}

// Page 3 lists the fields of the chosen files; when the host refused every
// one of them, the query has no file left and page 2 comes back.
void RequestWindow::enterFieldsPage() {
  btnSAVE_->setEnabled(true);
  btnSQL_->setEnabled(true);
  fields_->enter();
  // showPage(3, 2) runs no leave check for page 3, so it goes straight to entering page 2.
  if (context_.model().data().files.empty()) showPage(3, 2);
}

void RequestWindow::togglePreview() {
  if (!preview_) {
    PreviewRecord record;
    // The first toggle records the state that the second toggle restores: page visibility, four
    // button states, the title, the hint and the help context.
    for (std::size_t i = 0; i < 8; ++i) record.pageVisible[i] = pages_[i]->isVisible();
    record.load = btnIMPORT_->isEnabled();
    record.previous = btnPRECEDENT_->isEnabled();
    record.next = btnSUIVANT_->isEnabled();
    record.save = btnSAVE_->isEnabled();
    record.title = pnlTitle_->text();
    record.hint = pnlInfoIn_->text();
    record.helpContext = helpContext_;
    preview_ = record;
    pnlTitle_->setText(context_.text(kPageTitleBase + 8));
    pnlInfoIn_->setText(" " + context_.text(kPreviewHint));
    // Index 7 is the statement page.
    for (std::size_t i = 0; i < 8; ++i) pages_[i]->setVisible(i == 7);
    // Quit is disabled as well. SQL stays enabled, since it is the way back.
    for (QPushButton* button : {btnIMPORT_, btnPRECEDENT_, btnSUIVANT_, btnSAVE_, btnQUIT_}) {
      button->setEnabled(false);
    }
    btnSQL_->setEnabled(true);
    statement_->showStatement();
    helpContext_ = help::kStatement;
    return;
  }
  // The record is copied before the optional is reset, so the reads below do not touch a destroyed
  // value.
  const PreviewRecord record = *preview_;
  preview_.reset();
  for (std::size_t i = 0; i < 8; ++i) pages_[i]->setVisible(record.pageVisible[i]);
  btnIMPORT_->setEnabled(record.load);
  btnPRECEDENT_->setEnabled(record.previous);
  btnSUIVANT_->setEnabled(record.next);
  btnSAVE_->setEnabled(record.save);
  pnlTitle_->setText(record.title);
  pnlInfoIn_->setText(record.hint);
  helpContext_ = record.helpContext;
  // Quit is not in the snapshot, so it is always re-enabled.
  btnQUIT_->setEnabled(true);
}

void RequestWindow::setCommandsEnabled(bool enabled) {
  // All seven commands switch together, Help and Quit included.
  for (QPushButton* button : {btnHELP_, btnSQL_, btnPRECEDENT_, btnSUIVANT_, btnIMPORT_, btnSAVE_, btnQUIT_}) {
    button->setEnabled(enabled);
  }
}

// ---- Load and Save ----------------------------------------------------------

namespace {

QString PathOf(const QFileDialog& dialog) {
  const QStringList files = dialog.selectedFiles();
  // No selection gives an empty path, which loadQuery treats as a cancel.
  return files.isEmpty() ? QString() : files.first();
}

void PrepareQueryDialog(QFileDialog& dialog) {
  dialog.setObjectName(QStringLiteral("FileDlg"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The suffix is added when the user types a name without one.
  dialog.setDefaultSuffix(QStringLiteral("QDX"));
  // Saved names are upper case; files copied in by hand may not be.
  dialog.setNameFilter(QStringLiteral("(*.QDX *.qdx)"));
  dialog.setDirectory(QDir::currentPath());
}

}  // namespace

void RequestWindow::loadQuery() {
  composer::ComposerSession& session = context_.session;
  session.toQueryDirectory();
  QFileDialog dialog(this, context_.text(kLoadTitle));
  PrepareQueryDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // A cancel or an empty selection tells the session the load was cancelled, and nothing is
  // refreshed.
  if (dialog.exec() != QDialog::Accepted || PathOf(dialog).isEmpty()) {
    session.loadCancelled();
    return;
  }
  const std::string path = PathOf(dialog).toStdString();
  if (!session.readQueryFile(path)) {
    // A refused file has still given its line 1, the description.
    system_->showDescription();
    return;
  }
  updateCaption();
  // The caption is updated before the refresh, and only when the file was read.
  refreshAfterLoad();
}

void RequestWindow::refreshAfterLoad() {
  const composer::QueryData& query = context_.model().data();
  system_->restoreFromModel();
  pnlSysname_->setText(Shown(query.systemName));
  files_->refillSelectedFiles();
  btnSAVE_->setEnabled(!query.files.empty());
  // The page on screen is refilled from the loaded model. Page 1 needs nothing beyond
  // restoreFromModel.
  switch (currentPage_) {
    case 2:
      files_->clearListing();
      break;
    case 3:
      enterFieldsPage();
      break;
    case 4:
      joins_->enter();
      break;
    case 5:
    case 6:
      conditionPage(currentPage_)->fill();
      break;
    case 7:
      sort_->fill();
      break;
    case 8:
      statement_->showStatement();
      break;
    default:
      break;
  }
  // A loaded query with no joins leaves page 4, and one with no group conditions leaves page 6,
  // for page 1. Leaving 4 or 6 runs no check or skip in showPage.
  if ((currentPage_ == 4 && query.joins.empty()) || (currentPage_ == 6 && query.groupConditions.empty())) {
    showPage(currentPage_, 1);
  }
}

void RequestWindow::saveQuery() {
  composer::ComposerSession& session = context_.session;
  // Save on page 1 takes the system box first, as leaving page 1 would.
  if (currentPage_ == 1) system_->takeOverSystem();
  // The files are taken over on every page, so the saved query holds the current choice.
  files_->takeOverFiles();
  // If the session's check fails, no dialog opens.
  if (!session.checkBeforeSave()) return;
  session.toQueryDirectory();
  QFileDialog dialog(this, context_.text(kSaveTitle));
  PrepareQueryDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // A remembered path is preselected, so a second save offers the same file.
  if (!session.rememberedPath().empty()) dialog.selectFile(QString::fromStdString(session.rememberedPath()));
  if (dialog.exec() != QDialog::Accepted) {
    // A cancelled save switches the session to the help directory.
    session.toHelpDirectory();
    return;
  }
  // The caption changes only when the write succeeds.
  if (session.writeQueryFile(PathOf(dialog).toStdString())) updateCaption();
}

}  // namespace nvquery
