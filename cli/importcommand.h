#pragma once
// parlona --import FILE... [--voice UID[:SPK]] [--speed S] [--lines]: each file becomes a new project as
// the File Converter makes it. Prints each new project's folder on its own line on standard output,
// progress and failures on standard error; exit status 1 when any file failed.

int runImportCommand(int argc, char* argv[]);
