// The about box.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Fixed 298 x 218 dialog centred on the screen; its caption follows `language` (1 Polish,
// 2 English), its labels are the same in both languages.
class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(int language, QWidget *parent = nullptr);

  QLabel *ProgramIcon;
  QLabel *ProductName;
  QLabel *Version;
  QLabel *Comments;
  QPushButton *OKButton;
};
