// frmRequest, the composer's one window: a title band, eight pages shown one
// at a time, a column of commands, a status bar, and the condition panel
// that floats over pages 5 and 6. Every control carries its design name as
// objectName, so tests and readers find each one by it. The window edits the
// query model of the composer core through its operations and only shows
// what they leave behind.
#pragma once

#include <QFrame>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "composer/resources.h"
#include "composer/session.h"
#include "host_catalog.h"
#include "list_pick_box.h"
#include "list_texts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace nvquery {

class TabStopList;

// Help contexts of the help file.
namespace help {
inline constexpr const char* kFile = "NVQUERY.HLP";
inline constexpr uint32_t kGeneral = 1;
inline constexpr uint32_t kRecordCondition = 10;
inline constexpr uint32_t kGroupCondition = 12;
inline constexpr uint32_t kStatement = 14;
uint32_t ContextOfPage(int page);
}  // namespace help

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
  int panelMode() const { return panelMode_; }
  composer::ComposerSession& session() { return session_; }

  // The page switch every part of the window goes through (page 0: the
  // first activation).
  void showPage(int from, int to);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Building the window.
  void buildFrame();
  void buildPage1(QFrame* page);
  void buildPage2(QFrame* page);
  void buildPage3(QFrame* page);
  void buildPage4(QFrame* page);
  struct ConditionPage;
  void buildListPage(QFrame* page, int number, ConditionPage& controls);
  void buildPage8(QFrame* page);
  void buildConditionPanel();
  void applyCaptions();
  QString text(uint32_t id) const;
  QString emptyDescription() const;

  // Commands.
  void nextPage();
  void previousPage();
  void togglePreview();
  void loadQuery();
  void saveQuery();
  void showHelp(uint32_t context);
  void showStatement();
  void setCommandHelpContext(uint32_t context);
  void setCommandsEnabled(bool enabled);
  void refreshAfterLoad();
  void updateCaption();

  // Page 1 and the system list.
  void enterPage(int page);
  void readSystemList();
  void browseSystems();
  void restorePage1FromModel();
  void page1Changed();

  // Page 2 and the file listing.
  void listLibrary();
  void addFiles();
  void removeSelectedFile();
  void takeOverFiles();
  void refillSelectedFiles();

  // Page 3: the field catalog and the selected fields.
  bool updateFieldCatalog();
  void enterFieldsPage();
  void refreshSelectedFields();
  void addFields();
  void addFieldsOfHeader(int headerRow);
  void removeFields();
  void moveField(bool up);
  void selectedFieldClicked();
  void toggleFunctionPanel();
  void functionChosen();
  void removeFunction();
  void updateRemoveFunctionButton();
  std::vector<std::size_t> highlightedFieldNumbers() const;

  // Page 4: joins.
  void enterJoinPage();
  void leftFileChosen();
  void rightFileChosen();
  void addJoin();
  void removeJoin();
  void showJoin(int row);
  void refillJoins();
  void fillFieldList(QListWidget* list, int fileIndex);

  // Pages 5 and 6: conditions; page 7: sort keys.
  void fillConditionPage(int page);
  void refillConditions(int page);
  void conditionRemove(int page);
  void describeAvailable(int page);
  void describeCondition(int page);
  void describeField(int page, int number);
  void openPanel(int mode);
  void panelAdd();
  void closePanel();
  void fillSortPage();
  void refillSortKeys();
  void addSortKey();
  void toggleSortKey();
  void removeSortKey();
  void describeSortEntry(bool fromSortList);

  void setBusy(bool busy);
  void setDescription(QLabel* line, const std::string& ansiText);

  const composer::StringTable& strings_;
  composer::Messages& messages_;
  composer::ComposerSession& session_;
  HostCatalog& catalog_;
  void* handle_ = nullptr;
  ListLabels labels_;

  // Frame.
  QLabel* pnlTitle_ = nullptr;
  QLabel* logo_ = nullptr;
  std::array<QFrame*, 8> pages_{};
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

  // Page 1.
  QComboBox* cb1Systems_ = nullptr;
  QPushButton* btn1Chercher_ = nullptr;
  QCheckBox* chk1Header_ = nullptr;
  QCheckBox* chk1Size_ = nullptr;
  QCheckBox* chk1Prefix_ = nullptr;
  std::array<QRadioButton*, 3> opt1Join_{};
  QLineEdit* tb1Descrip_ = nullptr;

  // Page 2.
  ListPickBox* tb2Biblio_ = nullptr;
  TabStopList* lb2Find_ = nullptr;
  TabStopList* lb2Sel_ = nullptr;
  QLabel* txt2Descrip_ = nullptr;
  QPushButton* btn2Ajouter_ = nullptr;
  QPushButton* btn2Retirer_ = nullptr;

  // Page 3.
  TabStopList* lb3Fields_ = nullptr;
  TabStopList* lb3Sel_ = nullptr;
  QPushButton* btn3Ajouter_ = nullptr;
  QPushButton* btn3Retirer_ = nullptr;
  QPushButton* btnMoveUp_ = nullptr;
  QPushButton* btnMoveDown_ = nullptr;
  QPushButton* btn3Fonction_ = nullptr;
  QPushButton* btnBlank_ = nullptr;
  QFrame* pnl3Oper_ = nullptr;
  QListWidget* lb3Oper_ = nullptr;
  QLabel* txt3Descrip_ = nullptr;

  // Page 4.
  QComboBox* cb4FileL_ = nullptr;
  QComboBox* cb4FileR_ = nullptr;
  QComboBox* cb4Oper_ = nullptr;
  QListWidget* lb4FieldL_ = nullptr;
  QListWidget* lb4FieldR_ = nullptr;
  TabStopList* lb4Join_ = nullptr;
  QPushButton* btn4Ajouter_ = nullptr;
  QPushButton* btn4Retirer_ = nullptr;
  QLabel* txt4LeftDescrip_ = nullptr;
  QLabel* txt4RightDescrip_ = nullptr;

  // Pages 5 to 7 share one layout.
  struct ConditionPage {
    TabStopList* fields = nullptr;
    TabStopList* chosen = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QLabel* description = nullptr;
  };
  std::array<ConditionPage, 3> listPages_{};  // pages 5, 6, 7
  ConditionPage& listPage(int page) { return listPages_[static_cast<std::size_t>(page - 5)]; }

  // Page 8.
  QPlainTextEdit* tb8Stmt_ = nullptr;

  // Condition panel.
  QFrame* Child10_ = nullptr;
  QLabel* pnlCondTitle_ = nullptr;
  QLabel* txtFldName_ = nullptr;
  std::array<QRadioButton*, 7> optOper_{};
  QCheckBox* chkNot_ = nullptr;
  QRadioButton* optConst_ = nullptr;
  QRadioButton* optParam_ = nullptr;
  QRadioButton* optAnd_ = nullptr;
  QRadioButton* optOr_ = nullptr;
  QLineEdit* tbValue_ = nullptr;
  QPushButton* btnAdd_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QPushButton* btnCondHelp_ = nullptr;

  // Navigation and program state.
  int currentPage_ = 1;
  bool activated_ = false;
  uint32_t helpContext_ = help::kGeneral;
  bool helpOpened_ = false;
  bool systemListRetried_ = false;  // the wake-up flag
  // A host listing (systems, files or fields) is running: the host waits
  // let clicks in, and a second listing would mix its rows into this one.
  bool catalogBusy_ = false;
  bool restoringPage1_ = false;
  int panelMode_ = 0;
  std::size_t panelPosition_ = 0;
  std::vector<std::string> recentLibraries_;

  struct PreviewRecord {
    std::array<bool, 8> pageVisible{};
    bool load = false, previous = false, next = false, save = false;
    QString title, hint;
    uint32_t helpContext = help::kGeneral;
  };
  std::optional<PreviewRecord> preview_;
};

}  // namespace nvquery
