// Every page of frmRequest rendered offscreen with the join example loaded:
// no caption is cut off by its control. With NORVANE_PICTURE_DIR set, the
// pictures are written there as PNG files (page1.png ... page8.png,
// preview.png, panel.png) for a person to look at.
#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <cstdlib>
#include <fstream>

#include "composer/query_file.h"
#include "fixtures.h"
#include "window_fixture.h"

namespace nvquery::testing {
namespace {

// Grabs the window at each step, saves the image when asked, and checks that the captions fit.
class PicturesTest : public WindowTest {
 protected:
  void picture(const std::string& name) {
    // grab renders the window as it is, offscreen included; a null pixmap fails the test.
    const QPixmap pixmap = window_->grab();
    EXPECT_FALSE(pixmap.isNull());
    if (const char* folder = std::getenv("NORVANE_PICTURE_DIR")) {
      // Images are written only when the variable is set, but the captions are checked every time.
      pixmap.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
    }
    checkCaptionsFit(name);
  }

  // Every visible caption fits in its control.
  void checkCaptionsFit(const std::string& shown) {
    for (QWidget* widget : window_->findChildren<QWidget*>()) {
      // Hidden widgets, such as the other pages' controls, are skipped.
      if (!widget->isVisible()) continue;
      QString caption;
      int room = widget->width();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        caption = button->text();
        // Room is reduced by 20 pixels for a check mark or option circle and by 4 for a push
        // button's frame.
        room -= qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ? 20 : 4;
      } else if (auto* label = qobject_cast<QLabel*>(widget); label && label->property("tag").isValid()) {
        caption = label->text();
      } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        caption = group->title();
        // A group box loses 16 pixels of its width around its title.
        room -= 16;
      }
      // The mnemonic '&' is not drawn, so it is left out of the measurement.
      caption.remove('&');
      if (caption.isEmpty()) continue;
      EXPECT_LE(widget->fontMetrics().horizontalAdvance(caption), room)
          << shown << ": " << widget->objectName().toStdString() << " \"" << caption.toStdString() << "\"";
    }
  }
};

TEST_F(PicturesTest, EveryPageShowsItsCaptionsWhole) {
  openWindow(LinkedCatalog());
  composer::QueryModel query = composer::testing::OrdersQuery();
  query.composeStatement();
  const std::filesystem::path file = queryDir_ / "ORDERS.QDX";
  // The example query is written as a query file and then imported through the file dialog
  // answered below.
  std::ofstream(file, std::ios::binary) << composer::FormatQueryFile(query.data());
  // Must come before the click, so that the queued answer runs once the modal dialog is open.
  answerFileDialog(file);
  click("btnIMPORT");
  picture("page1");
  next();
  listLibrary("QGPL");
  clickEntry("lb2Find", "ORDERS");
  picture("page2");
  next();
  clickRow("lb3Sel", 2);
  picture("page3");
  next();
  clickRow("lb4Join", 0);
  picture("page4");
  next();
  picture("page5");
  // Adding a condition on T1.Name opens the value panel; after its picture, Cancel closes it.
  clickEntry("lb5Fields", "T1.Name");
  click("btn5Ajouter");
  typeInto("tbValue", "A");
  picture("panel");
  click("btnCancel");
  next();
  picture("page6");
  next();
  picture("page7");
  next();
  picture("page8");
  // Back on page 7, the SQL preview is opened for the last picture.
  previous();
  click("btnSQL");
  picture("preview");
}

}  // namespace
}  // namespace nvquery::testing
