/*
 * Wraps one Xlib connection and a frameless top-level window for a plug-in editor, and takes its
 * picture with an external import process. prepareXlib() must run before any connection is opened,
 * so that XInitThreads and the logging error handler apply. The constructor then opens DISPLAY,
 * create() makes the window, show() maps it, and the destructor destroys the window and closes the
 * connection. Width and height are atomics, so resize() and the getters can be used from different
 * threads. saveScreenshot() polls the child process and calls back into the editor between polls.
 */
#include "EditorWindow.h"

#include "HostError.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
    // Set by prepareXlib and read inside the handler, which may run on whichever thread issued the
    // failing request.
    std::atomic<bool> traceXErrors { false };

    // [any thread] Xlib calls it on the thread whose request failed.
    int logXError (Display* display, XErrorEvent* event)
    {
        if (traceXErrors.load())
        {
            char text[256] = {};
            XGetErrorText (display, event->error_code, text, (int) sizeof (text) - 1);
            std::fprintf (stderr, "X error ignored: %s (request %d.%d, resource 0x%lx)\n", text,
                          (int) event->request_code, (int) event->minor_code, (unsigned long) event->resourceid);
        }

        // The handler only logs, so the process carries on after a failed request.
        return 0;
    }

    // About 16.7 ms, which gives the roughly 60 Hz polling used while waiting for the screenshot.
    constexpr auto idleInterval = std::chrono::microseconds (1000000 / 60);
}

void EditorWindow::prepareXlib (bool traceErrors)
{
    traceXErrors.store (traceErrors);
    XInitThreads();
    XSetErrorHandler (logXError);
}

EditorWindow::EditorWindow()
{
    const char* name = std::getenv ("DISPLAY");

    // Checked before XOpenDisplay so that the error can say why; an empty value counts as unset.
    if (name == nullptr || *name == 0)
        throw HostError::runtime ("cannot open an X display: DISPLAY is not set");

    display = XOpenDisplay (name);

    if (display == nullptr)
        throw HostError::runtime (std::string ("cannot open the X display '") + name + "'");
}

EditorWindow::~EditorWindow()
{
    // window stays 0 until create(), so a connection whose window was never made only closes the
    // display.
    if (window != 0)
        XDestroyWindow (display, window);

    XCloseDisplay (display);
}

void EditorWindow::create (int newWidth, int newHeight)
{
    width.store (newWidth);
    height.store (newHeight);

    const auto screen = DefaultScreen (display);
    XSetWindowAttributes attributes {};
    attributes.background_pixel = BlackPixel (display, screen);
    // Only structure events are selected; drainEvents reads and drops them.
    attributes.event_mask = StructureNotifyMask;

    window = XCreateWindow (display, RootWindow (display, screen), 0, 0, (unsigned) newWidth, (unsigned) newHeight, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XStoreName (display, window, "vst2-host editor");

    // A round trip, not a flush: the plug-in creates its window inside this one over a
    // connection of its own, and the server must know the parent before that request comes.
    XSync (display, False);
}

void EditorWindow::resize (int newWidth, int newHeight)
{
    // The sizes are stored before the request, so getWidth and getHeight report the new size even
    // before the server has applied it.
    width.store (newWidth);
    height.store (newHeight);
    XResizeWindow (display, window, (unsigned) newWidth, (unsigned) newHeight);
    XFlush (display);
}

void EditorWindow::show()
{
    // XSync waits until the server has mapped the window, so later drawing and capture find it
    // mapped.
    XMapRaised (display, window);
    XSync (display, False);
}

void EditorWindow::drainEvents()
{
    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
    }
}

void EditorWindow::sync()
{
    XSync (display, False);
}

void EditorWindow::saveScreenshot (const std::string& file, const std::function<void()>& whileWaiting)
{
    // Every request already sent over this connection reaches the server before import reads the
    // window.
    sync();

    char id[32];
    std::snprintf (id, sizeof (id), "0x%lx", window);

    // The png: prefix fixes the format whatever the file is called.
    std::vector<std::string> words { "import", "-window", id, "png:" + file };
    std::vector<char*> argv;

    // The argv pointers point into words, which lives until the function returns and so outlasts
    // the spawn.
    for (auto& word : words)
        argv.push_back (&word[0]);

    argv.push_back (nullptr);

    // Its messages would break this program's one-line failure report.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    // The old file is removed first, so a missing or zero-size file afterwards can only mean that
    // this run wrote nothing.
    std::remove (file.c_str());
    pid_t pid = 0;
    const auto spawnError = posix_spawnp (&pid, "import", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    if (spawnError != 0)
        throw HostError::runtime (file + ": screenshot failed: cannot run ImageMagick's import: " + std::strerror (spawnError));

    // The editor keeps its event loop while the picture is taken.
    int status = 0;

    for (;;)
    {
        // WNOHANG returns 0 while import is still running, so the loop idles the editor about
        // every 16.7 ms; EINTR just retries.
        const auto done = waitpid (pid, &status, WNOHANG);

        if (done == pid)
            break;

        if (done < 0 && errno != EINTR)
            throw HostError::runtime (file + ": screenshot failed: " + std::strerror (errno));

        whileWaiting();
        std::this_thread::sleep_for (idleInterval);
    }

    // A zero exit status alone is not enough; the stat below also requires a non-empty file.
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        throw HostError::runtime (file + ": screenshot failed: import "
                                  + (WIFEXITED (status) ? "exited with status " + std::to_string (WEXITSTATUS (status))
                                                        : std::string ("was killed")));

    struct stat written
    {};

    if (::stat (file.c_str(), &written) != 0 || written.st_size == 0)
        throw HostError::runtime (file + ": screenshot failed: import wrote nothing");
}
