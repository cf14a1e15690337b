// The menu button's menu, the Info switch's click, and program files: what is saved, what loads,
// what is refused, and what a failed save leaves behind.

#include "EditorHarness.h"
#include "ProgramMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <random>
#include <regex>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
    /** A fresh folder for one test's files, removed with everything in it. */
    struct TestFolder
    {
        TestFolder() : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getNonexistentChildFile ("orvantis-program-files", {}, false))
        {
            folder.createDirectory();
        }

        ~TestFolder() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        juce::StringArray names() const
        {
            juce::StringArray result;

            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
                result.add (f.getFileName());

            result.sort (false);
            return result;
        }

        juce::File folder;
    };

    std::vector<float> normalisedValues (OrvantisProAudioProcessor& processor)
    {
        std::vector<float> values;

        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getValue());

        return values;
    }

    void setEveryParameterAtRandom (OrvantisProAudioProcessor& processor, unsigned seed)
    {
        std::mt19937 random (seed);

        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost ((float) (random() % 100000) / 99999.0f);
    }

    std::string stateText (OrvantisProAudioProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
    }

    std::string bytesOf (const juce::MemoryBlock& block)
    {
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    std::string fileBytes (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return bytesOf (block);
    }

    void writeBytes (const juce::File& file, const std::string& bytes)
    {
        file.deleteFile();
        ASSERT_TRUE (file.create());
        ASSERT_TRUE (file.appendData (bytes.data(), bytes.size()));
    }

    /** Loads on a worker thread and waits for it: a load that does not return is a failure of its
        own, not a stuck test run. The process cannot go on with the worker stuck in the parser. */
    void loadWithin (OrvantisProAudioProcessor& processor, const juce::File& file, const std::string& what)
    {
        std::atomic<bool> done { false };
        std::thread worker ([&] { ProgramMenu::load (processor, file); done = true; });

        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (! done && juce::Time::getMillisecondCounter() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        if (! done)
        {
            ADD_FAILURE() << what << ": the load did not return";
            std::fflush (nullptr);
            std::abort();
        }

        worker.join();
    }

    /** The menu's items as (id, text, ticked), the submenu's after a marker item. */
    struct Item
    {
        int id;
        std::string text;
        bool ticked, enabled;

        bool operator== (const Item& o) const { return id == o.id && text == o.text && ticked == o.ticked && enabled == o.enabled; }
    };

    std::ostream& operator<< (std::ostream& s, const Item& i)
    {
        return s << "{" << i.id << ", " << i.text << (i.ticked ? ", ticked" : "") << (i.enabled ? "" : ", disabled") << "}";
    }

    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text.toStdString(), item.isTicked, item.isEnabled });

            if (item.subMenu != nullptr)
                for (const auto& sub : itemsOf (*item.subMenu))
                    items.push_back ({ sub.id, "  " + sub.text, sub.ticked, sub.enabled });
        }

        return items;
    }

    MainPanel& mainPanelOf (OpenEditor& open)
    {
        auto* panel = dynamic_cast<MainPanel*> (open.child ("mainPanel"));
        EXPECT_NE (panel, nullptr);
        return *panel;
    }

    juce::Button& buttonOf (OpenEditor& open, const char* name)
    {
        auto* button = dynamic_cast<juce::Button*> (open.child (name));
        EXPECT_NE (button, nullptr);
        return *button;
    }

    /** The texts of every label and text box in a component, one a line. */
    juce::String textsIn (juce::Component& component)
    {
        juce::String texts;

        for (auto* child : component.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                texts << label->getText() << "\n";
            else if (auto* box = dynamic_cast<juce::TextEditor*> (child))
                texts << box->getText() << "\n";

            texts << textsIn (*child);
        }

        return texts;
    }

    juce::Component* topModal()
    {
        return juce::ModalComponentManager::getInstance()->getModalComponent (0);
    }

    /** Lowers this process's file size limit for its lifetime: a write past it fails part way, as on
        a full disk (whoever runs the tests, root included). */
    struct FileSizeLimit
    {
        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &saved);
            previousHandler = std::signal (SIGXFSZ, SIG_IGN);   // a failed write, not a killed process
            auto limited = saved;
            limited.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limited);
        }

        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previousHandler);
        }

        rlimit saved {};
        void (*previousHandler) (int) = nullptr;
    };
}

