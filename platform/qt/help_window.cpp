/*
 * Finds a help folder from a Windows-style name and shows its HTML topic pages in a browser
 * window. FindHelpFile converts the name with NativePath and then looks under the root of an
 * absolute path, or under the working folder and then WindowsDirectory(). Only the last component
 * is matched without regard to case. TopicFile picks the page for a context number and falls back
 * to the contents page. showTopic stores the folder as the browser's search path before loading,
 * and the Contents button reads that path back, so Contents does nothing until showTopic has run
 * once.
 */
#include "help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/data_root.h"
#include "platform/files.h"

namespace platform::qt {

namespace fs = std::filesystem;

namespace {

// The entry of a folder whose name equals name without regard to case.
fs::path EntryNoCase(const fs::path& folder, const std::string& name) {
  std::error_code error;
  // An exact match is tried first, which needs no scan and settles things when two entries differ
  // only in case.
  if (fs::exists(folder / name, error)) return folder / name;
  // An empty folder stands for the working folder. A missing or unreadable folder sets error,
  // which ends the loop, so the result is empty.
  for (fs::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
       it.increment(error)) {
    std::string entry = it->path().filename().string();
    // Names of different byte length can never match, so they are skipped before the byte-by-byte
    // compare.
    if (entry.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      // The cast to unsigned char keeps bytes above 127 valid for std::tolower; "help.hlp" matches
      // an entry "HELP.HLP".
      same = std::tolower(static_cast<unsigned char>(entry[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    }
    // The first entry in directory order wins when several match.
    if (same) return it->path();
  }
  return {};
}

fs::path FolderIfThere(const fs::path& folder, const fs::path& relative) {
  fs::path found = EntryNoCase(folder / relative.parent_path(), relative.filename().string());
  std::error_code error;
  // An entry that exists but is not a directory counts as not found.
  return !found.empty() && fs::is_directory(found, error) ? found : fs::path();
}

}  // namespace

fs::path FindHelpFile(std::string_view name) {
  fs::path path = NativePath(name);
  // A name ending in a separator has no file name and finds nothing.
  if (path.empty() || path.filename().empty()) return {};
  // For "/srv/docs/x.hlp", the root is "/" and the rest is "srv/docs/x.hlp"; only "x.hlp" is
  // matched without case.
  if (path.is_absolute()) return FolderIfThere(path.root_path(), path.relative_path());
  std::error_code error;
  // If current_path fails it yields an empty path, which EntryNoCase treats as the working folder;
  // the Windows folder is searched second.
  for (const fs::path& folder : {fs::current_path(error), WindowsDirectory()}) {
    if (fs::path found = FolderIfThere(folder, path); !found.empty()) return found;
  }
  return {};
}

fs::path TopicFile(const fs::path& helpFolder, uint32_t context) {
  // Context 0 skips the numbered lookup. Context 42 tries "42.html" and, if that is absent,
  // "contents.html".
  if (context != 0) {
    if (fs::path topic = EntryNoCase(helpFolder, std::to_string(context) + ".html"); !topic.empty()) return topic;
  }
  return EntryNoCase(helpFolder, "contents.html");
}

HelpWindow::HelpWindow() : browser_(new QTextBrowser(this)) {
  setObjectName("helpWindow");
  // Closing only hides the window, so the same HelpWindow is reused by later help requests.
  setAttribute(Qt::WA_DeleteOnClose, false);
  browser_->setObjectName("helpText");
  // Links are followed inside the browser; external links are not handed to the system.
  browser_->setOpenLinks(true);
  browser_->setOpenExternalLinks(false);
  auto* contents = new QPushButton(tr("&Contents"), this);
  auto* back = new QPushButton(tr("&Back"), this);
  auto* forward = new QPushButton(tr("&Forward"), this);
  auto* close = new QPushButton(tr("C&lose"), this);
  contents->setObjectName("helpContents");
  back->setObjectName("helpBack");
  forward->setObjectName("helpForward");
  close->setObjectName("helpClose");
  // Both history buttons start disabled; the signals connected below keep them in step with the
  // browser's history.
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(contents, &QPushButton::clicked, this, [this] {
    QStringList paths = browser_->searchPaths();
    // The first search path is the folder set by the last showTopic call.
    if (!paths.isEmpty()) showTopic(paths.front().toStdString(), 0);
  });
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  // Following a link inside the browser also updates the title.
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] { retitle(); });

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {contents, back, forward}) buttons->addWidget(button);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_);
  resize(560, 440);
}

void HelpWindow::showTopic(const fs::path& helpFolder, uint32_t context) {
  // The search path is set before loading, so relative links resolve in the folder and the
  // Contents button can find it again.
  browser_->setSearchPaths({QString::fromStdString(helpFolder.string())});
  fs::path topic = TopicFile(helpFolder, context);
  if (topic.empty()) {
    // The folder name is HTML-escaped because it is put into markup.
    browser_->setHtml(tr("<h3>No help topic</h3><p>The help file %1 has no topic for this subject.</p>")
                          .arg(QString::fromStdString(helpFolder.filename().string()).toHtmlEscaped()));
  } else {
    browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(topic.string())));
  }
  // Called directly so the title is refreshed even when only setHtml ran.
  retitle();
}

void HelpWindow::retitle() {
  QString topic = browser_->documentTitle();
  // A page without a title gets the plain window title.
  setWindowTitle(topic.isEmpty() ? tr("Norvane Help") : tr("Norvane Help - %1").arg(topic));
}

}  // namespace platform::qt
