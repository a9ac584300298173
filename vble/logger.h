#pragma once

#include <glib.h>

#include <cstdio>

// The library's own levelled logger: one line "time LEVEL [tag] text" per
// message, on standard output unless log_set_filename() opened a file (then
// rotated by size). Independent of the program's Qt message handler.
enum LogLevel { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARN = 2, LOG_ERROR = 3 };

struct LogSettingsRecord
{
    gboolean enabled;
    int level;
    FILE* fout;
    char filename[256];
    unsigned long maxFileSize;
    int maxFiles;
    unsigned long currentSize;
};

// The process-wide settings (start values: enabled, DEBUG, standard output,
// no file, 65536 bytes, 5 files, size 0).
extern LogSettingsRecord LogSettings;

void log_set_level(int level);
// Sets the enabled flag (a setter despite its name).
void log_enabled(gboolean enabled);
// Writes to `filename` (non-empty; at most 255 characters kept) from now on,
// rotating it after `max_size` bytes (0: 65536) into `max_files` numbered
// copies (0: 5). A file that cannot be opened leaves standard output.
void log_set_filename(const char* filename, unsigned long max_size, int max_files);
void log_log_at_level(int level, const char* tag, const char* format, ...) G_GNUC_PRINTF(3, 4);

#define log_debug(tag, ...) log_log_at_level(LOG_DEBUG, tag, __VA_ARGS__)
#define log_info(tag, ...) log_log_at_level(LOG_INFO, tag, __VA_ARGS__)
#define log_warn(tag, ...) log_log_at_level(LOG_WARN, tag, __VA_ARGS__)
#define log_error(tag, ...) log_log_at_level(LOG_ERROR, tag, __VA_ARGS__)
