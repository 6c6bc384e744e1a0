/*
 * Produces the toolbar picture for an add-in tool. ToolIcon first tries a face file the add-in
 * names in its own folder, then matches the face name or the tool id to one of the hand-drawn
 * icons, and otherwise falls back to a grey button showing the id. Each drawing starts from
 * Canvas, a transparent 32-pixel square, and paints on it with an antialiased QPainter before
 * wrapping the pixmap in a QIcon.
 */
#include "tool_icons.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace sheet {

namespace {

constexpr int kSize = 32;  // drawn at 32 pixels, scaled down by the toolbar

// The fill is needed because a new QPixmap's contents are uninitialized; without it, stray pixels
// would show behind every icon's shapes.
QPixmap Canvas() {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A table with a green arrow coming down into it: data fetched into the sheet.
QIcon DownloadIcon() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(3.5, 15.5, 25, 14));
  p.setPen(QPen(QColor(120, 120, 120), 1));
  // The grid lines sit at y 20.5 and 25.5 and at x 11.5 and 19.5, which splits the 25 by 14 table
  // into three rows and three columns; the half-pixel offset centres each 1-pixel line on a pixel
  // row or column.
  for (int y : {20, 25}) p.drawLine(QPointF(4, y + 0.5), QPointF(28, y + 0.5));
  for (int x : {11, 19}) p.drawLine(QPointF(x + 0.5, 16), QPointF(x + 0.5, 29));
  // The shaft runs from x 13 to 19 down to y 10, then the head widens to x 8–24 and narrows to the
  // point (16, 19), which crosses the table's top edge at y 15.5.
  QPainterPath arrow;
  arrow.moveTo(13, 2);
  arrow.lineTo(19, 2);
  arrow.lineTo(19, 10);
  arrow.lineTo(24, 10);
  arrow.lineTo(16, 19);
  arrow.lineTo(8, 10);
  arrow.lineTo(13, 10);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(20, 90, 20), 1.2));
  p.setBrush(QColor(40, 160, 60));
  p.drawPath(arrow);
  return QIcon(pixmap);
}

// A sheet of paper with a pencil: compose a query.
QIcon ComposeIcon() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 60), 1.5));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(4.5, 3.5, 18, 25));
  p.setPen(QPen(QColor(70, 110, 200), 1.5));
  for (int y : {9, 14, 19}) p.drawLine(QPointF(8, y), QPointF(19, y));
  // Moving the origin to (22, 20) and turning it 45 degrees lets the pencil be drawn upright
  // around the origin; it lands tilted with its tip, which is drawn toward positive y, pointing
  // down and to the left over the page.
  p.translate(22, 20);
  p.rotate(45);
  p.setPen(QPen(QColor(90, 60, 20), 1));
  p.setBrush(QColor(240, 190, 40));
  p.drawRect(QRectF(-3, -12, 6, 16));
  QPainterPath tip;
  tip.moveTo(-3, 4);
  tip.lineTo(3, 4);
  tip.lineTo(0, 9);
  tip.closeSubpath();
  p.setBrush(QColor(230, 200, 160));
  p.drawPath(tip);
  return QIcon(pixmap);
}

// Three sliders: conversion options.
QIcon OptionsIcon() {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // These are the knob x positions, one per row; the rows are 9 pixels apart, so the y values are
  // 7.5, 16.5 and 25.5.
  const int knobs[] = {10, 22, 14};
  for (int i = 0; i < 3; ++i) {
    double y = 7.5 + i * 9;
    p.setPen(QPen(QColor(80, 80, 80), 2));
    p.drawLine(QPointF(4, y), QPointF(28, y));
    p.setPen(QPen(QColor(30, 60, 120), 1));
    p.setBrush(QColor(80, 130, 210));
    p.drawEllipse(QPointF(knobs[i], y), 3.5, 3.5);
  }
  return QIcon(pixmap);
}

// Any tool id without a drawing gets this icon, with the id centred in 11-pixel text on a rounded
// grey square, so id 7 shows "7".
QIcon NumberedIcon(int toolId) {
  QPixmap pixmap = Canvas();
  QPainter p(&pixmap);
  p.setPen(QColor(60, 60, 60));
  p.setBrush(QColor(230, 230, 230));
  p.drawRoundedRect(QRectF(2.5, 2.5, 27, 27), 4, 4);
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QString::number(toolId));
  return QIcon(pixmap);
}

}  // namespace

QIcon ToolIcon(int toolId, const QString& face, const std::filesystem::path& addInFolder) {
  if (!face.isEmpty()) {
    // std::filesystem joins the face to the folder, so an absolute face replaces the folder
    // entirely.
    QString beside = QString::fromStdString((addInFolder / face.toStdString()).string());
    QPixmap picture;
    // A missing file, or one that exists but does not load as an image, falls through to the
    // drawings.
    if (QFile::exists(beside) && picture.load(beside)) return QIcon(picture);
    // Only download.bmp, in any letter case, has a drawing of its own; any other face that cannot
    // be loaded is looked up by tool id below.
    if (face.compare("download.bmp", Qt::CaseInsensitive) == 0) return DownloadIcon();
  }
  // An empty face comes straight here: 194 gets the page and pencil, 206 the table and arrow, 172
  // the sliders, and any other id a numbered square.
  switch (toolId) {
    case 194: return ComposeIcon();
    case 206: return DownloadIcon();
    case 172: return OptionsIcon();
    default: return NumberedIcon(toolId);
  }
}

}  // namespace sheet