//==============================================================================
TEST (ProgramMenu, ItemsAndTheTickOfTheCurrentLook)
{
    OpenEditor open;
    auto& menuButton = buttonOf (open, "parMenuBox");

    // The gain slider's readout from the editor's opening goes first, so only the click can show one.
    pumpMessages (100);
    EditorTestAccess::floater (*open.editor).setVisible (false);

    struct Case
    {
        float parImaging;
        int tickedId;
    };

    for (const auto c : { Case { 0.0f, 10 }, Case { 3.7f, 13 }, Case { 5.9f, 15 }, Case { 6.0f, -1 }, Case { 16.0f, -1 } })
    {
        open.processor.setNamedParameter ("parImaging", c.parImaging);

        const std::vector<Item> expected {
            { 1, "Load Program", false, true },
            { 2, "Save Program", false, true },
            { 0, "Imaging:", false, true },
            { 10, "  Fractal Orange", c.tickedId == 10, true },
            { 11, "  Fractal Blue", c.tickedId == 11, true },
            { 12, "  Green Rings", c.tickedId == 12, true },
            { 13, "  Ghost Shell", c.tickedId == 13, true },
            { 14, "  Rainbow Spike", c.tickedId == 14, true },
            { 15, "  1980s", c.tickedId == 15, true },
        };

        // Each click builds the menu anew from the parameter of that moment.
        menuButton.triggerClick();
        pumpUntil ([&] { return itemsOf (EditorTestAccess::mainMenu (*open.editor)) == expected; });
        EXPECT_EQ (itemsOf (EditorTestAccess::mainMenu (*open.editor)), expected) << "parImaging " << c.parImaging;
        EXPECT_FALSE (EditorTestAccess::floater (*open.editor).isVisible()) << "no readout for the menu button";

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (pumpUntil ([] { return topModal() == nullptr; }));
    }

    // The build alone: the same items for a display type given directly.
    juce::PopupMenu mainMenu, imagingMenu;
    ProgramMenu::build (mainMenu, imagingMenu, 3);
    ProgramMenu::build (mainMenu, imagingMenu, 4);
    const auto items = itemsOf (mainMenu);
    ASSERT_EQ (items.size(), 9u);
    EXPECT_EQ (items[7], (Item { 14, "  Rainbow Spike", true, true }));
    EXPECT_FALSE (items[6].ticked);
}

TEST (ProgramMenu, ChoicesSetTheLookOrOpenADialog)
{
    OpenEditor open;
    auto& panel = mainPanelOf (open);

    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++calls; }
        void parameterGestureChanged (int, bool) override {}
        int calls = 0;
    } counter;

    auto* imaging = open.processor.valueTreeState.getParameter ("parImaging");
    imaging->addListener (&counter);

    // A look: the displays first, then the parameter (which tells the host).
    EditorTestAccess::menuCallback (13, open.editor.get());
    EXPECT_EQ (panel.displayType.load(), 3);
    EXPECT_EQ (open.processor.getNamedParameter ("parImaging"), 3.0f);
    EXPECT_EQ (counter.calls, 1);

    // The same look again: nothing changes, and the host is told the unchanged value.
    EditorTestAccess::menuCallback (13, open.editor.get());
    EXPECT_EQ (open.processor.getNamedParameter ("parImaging"), 3.0f);
    EXPECT_EQ (counter.calls, 2);

    // Closed without a choice, or for no editor: nothing.
    EditorTestAccess::menuCallback (0, open.editor.get());
    EditorTestAccess::menuCallback (15, nullptr);
    EXPECT_EQ (panel.displayType.load(), 3);
    EXPECT_EQ (counter.calls, 2);
    EXPECT_EQ (EditorTestAccess::fileChooser (*open.editor), nullptr);

    // Load and Save each open a dialog of their own, replacing the one before; closing the editor
    // closes it without calling back.
    EditorTestAccess::menuCallback (1, open.editor.get());
    const auto* loadChooser = EditorTestAccess::fileChooser (*open.editor);
    EXPECT_NE (loadChooser, nullptr);
    pumpMessages (100);

    EditorTestAccess::menuCallback (2, open.editor.get());
    EXPECT_NE (EditorTestAccess::fileChooser (*open.editor), nullptr);
    EXPECT_NE (EditorTestAccess::fileChooser (*open.editor), loadChooser);
    pumpMessages (100);

    const auto before = normalisedValues (open.processor);
    imaging->removeListener (&counter);
    open.close();
    pumpMessages (100);
    EXPECT_EQ (normalisedValues (open.processor), before);
    EXPECT_EQ (topModal(), nullptr);
}

