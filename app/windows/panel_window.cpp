/*
 * Builds a fixed tool window that shows the latest value and unit of each of the four channels in
 * large digits in the channel's colour, above a box for date and time. The constructor stacks four
 * sunken dark boxes 156 pixels apart and keeps each value and unit label in values_ and units_ for
 * the accessors. The clock labels are kept in ST_Data and ST_Czas, and nothing in this file writes
 * to any of them after construction.
 */
#include "windows/panel_window.h"

#include <QFrame>
#include <QLabel>

#include "windows/artwork.h"

namespace {
// Changes one palette role on a copy of the widget's palette and sets the copy back, since a
// widget's palette cannot be edited in place.
void Colour(QWidget *w, QPalette::ColorRole role, const QColor &c) {
  QPalette pal = w->palette();
  pal.setColor(role, c);
  w->setPalette(pal);
}

QLabel *Text(QWidget *parent, const char *name, const QString &text, QRect geometry, int pixelSize,
             bool bold, const QColor &colour, Qt::Alignment align) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  label->setAlignment(align);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  label->setFont(f);
  Colour(label, QPalette::WindowText, colour);
  return label;
}

QFrame *Box(QWidget *parent, QRect geometry) {
  auto *box = new QFrame(parent);
  box->setGeometry(geometry);
  box->setFrameShape(QFrame::Panel);
  box->setFrameShadow(QFrame::Sunken);
  // Auto-fill is needed for the dark Window colour to be painted behind the labels.
  box->setAutoFillBackground(true);
  Colour(box, QPalette::Window, QColor(64, 64, 64));
  return box;
}
}  // namespace

PanelWindow::PanelWindow(QWidget *parent) : QWidget(parent, Qt::Tool) {
  setObjectName("PanelCH");
  setWindowTitle("Panel");
  setFixedSize(202, 740);
  move(763, 0);
  setAutoFillBackground(true);
  Colour(this, QPalette::Window, palette().color(QPalette::Highlight));

  // The initial texts differ in length from channel to channel; they are the window's own.
  static const char *initialValues[] = {"-----------", "----------", "-----------", "----------"};
  static const char *captionNames[] = {"Label2", "Label3", "Label4", "Label5"};
  const int boxHeight = 150;
  for (int i = 0; i < 4; ++i) {
    const int channel = i + 1;
    const QColor colour = ChannelColour(i);
    // The boxes start at y 6, 162, 318 and 474, each 150 pixels high with a 6 pixel gap.
    QFrame *box = Box(this, QRect(6, 6 + i * (boxHeight + 6), 190, boxHeight));
    Text(box, captionNames[i], QString("CH_%1:").arg(channel), QRect(10, 8, 170, 24), 18, true,
         colour, Qt::AlignLeft | Qt::AlignVCenter);
    values_[i] = Text(box, qPrintable(QString("ST_CH%1wsk").arg(channel)), initialValues[i],
                      QRect(6, 46, 178, 48), 16, true, colour, Qt::AlignRight | Qt::AlignVCenter);
    units_[i] = Text(box, qPrintable(QString("L_CH%1jed").arg(channel)), "[      ]",
                     QRect(6, 104, 178, 28), 16, false, colour, Qt::AlignRight | Qt::AlignVCenter);
  }

  // The clock box starts at 6 + 4 × 156 = 630 and is 728 − 624 = 104 pixels high, leaving 6 pixels
  // at the bottom of the 740 pixel window.
  QFrame *clock = Box(this, QRect(6, 6 + 4 * (boxHeight + 6), 190, 728 - 4 * (boxHeight + 6)));
  ST_Data = Text(clock, "ST_Data", QString(), QRect(6, 10, 178, 24), 16, true, Qt::white,
                 Qt::AlignCenter);
  ST_Czas = Text(clock, "ST_Czas", QString(), QRect(6, 40, 178, 30), 16, true, Qt::white,
                 Qt::AlignCenter);
}
