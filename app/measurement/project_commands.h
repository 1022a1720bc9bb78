// The main window's Save and Open of a project file: the file written from and read into the
// window's session, unit connection, measurement (its channel table and points) and project.
#pragma once

#include <QString>

class MainWindow;

// Writes the current measurement. When the file cannot be made or written, shows why and
// returns false, so the measurement stays unsaved.
bool SaveProjectFile(MainWindow &window, const QString &fileName);

// Reads a project file into the window's owners; the charts follow the points. The file is read on
// another thread; a read that lasts longer than OpenProgressDelayMs shows the progress window
// "OpenProgress", whose Cancel stops it. False without a message when the file cannot be opened
// or the read was cancelled (nothing changes); false with "Plik ma nieprawidłowy format danych"
// when it is no project file (the charts are then empty and the project's file name names it).
bool OpenProjectFile(MainWindow &window, const QString &fileName);
inline constexpr int OpenProgressDelayMs = 400;

inline const QString ProjectNotSavedMessage =
    QStringLiteral("Nie mo\u017Cna zapisa\u0107 pliku projektu: ");
