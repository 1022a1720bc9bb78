// The measurement time dialog and the project information window, as real widgets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

#include "measurement/clock_text.h"
#include "modal_script.h"
#include "session/measurement.h"
#include "session/project.h"
#include "session/session.h"
#include "session/unit_connection.h"
#include "windows/measurement_time_dialog.h"
#include "windows/project_info_dialog.h"

namespace {

// What the dialog stored into its measurement; empty where the value is still the one it had.
// The filter starts opposite to a value the test expects, so that storing it shows.
struct Stored {
  // Tests the measurement time dialog, which writes a time limit and a filter flag into a
  // Measurement, and the project information dialog, which reads a session, unit connection,
  // measurement and project. Stored seeds its measurement with a limit of 12345 and a chosen
  // filter flag, and its accessors report a value only once it differs from that seed, so each
  // test sees just what the dialog wrote. MakeTimeDialog builds a dialog over that measurement, so
  // stored must outlive it. The dialog stores -1 for no limit, 0 for skip, or whole seconds from 1
  // to 2147483647.
  explicit Stored(bool filterBefore = false) : filterBefore(filterBefore) {
    measurement.setTimeLimit(kLimitBefore);
    measurement.setFiltered(filterBefore);
  }
  // 12345 is none of the values the tests expect, so equality with it means the dialog wrote no
  // limit.
  std::optional<double> limit() const {
    const double value = measurement.timeLimit();
    return value == kLimitBefore ? std::nullopt : std::optional<double>(value);
  }
  std::optional<bool> filtered() const {
    // The comparison is against filterBefore, not a fixed value: with false as seed, storing true
    // shows; Stored(true) is used where storing false must show.
    const bool value = measurement.isFiltered();
    return value == filterBefore ? std::nullopt : std::optional<bool>(value);
  }
  static constexpr double kLimitBefore = 12345;
  const bool filterBefore;
  Measurement measurement;
};

std::unique_ptr<MeasurementTimeDialog> MakeTimeDialog(Stored &stored, int language = 1) {
  return std::make_unique<MeasurementTimeDialog>(language, stored.measurement);
}

// With defaults the unlimited box is ticked and the filter on, so the seconds field and its unit
// label are hidden and OK stores -1 with the filter set.
TEST(MeasurementTimeDialog, StartsUnlimitedWithTheFilterOnAndConfirmsMinusOne) {
  Stored stored;
  auto dialog = MakeTimeDialog(stored);
  EXPECT_TRUE(dialog->CB_TimeBezLimitu->isChecked());
  EXPECT_TRUE(dialog->CB_Filtr->isChecked());
  EXPECT_TRUE(dialog->E_CzasPom->isHidden());
  EXPECT_TRUE(dialog->Label1->isHidden());
  dialog->B_ZatwCzas->click();
  EXPECT_EQ(stored.limit(), -1.0);
  EXPECT_EQ(stored.filtered(), true);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST(MeasurementTimeDialog, OnlyWholeSecondsAboveZeroAreTaken) {
  struct Case {
    QString text;
    std::optional<double> limit;  // empty: refused with the message
  };
  // Accepted: decimal integers from 1 up to 2147483647, the largest 32-bit int, with an optional
  // plus sign; refused: zero, negatives, fractions, exponents, empty text, letters and 2147483648,
  // one past that maximum.
  const Case cases[] = {
      {"3600", 3600.0},
      {"1", 1.0},
      {"+7", 7.0},
      {"0", {}},
      {"-5", {}},
      {"12.5", {}},
      {"", {}},
      {"abc", {}},
      {"2147483648", {}},
      {"1e3", {}},
      {"2147483647", 2147483647.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    Stored stored;
    auto dialog = MakeTimeDialog(stored);
    // The click unticks unlimited, which shows the field and its label so that a typed time is
    // used.
    dialog->CB_TimeBezLimitu->click();
    EXPECT_FALSE(dialog->E_CzasPom->isHidden());
    EXPECT_FALSE(dialog->Label1->isHidden());
    dialog->E_CzasPom->setText(c.text);
    ModalScript script;
    // A message is expected only for refused cases; Pending of 0 then checks that it really
    // appeared.
    if (!c.limit) script.Expect("MessageForm", script.Message());
    dialog->B_ZatwCzas->click();
    EXPECT_EQ(script.Pending(), 0);
    EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join(";").toStdString();
    EXPECT_EQ(stored.limit(), c.limit);
    if (c.limit) {
      EXPECT_EQ(dialog->result(), QDialog::Accepted);
    } else {
      EXPECT_EQ(script.messages, QStringList{InvalidTimeMessage});
      // The filter box starts on, so anything stored would make filtered() report true; empty here
      // proves nothing at all was written.
      EXPECT_FALSE(stored.filtered().has_value()) << "a refused time stores nothing";
      EXPECT_EQ(dialog->E_CzasPom->text(), c.text) << "the text stays as typed";
    }
  }
}

TEST(MeasurementTimeDialog, ThePromptItselfIsRefused) {
  Stored stored;
  auto dialog = MakeTimeDialog(stored);
  dialog->CB_TimeBezLimitu->click();
  // Unticking leaves a prompt in the field, and that text fails the same check as any other
  // non-number.
  EXPECT_EQ(dialog->E_CzasPom->text(), "Podaj czas pomiaru...");
  ModalScript script;
  script.Expect("MessageForm", script.Message());
  dialog->B_ZatwCzas->click();
  EXPECT_EQ(script.messages, QStringList{InvalidTimeMessage});
  EXPECT_FALSE(stored.limit().has_value());
}

TEST(MeasurementTimeDialog, SkipStoresNoLimitAndTheFilterEvenWithAValidTime) {
  // Seeded with the filter on, so that storing the unticked filter as false becomes visible.
  Stored stored(true);
  auto dialog = MakeTimeDialog(stored);
  dialog->CB_TimeBezLimitu->click();
  dialog->E_CzasPom->setText("60");
  dialog->CB_Filtr->click();
  // Skip stores a limit of 0 and the filter box's state, ignoring the valid 60 typed above.
  dialog->B_PomCzas->click();
  EXPECT_EQ(stored.limit(), 0.0);
  EXPECT_EQ(stored.filtered(), false);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);

  Stored none;
  auto closed = MakeTimeDialog(none);
  closed->reject();  // the system menu's close
  EXPECT_FALSE(none.limit().has_value() || none.filtered().has_value());
}

TEST(MeasurementTimeDialog, Languages) {
  Stored stored;
  auto en = MakeTimeDialog(stored, 2);
  EXPECT_EQ(en->windowTitle(), "Measurement time setting");
  EXPECT_EQ(en->GroupBox1->title(), "   Time:   ");
  EXPECT_EQ(en->CB_TimeBezLimitu->text(), "unlimit");
  EXPECT_EQ(en->E_CzasPom->text(), "Measurement time...");
  EXPECT_EQ(en->RadioGroup1->title(), "   Filter:   ");
  EXPECT_EQ(en->CB_Filtr->text(), "on");
  EXPECT_EQ(en->B_ZatwCzas->text(), "OK");
  EXPECT_EQ(en->B_PomCzas->text(), "Ignore");
  EXPECT_EQ(en->Label1->text(), "[ s ]");
  // Any language other than 2, here 5, gets the non-English texts.
  auto other = MakeTimeDialog(stored, 5);
  EXPECT_EQ(other->windowTitle(), "Ustawienia czasu pomiaru");
  EXPECT_EQ(other->CB_Filtr->text(), QString::fromUtf8("włączony"));
  EXPECT_EQ(other->B_PomCzas->text(), QString::fromUtf8("Pomiń"));
}

class ProjectInfoDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.setLoginUser("badacz_a");
    // Seven distinct unit texts and four channel descriptions let the tests see which of them
    // reach which label.
    for (int i = 0; i < 7; ++i) connection_.setInfo(i, QString("info %1").arg(i));
    for (int i = 0; i < 4; ++i)
      measurement_.channelModes()[i].description = QString("desc %1").arg(i + 1);
  }

