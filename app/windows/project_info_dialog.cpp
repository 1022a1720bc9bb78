/*
 * Shows, in a fixed dark window, who is logged in, the description of each of the four channels
 * and seven identification texts of the unit. When a project is open, it also shows the project's
 * date, start time, user and sample count. The constructor first builds every label with a fixed
 * caption, then fills them from the Session, UnitConnection, Measurement and Project as they stand
 * at that moment. Later changes to those are not followed. setLanguage relabels the captions, and
 * the OK button only accepts the dialog.
 */
#include "windows/project_info_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "measurement/clock_text.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/artwork.h"
#include "windows/window_placement.h"

namespace {
// Only a Window colour needs auto-fill; text roles are drawn by the widget itself.
void Paint(QWidget *w, QPalette::ColorRole role, const QColor &colour) {
  QPalette pal = w->palette();
  pal.setColor(role, colour);
  w->setPalette(pal);
  if (role == QPalette::Window) w->setAutoFillBackground(true);
}

// Every label starts white, and callers repaint the ones that need a channel colour or yellow.
QLabel *MakeLabel(QWidget *owner, const char *name, const QString &text, const QRect &geometry) {
  auto *label = new QLabel(text, owner);
  label->setObjectName(name);
  label->setGeometry(geometry);
  Paint(label, QPalette::WindowText, Qt::white);
  return label;
}
}  // namespace