TEST (ProgramMenu, TheDialogsSaveAndLoadAProgram)
{
    TestFolder folder;

    // The open dialog as a user meets it: its title and folder; the user types a path and confirms
    // (result 1) or cancels (result 0).
    const auto answerDialog = [] (const char* title, const juce::File& typed, int result) {
        auto* dialog = topModal();
        ASSERT_NE (dialog, nullptr);
        EXPECT_EQ (dialog->getName(), title);

        juce::FileBrowserComponent* browser = nullptr;
        std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
            {
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (child))
                    browser = b;

                find (*child);
            }
        };

        find (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_EQ (browser->getRoot(), juce::File::getSpecialLocation (juce::File::userHomeDirectory));

        browser->setFileName (typed.getFullPathName());
        dialog->exitModalState (result);
        pumpMessages (100);
    };

    const auto* saveTitle = "Please choose the file to SAVE...";
    const auto* loadTitle = "Please select the file you want to LOAD...";
    const auto file = folder.file ("through the dialog.pgm");

    OpenEditor source;
    source.processor.setNamedParameter ("parGain", 0.8f);
    source.processor.setNamedParameter ("parImaging", 2.0f);

    // The editor stores its height once it lays itself out on screen (after its first GL context);
    // until then a saved file would hold another height than the one compared below.
    ASSERT_TRUE (pumpUntil ([&] { return source.processor.uiHeight.load() == source.editor->getHeight(); }, 20000));

    // Cancelled: nothing written.
    EditorTestAccess::menuCallback (ProgramMenu::saveProgramId, source.editor.get());
    answerDialog (saveTitle, file, 0);
    EXPECT_FALSE (file.exists());

    EditorTestAccess::menuCallback (ProgramMenu::saveProgramId, source.editor.get());
    answerDialog (saveTitle, file, 1);
    EXPECT_EQ (fileBytes (file), bytesOf (ProgramMenu::fileContents (source.processor)));
    EXPECT_EQ (topModal(), nullptr) << "a save that went through says nothing";

    // A save that fails says so, naming the file and the reason.
    const auto nowhere = folder.file ("missing").getChildFile ("x.pgm");
    EditorTestAccess::menuCallback (ProgramMenu::saveProgramId, source.editor.get());
    answerDialog (saveTitle, nowhere, 1);

    auto* box = dynamic_cast<juce::AlertWindow*> (topModal());
    ASSERT_NE (box, nullptr);
    const auto shown = textsIn (*box);
    EXPECT_TRUE (shown.contains (nowhere.getFullPathName())) << shown;
    EXPECT_TRUE (shown.contains ("The folder does not exist.")) << shown;

    {
        juce::FileOutputStream out (screenshotFolder().getChildFile ("save-failed.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (box->createComponentSnapshot (box->getLocalBounds()), out);
    }

    box->exitModalState (0);
    pumpMessages (100);

    OpenEditor target;

    // Cancelled: nothing loaded.
    EditorTestAccess::menuCallback (ProgramMenu::loadProgramId, target.editor.get());
    answerDialog (loadTitle, file, 0);
    EXPECT_EQ (target.processor.getNamedParameter ("parGain"), 0.5f);

    EditorTestAccess::menuCallback (ProgramMenu::loadProgramId, target.editor.get());
    answerDialog (loadTitle, file, 1);
    EXPECT_EQ (normalisedValues (target.processor), normalisedValues (source.processor));
    EXPECT_TRUE (pumpUntil ([&] { return mainPanelOf (target).displayType.load() == 2; }));
}

TEST (ProgramMenu, AMenuClosedAfterItsEditorWasDeletedDoesNothing)
{
    // Picks "Fractal Blue" (id 11) with the keyboard: down to "Imaging:", into the submenu, one down.
    const auto chooseFractalBlue = [] {
        for (int i = 0; i < 3; ++i)
            topModal()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

        auto* mainWindow = topModal();
        mainWindow->keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
        ASSERT_NE (topModal(), mainWindow) << "the submenu opens";
        topModal()->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        topModal()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    };

    // The click as the button passes it on, and the keys at once: a menu left open while the
    // message loop runs closes itself when no window of the process has the focus (Xvfb has no
    // window manager to give it).
    for (const bool deleteFirst : { false, true })
    {
        OpenEditor open;
        EditorTestAccess::click (*open.editor, buttonOf (open, "parMenuBox"));
        ASSERT_NE (topModal(), nullptr) << "the menu shows";

        // The choice is made; its callback comes from the message loop.
        chooseFractalBlue();

        if (deleteFirst)
            open.close();

        pumpMessages (200);
        EXPECT_EQ (topModal(), nullptr);
        EXPECT_EQ (open.processor.getNamedParameter ("parImaging"), deleteFirst ? 0.0f : 1.0f)
            << (deleteFirst ? "the editor was deleted before the menu's callback" : "the editor is open");

        if (! deleteFirst)
        {
            EXPECT_EQ (mainPanelOf (open).displayType.load(), 1);
        }
    }

    // A menu still open when its editor goes is dismissed by the editor.
    OpenEditor open;
    EditorTestAccess::click (*open.editor, buttonOf (open, "parMenuBox"));
    ASSERT_NE (topModal(), nullptr);
    open.close();
    EXPECT_TRUE (pumpUntil ([] { return topModal() == nullptr; }));
    EXPECT_EQ (open.processor.getNamedParameter ("parImaging"), 0.0f);
}

TEST (ProgramMenu, TheInfoSwitchShowsAndHidesTheHelp)
{
    OpenEditor open;
    auto& help = mainPanelOf (open).infoPanel;
    auto& info = buttonOf (open, "parInfo");

    // Without a help text the panel stays hidden whatever the switch says.
    info.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (open.processor.getNamedParameter ("parInfo"), 1.0f);
    EXPECT_FALSE (help.isVisible());

    info.triggerClick();
    pumpMessages (50);
    help.setText ("Information switch.");

    struct Step
    {
        std::function<void()> change;
        float parInfo;
        bool shown;
    };

    const Step steps[] = {
        { [&] { info.triggerClick(); }, 1.0f, true },                                  // a click on
        { [&] { info.triggerClick(); }, 0.0f, false },                                 // a click off
        { [&] { open.processor.setNamedParameter ("parInfo", 1.0f); }, 1.0f, true },   // the host, through the attachment
        { [&] { open.processor.setNamedParameter ("parInfo", 0.0f); }, 0.0f, false },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        steps[i].change();
        pumpMessages (50);
        EXPECT_EQ (open.processor.getNamedParameter ("parInfo"), steps[i].parInfo) << "step " << i;
        EXPECT_EQ (help.isVisible(), steps[i].shown) << "step " << i;
        EXPECT_EQ (help.helpShown.load(), steps[i].shown) << "step " << i;
    }
}

//==============================================================================
TEST (ProgramFile, SaveAndLoadRestoreEveryParameterAndTheLook)
{
    TestFolder folder;

    for (const unsigned seed : { 1u, 2u, 3u })
    {
        OrvantisProAudioProcessor source;
        setEveryParameterAtRandom (source, seed);
        source.setNamedParameter ("parImaging", (float) (seed + 1));
        source.currentProgram = (int) seed * 7;
        source.currentName = juce::String::fromUTF8 ("a & <b> \"c\" \xc3\xa9");
        source.uiHeight = 700;

        const auto file = folder.file ("program " + juce::String (seed) + ".pgm");
        ASSERT_TRUE (ProgramMenu::save (source, file).wasOk());

        // Into an open editor: the controls follow at once, the look within a timer tick.
        OpenEditor target;
        target.processor.refreshDisplay = false;
        ProgramMenu::load (target.processor, file);

        EXPECT_EQ (normalisedValues (target.processor), normalisedValues (source)) << "seed " << seed;
        EXPECT_EQ (target.processor.currentProgram, source.currentProgram);
        EXPECT_EQ (target.processor.currentName, source.currentName);
        EXPECT_EQ (target.processor.uiHeight.load(), 700);

        auto* gain = dynamic_cast<juce::Slider*> (target.child ("parGain"));
        ASSERT_NE (gain, nullptr);
        EXPECT_FLOAT_EQ ((float) gain->getValue(), target.processor.getNamedParameter ("parGain"));

        EXPECT_TRUE (pumpUntil ([&] { return ! target.processor.refreshDisplay.load(); }));
        EXPECT_EQ (mainPanelOf (target).displayType.load(), (int) seed + 1) << "seed " << seed;
    }

    // A name typed without an extension is used as it is.
    OrvantisProAudioProcessor processor;
    ASSERT_TRUE (ProgramMenu::save (processor, folder.file ("no extension")).wasOk());
    EXPECT_TRUE (folder.file ("no extension").existsAsFile());

    // Saving over a file replaces it and leaves nothing else behind.
    processor.setNamedParameter ("parGain", 0.25f);
    ASSERT_TRUE (ProgramMenu::save (processor, folder.file ("no extension")).wasOk());
    EXPECT_EQ (fileBytes (folder.file ("no extension")), bytesOf (ProgramMenu::fileContents (processor)));
    EXPECT_EQ (folder.names().size(), 4);
}

TEST (ProgramFile, AFileHoldsTheStateElementInTheDefaultTextFormat)
{
    TestFolder folder;

    // A fresh processor, byte for byte.
    {
        OrvantisProAudioProcessor processor;
        const auto file = folder.file ("fresh.pgm");
        ASSERT_TRUE (ProgramMenu::save (processor, file).wasOk());

        EXPECT_EQ (fileBytes (file),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                   "\r\n"
                   "<ORVANTIS_3.0.0 uiHeight=\"0\" currentProgram=\"-1\" currentName=\"default\" parActive=\"1.0\"\r\n"
                   "                parInfo=\"0.0\" parStereoWidth=\"0.5\" parAlgo=\"0.0\" parPunch=\"0.5\"\r\n"
                   "                parSizzle=\"0.0\" parShape=\"0.0\" parGain=\"0.5\" parEQGain=\"0.4545454680919647\"\r\n"
                   "                parImaging=\"0.0\" eqX0=\"0.0\" eqY0=\"0.5\" eqX1=\"1.0\" eqY1=\"0.5\"\r\n"
                   "                eqX2=\"1.0\" eqY2=\"1.0\" eqX3=\"1.0\" eqY3=\"1.0\" eqX4=\"1.0\" eqY4=\"1.0\"\r\n"
                   "                eqX5=\"1.0\" eqY5=\"1.0\" eqX6=\"1.0\" eqY6=\"1.0\" eqX7=\"1.0\" eqY7=\"1.0\"\r\n"
                   "                eqX8=\"1.0\" eqY8=\"1.0\" eqX9=\"1.0\" eqY9=\"1.0\" eqX10=\"1.0\" eqY10=\"1.0\"\r\n"
                   "                eqX11=\"1.0\" eqY11=\"1.0\" eqX12=\"1.0\" eqY12=\"1.0\" eqX13=\"1.0\" eqY13=\"1.0\"\r\n"
                   "                eqX14=\"1.0\" eqY14=\"1.0\" eqX15=\"1.0\" eqY15=\"1.0\" numEQ=\"0.125\"/>\r\n");
    }

    // Any state: the attributes of the host's state, text for text and in order, laid out in lines
    // that break after the attribute that takes a line past 60 characters, continued under the first.
    for (const unsigned seed : { 4u, 5u })
    {
        OrvantisProAudioProcessor processor;
        setEveryParameterAtRandom (processor, seed);
        processor.currentName = "x & y < \"z\"";
        processor.uiHeight = 1248;

        const auto state = stateText (processor);
        const std::string tag = "<ORVANTIS_3.0.0";
        ASSERT_EQ (state.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> " + tag, 0), 0u);

        std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" + tag;
        const std::regex attribute (" [A-Za-z0-9]+=\"[^\"]*\"");
        size_t lineLength = 0, count = 0;

        const auto attributes = state.substr (state.find (tag) + tag.size());

        for (auto it = std::sregex_iterator (attributes.begin(), attributes.end(), attribute); it != std::sregex_iterator(); ++it, ++count)
        {
            if (lineLength > 60)
            {
                expected += "\r\n" + std::string (tag.size(), ' ');
                lineLength = 0;
            }

            expected += it->str();
            lineLength += it->str().size();
        }

        expected += "/>\r\n";
        EXPECT_EQ (count, 3u + OrvantisProAudioProcessor::numParameters);

        const auto file = folder.file ("state " + juce::String (seed) + ".pgm");
        ASSERT_TRUE (ProgramMenu::save (processor, file).wasOk());
        EXPECT_EQ (fileBytes (file), expected) << "seed " << seed;
    }
}

TEST (ProgramFile, FilesThatAreNotProgramsChangeNothing)
{
    TestFolder folder;

    OrvantisProAudioProcessor good;
    good.setNamedParameter ("parGain", 0.9f);
    const auto program = bytesOf (ProgramMenu::fileContents (good));
    const auto limit = (size_t) ProgramMenu::maxFileBytes;

    std::string deep = "<ORVANTIS_3.0.0 parGain=\"0.9\">";
    for (int i = 0; i < 20000; ++i)
        deep += "<a x='>'>";

    struct Case
    {
        const char* what;
        std::string bytes;
        bool loads;
    };

    const Case cases[] = {
        { "a program", program, true },
        { "a program after a byte-order mark", "\xef\xbb\xbf" + program, true },
        { "a program padded to the size limit", program + std::string (limit - program.size(), ' '), true },
        { "one byte over the size limit", program + std::string (limit + 1 - program.size(), ' '), false },
        { "empty", "", false },
        { "not XML", "plain text, not a program", false },
        { "another root tag", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<OTHER parGain=\"0.9\"/>", false },
        { "the tag without attributes", "<ORVANTIS_3.0.0/>", false },
        { "unterminated", "<ORVANTIS_3.0.0 parGain=\"0.9", false },
        { "invalid UTF-8", "\xff\xfe<ORVANTIS_3.0.0 parGain=\"0.9\"/>", false },
        { "a truncated sequence at the end", "<ORVANTIS_3.0.0 parGain=\"0.9\"/>\xf0\x9f", false },
        // Shapes that make the framework's parser recurse without bound, never return or read past the text.
        { "deep nesting", deep, false },
        { "an instruction inside the element", "<?xml version=\"1.0\"?> <ORVANTIS_3.0.0 parGain=\"0.9\"><?p?>x", false },
        { "an instruction in an attribute's wake", "<?p?><ORVANTIS_3.0.0 parGain=\"0.9\" x=\"\"\"<?p?>x", false },
        { "a declared entity", "<!DOCTYPE a [<!ENTITY e \"<a>\">]><ORVANTIS_3.0.0 parGain=\"0.9\">&e;</ORVANTIS_3.0.0>", false },
        { "an unterminated character number", "<ORVANTIS_3.0.0 parGain=\"0.9\"> <a>&#x605", false },
        { "a surrogate character number", "<ORVANTIS_3.0.0 parGain=\"0.9\" currentName=\"&#55296;\"/>", false },
        { "an unknown entity", "<ORVANTIS_3.0.0 parGain=\"0.9\" currentName=\"&unknown;\"/>", false },
    };

    const auto check = [] (const juce::File& file, const std::string& what, bool loads) {
        OrvantisProAudioProcessor processor;
        processor.setNamedParameter ("parGain", 0.3f);
        processor.currentName = "kept";
        processor.refreshDisplay = false;
        const auto before = normalisedValues (processor);

        loadWithin (processor, file, what);

        EXPECT_EQ (processor.refreshDisplay.load(), loads) << what;
        EXPECT_EQ (processor.getNamedParameter ("parGain"), loads ? 0.9f : 0.3f) << what;

        if (! loads)
        {
            EXPECT_EQ (normalisedValues (processor), before) << what;
            EXPECT_EQ (processor.currentName, "kept") << what;
        }
    };

    for (const auto& c : cases)
    {
        const auto file = folder.file ("case.pgm");
        writeBytes (file, c.bytes);
        check (file, c.what, c.loads);
    }

    // Not files at all.
    check (folder.file ("missing.pgm"), "a missing file", false);

    const auto directory = folder.file ("a folder.pgm");
    ASSERT_TRUE (directory.createDirectory());
    check (directory, "a folder", false);

    // Not regular files: refused before they are opened. Opening a named pipe for reading would
    // wait for a writer that never comes (the load would not return), and devices never end.
    const auto pipe = folder.file ("a pipe.pgm");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    check (pipe, "a named pipe", false);

    const auto socketFile = folder.file ("a socket.pgm");
    const auto socketDescriptor = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (socketDescriptor, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    socketFile.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
    ASSERT_EQ (::bind (socketDescriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0);
    check (socketFile, "a socket", false);
    ::close (socketDescriptor);

    for (const auto* device : { "/dev/zero", "/dev/null" })
        if (juce::File (device).exists())
            check (juce::File (device), device, false);
}

TEST (ProgramFile, AFailedSaveKeepsTheOldFileAndSaysWhy)
{
    TestFolder folder;
    OrvantisProAudioProcessor processor;
    processor.setNamedParameter ("parGain", 0.9f);

    const auto oldFile = folder.file ("old.pgm");
    const std::string oldContents = "the program saved last week";
    writeBytes (oldFile, oldContents);

    const auto emptyFolder = folder.file ("empty folder");
    ASSERT_TRUE (emptyFolder.createDirectory());
    const auto fullFolder = folder.file ("full folder");
    ASSERT_TRUE (fullFolder.getChildFile ("inside").create());

    const auto programSize = ProgramMenu::fileContents (processor).getSize();

    struct Case
    {
        const char* what;
        juce::File target;
        std::function<juce::Result()> save;
        std::string reason;
    };

    const Case cases[] = {
        { "into a folder that does not exist", folder.file ("missing").getChildFile ("x.pgm"),
          [&] { return ProgramMenu::save (processor, folder.file ("missing").getChildFile ("x.pgm")); },
          "The folder does not exist." },
        { "onto an empty folder", emptyFolder, [&] { return ProgramMenu::save (processor, emptyFolder); },
          "A folder of that name is in the way." },
        { "onto a folder", fullFolder, [&] { return ProgramMenu::save (processor, fullFolder); },
          "A folder of that name is in the way." },
        { "a write that stops part way", oldFile,
          [&] { FileSizeLimit limit (100); return ProgramMenu::save (processor, oldFile); },
          "Only 100 of " + std::to_string (programSize) + " bytes could be written." },
    };

    for (const auto& c : cases)
    {
        const auto result = c.save();

        ASSERT_TRUE (result.failed()) << c.what;
        const auto message = result.getErrorMessage().toStdString();
        EXPECT_NE (message.find ("\"" + c.target.getFullPathName().toStdString() + "\""), std::string::npos) << c.what << ": " << message;
        EXPECT_NE (message.find (c.reason), std::string::npos) << c.what << ": " << message;

        // Everything as it was, and no temporary file left behind.
        EXPECT_EQ (fileBytes (oldFile), oldContents) << c.what;
        EXPECT_TRUE (emptyFolder.isDirectory()) << c.what;
        EXPECT_TRUE (fullFolder.getChildFile ("inside").existsAsFile()) << c.what;
        EXPECT_FALSE (folder.file ("missing").exists()) << c.what;
        EXPECT_EQ (folder.names(), juce::StringArray ({ "empty folder", "full folder", "old.pgm" })) << c.what;
    }

    // With room again the same save goes through.
    ASSERT_TRUE (ProgramMenu::save (processor, oldFile).wasOk());
    EXPECT_EQ (fileBytes (oldFile), bytesOf (ProgramMenu::fileContents (processor)));
}
