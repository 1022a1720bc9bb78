// The project information window ("ProgInfoForm"): who is logged in, the channel descriptions,
// the unit's identification texts and, for a project opened from a file, the project's data.
#pragma once

#include <QDialog>
#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class Measurement;
class Project;
class Session;
class UnitConnection;

// Filled once, when it is made, from what it is given; a new window for every showing.
class ProjectInfoDialog : public QDialog {
  Q_OBJECT
 public:
  ProjectInfoDialog(const Session &session, const UnitConnection &unit,
                    const Measurement &measurement, const Project &project,
                    QWidget *parent = nullptr);

  void setLanguage(int language);

  QLabel *Label7, *L_login, *L_DataInfo;
  QGroupBox *GroupBox2;
  std::array<QLabel *, 4> L_CHinfo0{};  // "CH_n info:"
  std::array<QLabel *, 4> L_CHinfo{};   // descriptions
  QGroupBox *GroupBox1;
  std::array<QLabel *, 7> Captions{};
  std::array<QLabel *, 7> ST{};  // ST_1 ... ST_7: unit information codes 0 ... 6
  QGroupBox *GroupBox3;
  QLabel *Label3, *Label4, *Label5, *Label6;
  QLabel *ST_data, *ST_godz, *ST_user, *ST_probki;
  QPushButton *Button1;
  QLabel *L_VersionInfo, *Label2, *Image1;
};
