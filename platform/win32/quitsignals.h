// SIGINT (Ctrl+C) and SIGTERM end the program at any time, a level's load included.
#pragma once

namespace win32 {

// Puts SDL's own handlers of SIGINT and SIGTERM in place now (they queue the quit event, which
// every message loop turns into the main window's close), with one of ours on top that stops any
// load under way (RequestLoadsStop): no loop reads events while a level loads, so the load's
// loaders refuse at once instead, and the quit event is read right after. A signal ignored when
// the program started stays ignored, and one SDL is told to leave alone (SDL_NO_SIGNAL_HANDLERS)
// keeps its default action. Called once, first thing in main.
void CatchQuitSignals();

}  // namespace win32
