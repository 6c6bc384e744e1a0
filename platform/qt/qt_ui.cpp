// InstallQtUi: the Qt message boxes, help window and dialog renderer, and
// widgets bound to registered windows.
#include "platform/qt_ui.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <cstdlib>
#include <map>
#include <mutex>

#include "help_window.h"
#include "platform/codepage.h"
#include "platform/dialog_renderer.h"
#include "platform/ui.h"
#include "qt_dialog.h"

namespace platform {

namespace {

QString ToQt(std::string_view ansi) { return QString::fromStdString(AnsiToUtf8(ansi)); }

// Runs work on the GUI thread and waits for it (message boxes and help may
// be asked for from a worker thread).
template <typename Work>
void OnGuiThread(Work work) {
  // With no application, or when already on the GUI thread, the work runs at once. A blocking
  // queued call from the GUI thread itself would deadlock.
  if (!qApp || QThread::currentThread() == qApp->thread()) {
    work();
  } else {
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
  }
}

// Pairs a Qt standard button with the Windows answer code it returns.
struct ButtonAnswer {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<ButtonAnswer> ButtonsOf(uint32_t style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    // MB_OK and any unknown type both give a single OK button.
    default: return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(uint32_t style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

QWidget* OwnerWidget(HWND owner) {
  if (QWidget* widget = WidgetOfWindow(owner)) return widget;
  // With no bound widget, the owner is the active modal widget, else the active window, which may
  // be null.
  return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
}

class QtUiProvider final : public UiProvider {
 public:
  int messageBox(HWND owner, std::string_view text, std::string_view caption, uint32_t style) override {
    int answer = IDCANCEL;
    OnGuiThread([&] { answer = show(owner, text, caption, style); });
    return answer;
  }

  void beep(uint32_t) override { QApplication::beep(); }

  bool help(std::string_view helpFile, std::string_view command, uint32_t context) override {
    bool shown = false;
    OnGuiThread([&] { shown = showHelp(helpFile, command, context); });
    return shown;
  }

  QWidget* window() const { return help_; }

 private:
  static int show(HWND owner, std::string_view text, std::string_view caption, uint32_t style) {
    QMessageBox box(IconOf(style), ToQt(caption), ToQt(text), QMessageBox::NoButton, OwnerWidget(owner));
    box.setObjectName("messageBox");
    std::vector<ButtonAnswer> buttons = ButtonsOf(style);
    for (const ButtonAnswer& button : buttons) box.addButton(button.button);
    // MB_YESNO with MB_DEFBUTTON2 makes No the default. A single button stays at index 0.
    std::size_t defaultIndex = (style & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    box.setDefaultButton(buttons[defaultIndex].button);
    // Esc answers Cancel where there is one, and OK alone as on Windows.
    for (const ButtonAnswer& button : buttons) {
      if (button.answer == IDCANCEL || buttons.size() == 1) box.setEscapeButton(button.button);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const ButtonAnswer& button : buttons) {
      if (clicked && box.standardButton(clicked) == button.button) return button.answer;
    }
    // If no listed button was clicked, a lone-button box answers IDOK and any other box answers
    // IDCANCEL.
    return buttons.size() == 1 ? IDOK : IDCANCEL;
  }

  bool showHelp(std::string_view helpFile, std::string_view command, uint32_t context) {
    // Quitting succeeds even when no help window was ever opened; closing only hides it.
    if (command == HELP_QUIT) {
      if (help_) help_->close();
      return true;
    }
    std::filesystem::path folder = qt::FindHelpFile(helpFile);
    if (folder.empty()) {
      QMessageBox::warning(OwnerWidget(nullptr), QObject::tr("Norvane Help"),
                           QObject::tr("The help file %1 cannot be found.").arg(ToQt(helpFile)));
      return false;
    }
    // The window is made once and reused. QPointer reads null after the window is destroyed, and a
    // new one is then made.
    if (!help_) help_ = new qt::HelpWindow;
    // A contents request uses context 0, which TopicFile maps to the contents page.
    help_->showTopic(folder, command == HELP_CONTENTS ? 0 : context);
    help_->show();
    help_->raise();
    help_->activateWindow();
    return true;
  }

  QPointer<qt::HelpWindow> help_;
};

QtUiProvider* installedProvider = nullptr;

// A widget bound to a registered window: the registry's requests act on
// the widget, and the widget's title, cursor and end reach the registry.
class WidgetWindow final : public QObject, public WindowPresenter {
 public:
  // Parented to the widget, the binding is deleted with it, and its destructor then destroys the
  // registered window.
  WidgetWindow(QWidget* widget, HWND window) : QObject(widget), widget_(widget), window_(window) {
    widget->installEventFilter(this);
    // Mouse tracking delivers MouseMove without a pressed button, so the cursor follows the window
    // procedure's choice.
    widget->setMouseTracking(true);
  }

  ~WidgetWindow() override { DestroyWindow(window_); }

  void show(int command) override {
    switch (command) {
      case SW_HIDE: widget_->hide(); break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED: widget_->showMinimized(); break;
      case SW_SHOWMAXIMIZED: widget_->showMaximized(); break;
      case SW_RESTORE:
      case SW_SHOWNORMAL: widget_->showNormal(); break;
      default: widget_->show(); break;
    }
  }
  void activate() override {
    widget_->raise();
    widget_->activateWindow();
  }
  void focus() override { widget_->setFocus(); }
  void setTitle(std::string_view title) override {
    QString text = ToQt(title);
    // Comparing first means an echo of an equal title stops here.
    if (widget_->windowTitle() != text) widget_->setWindowTitle(text);
  }

  HWND window() const { return window_; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object != widget_) return false;
    switch (event->type()) {
      case QEvent::WindowTitleChange: {
        std::string title = Utf8ToAnsi(widget_->windowTitle().toStdString());
        // The same comparison in this direction keeps title changes from bouncing between the
        // widget and the window.
        if (GetWindowText(window_) != title) SetWindowText(window_, title);
        break;
      }
      case QEvent::Show:
        // SW_SHOWNA marks the window visible without activating it.
        if (!IsWindowVisible(window_)) ShowWindow(window_, SW_SHOWNA);
        break;
      case QEvent::Hide:
        if (IsWindowVisible(window_)) ShowWindow(window_, SW_HIDE);
        break;
      case QEvent::WindowActivate:
        if (GetForegroundWindow() != window_) SetForegroundWindow(window_);
        break;
      case QEvent::Enter:
      case QEvent::MouseMove: showCursor(); break;
      default: break;
    }
    // The filter only observes; every event still reaches the widget.
    return false;
  }

 private:
  // The procedure chooses the cursor (WM_SETCURSOR); the widget shows it.
  void showCursor() {
    SendMessage(window_, WM_SETCURSOR, reinterpret_cast<WPARAM>(window_), 1);
    // Only the wait and I-beam cursors are mapped; any other cursor shows as an arrow.
    switch (CursorId(GetCursor())) {
      case IDC_WAIT: widget_->setCursor(Qt::WaitCursor); break;
      case IDC_IBEAM: widget_->setCursor(Qt::IBeamCursor); break;
      default: widget_->setCursor(Qt::ArrowCursor); break;
    }
  }

  QWidget* widget_;
  HWND window_;
};

std::mutex widgetWindowsMutex;
// QPointer makes a deleted widget read as null, so WidgetOfWindow falls through to running
// dialogs.
std::map<HWND, QPointer<QWidget>> widgetWindows;

void RunOnGuiThread(ThreadId thread, WindowJob job, void* context) {
  if (qApp) {
    // The job is queued to the GUI thread and not waited for. Without an application it goes to
    // the thread's own job queue.
    QMetaObject::invokeMethod(qApp, [job, context] { job(context); }, Qt::QueuedConnection);
  } else {
    PostThreadJob(thread, job, context);
  }
}

void PumpQtEvents() {
  // Events are pumped only on the GUI thread.
  if (qApp && QThread::currentThread() == qApp->thread()) QCoreApplication::processEvents();
}

bool HeadlessDialogsAsked() {
  const char* dialogs = std::getenv("NORVANE_DIALOGS");
  const char* script = std::getenv("NORVANE_DIALOG_SCRIPT");
  // Headless mode is asked for by the value "headless" in the first variable, or by any non-empty
  // script path in the second.
  return (dialogs && std::string_view(dialogs) == "headless") || (script && *script);
}

}  // namespace

void InstallQtUi() {
  // A second call reuses the same provider.
  if (!installedProvider) installedProvider = new QtUiProvider;  // lives as long as the process
  SetUiProvider(installedProvider);
  static auto* renderer = new qt::QtDialogRenderer;
  // In headless mode the Qt renderer is not installed.
  if (!HeadlessDialogsAsked()) SetDialogRenderer(renderer);
  SetWindowJobExecutor(RunOnGuiThread);
  SetForeignEventPump(PumpQtEvents);
}

HWND RegisterWidgetWindow(QWidget* widget, std::string_view className, WNDPROC procedure) {
  if (!widget) return nullptr;
  HWND window = CreateWindow(className, Utf8ToAnsi(widget->windowTitle().toStdString()), procedure);
  if (!window) return nullptr;
  auto* binding = new WidgetWindow(widget, window);
  SetWindowPresenter(window, binding);
  // A widget that is already visible marks its window visible at once.
  if (widget->isVisible()) ShowWindow(window, SW_SHOWNA);
  std::lock_guard guard(widgetWindowsMutex);
  widgetWindows[window] = widget;
  return window;
}

QWidget* WidgetOfWindow(HWND window) {
  if (!window) return nullptr;
  {
    std::lock_guard guard(widgetWindowsMutex);
    auto it = widgetWindows.find(window);
    // A binding whose widget is gone falls back to the running-dialog lookup.
    if (it != widgetWindows.end() && it->second) return it->second;
  }
  return qt::RunningDialogWidget(window);
}

QSize DialogBaseUnits(const QFont& font) {
  // Windows' measure: the width of the 52 letters, halved over 26, rounded.
  QFontMetrics metrics(font);
  int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // For example, 52 letters 312 pixels wide give 312 / 26 = 12 and (12 + 1) / 2 = 6 pixels per
  // unit.
  return QSize((letters / 26 + 1) / 2, metrics.height());
}

QRect DialogUnitsToPixels(const DialogRect& rect, QSize base) {
  auto horizontal = [&](int units) { return (units * base.width() + 2) / 4; };
  // Both round to the nearest pixel. With a width of 6, x = 10 gives (60 + 2) / 4 = 15; with a
  // height of 13, y = 8 gives (104 + 4) / 8 = 13.
  auto vertical = [&](int units) { return (units * base.height() + 4) / 8; };
  return QRect(horizontal(rect.x), vertical(rect.y), horizontal(rect.cx), vertical(rect.cy));
}

// Null until InstallQtUi runs, and also before any help window is shown.
QWidget* HelpWindow() { return installedProvider ? installedProvider->window() : nullptr; }

}  // namespace platform
