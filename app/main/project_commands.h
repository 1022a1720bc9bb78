// The main window's Save and Open of a project file: the project file read from and written to
// the application state and the measurement model behind the charts.
#pragma once

#include <QString>

class TProgWin;

// Writes the current measurement. When the file cannot be made or written, shows why and
// returns false, so the measurement stays unsaved (MeasurementState keeps 2).
bool SaveProjectFile(TProgWin &window, const QString &fileName);

// Reads a project file into the application state and the charts. The file is read on another
// thread; a read that lasts longer than OpenProgressDelayMs shows the progress window
// "OpenProgress", whose Cancel stops it. False without a message when the file cannot be opened
// or the read was cancelled (nothing changes); false with "Plik ma nieprawidłowy format danych"
// when it is no project file (the charts are then empty and ProjectFileName names it).
bool OpenProjectFile(TProgWin &window, const QString &fileName);
inline constexpr int OpenProgressDelayMs = 400;

inline const QString ProjectNotSavedMessage =
    QStringLiteral("Nie mo\u017Cna zapisa\u0107 pliku projektu: ");
