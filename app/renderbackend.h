#pragma once
// Chooses how Qt Quick draws: OpenGL where it works, Qt Quick's software renderer otherwise (servers,
// CI, virtual machines without a GPU), so the interface starts instead of aborting.

// True when an OpenGL context can be created and made current on this platform.
bool openGLWorks();

// Switches to the software renderer unless OpenGL works or QT_QUICK_BACKEND already chose one.
// Call after the application object exists and before the first window is created.
void chooseSceneGraphBackend();
