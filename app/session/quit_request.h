// Ending the program from outside the windows (SIGINT, SIGTERM): wherever the user is, in the
// splash, the login or any modal window, the program winds down as after the start-up login
// was cancelled, and the unit is given back.
#pragma once

class Session;

// Marks the session as ending, closes every modal window with "cancel" (so no new login shows)
// and ends the event loop. Safe to call more than once.
void RequestQuit(Session &session);
