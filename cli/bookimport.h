#pragma once
// A book of any supported format read into a new project at a folder the caller chooses (the headless
// audiobook keeps its projects where a re-run finds them again).

#include <filesystem>
#include <string>

struct LocalVoice;

// The project is named after the book's title, else its file name. False with an English `error`;
// a failed import may leave `folder` behind for the caller to remove.
bool importBookProject(const std::string& book, const std::filesystem::path& folder, const LocalVoice& voice,
                       float speed, std::string& error);
