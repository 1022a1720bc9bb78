// Saves a picture of a window when VORN207_SCREENSHOTS names a folder, so a change that must not
// alter the look can be checked by comparing the pictures before and after it.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

inline void SaveScreenshotIfAsked(QWidget &window, const QString &name) {
  const QString folder = qEnvironmentVariable("VORN207_SCREENSHOTS");
  if (!folder.isEmpty()) window.grab().toImage().save(QDir(folder).filePath(name + ".png"));
}
