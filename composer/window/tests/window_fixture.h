// The composer's window against the host stand-in: a fresh data root, the
// sample host over loopback with three systems (HOSTA and SOCKHOST on the
// database server, APPCHOST over APPC), the query and help folders in
// NVD.INI, and frmRequest shown offscreen and driven by object name.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "composer/resources.h"
#include "composer/session.h"
#include "demo_environment.h"
#include "host_catalog.h"
#include "platform/ui.h"
#include "request_window.h"
#include "testsupport/temp_home.h"

namespace nvquery::testing {

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds and shows the window over that catalog (LinkedCatalog() unless
  // a test wraps it).
  void openWindow(HostCatalog& catalog);

  template <typename Widget>
  Widget* find(const char* name) const {
    auto* widget = window_->findChild<Widget*>(QString::fromLatin1(name));
    if (widget == nullptr) ADD_FAILURE() << "no control named " << name;
    return widget;
  }
  QListWidget* list(const char* name) const { return find<QListWidget>(name); }

  void click(const char* name);
  void next() { click("btnSUIVANT"); }
  void previous() { click("btnPRECEDENT"); }
  // Rows of a list, by the text before the entry's first TAB.
  int rowOf(const char* listName, const QString& firstColumn) const;
  void clickRow(const char* listName, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void doubleClickRow(const char* listName, int row);
  void clickEntry(const char* listName, const QString& firstColumn) { clickRow(listName, rowOf(listName, firstColumn)); }
  void typeInto(const char* name, const QString& text);
  void chooseSystem(const QString& system);
  void listLibrary(const QString& library);
  void addFile(const QString& library, const QString& file);
  // Adds the catalog fields of that name, in order, from page 3's list
  // (the n-th entry of that name for a name that two files hold).
  void addField(const QString& name, int occurrence = 0);

  // Answers the next file dialog with that path (accepted), or cancels it.
  void answerFileDialog(const std::filesystem::path& path);
  void cancelFileDialog();

  std::vector<std::string> messageTexts() const;
  std::string lastMessage() const;
  std::string text(uint32_t id) const { return strings_.loadString(id); }

  testsupport::TempHome home_;
  std::unique_ptr<nvclient::DemoEnvironment> host_;
  std::filesystem::path queryDir_;
  std::filesystem::path helpDir_;
  platform::ScriptedUiProvider ui_;
  std::unique_ptr<platform::ScopedUiProvider> uiScope_;
  composer::StringTable strings_;
  std::unique_ptr<composer::Messages> messages_;
  std::unique_ptr<composer::ComposerSession> session_;
  std::unique_ptr<RequestWindow> window_;
};

}  // namespace nvquery::testing
