// frmRequest, the composer's one window: a title band, eight pages shown one
// at a time, a column of commands, a status bar, and the condition panel
// that floats over pages 5 and 6. Each page is a class of its own with its
// controls and their handlers; the window keeps the page flow (Previous,
// Next, the pages a query skips, the preview), Load and Save, help and
// closing, and the query model it shares with the pages. Every control
// carries its design name as objectName, so tests and readers find each
// one by it.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>

#include "composer/resources.h"
#include "composer/session.h"
#include "help_contexts.h"
#include "host_catalog.h"
#include "page.h"

class QLabel;
class QPushButton;

namespace nvquery {

class ConditionPage;
class ConditionPanel;
class FieldsPage;
class FilesPage;
class JoinsPage;
class SortPage;
class StatementPage;
class SystemPage;

class RequestWindow : public QWidget {
  Q_OBJECT
 public:
  RequestWindow(const composer::StringTable& strings, composer::Messages& messages,
                composer::ComposerSession& session, HostCatalog& catalog, QWidget* parent = nullptr);

  // The handle the window is known by in the platform's window registry
  // (null until registered); messages and catalog calls name it as owner.
  void setWindowHandle(void* handle);
  ~RequestWindow() override;

  int currentPage() const { return currentPage_; }
  bool previewOn() const { return preview_.has_value(); }
  bool panelOpen() const;
  int panelMode() const;
  composer::ComposerSession& session() { return context_.session; }

  // The page switch every part of the window goes through (page 0: the
  // first activation).
  void showPage(int from, int to);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Building the window.
  void buildFrame();
  void buildPages();
  void connectPages();
  void applyCaptions();

  // Commands.
  void nextPage();
  void previousPage();
  void enterPage(int page);
  void enterFieldsPage();
  void togglePreview();
  void loadQuery();
  void saveQuery();
  void showHelp(uint32_t context);
  void setCommandsEnabled(bool enabled);
  void refreshAfterLoad();
  void updateCaption();
  ConditionPage* conditionPage(int page) const { return page == 5 ? recordConditions_ : groupConditions_; }

  PageContext context_;

  // Frame.
  QLabel* pnlTitle_ = nullptr;
  QLabel* logo_ = nullptr;
  QPushButton* btnHELP_ = nullptr;
  QPushButton* btnSQL_ = nullptr;
  QPushButton* btnPRECEDENT_ = nullptr;
  QPushButton* btnSUIVANT_ = nullptr;
  QPushButton* btnIMPORT_ = nullptr;
  QPushButton* btnSAVE_ = nullptr;
  QPushButton* btnQUIT_ = nullptr;
  QLabel* pnlInfoIn_ = nullptr;
  QLabel* pnlWORKING_ = nullptr;
  QLabel* pnlConnect_ = nullptr;
  QLabel* pnlSysname_ = nullptr;

  // The pages, 1 to 8, and the condition panel.
  std::array<Page*, 8> pages_{};
  SystemPage* system_ = nullptr;
  FilesPage* files_ = nullptr;
  FieldsPage* fields_ = nullptr;
  JoinsPage* joins_ = nullptr;
  ConditionPage* recordConditions_ = nullptr;
  ConditionPage* groupConditions_ = nullptr;
  SortPage* sort_ = nullptr;
  StatementPage* statement_ = nullptr;
  ConditionPanel* panel_ = nullptr;

  // Navigation and program state.
  int currentPage_ = 1;
  bool activated_ = false;
  uint32_t helpContext_ = help::kGeneral;
  bool helpOpened_ = false;

  struct PreviewRecord {
    std::array<bool, 8> pageVisible{};
    bool load = false, previous = false, next = false, save = false;
    QString title, hint;
    uint32_t helpContext = help::kGeneral;
  };
  std::optional<PreviewRecord> preview_;
};

}  // namespace nvquery
