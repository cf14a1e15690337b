// The plug-in state: one XML element with the editor height, the program number and name and every
// parameter's normalised value, stored by the host as the framework's binary XML blob; and the older
// fixed-size program record, which is still read.

#include "PluginProcessor.h"
#include "DoubleText.h"
#include "EditorSize.h"

#include <string_view>

namespace
{
    const char* const stateTag = "ORVANTIS_3.0.0";
    constexpr juce::uint32 blobMagic = 0x21324356;   // "VC2!"

    // The state element has no children. The framework's parser recurses once per nesting level,
    // so the number of element starts, an upper bound of the depth, is limited.
    constexpr int maxElementStarts = 256;

    /** Whether an entity reference at text[0] (an ampersand) is one the framework's parser reads
        without running past its end: a predefined name or a character number of a valid code point,
        closed by a semicolon. The plug-in's own writer writes no other kind. */
    bool isWellFormedEntity (std::string_view text)
    {
        const auto startsWithIgnoringCase = [text] (std::string_view name) {
            return text.size() >= name.size()
                   && std::equal (name.begin(), name.end(), text.begin(),
                                  [] (char a, char b) { return a == (char) std::tolower ((unsigned char) b); });
        };

        for (const auto* name : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            if (startsWithIgnoringCase (name))
                return true;

        if (text.size() < 4 || text[1] != '#')
            return false;

        const bool hex = text[2] == 'x' || text[2] == 'X';
        const auto digitsStart = hex ? (size_t) 3 : (size_t) 2;
        long codePoint = 0;
        size_t i = digitsStart;

        for (; i < text.size() && i < digitsStart + 7; ++i)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) text[i])
                                   : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);

            if (digit < 0)
                break;

            codePoint = codePoint * (hex ? 16 : 10) + digit;
        }

        return i > digitsStart && i < text.size() && text[i] == ';'
               && codePoint > 0 && codePoint <= 0x10ffff && ! (codePoint >= 0xd800 && codePoint <= 0xdfff);
    }

    /** Whether XML text is safe to hand to the framework's parser. Counted without trying to parse
        (quotes and comments are not interpreted, so nothing can be hidden from the checks):
        - at most maxElementStarts element starts, which bounds the parser's recursion;
        - no processing instruction once the first element has started, where the parser of this
          framework version can loop forever ("<a><?p?>x");
        - no document type or entity declarations, whose entities the parser would expand;
        - only well-formed entity references: the parser reads past the end of the text after an
          unterminated character number.
        The plug-in's own state and program files always pass. */
    bool isSafeToParse (const char* text, int length)
    {
        int elementStarts = 0;

        for (int i = 0; i < length; ++i)
        {
            const auto rest = std::string_view (text + i, (size_t) (length - i));

            if (text[i] == '&')
            {
                if (! isWellFormedEntity (rest))
                    return false;
            }
            else if (text[i] != '<' || i + 1 == length)
            {
                continue;
            }
            else if (text[i + 1] == '?')
            {
                if (elementStarts > 0)
                    return false;
            }
            else if (text[i + 1] == '!')
            {
                if (rest.substr (0, 4) != "<!--" && rest.substr (0, 9) != "<![CDATA[")
                    return false;
            }
            else if (text[i + 1] != '/' && ++elementStarts > maxElementStarts)
            {
                return false;
            }
        }

        return true;
    }

    /** A state attribute's number, read by the framework's number reader (text that is not a number
        reads as 0). That reader overflows an int on an exponent of ten or more digits; such an
        exponent is read as 999999 instead, which gives the same infinity or zero. */
    double readNumber (const juce::String& attribute)
    {
        auto text = attribute.toStdString();
        size_t i = 0;

        while (i < text.size() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) text[i]))
            ++i;

        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;

        for (bool point = false; i < text.size() && (std::isdigit ((unsigned char) text[i]) || (text[i] == '.' && ! point)); ++i)
            point = point || text[i] == '.';

        if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
        {
            auto first = i + 1;

            if (first < text.size() && (text[first] == '-' || text[first] == '+'))
                ++first;

            auto end = first;
            while (end < text.size() && std::isdigit ((unsigned char) text[end]))
                ++end;

            auto significant = first;
            while (significant < end && text[significant] == '0')
                ++significant;

            if (end - significant > 6)
                text.replace (first, end - first, "999999");
        }

        auto pointer = juce::CharPointer_UTF8 (text.c_str());
        return juce::CharacterFunctions::readDoubleValue (pointer);
    }

    float readFloat (const unsigned char* bytes, int offset)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes + offset);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** The record's value for a parameter, or 0 for the parameters it does not hold. */
    float oldProgramValue (const unsigned char* bytes, const juce::String& id)
    {
        // clang-format off
        if (id == "parActive")       return readFloat (bytes, 0);
        if (id == "parStereoWidth")  return readFloat (bytes, 4);
        if (id == "parPunch")        return readFloat (bytes, 8);
        if (id == "parSizzle")       return readFloat (bytes, 12);
        if (id == "parShape")        return readFloat (bytes, 16);
        if (id == "parGain")         return readFloat (bytes, 20);
        if (id == "numEQ")           return readFloat (bytes, 24);
        if (id == "parEQGain")       return readFloat (bytes, 156);
        // clang-format on

        if (id.startsWith ("eqX"))
            return readFloat (bytes, 28 + 8 * id.substring (3).getIntValue());

        if (id.startsWith ("eqY"))   // the record's y runs upwards
            return 1.0f - readFloat (bytes, 32 + 8 * id.substring (3).getIntValue());

        return 0.0f;
    }
}

