// The message window, the splash, the panel window and the about box.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "modal_script.h"
#include "screenshot.h"
#include "windows/about_box.h"
#include "windows/message_window.h"
#include "windows/panel_window.h"
#include "windows/splash_screen.h"

// Tests four small windows: a message box that blocks its caller until OK while timers keep
// firing, a splash that closes itself after a class-wide display time and shows Logo.bmp from the
// working directory when it loads, a fixed-size tool panel with four channel rows, and an about
// box whose caption alone follows the language. The splash tests run inside a fresh temporary
// working directory that SplashTest sets up and undoes.
TEST(MessageWindow, ShowsTheTextUntilOkAndTimersGoOnMeanwhile) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  ModalScript script;
  // The handler runs once the window named MessageForm is shown; closing it only 150 ms later
  // keeps ShowInfoMessage blocked for that long.
  script.Expect("MessageForm", [&](QWidget *w) {
    EXPECT_EQ(w->windowTitle(), "Info");
    EXPECT_EQ(w->size(), QSize(548, 111));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    // Held open a while, as a user reading it would: the timer keeps firing.
    QTimer::singleShot(150, w, [&, w] { script.Message()(w); });
  });
  ShowInfoMessage("Pomiar zakończony");
  EXPECT_EQ(script.messages, QStringList{"Pomiar zakończony"});
  EXPECT_TRUE(script.Problems().isEmpty()) << script.Problems().join("; ").toStdString();
  // A 10 ms timer over 150 ms would fire about 15 times; 5 leaves room for a slow machine, while 0
  // would mean the modal wait had stopped the event loop.
  EXPECT_GE(ticks, 5);
}

TEST(MessageWindow, LongTextIsCutNotGrown) {
  MessageWindow form;
  // 13 characters repeated 40 times give 520; the window and label keep their fixed sizes, wrap,
  // and still hold the whole text.
  const QString longText = QString("Brak próbek. ").repeated(40);
  form.SetText(longText);
  form.show();
  EXPECT_EQ(form.size(), QSize(548, 111));
  EXPECT_EQ(form.Mess_L->size(), QSize(529, 41));
  EXPECT_TRUE(form.Mess_L->wordWrap());
  EXPECT_EQ(form.Mess_L->text(), longText);
  form.OK_B->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

class SplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The splash looks for Logo.bmp in the current directory, so each test swaps in an empty
    // temporary one and TearDown restores the old path.
    previous_ = QDir::currentPath();
    ASSERT_TRUE(dir_.isValid());
    QDir::setCurrent(dir_.path());
  }
  void TearDown() override {
    QDir::setCurrent(previous_);
    // The display time is set through the class, not an instance, so it outlives each splash; it
    // goes back to 20 here for whichever test comes next.
    SplashScreen::SetDisplayTime(20);
  }
  QTemporaryDir dir_;
  QString previous_;
};

TEST_F(SplashTest, ClosesItselfAfterItsTimeWithoutAPicture) {
  SplashScreen::SetDisplayTime(3000);
  {
    SplashScreen splash;
    EXPECT_EQ(splash.closeTimer->interval(), 3000);
    EXPECT_TRUE(splash.closeTimer->isActive());
    EXPECT_EQ(splash.size(), QSize(802, 683));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Label2->text(), "2011");
  }
  SplashScreen::SetDisplayTime(150);
  SplashScreen splash;
  EXPECT_TRUE(splash.Rysunek->pixmap().isNull());  // no Logo.bmp here
  QElapsedTimer shown;
  shown.start();
  EXPECT_EQ(splash.exec(), QDialog::Accepted);
  // exec returns when the 150 ms timer closes the dialog; 140 allows for timer coarseness, and
  // staying under 2000 shows the close came from that timer.
  EXPECT_GE(shown.elapsed(), 140);
  EXPECT_LT(shown.elapsed(), 2000);
}

TEST_F(SplashTest, ShowsLogoBmpFromTheWorkingDirectory) {
  QImage logo(800, 600, QImage::Format_RGB32);
  logo.fill(Qt::darkBlue);
  ASSERT_TRUE(logo.save("Logo.bmp", "BMP"));
  SplashScreen splash;
  EXPECT_EQ(splash.Rysunek->pixmap().size(), QSize(800, 600));

  // Not a bitmap: ignored, the picture area stays empty.
  QFile::remove("Logo.bmp");
  QFile junk("Logo.bmp");
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a picture");
  junk.close();
  SplashScreen again;
  EXPECT_TRUE(again.Rysunek->pixmap().isNull());
}

TEST(PanelWindow, StartsWithDashesAndEmptyUnits) {
  PanelWindow panel;
  EXPECT_EQ(panel.objectName(), "PanelCH");
  EXPECT_EQ(panel.windowTitle(), "Panel");
  EXPECT_EQ(panel.minimumSize(), QSize(202, 740));
  EXPECT_EQ(panel.maximumSize(), QSize(202, 740));
  EXPECT_EQ(panel.pos(), QPoint(763, 0));
  EXPECT_TRUE(panel.windowFlags() & Qt::Tool);
  // Channels 1 and 3 start with eleven dashes, channels 2 and 4 with ten.
  const char *values[] = {"-----------", "----------", "-----------", "----------"};
  for (int channel = 1; channel <= 4; ++channel) {
    EXPECT_EQ(panel.ValueField(channel)->text(), values[channel - 1]);
    EXPECT_EQ(panel.ValueField(channel)->objectName(), QString("ST_CH%1wsk").arg(channel));
    EXPECT_EQ(panel.UnitField(channel)->text(), "[      ]");
    EXPECT_EQ(panel.UnitField(channel)->objectName(), QString("L_CH%1jed").arg(channel));
    // The captions sit on Label2 to Label5, one number above their channel, and read CH_1: to
    // CH_4:.
    EXPECT_EQ(panel.findChild<QLabel *>(QString("Label%1").arg(channel + 1))->text(),
              QString("CH_%1:").arg(channel));
  }
  EXPECT_NE(panel.findChild<QLabel *>("ST_Data"), nullptr);
  EXPECT_NE(panel.findChild<QLabel *>("ST_Czas"), nullptr);
  SaveScreenshotIfAsked(panel, "panel");
}

TEST(AboutBox, CaptionFollowsTheLanguageLabelsDoNot) {
  // Language 2 gives the English caption and 1 the other one; every other text is the same in
  // both.
  for (int language : {1, 2}) {
    AboutBox about(language);
    EXPECT_EQ(about.windowTitle(), language == 2 ? "About..." : "O programie...");
    EXPECT_EQ(about.size(), QSize(298, 218));
    EXPECT_EQ(about.ProductName->text(), "Kalix");
    EXPECT_EQ(about.Version->text(), "v 1.1");
    EXPECT_EQ(about.Comments->text(), "2011");
    EXPECT_FALSE(about.ProgramIcon->pixmap().isNull());
    EXPECT_TRUE(about.OKButton->isDefault());
    about.show();
    about.OKButton->click();
    EXPECT_EQ(about.result(), QDialog::Accepted);
  }
}
