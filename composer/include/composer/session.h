// The composer's program state around the query model: the remembered query
// file path, the window caption, the help and query directories (one of
// which is always the working directory), and the Load and Save operations
// with their messages and settings. The window calls these and only shows
// what they leave behind.
#pragma once

#include <string>
#include <string_view>

#include "composer/query_model.h"
#include "composer/resources.h"

namespace composer {

struct Directories {
  std::string help;   // working directory whenever no file dialog is open
  std::string query;  // working directory while a file dialog is open

  // HelpPath and QdxPath of the settings file, each cut at its first NUL,
  // trimmed, and without a trailing backslash (or slash).
  static Directories FromSettings();
};

// The file name of a path up to its first dot: C:\QUERIES\SALES.QDX and
// /data/SALES.QDX both give SALES.
std::string BaseName(std::string_view path);

// The caption for a query file: "Norvane - SALES", or "Norvane" without one.
std::string WindowCaption(std::string_view baseName);

class ComposerSession {
 public:
  ComposerSession(Messages& messages, Directories directories);

  QueryModel& model() { return model_; }
  const QueryModel& model() const { return model_; }
  const std::string& rememberedPath() const { return rememberedPath_; }
  const std::string& caption() const { return caption_; }
  const Directories& directories() const { return directories_; }

  // Working directory changes around the file dialogs. A query directory
  // that cannot be entered gives warning 1715; the help directory's failures
  // are ignored. An empty directory changes nothing.
  void toQueryDirectory();
  void toHelpDirectory();

  // The Save command's checks before its dialog opens: composes the
  // statement, then refuses a statement too long (warning 1716) or a query
  // without selected field (beep, information 1719).
  bool checkBeforeSave();

  // Writes the query to path (cut at its first NUL, trimmed, file name in
  // upper case). The file is written beside the target under a temporary
  // name and renamed over it, so a failed write leaves any old file whole.
  bool writeQueryFile(std::string_view path);

  // Replaces the query by the file's content (messages 1701 and 1714).
  bool readQueryFile(const std::string& path);

  // The Load dialog was cancelled.
  void loadCancelled();

 private:
  bool composeFittingStatement();
  void afterFileOperation(const std::string& path);
  void warnOfUnjoinedFiles();

  Messages& messages_;
  Directories directories_;
  QueryModel model_;
  std::string rememberedPath_;
  std::string caption_ = kProductTitle;
};

}  // namespace composer
