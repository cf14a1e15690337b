/*
 * Opens a plug-in's editor inside an EditorWindow through the VST 2.4 editor opcodes and keeps it
 * running by polling. The constructor sizes and creates the window, installs a size-window handler
 * on the PluginInstance so that audioMasterSizeWindow resizes the window, opens the editor and
 * maps the window. idle() and runFor() then pump effEditIdle and window events. close(), also run
 * by the destructor, sends effEditClose and removes the handler, and the `open` flag keeps it from
 * doing that twice.
 */
#include "HostedEditor.h"

#include "HostError.h"

#include <chrono>
#include <thread>

namespace
{
    // 1000000 / 60 is 16666 microseconds per step in integer arithmetic, so a step is about 60 a
    // second.
    constexpr auto idleInterval = std::chrono::microseconds (1000000 / 60);
    constexpr auto hangLimit = std::chrono::seconds (60);

    // For a plug-in that gives no size before it is open.
    constexpr int fallbackWidth = 640;
    constexpr int fallbackHeight = 480;
}

HostedEditor::HostedEditor (PluginInstance& pluginToUse, EditorWindow& windowToUse)
    : plugin (pluginToUse), window (windowToUse)
{
    int width = fallbackWidth, height = fallbackHeight;
    askSize (width, height);
    window.create (width, height);

    // JUCE asks audioMasterCanDo "sizeWindow" first and resizes itself inside the window.
    plugin.setSizeWindowHandler ([this] (int newWidth, int newHeight) {
        window.resize (newWidth, newHeight);
        return true;
    });

    if (plugin.dispatch (effEditOpen, 0, 0, (void*) window.getId()) == 0)
    {
        // The constructor is throwing, so no destructor will run; the handler captures `this` and
        // must not outlive the object.
        plugin.setSizeWindowHandler (nullptr);
        throw HostError::runtime (plugin.getPath() + ": effEditOpen failed");
    }

    open = true;

    // Resized only when the opened editor reports a different, non-empty rectangle.
    if (askSize (width, height) && (width != window.getWidth() || height != window.getHeight()))
        window.resize (width, height);

    window.show();
}

HostedEditor::~HostedEditor()
{
    close();
}

bool HostedEditor::askSize (int& width, int& height)
{
    ERect* rect = nullptr;
    plugin.dispatch (effEditGetRect, 0, 0, &rect);

    if (rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top)
        return false;

    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return true;
}

void HostedEditor::idle()
{
    plugin.dispatch (effEditIdle);
    window.drainEvents();
}

void HostedEditor::runFor (double seconds, const std::function<bool()>& until)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (seconds));
    const auto hangEnd = end + hangLimit;
    // Time is counted in scheduled ticks, not by the clock: if idle() overruns, sleep_until
    // returns at once and later ticks catch up. With seconds = 2 and an `until` that never holds,
    // the loop stops when `next` reaches 62 s.
    const auto done = [&] (std::chrono::steady_clock::time_point next) {
        return next >= end && (! until || until() || next >= hangEnd);
    };

    for (auto next = start; ! done (next); next += idleInterval)
    {
        idle();
        std::this_thread::sleep_until (next + idleInterval);
    }
}

void HostedEditor::close()
{
    if (! open)
        return;

    plugin.dispatch (effEditClose);
    plugin.setSizeWindowHandler (nullptr);
    window.sync();
    open = false;
}
