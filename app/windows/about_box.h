// The about box (the design's "AboutBox" form).
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Fixed 298 x 218 dialog centred on the screen; its caption follows `language` (1 Polish,
// 2 English), its labels are the same in both languages.
class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(int language, QWidget *parent = nullptr);

  QLabel *ProgramIcon;
  QLabel *ProductName;
  QLabel *Version;
  QLabel *Comments;
  QPushButton *OKButton;
};
