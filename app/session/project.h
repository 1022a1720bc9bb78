// The project document: the file a project was opened from and what the file told beyond the
// measurement itself. One per run of the program, made by main() and handed to the main window
// and the project information window.
#pragma once

#include <QObject>
#include <QString>

class Project : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // Set after a successful open, cleared at New project.
  bool isOpened() const { return opened_; }
  void setOpened(bool opened) { opened_ = opened; }
  // The name the project information shows ("/name.vorn").
  const QString &fileName() const { return fileName_; }
  void setFileName(const QString &name) { fileName_ = name; }
  const QString &startTimeText() const { return startTimeText_; }
  void setStartTimeText(const QString &text) { startTimeText_ = text; }
  int loadedSampleCount() const { return loadedSampleCount_; }
  void setLoadedSampleCount(int count) { loadedSampleCount_ = count; }

 private:
  bool opened_ = false;
  QString fileName_;
  QString startTimeText_;
  int loadedSampleCount_ = 0;
};
