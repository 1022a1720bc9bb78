// The splash window shown at start-up before the login (the design's "LogoForm" form).
#pragma once

#include <QDialog>

class QLabel;
class QTimer;

// Borderless 802 x 683 window centred on the desktop: the picture "Logo.bmp" from the current
// directory (left empty when the file is missing or unreadable) above a strip with the small
// logo and the year. It closes itself with the result OK after the display time.
class SplashScreen : public QDialog {
  Q_OBJECT
 public:
  explicit SplashScreen(QWidget *parent = nullptr);

  // How long the splash stays up, in milliseconds (3000). Tests shorten it.
  static void SetDisplayTime(int milliseconds);
  static int DisplayTime();

  QLabel *Rysunek;
  QLabel *Image1;
  QLabel *Label2;
  QTimer *closeTimer;
};
