// How the window's pictures reach the window system; decided before Qt starts.
#pragma once

// On X11, Qt shares the window's backing store with the server through shared
// memory, and before it paints over a part it showed the time before, it waits
// for the server to have read it: a round trip per paint. Ink always paints
// next to where it painted last, so every paint of a stroke waits on the
// server, and a busy server holds the ink back for milliseconds now and then.
// Sent through the connection instead, a paint's few small rectangles are
// copied out at once and the next paint need not wait.
//
// Asks Qt for the copied way unless the environment already chose
// (QT_XCB_NO_MITSHM set), or INKORA_X11_SHARED_MEMORY=1 asks to keep shared
// memory. Call before the application object is made. Returns whether it
// turned shared memory off.
bool PreferCopiedWindowUpdates();

// Qt has read the choice once the application object is made: takes back
// the variable when PreferCopiedWindowUpdates() set it (pass what it
// returned), so programs started from here (a browser from the About box)
// get the user's environment, not this program's choice.
void ForgetWindowUpdatesChoice(bool madeHere);
