/*
 * Writes a plain-text report when the program dies of a fatal signal. start() does all the work
 * that is not async-signal-safe up front: it creates the folder, copies its path, the program's
 * path and the build id into fixed buffers, warms up backtrace() and installs onFatalSignal() on
 * an alternate stack. The handler then only formats into stack buffers and writes, before
 * re-raising the signal with its default action.
 */
#include "platform/crash/CrashReporter.h"

#include "platform/foundation/PrivateDirectory.h"

#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCrash, "zuvel.platform.crash")

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Fixed sizes, since the handler cannot allocate; the folder path must leave room for the file
// name added to it.
constexpr size_t maxFolderLength = 3072;
constexpr int maxFrames = 64;

std::atomic<bool> g_started{false};
// Set by the first fatal signal, so a later one, from another thread or from inside the handler,
// goes straight to the default action.
std::atomic_flag g_crashing = ATOMIC_FLAG_INIT;
char g_folder[maxFolderLength] = {};
QString g_folderText;
// The program and its build id, which tell the build whose files and lines
// the report's offsets are (scripts/symbolize).
char g_program[maxFolderLength] = {};
char g_buildId[2 * 64 + 1] = {};
// A stack of its own, so that a stack overflow can still be reported.
alignas(16) char g_altStack[64 * 1024];

// A small buffer writer that only uses async-signal-safe operations.
struct Line
{
    // add() stops one byte short of the end, leaving room for the '\0' the path needs.
    char text[4096];
    size_t length = 0;

    void add(const char *s)
    {
        while (*s && length + 1 < sizeof text)
            text[length++] = *s++;
    }
    // Digits are made last first and copied back reversed, zero-padded to width after any sign:
    // addNumber(7, 2) gives "07", addNumber(-42) gives "-42".
    void addNumber(long long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < int(sizeof digits));
        if (negative)
            add("-");
        for (int pad = n; pad < width; ++pad)
            add("0");
        while (n)
            text[length < sizeof text - 1 ? length++ : length] = digits[--n];
    }
    void writeTo(int fd) const
    {
        // Retries short writes; on an error or a zero-byte write it stops, as a handler can do
        // nothing more.
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::write(fd, text + done, length - done);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
};

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Gregorian date of a day count since 1970-01-01, integers only.
void civilFromDays(long long days, long long &year, int &month, int &day)
{
    // Counts in 400-year eras of 146097 days with years starting in March, which puts the leap day
    // at each year's end. E.g. days 0 gives era 4, day of era 135080, year of era 369, day of year
    // 306, mp 10, hence 1 January 1970.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

void onFatalSignal(int signal, siginfo_t *, void *)
{
    // Only the first signal writes a report, named crash-<UTC seconds>-<pid>.txt in the folder.
    if (!g_crashing.test_and_set()) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const long long seconds = now.tv_sec;
        const long long pid = getpid();

        Line path;
        path.add(g_folder);
        path.add("/crash-");
        path.addNumber(seconds);
        path.add("-");
        path.addNumber(pid);
        path.add(".txt");
        path.text[path.length] = '\0';

        // O_EXCL never overwrites an existing report and 0600 leaves it to the owner; if the open
        // fails, nothing is written but the signal is still re-raised.
        const int fd = ::open(path.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            long long year = 0;
            int month = 0;
            int day = 0;
            civilFromDays(seconds / 86400, year, month, day);
            // UTC, from the same seconds as the file name: a secondOfDay of 45296 prints as
            // 12:34:56.
            const long long secondOfDay = seconds % 86400;

            Line head;
            head.add("Zuvel crash report\nsignal: ");
            head.addNumber(signal);
            head.add(" (");
            head.add(signalName(signal));
            head.add(")\ntime: ");
            head.addNumber(year, 4);
            head.add("-");
            head.addNumber(month, 2);
            head.add("-");
            head.addNumber(day, 2);
            head.add("T");
            head.addNumber(secondOfDay / 3600, 2);
            head.add(":");
            head.addNumber(secondOfDay / 60 % 60, 2);
            head.add(":");
            head.addNumber(secondOfDay % 60, 2);
            head.add("Z\npid: ");
            head.addNumber(pid);
            head.add("\n");
            if (g_program[0]) {
                head.add("program: ");
                head.add(g_program);
                head.add("\n");
            }
            if (g_buildId[0]) {
                head.add("build-id: ");
                head.add(g_buildId);
                head.add("\n");
            }
            head.add("backtrace:\n");
            head.writeTo(fd);

            void *frames[maxFrames];
            const int count = backtrace(frames, maxFrames);
            // Writes one line per frame directly to fd, with no allocation.
            backtrace_symbols_fd(frames, count, fd);
            ::close(fd);
        }
    }
    // Let the signal take its default course (core dump, exit status).
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The GNU build id of the program, the first object dl_iterate_phdr lists,
// in hexadecimal; empty when it was linked without one.
int findBuildId(dl_phdr_info *info, size_t, void *)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE)
            continue;
        // Name and description are padded to the segment's alignment (4, or 8).
        const size_t align = segment.p_align == 8 ? 8 : 4;
        const auto padded = [align](size_t n) { return (n + align - 1) / align * align; };
        const char *at = reinterpret_cast<const char *>(info->dlpi_addr + segment.p_vaddr);
        const char *const end = at + segment.p_memsz;
        while (size_t(end - at) >= sizeof(ElfW(Nhdr))) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const char *name = at + sizeof note;
            if (size_t(end - name) < padded(note.n_namesz))
                break;
            const char *description = name + padded(note.n_namesz);
            if (size_t(end - description) < note.n_descsz)
                break;
            // Only a "GNU" build-id note of at most 64 bytes fits g_buildId; e.g. a 20-byte id
            // becomes 40 hex digits.
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0
                && note.n_descsz <= (sizeof g_buildId - 1) / 2) {
                static constexpr char hex[] = "0123456789abcdef";
                for (size_t b = 0; b < note.n_descsz; ++b) {
                    g_buildId[2 * b] = hex[static_cast<unsigned char>(description[b]) >> 4];
                    g_buildId[2 * b + 1] = hex[static_cast<unsigned char>(description[b]) & 0xf];
                }
                g_buildId[2 * note.n_descsz] = '\0';
                return 1;
            }
            at = description + padded(note.n_descsz);
        }
    }
    // Returning non-zero stops dl_iterate_phdr after the first object, whether or not a build id
    // was found.
    return 1; // the program alone
}

} // namespace

