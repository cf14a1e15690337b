#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "PluginProcessor.h"

#include <array>
#include <functional>
#include <memory>

/** The menu of the editor's menu button, and the program files that its Load and Save commands read
    and write. The dialogs live in the editor; everything here works on a file and a processor, so
    that it runs without a dialog.

    Threads: [message thread] throughout (a load notifies the parameter listeners synchronously). */
namespace ProgramMenu
{
    /** Menu ids of the two commands; 0 is the framework's result for a menu closed without a choice. */
    constexpr int loadProgramId = 1;
    constexpr int saveProgramId = 2;

    /** The look items are numbered from here: id = firstLookId + display type. */
    constexpr int firstLookId = 10;

    struct Look
    {
        int displayType;
        const char* text;
    };

    /** The display looks in menu order. */
    constexpr std::array<Look, 6> looks { { { 0, "Fractal Orange" }, { 1, "Fractal Blue" }, { 2, "Green Rings" }, { 3, "Ghost Shell" }, { 4, "Rainbow Spike" }, { 5, "1980s" } } };

    /** Empties and refills both menus: the two commands, then the looks as the submenu "Imaging:",
        the look of the given display type ticked (none for a type outside 0 to 5). */
    void build (juce::PopupMenu& mainMenu, juce::PopupMenu& imagingMenu, int currentDisplayType);

    //==============================================================================
    enum class Dialog
    {
        load,
        save
    };

    /** Opens the dialog of a Load or Save command (its title, the user's home folder, the pattern
        "*.pgm", the platform's own dialog where there is one) and keeps it in `chooser`, which
        closes the dialog held before. When it closes on a file, onChosen gets the file; a cancelled
        dialog calls nothing, and neither does a chooser destroyed while open. */
    void openDialog (std::unique_ptr<juce::FileChooser>& chooser, Dialog, std::function<void (const juce::File&)> onChosen);

    /** A program file is a few kilobytes; anything far larger is not one and is not read. */
    constexpr juce::int64 maxFileBytes = 1 << 20;

    /** The bytes of a program file for the processor's current state: the state element, written
        in the framework's default XML text format (declaration, UTF-8, lines wrapped at 60
        characters, CRLF line breaks). */
    juce::MemoryBlock fileContents (OrvantisProAudioProcessor&);

    /** Writes the processor's program to the file, whole or not at all: the bytes go to a temporary
        file beside it, which then replaces it. On failure any file already there is left as it was
        and the result's message, meant for the user, names the file and the reason. */
    juce::Result save (OrvantisProAudioProcessor&, const juce::File&);

    /** The root element of a program file, or null when the file is missing, is not a regular file
        (a folder, a named pipe, a device, a socket: refused before it is opened, without waiting),
        is over maxFileBytes, or holds text that is refused or does not parse (the same checks as a
        host's state). */
    std::unique_ptr<juce::XmlElement> read (const juce::File&);

    /** Restores the processor from a program file. A file that read() refuses, or whose element is
        not a state element, changes nothing. */
    void load (OrvantisProAudioProcessor&, const juce::File&);
}
