#pragma once
// `parlona --export PROJECT_DIR --format wav|mp3|aac|m4b [--per-segment|--per-chapter]
// [--subtitles srt|vtt] [--transcript txt|html|pdf|readalong] [--loudness audiobook|podcast|off] --out DIR`:
// converts what is stale through the conversion workers, then exports, with progress on standard error.

extern const char* const kExportUsage;

// Returns the process exit status: 0, or 1 with the reason on standard error.
int export_command_main(int argc, char* argv[]);
