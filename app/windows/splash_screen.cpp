/*
 * Shows a borderless start-up window with an optional logo picture above a strip holding the small
 * program picture and the year, and closes it by itself. One file-level display time, 3000 ms
 * unless SetDisplayTime changes it, is read when each splash is made. A change therefore affects
 * only splashes made afterwards. A single-shot timer started in the constructor accepts the
 * dialog, so exec returns Accepted.
 */
#include "windows/splash_screen.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>

#include "windows/artwork.h"
#include "windows/window_placement.h"

namespace {
int displayTime = 3000;
}

void SplashScreen::SetDisplayTime(int milliseconds) {
  displayTime = milliseconds;
}
int SplashScreen::DisplayTime() {
  return displayTime;
}

SplashScreen::SplashScreen(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName("LogoForm");
  setWindowTitle("KALIX softweare");
  setFixedSize(802, 683);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(48, 48, 52));
  setPalette(pal);

  Rysunek = new QLabel(this);
  Rysunek->setObjectName("Rysunek");
  // The picture fills 800 x 600 inside a 1 pixel margin; the strip below starts at 601, and its 82
  // pixels end at the window's 683.
  Rysunek->setGeometry(1, 1, 800, 600);
  Rysunek->setAlignment(Qt::AlignCenter);
  QPixmap picture;
  // A missing or unreadable file leaves the picture area empty, as the user expects of an
  // optional logo.
  if (picture.load("Logo.bmp", "BMP")) Rysunek->setPixmap(picture);

  QWidget *strip = new QWidget(this);
  strip->setGeometry(0, 601, 802, 82);
  strip->setAutoFillBackground(true);
  QPalette stripPal = strip->palette();
  stripPal.setColor(QPalette::Window, QColor(64, 64, 64));
  strip->setPalette(stripPal);

  Image1 = new QLabel(strip);
  Image1->setObjectName("Image1");
  Image1->setGeometry(12, 8, 65, 65);
  Image1->setPixmap(ProgramPicture(65));

  Label2 = new QLabel("2011", strip);
  Label2->setObjectName("Label2");
  Label2->setGeometry(700, 28, 80, 28);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QFont yearFont = Label2->font();
  yearFont.setItalic(true);
  yearFont.setPixelSize(18);
  Label2->setFont(yearFont);
  QPalette yearPal = Label2->palette();
  yearPal.setColor(QPalette::WindowText, QColor(192, 192, 192));
  Label2->setPalette(yearPal);

  closeTimer = new QTimer(this);
  closeTimer->setObjectName("Timer1");
  closeTimer->setSingleShot(true);
  closeTimer->setInterval(displayTime);
  connect(closeTimer, &QTimer::timeout, this, &QDialog::accept);
  closeTimer->start();

  CentreOn(*this, nullptr);
}
