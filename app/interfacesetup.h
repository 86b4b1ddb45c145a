#pragma once
// What the interface process and the Qt Quick test harness both do before loading a document, in one
// place so that tests see the same types, globals, translation, font and renderer as users.

class QGuiApplication;
class QQmlEngine;

// Process-wide settings that must precede the application object (high-density screens).
void prepareInterfaceProcess();

// Installs the English translation, the interface font and the window icon and picks the scene
// graph renderer.
// Call once, after the application object exists and before any window is created.
void prepareInterfaceApplication(QGuiApplication& app);

// Registers the model types (once per process) and publishes the global values to the engine's root
// context.
void prepareQmlEngine(QQmlEngine& engine);

// The family published as FONTFAMILY_MAIN.
const char* interfaceFontFamily();