bool CrashReporter::start(int components, const QString &reportFolder)
{
    bool expected = false;
    // Only the first call sets anything up; later calls return false and change nothing.
    if (!g_started.compare_exchange_strong(expected, true))
        return false;

    if (components & Analytics)
        qCInfo(lcCrash) << "usage analytics: nothing is collected on this platform";
    if (!(components & Crashes))
        return true;

    const QString folder = reportFolder.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/crashes")
        : reportFolder;
    if (!PrivateDirectory::create(folder)) {
        qCWarning(lcCrash) << "crash reports are off: cannot create" << folder;
        return true;
    }
    const QByteArray native = QFile::encodeName(QDir(folder).absolutePath());
    // The 64 bytes cover the name the handler appends: "/crash-", two numbers of at most 20
    // digits, "-" and ".txt" take at most 52.
    if (size_t(native.size()) + 64 >= maxFolderLength) {
        qCWarning(lcCrash) << "crash reports are off: folder path too long";
        return true;
    }
    std::memcpy(g_folder, native.constData(), size_t(native.size()));
    g_folder[native.size()] = '\0';
    g_folderText = QDir(folder).absolutePath();

    // readlink does not terminate its result and returns -1 on failure, which leaves the program
    // line out of the report.
    const ssize_t programLength = readlink("/proc/self/exe", g_program, sizeof g_program - 1);
    g_program[programLength > 0 ? programLength : 0] = '\0';
    dl_iterate_phdr(findBuildId, nullptr);

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void *warmUp[2];
    backtrace(warmUp, 2);

    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    // The alternate stack is set for the thread that calls start(); handlers installed with
    // SA_ONSTACK run on it there.
    sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    // SA_RESETHAND restores the default action on entry to the handler, so a fault inside the
    // handler is not caught again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals)
        sigaction(signal, &action, nullptr);
    return true;
}

bool CrashReporter::isStarted()
{
    return g_started.load();
}

QString CrashReporter::reportFolder()
{
    return g_folderText;
}
