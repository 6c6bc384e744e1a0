/*
 * Shows a running dialog session as a modal QDialog, with one widget per template control.
 * DialogView builds the widgets in the order of session.controls(), so widgets_[i] always pairs
 * with controls()[i]. User actions pass through act() to the session. Program changes come back
 * through QtDialogRenderer::changed, then refresh, then showState. The updating_ flag stops
 * signals that fire during these programmatic updates from being sent back to the session.
 * runningViews maps each dialog's window handle to its view, so RunningDialogWidget can return the
 * widget while the dialog runs.
 */
#include "qt_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <mutex>

#include "platform/codepage.h"
#include "platform/qt_ui.h"
#include "platform/resource.h"

namespace platform::qt {

namespace {

// The session keeps ANSI code-page text; Qt widgets take UTF-8 through QString.
QString ToQt(std::string_view ansi) { return QString::fromStdString(AnsiToUtf8(ansi)); }
std::string FromQt(const QString& text) { return Utf8ToAnsi(text.toStdString()); }

// A label's text without its mnemonic marks ("&&" stays one '&').
QString WithoutMnemonic(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    // Each '&' drops itself and keeps the next character: "Sa&ve" gives "Save" and "&&Copy" gives
    // "&Copy". A trailing '&' is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The constructor, the destructor and RunningDialogWidget all reach runningViews, always under
// this mutex.
std::mutex viewsMutex;
std::map<HWND, QWidget*> runningViews;

uint16_t ScrollRequestOf(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    // Any other slider action, such as no action, is reported as the end of scrolling.
    default: return SB_ENDSCROLL;
  }
}

}  // namespace

class DialogView final : public QDialog {
 public:
  DialogView(DialogSession& session, QWidget* parent) : QDialog(parent), session_(session) {
    const DialogTemplate& dialog = session.dialogTemplate();
    setObjectName(QString::fromLatin1(dialog.name));
    QFont font(ToQt(dialog.fontName), dialog.fontPointSize);
    setFont(font);
    // These base units, from the dialog's own font, size the frame and every control.
    base_ = DialogBaseUnits(font);
    QRect frame = DialogUnitsToPixels(dialog.rect, base_);
    setFixedSize(frame.size());
    // The template position is taken relative to the owner's top-left corner.
    if (parent) move(parent->geometry().topLeft() + frame.topLeft());
    setModal(true);
    // Widgets are made in control order, which keeps the index pairing that showState, refresh and
    // linkMnemonics rely on.
    for (const ControlState& control : session.controls()) widgets_.push_back(makeWidget(control));
    linkMnemonics();
    // Filling the widgets fires change signals such as currentRowChanged; with updating_ set,
    // act() ignores them.
    updating_ = true;
    setWindowTitle(ToQt(session.caption()));
    for (std::size_t i = 0; i < widgets_.size(); ++i) showState(i);
    updating_ = false;
    std::lock_guard guard(viewsMutex);
    // The view is registered last, once it is fully built.
    runningViews[session.window()] = this;
  }

  ~DialogView() override {
    std::lock_guard guard(viewsMutex);
    runningViews.erase(session_.window());
  }

  void refresh(DialogChange what, int id) {
    updating_ = true;
    if (what == DialogChange::Caption) {
      setWindowTitle(ToQt(session_.caption()));
    } else if (what == DialogChange::Focus) {
      if (QWidget* widget = widgetOf(id)) widget->setFocus();
    } else {
      for (std::size_t i = 0; i < widgets_.size(); ++i) {
        // Every control carrying that id is redrawn, not only the first.
        if (session_.controls()[i].control->id == id) showState(i);
      }
    }
    updating_ = false;
  }

  void focusInitialControl() {
    // An id of 0, or one that no control has, leaves the focus where it is.
    if (QWidget* widget = widgetOf(session_.focusedControl())) widget->setFocus();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The window is not closed here; the session decides, and act() calls done(0) only if the
    // session ended.
    event->ignore();
    act([this] { session_.close(); });
  }

  void reject() override {
    // Esc goes to the session rather than closing the dialog directly.
    act([this] { session_.pressEscape(); });
  }