ProjectInfoDialog::ProjectInfoDialog(const Session &session, const UnitConnection &unit,
                                     const Measurement &measurement, const Project &project,
                                     QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName("ProgInfoForm");
  setFixedSize(768, 600);
  Paint(this, QPalette::Window, Qt::darkGray);
  Paint(this, QPalette::WindowText, Qt::white);

  Label7 = MakeLabel(this, "Label7", "Zalogowany jako: ", QRect(16, 12, 130, 20));
  L_login = MakeLabel(this, "L_login", QString(), QRect(150, 12, 250, 20));
  L_DataInfo = MakeLabel(this, "L_DataInfo", QString(), QRect(620, 12, 130, 20));
  L_DataInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  GroupBox2 = new QGroupBox("   info channels   ", this);
  GroupBox2->setObjectName("GroupBox2");
  GroupBox2->setGeometry(16, 44, 460, 300);
  // Channel n's caption sits at y 24 + 68·(n−1) and its description 22 pixels lower. Channel 4,
  // for example, is at 228 and 250 in the 300 pixel group.
  for (int i = 0; i < 4; ++i) {
    const QByteArray captionName = QString("L_CH%1info0").arg(i + 1).toLatin1();
    const QByteArray infoName = QString("L_CH%1info").arg(i + 1).toLatin1();
    L_CHinfo0[i] = MakeLabel(GroupBox2, captionName.constData(), QString("CH_%1 info:").arg(i + 1),
                             QRect(12, 24 + 68 * i, 120, 20));
    L_CHinfo[i] =
        MakeLabel(GroupBox2, infoName.constData(), QString(), QRect(24, 46 + 68 * i, 428, 20));
    Paint(L_CHinfo[i], QPalette::WindowText, ChannelColour(i));
  }

  static const char *const infoCaptions[7] = {
      "DRIVER_VERSION",   "USB_VERSION", "HARDWARE VERSION", "VARIANT_INFO",
      "BATCH_AND_SERIAL", "CAL_DATE",    "KERNEL_VERSION"};
  GroupBox1 = new QGroupBox("   info  ", this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(492, 44, 260, 400);
  // The seven caption and value pairs are 53 pixels apart; the last value, at 44 + 318 = 362, fits
  // in the 400 pixel group.
  for (int i = 0; i < 7; ++i) {
    const QByteArray captionName = QString("Label_info%1").arg(i + 1).toLatin1();
    const QByteArray valueName = QString("ST_%1").arg(i + 1).toLatin1();
    Captions[i] = MakeLabel(GroupBox1, captionName.constData(), infoCaptions[i],
                            QRect(12, 22 + 53 * i, 236, 20));
    ST[i] = MakeLabel(GroupBox1, valueName.constData(), QString(), QRect(24, 44 + 53 * i, 224, 20));
    Paint(ST[i], QPalette::WindowText, Qt::yellow);
  }

  GroupBox3 = new QGroupBox("   Dane projektu     ", this);
  GroupBox3->setObjectName("GroupBox3");
  GroupBox3->setGeometry(16, 356, 460, 160);
  Label3 = MakeLabel(GroupBox3, "Label3", "Data pomiaru:", QRect(12, 26, 180, 20));
  ST_data = MakeLabel(GroupBox3, "ST_data", QString(), QRect(200, 26, 250, 20));
  Label4 = MakeLabel(GroupBox3, "Label4", "Godz. rozp. pomiaru:", QRect(12, 58, 180, 20));
  ST_godz = MakeLabel(GroupBox3, "ST_godz", QString(), QRect(200, 58, 250, 20));
  Label5 = MakeLabel(GroupBox3, "Label5", QString::fromUtf8("Użytkownik:"), QRect(12, 90, 180, 20));
  ST_user = MakeLabel(GroupBox3, "ST_user", QString(), QRect(200, 90, 250, 20));
  Label6 =
      MakeLabel(GroupBox3, "Label6", QString::fromUtf8("Ilosc próbek:"), QRect(12, 122, 180, 20));
  ST_probki = MakeLabel(GroupBox3, "ST_probki", QString(), QRect(200, 122, 250, 20));
  for (QGroupBox *box : {GroupBox1, GroupBox2, GroupBox3})
    Paint(box, QPalette::WindowText, Qt::white);

  Button1 = new QPushButton("OK", this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(334, 548, 100, 32);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  L_VersionInfo = MakeLabel(this, "L_VersionInfo", "QM-207 v_1.1", QRect(640, 566, 112, 20));
  L_VersionInfo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setGeometry(16, 528, 56, 56);
  Image1->setPixmap(ProgramPicture(56));
  Label2 = MakeLabel(this, "Label2", "2011", QRect(80, 566, 60, 20));
  QFont italic = Label2->font();
  italic.setItalic(true);
  Label2->setFont(italic);
  Paint(Label2, QPalette::WindowText, QColor(192, 192, 192));

  // Filling, from the state at this moment.
  L_login->setText(session.loginUser());
  // This runs before the project branch because setLanguage sets the GroupBox3 title and the
  // branch then replaces it with the file name. In the reverse order the file name would be
  // overwritten.
  setLanguage(session.language());
  // Index i of channelModes and of L_CHinfo is channel i + 1.
  for (int i = 0; i < 4; ++i) L_CHinfo[i]->setText(measurement.channelModes()[i].description);
  L_DataInfo->setText(CurrentDateText());
  if (project.isOpened()) {
    // With the project group shown, the button moves right from x 334 to 438 and keeps its height.
    Button1->move(438, Button1->y());
    GroupBox3->show();
    GroupBox3->setTitle("    Otwarty projekt: [...]" + project.fileName() + "   ");
    ST_data->setText(session.loginInfo().ProjectDate);
    ST_user->setText(session.loginInfo().UserName);
    ST_godz->setText(project.startTimeText());
    ST_probki->setText(QString::number(project.loadedSampleCount()));
    // A project file keeps only the variant and the batch and serial of its unit.
    ST[3]->setText(unit.info()[3]);
    // The other five value fields keep their empty text for an opened project.
    ST[4]->setText(unit.info()[4]);
  } else {
    Button1->move(334, Button1->y());
    GroupBox3->hide();
    // Without a project, all seven texts come from the unit, with info index i going into
    // ST_(i+1).
    for (int i = 0; i < 7; ++i) ST[i]->setText(unit.info()[i]);
  }
  CentreOn(*this, nullptr);
}

void ProjectInfoDialog::setLanguage(int language) {
  // Any other value leaves every caption as it was built, in Polish.
  if (language != LanguagePolish && language != LanguageEnglish) return;
  const bool en = language == LanguageEnglish;
  auto tr = [en](const char *polish, const char *english) {
    return QString::fromUtf8(en ? english : polish);
  };
  setWindowTitle(tr("Informacje o projekcje", "Information about project"));
  GroupBox2->setTitle(tr("   info channels   ", "   info channels  "));
  GroupBox3->setTitle(tr("   Dane projektu     ", "   Project parameters     "));
  Label3->setText(tr("Data pomiaru:", "Measurement date:"));
  Label4->setText(tr("Godz. rozp. pomiaru:", "Meas. time start:"));
  Label5->setText(tr("Użytkownik:", "User:"));
  Label6->setText(tr("Ilosc próbek:", "Samples:"));
}
