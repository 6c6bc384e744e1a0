// Page 2: a library's files (or a file's members) listed from the host, and
// the files the query reads from. The library box remembers the libraries
// listed lately (settings key userlib).
#pragma once

#include <string>
#include <vector>

#include "page.h"

class QPushButton;

namespace nvquery {

class ListPickBox;

class FilesPage : public Page {
  Q_OBJECT
 public:
  FilesPage(PageContext& context, QWidget* window);

  void enter();
  // Leaving for page 3 needs a chosen file.
  bool validateForNext();
  // The chosen files into the query, when they differ from its own.
  void takeOverFiles();
  // After a Load: the query's files chosen, nothing listed.
  void refillSelectedFiles();
  void clearListing();
  // Takes a file the field listing refused out of the chosen files.
  void removeFileAt(int row);

 signals:
  // A library was listed: the host answered.
  void hostConnected();
  // Save and the preview are possible (files chosen) or not (the last went).
  void saveAllowed(bool allowed);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void listLibrary();
  void addFiles();
  void removeSelectedFile();
  // The recent libraries as the box's list, the box showing that text.
  void showRecentLibraries(const QString& text);

  ListPickBox* tb2Biblio_ = nullptr;
  TabStopList* lb2Find_ = nullptr;
  TabStopList* lb2Sel_ = nullptr;
  QLabel* txt2Descrip_ = nullptr;
  QPushButton* btn2Ajouter_ = nullptr;
  QPushButton* btn2Retirer_ = nullptr;
  std::vector<std::string> recentLibraries_;
};

}  // namespace nvquery
