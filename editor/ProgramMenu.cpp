#include "ProgramMenu.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void ProgramMenu::build (juce::PopupMenu& mainMenu, juce::PopupMenu& imagingMenu, int currentDisplayType)
{
    imagingMenu.clear();
    mainMenu.clear();

    for (const auto& look : looks)
        imagingMenu.addItem (firstLookId + look.displayType, look.text, true, look.displayType == currentDisplayType);

    mainMenu.addItem (loadProgramId, "Load Program", true, false);
    mainMenu.addItem (saveProgramId, "Save Program", true, false);
    mainMenu.addSubMenu ("Imaging:", imagingMenu, true);
}

//==============================================================================
void ProgramMenu::openDialog (std::unique_ptr<juce::FileChooser>& chooser, Dialog dialog,
                              std::function<void (const juce::File&)> onChosen)
{
    const auto load = dialog == Dialog::load;

    chooser = std::make_unique<juce::FileChooser> (load ? "Please select the file you want to LOAD..."
                                                        : "Please choose the file to SAVE...",
                                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                   "*.pgm", true, false, nullptr);

    // No overwrite warning is asked for; a native dialog may add one of its own. The chooser drops
    // its callback when destroyed, so the callback never outlives whoever holds the chooser.
    const auto flags = load ? juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                            : juce::FileBrowserComponent::saveMode;

    chooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& closed) {
        const auto file = closed.getResult();

        if (file.getFullPathName().isNotEmpty())
            onChosen (file);
    });
}

//==============================================================================
juce::MemoryBlock ProgramMenu::fileContents (OrvantisProAudioProcessor& processor)
{
    // The processor's writer sets the tag and every attribute.
    juce::XmlElement element ("save");
    processor.getXMLFromProgram (element);

    juce::MemoryOutputStream out;
    element.writeTo (out, juce::XmlElement::TextFormat());
    return out.getMemoryBlock();
}

juce::Result ProgramMenu::save (OrvantisProAudioProcessor& processor, const juce::File& file)
{
    const auto failure = [&file] (const juce::String& reason) {
        return juce::Result::fail ("The program could not be saved as \"" + file.getFullPathName() + "\".\n\n"
                                   + reason + "\n\nAny file already there is unchanged.");
    };

    // Checked first: moving the finished file into place would remove an empty folder in the way.
    if (file.isDirectory())
        return failure ("A folder of that name is in the way.");

    if (! file.getParentDirectory().isDirectory())
        return failure ("The folder does not exist.");

    const auto contents = fileContents (processor);

    // Written beside the file and then moved over it, so that a failed write leaves the old file whole.
    const juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (out.failedToOpen())
            return failure (out.getStatus().getErrorMessage());

        out.write (contents.getData(), contents.getSize());
        out.flush();

        if (out.getStatus().failed())
            return failure (out.getStatus().getErrorMessage());
    }

    // The stream reports errors but not a short write (a full disk, a file size limit): check what arrived.
    const auto written = temporary.getFile().getSize();

    if (written != (juce::int64) contents.getSize())
        return failure ("Only " + juce::String (written) + " of " + juce::String ((juce::int64) contents.getSize())
                        + " bytes could be written.");

    if (! temporary.overwriteTargetFileWithTemporary())
        return failure ("The file could not be replaced.");

    return juce::Result::ok();
}

//==============================================================================
namespace
{
    bool isRegularFile (const struct stat& info) { return S_ISREG (info.st_mode); }

    /** The bytes of a regular file, at most `limit` + 1 of them; false for anything else. Only a
        regular file is opened: opening a named pipe waits for a writer, and a device or a socket
        holds no program. The open itself never waits (a pipe put in the file's place after the
        check opens at once) and the open file is checked again. */
    bool readRegularFile (const juce::File& file, juce::int64 limit, juce::MemoryBlock& bytes)
    {
        const auto path = file.getFullPathName();
        struct stat info;

        if (::stat (path.toRawUTF8(), &info) != 0 || ! isRegularFile (info) || info.st_size > limit)
            return false;

        const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (descriptor < 0)
            return false;

        auto ok = ::fstat (descriptor, &info) == 0 && isRegularFile (info);

        // The size may change under us: read no more than the limit allows, and one byte to tell.
        bytes.setSize ((size_t) limit + 1);
        size_t total = 0;

        while (ok && total < bytes.getSize())
        {
            const auto got = ::read (descriptor, static_cast<char*> (bytes.getData()) + total, bytes.getSize() - total);

            if (got > 0)
                total += (size_t) got;
            else if (got == 0)
                break;
            else if (errno != EINTR)
                ok = false;
        }

        ::close (descriptor);
        bytes.setSize (total);
        return ok;
    }
}

std::unique_ptr<juce::XmlElement> ProgramMenu::read (const juce::File& file)
{
    juce::MemoryBlock bytes;

    if (! readRegularFile (file, maxFileBytes, bytes) || (juce::int64) bytes.getSize() > maxFileBytes)
        return {};

    // As the framework's own file reader does: a byte-order mark is skipped and a zero byte ends the text.
    auto* text = static_cast<const char*> (bytes.getData());
    auto length = (int) bytes.getSize();

    if (length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (text))
    {
        text += 3;
        length -= 3;
    }

    length = (int) (std::find (text, text + length, '\0') - text);
    return OrvantisProAudioProcessor::parseOutsideXML (text, length);
}

void ProgramMenu::load (OrvantisProAudioProcessor& processor, const juce::File& file)
{
    // A missing element, another tag or no attributes: the processor ignores it.
    processor.setProgramFromXML (read (file).get());
}
