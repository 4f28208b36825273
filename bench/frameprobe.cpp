// Times a program from exec until its window shows its opening screen, read from
// outside as pixels of the screen, and reads its peak resident memory then.
//
//   znatokus_frameprobe capture REFERENCE X,Y,W,H... -- PROGRAM [ARGS]
//       starts the program, waits until the areas stop changing, and keeps what
//       they show as the reference of a fully painted opening screen
//   znatokus_frameprobe measure REFERENCE -- PROGRAM [ARGS]
//       starts the program and prints, as one line of JSON, the milliseconds until
//       the first area changed and until every area shows its reference, the CPU
//       time the program had used by then, and its VmHWM
//
// Both end the program with SIGTERM and wait until the screen is bare again.

#include <xcb/xcb.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawn, so the program starts with this process's environment, DISPLAY included.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using Pixels = std::vector<std::uint8_t>;

// A rectangle of the root window, in pixels. The reference holds the image bytes as the server
// sent them, so it matches only on a screen with the same pixel format.
struct Area
{
    int x, y, w, h;
    Pixels reference;
};

// Both are set once in main, before the first grab.
xcb_connection_t *connection;
xcb_window_t root;

// Reads the root window, so the result is what the screen shows there, whichever window drew it. A
// refused request, such as an area reaching off the screen, gives an empty vector; capture then
// finds no difference from the bare screen and runs into its deadline.
Pixels grab(const Area &a)
{
    auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(a.x),
                                static_cast<std::int16_t>(a.y), static_cast<std::uint16_t>(a.w),
                                static_cast<std::uint16_t>(a.h), ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    const std::uint8_t *data = xcb_get_image_data(reply);
    Pixels pixels(data, data + xcb_get_image_data_length(reply));
    // The reply is malloc'ed by xcb and owned here; the pixels were copied out of it above.
    std::free(reply);
    return pixels;
}

std::vector<Pixels> grabAll(const std::vector<Area> &areas)
{
    std::vector<Pixels> all;
    for (const Area &a : areas)
        all.push_back(grab(a));
    return all;
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Returns the number after the field's name, or -1 when the process is gone or has no such line.
// The colon in the key keeps a longer name with the same beginning from matching. From "VmHWM:
// 51234 kB" strtol skips the blanks, stops at the unit and gives 51234.
long statusKib(pid_t pid, const char *field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

// CPU time of every thread of the process so far, far steadier than the wall clock.
double cpuMs(pid_t pid)
{
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            // The first number of schedstat is the thread's time on a CPU in nanoseconds: 5000000
            // adds 5 ms. A thread that ends before its file is read adds nothing.
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            double onCpuNs = 0;
            if (stat >> onCpuNs)
                total += onCpuNs / 1e6;
        }
        closedir(dir);
    }
    return total;
}

// Does not search PATH, so argv[0] must be a path to the program. The array must end in a null
// pointer, and the caller has to end the process with stop or a signal.
pid_t spawn(char **argv)
{
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        std::perror(argv[0]);
        std::exit(2);
    }
    return pid;
}

// The bare pixels must be those grabbed before the program started. The wait for its exit has no
// limit; the deadline below covers only the screen.
void stop(pid_t pid, const std::vector<Area> &areas, const std::vector<Pixels> &bare)
{
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // The next start must begin on a bare screen, or its first frame would be an old one.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (grabAll(areas) != bare) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "the screen did not become bare again after the program ended\n");
            std::exit(2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Writes the count of areas, then for each a text line with place, size and byte count, followed
// by the raw bytes and a newline. A 10 by 10 area at the corner with four bytes a pixel has the
// line "0 0 10 10 400".
bool writeReference(const char *path, const std::vector<Area> &areas)
{
    std::ofstream out(path, std::ios::binary);
    out << areas.size() << '\n';
    for (const Area &a : areas) {
        out << a.x << ' ' << a.y << ' ' << a.w << ' ' << a.h << ' ' << a.reference.size() << '\n';
        out.write(reinterpret_cast<const char *>(a.reference.data()), static_cast<std::streamsize>(a.reference.size()));
        out << '\n';
    }
    return static_cast<bool>(out);
}

std::vector<Area> readReference(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    std::size_t count = 0;
    in >> count;
    std::vector<Area> areas(count);
    for (Area &a : areas) {
        std::size_t size = 0;
        in >> a.x >> a.y >> a.w >> a.h >> size;
        // Takes the newline that ends the text line; left in place, it would become the first
        // pixel byte and shift the rest by one. The newline after the pixels needs no such step,
        // as the next >> skips it.
        in.get();
        a.reference.resize(size);
        in.read(reinterpret_cast<char *>(a.reference.data()), static_cast<std::streamsize>(size));
    }
    // A failed read leaves the stream failed, so this one test covers every area above.
    if (!in || areas.empty()) {
        std::fprintf(stderr, "cannot read the reference %s\n", path);
        std::exit(2);
    }
    return areas;
}

// Takes the areas by value because it fills in their references before writing them.
int capture(const char *path, std::vector<Area> areas, char **program)
{
    const std::vector<Pixels> bare = grabAll(areas);
    const pid_t pid = spawn(program);
    std::vector<Pixels> last = bare;
    auto stableSince = Clock::now();
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::vector<Pixels> now = grabAll(areas);
        // The areas are compared together, so a change in one restarts the quiet time for all.
        if (now != last) {
            last = now;
            stableSince = Clock::now();
        }
        // Before the window appears the bare screen is quiet too; without this test it would be
        // taken for the settled one.
        bool allShown = true;
        for (std::size_t i = 0; i < areas.size(); ++i)
            allShown = allShown && last[i] != bare[i];
        if (allShown && Clock::now() - stableSince > std::chrono::milliseconds(1500))
            break;
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "the areas never settled to a screen that differs from the bare one in each\n");
            kill(pid, SIGKILL);
            return 2;
        }
    }
    for (std::size_t i = 0; i < areas.size(); ++i)
        areas[i].reference = last[i];
    stop(pid, areas, bare);
    return writeReference(path, areas) ? 0 : 2;
}

