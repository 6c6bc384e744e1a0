// nvhelp-check FOLDER...: checks help files (folders of HTML topics) before
// they ship: a contents page, topic names that are context numbers, a title
// in every topic, and links and pictures that stay inside the folder and
// exist. Prints one line per problem; exits 1 when there was any.
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdio>

namespace {

int problems = 0;

void Report(const QString& file, const QString& why) {
  std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(why));
  ++problems;
}

bool IsTopicName(const QString& base) {
  if (base == "contents") return true;
  bool number = false;
  uint context = base.toUInt(&number);
  return number && context > 0 && QString::number(context) == base;
}

void CheckTopic(const QDir& folder, const QString& name) {
  QString path = folder.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return Report(path, "cannot be read");
  QString html = QString::fromUtf8(file.readAll());
  QTextDocument document;
  document.setHtml(html);
  if (document.metaInformation(QTextDocument::DocumentTitle).trimmed().isEmpty()) {
    Report(path, "has no <title> (the help window shows it in its caption)");
  }
  static const QRegularExpression reference(R"((?:href|src)\s*=\s*"([^"#]*)[^"]*")",
                                            QRegularExpression::CaseInsensitiveOption);
  for (auto it = reference.globalMatch(html); it.hasNext();) {
    QString target = it.next().captured(1);
    if (target.isEmpty() || target.contains("://") || target.startsWith("mailto:")) continue;
    if (target.contains("..") || target.startsWith('/')) {
      Report(path, "refers outside its help file: " + target);
    } else if (!QFileInfo::exists(folder.filePath(target))) {
      Report(path, "refers to a missing file: " + target);
    }
  }
}

void CheckHelpFile(const QString& path) {
  QDir folder(path);
  if (!folder.exists()) return Report(path, "is not a folder");
  if (!QFileInfo::exists(folder.filePath("contents.html"))) Report(path, "has no contents.html (context 0)");
  for (const QString& name : folder.entryList({"*.html", "*.htm"}, QDir::Files)) {
    if (!IsTopicName(QFileInfo(name).completeBaseName())) {
      Report(folder.filePath(name), "is not named contents.html or <context number>.html (a page only linked to "
                                    "is fine; it is checked all the same)");
      --problems;  // a note, not a fault
    }
    CheckTopic(folder, name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Laying out a page needs fonts, not a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  QStringList folders = application.arguments().mid(1);
  if (folders.isEmpty() || folders.front() == "--help") {
    std::printf("usage: nvhelp-check HELPFOLDER...\n"
                "Checks help files (folders of HTML topics: contents.html, <context>.html).\n");
    return folders.isEmpty() ? 2 : 0;
  }
  for (const QString& folder : folders) CheckHelpFile(folder);
  return problems == 0 ? 0 : 1;
}