  void keyPressEvent(QKeyEvent* event) override {
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // With a visible default button, QDialog's own handling clicks it, which reaches the session
    // through its clicked connection.
    if (enter && !hasDefaultButton()) {
      act([this] { session_.pressEnter(); });
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  // Runs a user operation (unless the change came from the program) and
  // closes the view once the procedure ended the dialog.
  template <typename Operation>
  void act(Operation operation) {
    // updating_ means the signal came from a programmatic update. An ended session takes no
    // further input.
    if (updating_ || session_.ended()) return;
    operation();
    // done() leaves the exec() loop in QtDialogRenderer::run.
    if (session_.ended()) done(0);
  }

  const ControlState& stateOf(std::size_t index) const { return session_.controls()[index]; }

  QWidget* widgetOf(int id) const {
    for (std::size_t i = 0; i < widgets_.size(); ++i) {
      // Id 0 never matches, and the first control with the id wins.
      if (id != 0 && session_.controls()[i].control->id == id) return widgets_[i];
    }
    return nullptr;
  }

  bool hasDefaultButton() const {
    for (const ControlState& control : session_.controls()) {
      // A hidden default button does not count, so Enter then goes to pressEnter.
      if (control.control->kind == ControlKind::DefPushButton && control.visible) return true;
    }
    return false;
  }

  QWidget* makeWidget(const ControlState& state) {
    const DialogControl& control = *state.control;
    const int id = control.id;
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::Static: {
        auto* label = new QLabel(this);
        uint32_t align = control.style & SS_ALIGNMASK;
        label->setAlignment((align == SS_RIGHT ? Qt::AlignRight : align == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) |
                            Qt::AlignTop);
        // Statics more than 12 dialog units tall wrap their text.
        label->setWordWrap(control.rect.cy > 12);
        widget = label;
        break;
      }
      case ControlKind::Picture: {
        auto* label = new QLabel(this);
        std::span<const uint8_t> bytes = FindBitmap(session_.module(), control.text);
        QPixmap picture;
        // A missing resource or bytes that QPixmap cannot decode leave an empty label.
        if (!bytes.empty() && picture.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) {
          label->setPixmap(picture);
        }
        widget = label;
        break;
      }
      case ControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        if (control.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
        edit->setReadOnly(control.style & ES_READONLY);
        // textEdited fires only for user edits, not for setText, so restoring text below does not
        // loop.
        connect(edit, &QLineEdit::textEdited, this, [this, id, edit](const QString& text) {
          act([&] { session_.typeText(id, FromQt(text)); });
          // The control may keep less (its limit) or other letters (upper case).
          if (const ControlState* now = session_.control(id); now && FromQt(edit->text()) != now->text) {
            int cursor = edit->cursorPosition();
            updating_ = true;
            edit->setText(ToQt(now->text));
            edit->setCursorPosition(std::min(cursor, static_cast<int>(edit->text().size())));
            updating_ = false;
          }
        });
        widget = edit;
        break;
      }
      case ControlKind::PushButton:
      case ControlKind::DefPushButton: {
        auto* button = new QPushButton(this);
        // Without autoDefault, focus never makes a button the default; only a DefPushButton is.
        button->setAutoDefault(false);
        button->setDefault(control.kind == ControlKind::DefPushButton);
        connect(button, &QPushButton::clicked, this, [this, id] { act([&] { session_.click(id); }); });
        widget = button;
        break;
      }
      case ControlKind::CheckBox:
      case ControlKind::RadioButton: {
        QAbstractButton* button = control.kind == ControlKind::CheckBox
                                      ? static_cast<QAbstractButton*>(new QCheckBox(this))
                                      : static_cast<QAbstractButton*>(new QRadioButton(this));
        button->setAutoExclusive(false);  // the session keeps the groups
        connect(button, &QAbstractButton::clicked, this, [this, id, button] {
          act([&] { session_.click(id); });
          // Qt has already toggled the button on click, so its check is reset to what the session
          // decided, for example a radio button that stays checked.
          if (const ControlState* now = session_.control(id)) {
            updating_ = true;
            button->setChecked(now->check == BST_CHECKED);
            updating_ = false;
          }
        });
        widget = button;
        break;
      }
      case ControlKind::GroupBox: {
        auto* group = new QGroupBox(this);
        widget = group;
        break;
      }
      case ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        // currentRowChanged also fires from setCurrentRow in showState; updating_ filters those
        // calls in act().
        connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
          act([&] { session_.select(id, row); });
        });
        connect(list, &QListWidget::itemDoubleClicked, this, [this, id, list](QListWidgetItem* item) {
          act([&] { session_.doubleClick(id, list->row(item)); });
        });
        widget = list;
        break;
      }
      case ControlKind::ComboBox: {
        auto* combo = new QComboBox(this);
        // Only the drop-down style is editable. A drop-down list or a simple combo box gets a
        // fixed QComboBox.
        bool editable = (control.style & CBS_DROPDOWNLIST) == CBS_DROPDOWN;
        combo->setEditable(editable);
        // activated fires only on a user choice, not on setCurrentIndex.
        connect(combo, qOverload<int>(&QComboBox::activated), this,
                [this, id](int index) { act([&] { session_.select(id, index); }); });
        if (editable) {
          connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                  [this, id](const QString& text) { act([&] { session_.typeText(id, FromQt(text)); }); });
        }
        widget = combo;
        break;
      }
      case ControlKind::VScrollBar:
      case ControlKind::HScrollBar: {
        auto* bar = new QScrollBar(control.kind == ControlKind::VScrollBar ? Qt::Vertical : Qt::Horizontal, this);
        bar->setPageStep(1);
        connect(bar, &QScrollBar::actionTriggered, this, [this, id, bar](int action) {
          // The slider position is read before the session runs and is passed as the requested
          // position.
          uint16_t request = ScrollRequestOf(action);
          int position = bar->sliderPosition();
          act([&] { session_.scroll(id, request, position); });
          // The bar moves only as far as the procedure moved it.
          if (const ControlState* now = session_.control(id)) bar->setSliderPosition(now->scrollPos);
        });
        widget = bar;
        break;
      }
    }
    // Each widget is named "control<id>", for example "control1001".
    widget->setObjectName(QStringLiteral("control%1").arg(id));
    QRect rect = DialogUnitsToPixels(control.rect, base_);
    // A combo box's template height counts its drop-down list, so only the widget's own height
    // hint is used, with a minimum of 1.
    if (control.kind == ControlKind::ComboBox) rect.setHeight(std::max(widget->sizeHint().height(), 1));
    widget->setGeometry(rect);
    // Lowered so the frame does not cover the controls drawn inside it.
    if (control.kind == ControlKind::GroupBox) widget->lower();
    return widget;
  }

  // A label's mnemonic moves the focus to the control after it, as on Windows.
  void linkMnemonics() {
    // The last widget has nothing after it, so it never gets a buddy.
    for (std::size_t i = 0; i + 1 < widgets_.size(); ++i) {
      auto* label = qobject_cast<QLabel*>(widgets_[i]);
      if (!label || stateOf(i).control->kind != ControlKind::Static) continue;
      // Whether a label has a buddy is decided once, from its text at construction. showState
      // keeps the '&' only for labels with a buddy.
      if (ToQt(stateOf(i).text).contains('&')) label->setBuddy(widgets_[i + 1]);
    }
  }

  void showState(std::size_t index) {
    const ControlState& state = stateOf(index);
    QWidget* widget = widgets_[index];
    widget->setVisible(state.visible);
    widget->setEnabled(state.enabled);
    QString text = ToQt(state.text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (state.control->kind == ControlKind::Static) label->setText(label->buddy() ? text : WithoutMnemonic(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      // Setting only on a difference keeps the cursor and selection of a field the user is typing
      // in.
      if (edit->text() != text) edit->setText(text);
      // A limit of 0 or less falls back to 32767 characters.
      edit->setMaxLength(state.textLimit > 0 ? state.textLimit : 32767);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      button->setText(text);
      if (button->isCheckable() || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        button->setChecked(state.check == BST_CHECKED);
      }
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      group->setTitle(WithoutMnemonic(text));
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
      QStringList items;
      for (const std::string& item : state.items) items << ToQt(item);
      QStringList shown;
      for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
      // The list is rebuilt only when the items differ, which keeps its scroll position.
      if (shown != items) {
        list->clear();
        list->addItems(items);
      }
      list->setCurrentRow(state.selection);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      QStringList items;
      for (const std::string& item : state.items) items << ToQt(item);
      QStringList shown;
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      if (shown != items) {
        combo->clear();
        combo->addItems(items);
      }
      combo->setCurrentIndex(state.selection);
      if (combo->isEditable()) combo->setEditText(text);
    } else if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
      // An inverted range is clamped: a minimum of 10 and a maximum of 5 become 10 to 10.
      bar->setRange(state.scrollMin, std::max(state.scrollMin, state.scrollMax));
      bar->setValue(state.scrollPos);
    }
  }

  DialogSession& session_;
  std::vector<QWidget*> widgets_;
  QSize base_;
  bool updating_ = false;
};

void QtDialogRenderer::run(DialogSession& session) {
  DialogView view(session, WidgetOfWindow(session.owner()));
  // The view is registered before show(), so changes made while it opens already reach refresh().
  views_[&session] = &view;
  view.show();
  view.focusInitialControl();
  // If the session ended while the view was being shown or focused, the modal loop is skipped.
  if (!session.ended()) view.exec();
  // The entry is removed before the view on the stack is destroyed at the end of this scope.
  views_.erase(&session);
}

void QtDialogRenderer::changed(DialogSession& session, DialogChange what, int controlId) {
  auto it = views_.find(&session);
  // Changes for sessions without a running view are dropped.
  if (it != views_.end()) it->second->refresh(what, controlId);
}

QWidget* RunningDialogWidget(HWND dialog) {
  std::lock_guard guard(viewsMutex);
  auto it = runningViews.find(dialog);
  return it == runningViews.end() ? nullptr : it->second;
}

}  // namespace platform::qt