void OrvantisProAudioProcessor::getXMLFromProgram (juce::XmlElement& element)
{
    element.setTagName (stateTag);
    element.setAttribute ("uiHeight", uiHeight.load (std::memory_order_relaxed));

    {
        const juce::ScopedLock lock (programLock);
        element.setAttribute ("currentProgram", currentProgram);
        element.setAttribute ("currentName", currentName);
    }

    for (const auto& info : getParameterTable())
        element.setAttribute (info.id, juce::String (serialiseDouble ((double) valueTreeState.getParameter (info.id)->getValue())));
}

void OrvantisProAudioProcessor::setProgramFromXML (const juce::XmlElement* element)
{
    if (element == nullptr || element->getNumAttributes() == 0 || ! element->getTagName().equalsIgnoreCase (stateTag))
        return;

    uiHeight.store (element->getIntAttribute ("uiHeight", 0), std::memory_order_relaxed);

    {
        const juce::ScopedLock lock (programLock);
        currentProgram = element->getIntAttribute ("currentProgram", 0);
        currentName = element->getStringAttribute ("currentName");
    }

    for (const auto& info : getParameterTable())
    {
        auto* parameter = valueTreeState.getParameter (info.id);
        auto value = parameter->getValue();

        if (element->hasAttribute (info.id))
        {
            const auto read = readNumber (element->getStringAttribute (info.id));

            // A number that is not a number must not reach the engine: the parameter keeps its value.
            // Anything else is held within 0..1, as the parameter itself would hold it.
            if (! std::isnan (read))
                value = juce::jlimit (0.0f, 1.0f, (float) read);
        }

        setAndNotify (*parameter, value);
    }

    // After the values, so that the editor's refresh reads them all.
    restoreCount.fetch_add (1, std::memory_order_release);
    refreshDisplay.store (true, std::memory_order_release);
}

std::unique_ptr<juce::XmlElement> OrvantisProAudioProcessor::parseOutsideXML (const char* text, int numBytes)
{
    // The framework's string would read past the end of a truncated UTF-8 sequence, so text that is
    // not valid UTF-8 is refused before it becomes a string.
    if (text == nullptr || numBytes <= 0 || ! juce::CharPointer_UTF8::isValidString (text, numBytes) || ! isSafeToParse (text, numBytes))
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, numBytes));
}

void OrvantisProAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement element (stateTag);
    getXMLFromProgram (element);

    destData.reset();
    {
        juce::MemoryOutputStream out (destData, false);
        out.writeInt ((int) blobMagic);
        out.writeInt (0);
        element.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);
    }

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) destData.getSize() - 9);
    std::memcpy (static_cast<char*> (destData.getData()) + 4, &length, sizeof (length));
}

void OrvantisProAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto* bytes = static_cast<const unsigned char*> (data);

    if (sizeInBytes == Program::recordSize || sizeInBytes == Program::recordSize + 4)
    {
        setOldProgram (reinterpret_cast<const Program*> (sizeInBytes == Program::recordSize ? bytes : bytes + 4));
        return;
    }

    if (sizeInBytes >= 9 && juce::ByteOrder::littleEndianInt (bytes) == blobMagic)
    {
        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length > 0)
        {
            // The text ends at the length, the data's end or a zero byte, whichever comes first.
            const auto* text = reinterpret_cast<const char*> (bytes + 8);
            const auto available = juce::jmin (length, sizeInBytes - 8);
            const auto textLength = (int) (std::find (text, text + available, '\0') - text);

            if (auto element = parseOutsideXML (text, textLength))
                setProgramFromXML (element.get());
        }
    }

    resizeActiveEditor (uiHeight.load (std::memory_order_relaxed));
}

void OrvantisProAudioProcessor::setOldProgram (const Program* program)
{
    for (const auto& info : getParameterTable())
    {
        const auto value = oldProgramValue (program->bytes, info.id);
        setAndNotify (*valueTreeState.getParameter (info.id), std::isnan (value) ? valueTreeState.getParameter (info.id)->getValue()
                                                                                 : juce::jlimit (0.0f, 1.0f, value));
    }

    // No display refresh for this record, but the equaliser view follows its points.
    restoreCount.fetch_add (1, std::memory_order_release);

    if (getActiveEditor() != nullptr)
    {
        uiHeight.store (512, std::memory_order_relaxed);
        resizeActiveEditor (512);
    }

    ChangedEQ();
}

void OrvantisProAudioProcessor::resizeActiveEditor (int height)
{
    // Only a stored height moves the editor; 0 means none is known and the editor keeps its size.
    if (height <= 0)
        return;

    // Components belong to the message thread, and the editor may be closed there at any moment: a
    // restore on another thread leaves the height and lets the message thread look the editor up.
    // The pending update dies with the processor, so it never outlives it.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        resizeEditorTo (height);
        return;
    }

    pendingEditorHeight.store (height, std::memory_order_relaxed);
    triggerAsyncUpdate();
}

void OrvantisProAudioProcessor::handleAsyncUpdate()
{
    if (const auto height = pendingEditorHeight.exchange (0, std::memory_order_relaxed); height > 0)
        resizeEditorTo (height);
}

void OrvantisProAudioProcessor::resizeEditorTo (int height)
{
    auto* editor = getActiveEditor();

    if (editor == nullptr)
        return;

    // The editor keeps its fixed width-to-height ratio in its constrainer, which also holds its size
    // limits: a stored height outside them still gives a window within them. The size is the one an
    // editor opened at this height takes.
    auto* constrainer = editor->getConstrainer();

    if (constrainer == nullptr || constrainer->getFixedAspectRatio() <= 0.0)
        return;

    const auto size = EditorSize::forHeight (height, EditorSize::limitsOf (*constrainer));
    editor->setBounds (editor->getX(), editor->getY(), size.width, size.height);
}
