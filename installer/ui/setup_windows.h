// The installer's windows. Each carries its form name as objectName
// (frmSetup1, frmWelcome, frmBegin, frmPath, frmPathQdx, frmDskSpace,
// frmCopy, frmMessage) and its controls theirs, so tests find them by name.
#pragma once

#include <QDialog>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/installation.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QComboBox;
class QProgressBar;
class QRadioButton;
class QTableWidget;

namespace installer {

// Asks the Exit question; on Yes shows the interrupted-setup message.
// True when the user chose to quit.
bool ConfirmExit(QWidget* parent, const std::string& title);

// The full-screen background: a blue-to-black gradient painted in bands of
// two pixel rows, the main title with its shadow, the maker's notice.
class SetupBackground : public QWidget {
 public:
  explicit SetupBackground(const std::string& mainTitle);

 protected:
  void paintEvent(class QPaintEvent* event) override;

 private:
  QString mainTitle_;
};

// A dialog whose close box and Exit button ask first.
class SetupDialog : public QDialog {
 public:
  SetupDialog(const char* name, const std::string& title, QWidget* parent);
  bool exited() const { return exited_; }
  void exitSetup();

 protected:
  void closeEvent(class QCloseEvent* event) override;
  void reject() override;

 private:
  std::string title_;
  bool exited_ = false;
};

class WelcomeDialog : public SetupDialog {
 public:
  WelcomeDialog(const std::string& title, QWidget* parent);
};

// The folder chooser: path (at most 240 characters), folders, drives.
// OK accepts only a valid, existing (or created on request) and writable
// folder.
class PathDialog : public QDialog {
 public:
  PathDialog(const char* name, const std::string& title, const std::filesystem::path& start, QWidget* parent);
  std::filesystem::path folder() const;
  void accept() override;

 private:
  void showFolder(const std::filesystem::path& folder);
  std::string title_;
  QLineEdit* path_;
  QListWidget* folders_;
  QComboBox* drives_;
};

class BeginDialog : public SetupDialog {
 public:
  BeginDialog(const SetupInfo& info, const InstallChoices& choices, QWidget* parent);
  InstallChoices choices() const { return choices_; }

 private:
  void chooseDestination();
  void chooseQueryFolder();
  void refresh();
  std::string title_;
  bool queryFolderChosen_ = false;
  InstallChoices choices_;
  QLabel* destDir_;
  QLabel* qdxDir_;
  QRadioButton* optDev_;
  QRadioButton* optRt_;
};

class DiskSpaceDialog : public SetupDialog {
 public:
  DiskSpaceDialog(const std::string& title, const std::vector<DriveSpace>& drives, QWidget* parent);
  DiskSpaceChoice choice() const { return choice_; }
  // "######0 K": kilobytes, right-aligned in eight places.
  static QString Kilobytes(uint64_t bytes);

 private:
  DiskSpaceChoice choice_ = DiskSpaceChoice::Exit;
};

// The progress of copying, and the message shown while a step runs.
class CopyWindow : public QWidget {
 public:
  explicit CopyWindow(const std::string& title);
  void show(const std::string& destFile, int percent);

 private:
  QLabel* file_;
  QProgressBar* progress_;
};

class MessageWindow : public QWidget {
 public:
  explicit MessageWindow(const std::string& title);
  void show(const std::string& text);

 private:
  QLabel* text_;
};

// The view of an installation with the windows above.
class WindowView : public InstallerView {
 public:
  WindowView(const std::string& title, QWidget* background);
  void showStatus(const std::string& text) override;
  void hideStatus() override;
  void copyProgress(const std::string& destFile, int percent) override;
  DiskSpaceChoice diskSpaceShort(const std::vector<DriveSpace>& drives) override;
  void wait(int milliseconds) override;

 private:
  std::string title_;
  QWidget* background_;
  CopyWindow copy_;
  MessageWindow message_;
};

}  // namespace installer
