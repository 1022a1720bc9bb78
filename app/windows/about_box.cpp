/*
 * Builds the fixed about dialog in code: a sunken panel holding the drawn program icon and three
 * captions, and an OK button that accepts the dialog. One helper makes each caption and sets its
 * geometry, pixel size, italics and colour through the label's own font and palette. Only the
 * window title follows the language.
 */
#include "windows/about_box.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "windows/artwork.h"
#include "windows/window_placement.h"

namespace {
// Copies the label's current font and palette and changes only size, italics and text colour, so
// everything else inherited from the parent stays.
QLabel *Caption(QWidget *parent, const char *name, const QString &text, QRect geometry,
                int pixelSize, bool italic, const QColor &colour) {
  auto *label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  QFont f = label->font();
  f.setPixelSize(pixelSize);
  f.setItalic(italic);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
  return label;
}
}  // namespace

AboutBox::AboutBox(int language, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("AboutBox");
  setWindowTitle(language == 2 ? "About..." : "O programie...");
  setFixedSize(298, 218);
  // Without auto-fill the dark Window colour set next would not be painted behind the children.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(64, 64, 64));
  setPalette(pal);

  auto *panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setGeometry(8, 8, 282, 161);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);

  ProgramIcon = new QLabel(panel);
  ProgramIcon->setObjectName("ProgramIcon");
  ProgramIcon->setGeometry(12, 12, 64, 64);
  ProgramIcon->setPixmap(ProgramPicture(64));

  ProductName =
      Caption(panel, "ProductName", "Kalix", QRect(96, 16, 170, 28), 20, false, Qt::white);
  // Bold is added after Caption because the helper sets only size and italics.
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);
  Version = Caption(panel, "Version", "v 1.1", QRect(96, 50, 170, 20), 13, false, Qt::white);
  Comments =
      Caption(panel, "Comments", "2011", QRect(12, 124, 254, 20), 13, true, QColor(192, 192, 192));

  OKButton = new QPushButton("OK", this);
  OKButton->setObjectName("OKButton");
  OKButton->setGeometry(111, 180, 75, 28);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  CentreOn(*this, nullptr);
}
