/*
 * Draws the program's pictures with QPainter at any requested size, so every length is a fraction
 * of the side s. ProgramPicture paints a rounded dark face, a black screen with a dotted grid, two
 * sine traces and four coloured dots; ProgramIcon gathers it at six sizes. Channel colours come
 * from one fixed table of four.
 */
#include "windows/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>

QColor ChannelColour(int index) {
  static const std::array<QColor, 4> colours = {QColor(0, 255, 0), QColor(255, 0, 255),
                                                QColor(0, 255, 255), QColor(255, 255, 0)};
  // at() throws std::out_of_range for an index outside 0 to 3 instead of reading past the table.
  return colours.at(static_cast<size_t>(index));
}

QPixmap ProgramPicture(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  const QRectF face(s * 0.04, s * 0.04, s * 0.92, s * 0.92);

  QLinearGradient body(face.topLeft(), face.bottomLeft());
  body.setColorAt(0, QColor(70, 74, 82));
  body.setColorAt(1, QColor(22, 24, 28));
  // Pen widths have a floor so small icons still show strokes: at size 16, s/40 is 0.4, raised to
  // 1.
  p.setPen(QPen(QColor(150, 155, 165), std::max(1.0, s / 40)));
  p.setBrush(body);
  p.drawRoundedRect(face, s * 0.16, s * 0.16);

  // The screen with a faint grid.
  const QRectF screen = face.adjusted(s * 0.12, s * 0.14, -s * 0.12, -s * 0.30);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  p.drawRoundedRect(screen, s * 0.04, s * 0.04);
  p.setPen(QPen(QColor(80, 80, 80), std::max(0.5, s / 120), Qt::DotLine));
  for (int i = 1; i < 4; ++i) {
    // i runs 1 to 3, giving the three inner lines that split the screen into quarters each way.
    const qreal x = screen.left() + screen.width() * i / 4;
    const qreal y = screen.top() + screen.height() * i / 4;
    p.drawLine(QPointF(x, screen.top()), QPointF(x, screen.bottom()));
    p.drawLine(QPointF(screen.left(), y), QPointF(screen.right(), y));
  }

  // Two traces in channel colours.
  auto trace = [&](int channel, qreal phase, qreal amplitude, qreal level) {
    QPainterPath path;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
      const qreal t = static_cast<qreal>(i) / steps;
      const qreal x = screen.left() + screen.width() * t;
      // level is the trace's middle as a fraction of screen height; the last factor grows from 0.4
      // to 1 across t, so the wave widens to the right, e.g. at t = 1 channel 0 swings up to 0.28
      // either side of 0.55.
      const qreal y =
          screen.top() +
          screen.height() * (level - amplitude * std::sin(6.0 * t + phase) * (0.4 + 0.6 * t));
      if (i == 0)
        path.moveTo(x, y);
      else
        path.lineTo(x, y);
    }
    p.setPen(QPen(ChannelColour(channel), std::max(1.0, s / 28), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  };
  trace(0, 0.0, 0.28, 0.55);
  trace(2, 1.7, 0.18, 0.45);

  // Four terminal dots below the screen, one per channel.
  const qreal dot = s * 0.085;
  for (int i = 0; i < 4; ++i) {
    const qreal cx = face.left() + face.width() * (0.2 + 0.2 * i);
    const qreal cy = face.bottom() - s * 0.15;
    p.setPen(QPen(QColor(30, 30, 30), std::max(0.5, s / 80)));
    p.setBrush(ChannelColour(i));
    p.drawEllipse(QPointF(cx, cy), dot / 2, dot / 2);
  }
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(ProgramPicture(size));
  return icon;
}
