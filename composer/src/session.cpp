/*
 * ComposerSession connects the query model to query files, settings and user messages. Writing
 * composes the statement, checks that it fits and replaces the target file. Reading fills the
 * model and reports a newer or unreadable file. Every path out of writeQueryFile and
 * readQueryFile, successful or not, ends in the help directory. A successful file operation marks
 * the model unchanged, remembers the path, stores its base name in the settings and updates the
 * window caption.
 */
#include "composer/session.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>

#include "composer/query_file.h"
#include "platform/file_replacement.h"
#include "settings/settings.h"

namespace composer {

namespace fs = std::filesystem;

namespace {

// Cuts at the first NUL, then trims blanks.
std::string CutAtNulAndTrim(std::string_view text) {
  return std::string(TrimBlanks(text.substr(0, text.find('\0'))));
}

std::string DirectorySetting(settings::Key key) {
  std::string value = CutAtNulAndTrim(settings::Read(key));
  // A trailing slash or backslash is dropped unless it is the only character. For example,
  // "C:\QDX\" becomes "C:\QDX", while "/" stays.
  if (value.size() > 1 && (value.back() == '\\' || value.back() == '/')) value.pop_back();
  return value;
}

// Only the file name is put in upper case: the folders of a Linux path are
// case-sensitive and must stay as the dialog gave them.
fs::path UpperCaseFileName(const std::string& path) {
  fs::path p(path);
  std::string name = p.filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return p.parent_path() / name;
}

// Written beside the target, flushed to disk and renamed over it.
bool ReplaceFile(const fs::path& target, const std::string& bytes) {
  // The error text is gathered but not passed on; the caller sees only false.
  std::string error;
  const auto replacement = platform::FileReplacement::Begin(target, &error);
  return replacement && replacement->write(bytes, &error) && replacement->commit(&error);
}

}  // namespace

Directories Directories::FromSettings() {
  return {DirectorySetting(settings::Key::HelpPath), DirectorySetting(settings::Key::QdxPath)};
}

// Takes the part after the last slash or backslash, up to its first dot. For example,
// "C:\q\SALES.QDX" gives "SALES" and "a.b.c" gives "a".
std::string BaseName(std::string_view path) {
  const auto slash = path.find_last_of("\\/");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return std::string(name.substr(0, name.find('.')));
}

std::string WindowCaption(std::string_view baseName) {
  std::string caption = kProductTitle;
  if (!baseName.empty()) caption += " - " + std::string(baseName);
  return caption;
}

ComposerSession::ComposerSession(Messages& messages, Directories directories)
    : messages_(messages), directories_(std::move(directories)) {}

void ComposerSession::toQueryDirectory() {
  // If the directory cannot be entered, the user is warned and the current directory is left as it
  // was.
  if (directories_.query.empty()) return;
  std::error_code error;
  fs::current_path(directories_.query, error);
  if (error) messages_.warning(strings::kQueryDirectoryUnreachable);
}

void ComposerSession::toHelpDirectory() {
  if (directories_.help.empty()) return;
  std::error_code ignored;
  fs::current_path(directories_.help, ignored);
}

bool ComposerSession::composeFittingStatement() {
  // length counts the text plus 2. For example, a text two characters shorter than the field width
  // just fits.
  if (model_.composeStatement().length <= static_cast<int32_t>(kStatementFieldWidth)) return true;
  messages_.warning(strings::kStatementTooLong);
  return false;
}

bool ComposerSession::checkBeforeSave() {
  // Composing first makes the check see the current statement; a model without selected fields is
  // refused afterwards.
  if (!composeFittingStatement()) return false;
  if (model_.data().selected.empty()) {
    messages_.information(strings::kNoSelectedField);
    return false;
  }
  return true;
}

bool ComposerSession::writeQueryFile(std::string_view requestedPath) {
  const std::string path = CutAtNulAndTrim(requestedPath);
  if (path.empty()) {
    messages_.warning(strings::kNoFileName);
    toHelpDirectory();
    return false;
  }
  // The statement written must be the model's own, and one that fits.
  if (!composeFittingStatement()) {
    toHelpDirectory();
    return false;
  }
  const fs::path target = UpperCaseFileName(path);
  if (!ReplaceFile(target, FormatQueryFile(model_.data()))) {
    messages_.warning(strings::kCannotWrite);
    toHelpDirectory();
    return false;
  }
  // The user chose to replace the file at the path as given; where upper
  // casing made that another file, it goes now that the new one is whole.
  std::error_code error;
  // The error_code overloads keep a failing check from throwing, and an existence check that fails
  // skips the removal.
  if (fs::path(path) != target && fs::exists(path, error) && !fs::equivalent(path, target, error)) {
    fs::remove(path, error);
  }
  afterFileOperation(target.string());
  // The unjoined-files warning comes only after a successful save.
  warnOfUnjoinedFiles();
  return true;
}

bool ComposerSession::readQueryFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened is reported as unreadable.
  const ReadOutcome outcome = in ? ReadQueryContent(in, model_) : ReadOutcome::Malformed;
  if (outcome == ReadOutcome::NewerVersion) {
    messages_.failure(strings::kNewerVersion);
    toHelpDirectory();
    return false;
  }
  if (outcome == ReadOutcome::Malformed) {
    model_.markUnchanged();
    messages_.failure(strings::kCannotRead);
    toHelpDirectory();
    return false;
  }
  afterFileOperation(path);
  return true;
}

void ComposerSession::loadCancelled() {
  model_.markUnchanged();
  toHelpDirectory();
}

void ComposerSession::afterFileOperation(const std::string& path) {
  model_.markUnchanged();
  rememberedPath_ = path;
  const std::string base = BaseName(path);
  settings::Write(settings::Key::QdxName, base);
  caption_ = WindowCaption(base);
  toHelpDirectory();
}

// Warns when fewer distinct files appear in joins than the query has. For example, three files
// with the one join 0–1 give two joined files, fewer than three, so the warning shows. Only the
// count is compared, not whether the joins connect all the files.
void ComposerSession::warnOfUnjoinedFiles() {
  const QueryData& q = model_.data();
  if (q.files.size() < 2) return;
  std::set<int16_t> joined;
  for (const Join& j : q.joins) {
    joined.insert(j.leftFile);
    joined.insert(j.rightFile);
  }
  if (joined.size() < q.files.size()) messages_.information(strings::kFilesNotJoined);
}

}  // namespace composer
