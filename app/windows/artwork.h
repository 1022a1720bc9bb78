// The program's pictures, drawn in code so the program ships no image files: the program icon
// (about box, window icon) and the small logo of the splash strip.
#pragma once

#include <QIcon>
#include <QPixmap>

// A square picture of a logger trace on a dark face; `size` is the side in pixels.
QPixmap ProgramPicture(int size);

// The program icon in the sizes a window manager asks for.
QIcon ProgramIcon();

// Colours of channels 1 to 4 (lime, fuchsia, aqua, yellow), index = channel - 1.
QColor ChannelColour(int index);
