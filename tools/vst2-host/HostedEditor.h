#pragma once

#include "EditorWindow.h"
#include "PluginInstance.h"

#include <functional>

/** A plug-in's editor open in an EditorWindow through the VST 2.4 editor opcodes.

    Every opcode goes out from the GUI thread that constructs this object: on
    Linux a JUCE plug-in makes the thread that sends effEditGetRect and
    effEditOpen its message thread, and effEditIdle is then its whole event loop.
    The window follows audioMasterSizeWindow. The destructor closes the editor.
*/
class HostedEditor
{
public:
    /** effEditGetRect, the window at that size, effEditOpen with its id, the size
        asked again (plug-ins may settle it only once open), the window mapped.
        For a plug-in with effFlagsHasEditor; a runtime HostError when it refuses
        to open its editor. [GUI thread] */
    HostedEditor (PluginInstance& plugin, EditorWindow& window);
    ~HostedEditor();

    HostedEditor (const HostedEditor&) = delete;
    HostedEditor& operator= (const HostedEditor&) = delete;

    /** One effEditIdle, then the window's pending events. [GUI thread] */
    void idle();

    /** idle() about 60 times a second for this long, then on until `until` holds (if
        given), for at most a minute more: the caller's condition is something that a
        busy machine may bring late but only a hang keeps away. [GUI thread] */
    void runFor (double seconds, const std::function<bool()>& until = {});

    /** effEditClose; called by the destructor if not before. [GUI thread] */
    void close();

    /** The size the plug-in last reported (effEditGetRect or audioMasterSizeWindow). */
    // clang-format off
    int getWidth() const noexcept       { return window.getWidth(); }
    int getHeight() const noexcept      { return window.getHeight(); }
    // clang-format on

private:
    /** The plug-in's rectangle; false when it gives none or an empty one. */
    bool askSize (int& width, int& height);

    PluginInstance& plugin;
    EditorWindow& window;
    bool open = false;
};
