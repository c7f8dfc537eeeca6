// Connects the engine to the main window: while the main window lives, the
// engine's redraws, pop-ups and questions reach it.
#pragma once

void SetMainWindowServices(bool install);
