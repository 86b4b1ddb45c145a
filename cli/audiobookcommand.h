#pragma once
// `parlona --audiobook INPUT... --voice UID[:SPK] [--speed S] [--format m4b|mp3] --out DIR
// [--projects DIR] [--voices-dir DIR] [--workers N]`: each book in three steps, headless. The import
// makes a project of the book in a projects folder the command names and keeps; the conversion converts
// what is stale in it; the export writes OUT/<book name>.<format>. A re-run after a crash or a cancelled
// job finds the kept project of an unchanged book and converts only what is missing.

#include <filesystem>
#include <functional>
#include <string>

struct LocalVoice;

// The import step: makes a project of the book in `folder` (which does not exist yet) speaking with
// the voice at the speed. False with `error`; what it leaves behind is removed by the caller.
using BookImport = std::function<bool(const std::string& book, const std::filesystem::path& folder,
                                      const LocalVoice& voice, float speed, std::string& error)>;

// The command; returns the exit status (1 when any book failed).
int audiobookMain(int argc, char* argv[], const BookImport& importBook);