  Session session_;
  UnitConnection connection_;
  Measurement measurement_;
  Project project_;
};

TEST_F(ProjectInfoDialogTest, ANewProjectShowsEveryUnitTextAndNoProjectData) {
  ProjectInfoDialog form(session_, connection_, measurement_, project_);
  EXPECT_EQ(form.objectName(), "ProgInfoForm");
  EXPECT_EQ(form.windowTitle(), "Informacje o projekcje");
  EXPECT_EQ(form.L_login->text(), "badacz_a");
  EXPECT_EQ(form.L_DataInfo->text(), CurrentDateText());
  for (int i = 0; i < 7; ++i) EXPECT_EQ(form.ST[i]->text(), QString("info %1").arg(i));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form.L_CHinfo[i]->text(), QString("desc %1").arg(i + 1));
  // A new project hides the project group box and places Button1 at x 334; with the box shown it
  // moves to 438.
  EXPECT_TRUE(form.GroupBox3->isHidden());
  EXPECT_EQ(form.Button1->x(), 334);
  EXPECT_EQ(form.Captions[2]->text(), "HARDWARE VERSION");
  EXPECT_EQ(form.L_VersionInfo->text(), "QM-207 v_1.1");
  form.Button1->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(ProjectInfoDialogTest, AnOpenedProjectShowsItsDataAndOnlyTheTwoStoredUnitTexts) {
  project_.setOpened(true);
  project_.setFileName("/run1.vorn");
  LoginRecord login = session_.loginInfo();
  login.ProjectDate = "2024.3.7";
  login.UserName = "laborant";
  session_.setLoginInfo(login);
  project_.setStartTimeText("9:5:3");
  project_.setLoadedSampleCount(42);
  session_.setLanguage(2);
  ProjectInfoDialog form(session_, connection_, measurement_, project_);
  EXPECT_EQ(form.windowTitle(), "Information about project");
  EXPECT_FALSE(form.GroupBox3->isHidden());
  // The title stays untranslated under language 2 and puts [...] before the stored name.
  EXPECT_EQ(form.GroupBox3->title(), "    Otwarty projekt: [...]/run1.vorn   ");
  EXPECT_EQ(form.ST_data->text(), "2024.3.7");
  EXPECT_EQ(form.ST_user->text(), "laborant");
  // L_login still shows the session's login user, while ST_user shows the user stored with the
  // project.
  EXPECT_EQ(form.L_login->text(), "badacz_a");
  EXPECT_EQ(form.ST_godz->text(), "9:5:3");
  EXPECT_EQ(form.ST_probki->text(), "42");
  EXPECT_EQ(form.Button1->x(), 438);
  EXPECT_EQ(form.ST[3]->text(), "info 3");
  EXPECT_EQ(form.ST[4]->text(), "info 4");
  // With a project open only unit texts 3 and 4 are shown; the other five are blank.
  for (int i : {0, 1, 2, 5, 6}) EXPECT_EQ(form.ST[i]->text(), QString()) << i;
  EXPECT_EQ(form.Label3->text(), "Measurement date:");
  EXPECT_EQ(form.Label6->text(), "Samples:");
  EXPECT_EQ(form.GroupBox2->title(), "   info channels  ");
}

}  // namespace
