#include "tab_stop_list.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

#include "platform/codepage.h"
#include "twips.h"

namespace nvquery {

namespace {

constexpr int kMinimumGap = 4;  // pixels between two columns

// Draws each TAB-separated column at the next tab stop past the text before
// it, as a list box with tab stops does; past the last stop, columns follow
// at the default spacing of 8 dialog units.
class TabStopDelegate : public QStyledItemDelegate {
 public:
  explicit TabStopDelegate(TabStopList* list) : QStyledItemDelegate(list), list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    painter->setFont(opt.font);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect r = opt.rect.adjusted(2, 0, 0, 0);
    forEachColumn(text, opt.fontMetrics, [&](const QString& column, int x) {
      painter->drawText(QRect(r.left() + x, r.top(), r.width() - x + 1000, r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, column);
    });
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString text = index.data(Qt::DisplayRole).toString();
    int end = 0;
    forEachColumn(text, option.fontMetrics,
                  [&](const QString& column, int x) { end = x + option.fontMetrics.horizontalAdvance(column); });
    return {end + 6, option.fontMetrics.height() + 2};
  }

 private:
  template <typename Draw>
  void forEachColumn(const QString& text, const QFontMetrics& metrics, Draw draw) const {
    const std::vector<int>& stops = list_->tabStopPixels();
    const int spacing = DialogUnitsToPixels(8, list_->font());
    int x = 0;
    bool first = true;
    for (const QString& column : text.split('\t')) {
      if (!first) {
        // A column that ran up to a stop moves on to the next one, so that
        // two columns never touch (fonts here are wider than the design's).
        const int from = x + kMinimumGap;
        const auto next = std::find_if(stops.begin(), stops.end(), [from](int stop) { return stop >= from; });
        x = next != stops.end() ? *next : (from / spacing + 1) * spacing;
      }
      first = false;
      draw(column, x);
      x += metrics.horizontalAdvance(column);
    }
  }

  TabStopList* list_;
};

}  // namespace

TabStopList::TabStopList(const char* objectName, QWidget* parent) : QListWidget(parent) {
  setObjectName(objectName);
  setItemDelegate(new TabStopDelegate(this));
  setUniformItemSizes(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TabStopList::setTabStops(std::vector<int> dialogUnits) {
  stops_.clear();
  for (int units : dialogUnits) stops_.push_back(DialogUnitsToPixels(units, font()));
  doItemsLayout();
}

void TabStopList::addEntry(const std::string& ansiText, int number) {
  auto* item = new QListWidgetItem(QString::fromStdString(platform::AnsiToUtf8(ansiText)), this);
  item->setData(Qt::UserRole, number);
}

std::string TabStopList::entryText(int row) const {
  const QListWidgetItem* it = item(row);
  return it ? platform::Utf8ToAnsi(it->text().toStdString()) : std::string();
}

int TabStopList::entryNumber(int row) const {
  const QListWidgetItem* it = item(row);
  return it ? it->data(Qt::UserRole).toInt() : 0;
}

std::vector<int> TabStopList::highlightedRows() const {
  std::vector<int> rows;
  for (int row = 0; row < count(); ++row) {
    if (item(row)->isSelected()) rows.push_back(row);
  }
  return rows;
}

void TabStopList::clearHighlights() {
  // A single-choice list then has no current entry either.
  if (selectionMode() == QAbstractItemView::SingleSelection) setCurrentItem(nullptr);
  clearSelection();
}

}  // namespace nvquery
