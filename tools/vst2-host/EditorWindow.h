#pragma once

#include <atomic>
#include <functional>
#include <string>

struct _XDisplay;

/** A plain top-level X11 window for a plug-in's editor to live in, on a
    connection of its own, with the screenshot taken of it.

    No window manager is assumed: the window has no frame, so its contents are
    exactly the editor. Created, mapped and captured on the GUI thread; resize()
    may come from any thread, because Xlib is initialised for threads.
*/
class EditorWindow
{
public:
    /** XInitThreads and an X error handler that logs (with trace) instead of
        exiting. Must run before a plug-in is loaded: JUCE opens its own X
        connection in its entry point, and without a window manager it provokes
        harmless BadAtom errors that Xlib's default handler would turn into an exit. */
    static void prepareXlib (bool traceErrors);

    /** Opens the display named by DISPLAY; a runtime HostError when there is none. */
    EditorWindow();
    ~EditorWindow();

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

    /** Creates the (unmapped) window. [GUI thread] */
    void create (int width, int height);

    /** The X window id, for effEditOpen. */
    unsigned long getId() const noexcept { return window; }

    /** [any thread] */
    void resize (int width, int height);
    // clang-format off
    int getWidth() const noexcept                       { return width.load(); }
    int getHeight() const noexcept                      { return height.load(); }
    // clang-format on

    /** Maps the window and waits until the server has done it. [GUI thread] */
    void show();

    /** Reads and drops the events that reached this connection. [GUI thread] */
    void drainEvents();

    /** Round trip: everything sent so far has been handled by the server. */
    void sync();

    /** Writes the window's contents to a PNG file with ImageMagick's import (which,
        unlike xwd, sees what OpenGL drew), calling whileWaiting about 60 times a
        second until it is done. A runtime HostError naming the file when it fails. [GUI thread] */
    void saveScreenshot (const std::string& file, const std::function<void()>& whileWaiting);

private:
    _XDisplay* display = nullptr;
    unsigned long window = 0;
    std::atomic<int> width { 0 }, height { 0 };
};
