#include "logger.h"

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>

LogSettingsRecord LogSettings = {TRUE, LOG_DEBUG, nullptr, "", 65536, 5, 0};

namespace {

const char* const kLevelNames[] = {"DEBUG", "INFO", "WARN", "ERROR"};

// A worker thread may run the library on a GLib context of its own while the
// GUI thread logs too: one line (and a rotation) at a time, and the settings
// changed under the same lock as the lines read them. A C++ mutex, not a
// GMutex: GLib's lock is its own futex, which the thread checker does not see.
std::mutex s_lock;

const char* levelName(int level)
{
    if (level < LOG_DEBUG || level > LOG_ERROR)
        return "?";
    return kLevelNames[level];
}

void openLogFile()
{
    FILE* f = fopen(LogSettings.filename, "a");
    if (!f) {
        LogSettings.fout = stdout;
        return;
    }
    LogSettings.fout = f;
    struct stat st;
    LogSettings.currentSize = fstat(fileno(f), &st) == 0 ? static_cast<unsigned long>(st.st_size) : 0;
}

bool fileExists(const char* name)
{
    FILE* f = fopen(name, "r");
    if (!f)
        return false;
    fclose(f);
    return true;
}

void rotate()
{
    g_assert(LogSettings.fout != NULL);
    fclose(LogSettings.fout);
    LogSettings.fout = nullptr;
    for (int n = LogSettings.maxFiles; n >= 1; --n) {
        char* newer = g_strdup_printf("%s.%d", LogSettings.filename, n);
        char* older = n - 1 == 0 ? g_strdup(LogSettings.filename)
                                 : g_strdup_printf("%s.%d", LogSettings.filename, n - 1);
        if (fileExists(newer))
            remove(newer);
        if (fileExists(older))
            rename(older, newer);
        g_free(newer);
        g_free(older);
    }
    openLogFile();
}

} // namespace

void log_set_level(int level)
{
    const std::lock_guard<std::mutex> lock(s_lock);
    LogSettings.level = level;
}

void log_enabled(gboolean enabled)
{
    const std::lock_guard<std::mutex> lock(s_lock);
    LogSettings.enabled = enabled;
}

void log_set_filename(const char* filename, unsigned long max_size, int max_files)
{
    g_assert(filename != NULL);
    g_assert(strlen(filename) > 0);
    const std::lock_guard<std::mutex> lock(s_lock);
    LogSettings.maxFileSize = max_size == 0 ? 65536 : max_size;
    LogSettings.maxFiles = max_files == 0 ? 5 : max_files;
    g_strlcpy(LogSettings.filename, filename, sizeof(LogSettings.filename));
    if (LogSettings.fout && LogSettings.fout != stdout)
        fclose(LogSettings.fout);
    LogSettings.fout = nullptr;
    openLogFile();
}

void log_log_at_level(int level, const char* tag, const char* format, ...)
{
    const std::lock_guard<std::mutex> lock(s_lock);
    if (!LogSettings.fout)
        LogSettings.fout = stdout;
    // Rotation comes before the level test: a suppressed line may trigger it.
    if (LogSettings.currentSize >= LogSettings.maxFileSize && LogSettings.fout != stdout)
        rotate();
    if (level < LogSettings.level || !LogSettings.enabled)
        return;

    char message[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(message, sizeof(message), format, ap);
    va_end(ap);

    char timeText[64];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    size_t n = strftime(timeText, sizeof(timeText), "%F %R:%S", &local);
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    long long ms = (static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000) % 1000;
    snprintf(timeText + n, sizeof(timeText) - n, ":%03lld", ms);

    int written = fprintf(LogSettings.fout, "%s %s [%s] %s\n", timeText, levelName(level), tag ? tag : "", message);
    if (written > 0) {
        LogSettings.currentSize += static_cast<unsigned long>(written);
        fflush(LogSettings.fout);
    }
}
