// Ending the program from outside the windows (SIGINT, SIGTERM): wherever the user is, in the
// splash, the login or any modal window, the program winds down as after the start-up login
// was cancelled, and the unit is given back.
#pragma once

// Closes every modal window with "cancel", keeps new logins from showing and ends the event
// loop. Safe to call more than once.
void RequestQuit();

// True once RequestQuit has been called.
bool QuitRequested();