// Polls until each area has matched its reference once. A matched area is not grabbed again, so
// with matches at 80 and 120 ms frame_ms is about 120.
int measure(const char *path, char **program)
{
    const std::vector<Area> areas = readReference(path);
    const std::vector<Pixels> bare = grabAll(areas);
    // Such an area would count as painted at the first poll, before the program had drawn
    // anything.
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (bare[i] == areas[i].reference) {
            std::fprintf(stderr, "area %zu already shows its reference before the start\n", i);
            return 2;
        }

    // Read before the spawn, so that creating the process and its exec are counted.
    const auto start = Clock::now();
    const pid_t pid = spawn(program);
    std::vector<bool> done(areas.size(), false);
    std::size_t remaining = areas.size();
    // A zero time point means that no change has been seen yet.
    Clock::time_point first{}, last{};
    double cpu = 0;
    const auto deadline = start + std::chrono::seconds(60);
    while (remaining > 0) {
        for (std::size_t i = 0; i < areas.size(); ++i) {
            if (done[i])
                continue;
            const Pixels now = grab(areas[i]);
            if (first == Clock::time_point{} && now != bare[i])
                first = Clock::now();
            if (now == areas[i].reference) {
                done[i] = true;
                --remaining;
            }
        }
        if (remaining == 0) {
            // The clock is read first, to keep the reading of /proc out of the frame time.
            last = Clock::now();
            cpu = cpuMs(pid);
        }
        else if (Clock::now() > deadline) {
            std::fprintf(stderr, "the opening screen was not painted within 60 s\n");
            kill(pid, SIGKILL);
            return 2;
        } else
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (first == Clock::time_point{})
        first = last;
    // A moment for whatever the program does right after its first frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Must come before stop: the status file goes with the process. VmHWM is the peak so far,
    // VmRSS the present size.
    const long hwm = statusKib(pid, "VmHWM"), rss = statusKib(pid, "VmRSS");
    stop(pid, areas, bare);
    std::printf("{\"first_ms\": %.3f, \"frame_ms\": %.3f, \"cpu_ms\": %.3f, \"hwm_kib\": %ld, \"rss_kib\": %ld}\n",
                ms(first - start), ms(last - start), cpu, hwm, rss);
    return 0;
}

// Exit status 2 stands for every failure the probe reports, 0 for a finished capture or
// measurement.
[[noreturn]] void usage(const char *self)
{
    std::fprintf(stderr,
                 "usage: %s capture REFERENCE X,Y,W,H... -- PROGRAM [ARGS]\n"
                 "       %s measure REFERENCE -- PROGRAM [ARGS]\n",
                 self, self);
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    // The shortest valid call has five entries: the probe, the mode, the reference, the dashes and
    // the program.
    if (argc < 5)
        usage(argv[0]);
    // The first "--" ends the areas; a later one is passed on to the program.
    int dash = 3;
    while (dash < argc && std::strcmp(argv[dash], "--") != 0)
        ++dash;
    // Holds both when there is no "--" and when nothing follows it.
    if (dash + 1 >= argc)
        usage(argv[0]);

    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    // xcb_connect gave the number of the display's default screen; the iterator has to be stepped
    // to it.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    root = it.data->root;

    int status = 2;
    if (std::strcmp(argv[1], "capture") == 0) {
        std::vector<Area> areas;
        for (int i = 3; i < dash; ++i) {
            Area a{};
            if (std::sscanf(argv[i], "%d,%d,%d,%d", &a.x, &a.y, &a.w, &a.h) != 4)
                usage(argv[0]);
            areas.push_back(a);
        }
        if (areas.empty())
            usage(argv[0]);
        status = capture(argv[2], areas, argv + dash + 1);
    } else if (std::strcmp(argv[1], "measure") == 0 && dash == 3) {
        // The areas come from the reference file, so any given on the command line lead to the
        // usage text instead.
        status = measure(argv[2], argv + dash + 1);
    } else {
        usage(argv[0]);
    }
    xcb_disconnect(connection);
    return status;
}
