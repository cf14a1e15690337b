#pragma once

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

/** The GL side of a display panel, written once for the three panels: the full-panel quad, the
    vertex attribute and uniform handles of a program (each optional: a name the program does not
    use is skipped), building one program from two shader texts, and a panel's set of program slots.

    Threads: every GL object here is created, used and released on the render thread with the
    context current; PublishedBounds is the only part the message thread touches. */
namespace PanelGL
{
    //==============================================================================
    /** One vertex and one index buffer on the GL side; destroying it deletes both. */
    struct VertexBuffer
    {
        VertexBuffer (const float* vertices, int numFloats, const juce::uint32* indices, int numIndices);
        ~VertexBuffer();

        GLuint vertexBuffer = 0;
        GLuint indexBuffer = 0;
        int numIndices = 0;

        JUCE_DECLARE_NON_COPYABLE (VertexBuffer)
    };

    /** The vertex attribute handles of one program; a handle is absent when the program lacks it. */
    struct Attributes
    {
        Attributes (juce::OpenGLContext&, juce::OpenGLShaderProgram&);

        /** [render thread] Points the present attributes at the quad's vertex layout and enables them. */
        void enable() const;
        void disable() const;

        std::unique_ptr<juce::OpenGLShaderProgram::Attribute> position, textureCoordIn;
    };

    /** The full-panel quad: x, y, z, u, v per vertex, u left to right, v top to bottom. */
    struct Shape
    {
        explicit Shape (juce::OpenGLContext&);

        /** [render thread] Draws every buffer with the given attributes, then unbinds the buffers. */
        void draw (const Attributes&) const;

        juce::OwnedArray<VertexBuffer> vertexBuffers;
    };

    //==============================================================================
    /** Uniform handles looked up once by name; setting an absent one does nothing. */
    class UniformHandles
    {
    public:
        static constexpr int maxHandles = 8;

        UniformHandles (juce::OpenGLShaderProgram&, const char* const* names, int numNames);

        bool has (int id) const { return handle (id) != nullptr; }

        void set (int id, GLfloat) const;
        void set (int id, GLfloat, GLfloat) const;
        void set (int id, GLfloat, GLfloat, GLfloat) const;
        void set (int id, GLfloat, GLfloat, GLfloat, GLfloat) const;
        void set (int id, GLint) const;

    private:
        const juce::OpenGLShaderProgram::Uniform* handle (int id) const;

        std::array<std::unique_ptr<juce::OpenGLShaderProgram::Uniform>, maxHandles> handles;
    };

    /** A panel's uniforms: Names has an enum of ids and a matching array `names`. */
    template <typename Names>
    struct Uniforms : public UniformHandles
    {
        Uniforms (juce::OpenGLContext&, juce::OpenGLShaderProgram& program)
            : UniformHandles (program, Names::names.data(), (int) Names::names.size())
        {
            static_assert (Names::names.size() <= (size_t) maxHandles);
        }
    };

    //==============================================================================
    /** A shader text and the name of its resource. */
    struct ShaderText
    {
        const char* name;
        const char* text;
    };

    /** [render thread] Builds a program from the old-style GLSL texts, translated for the context's
        version: vertex shader, fragment shader, link; the first failure ends it. Returns null on
        failure (the program is deleted at once and its log dropped). */
    std::unique_ptr<juce::OpenGLShaderProgram> buildProgram (juce::OpenGLContext&, ShaderText vertex, ShaderText fragment);

    /** The text to build from: a test's replacement for the named resource, else its own text. */
    const char* textOf (ShaderText);

    /** Tests replace shader texts by resource name (return null to keep a text). Set it before
        the context builds; null restores the embedded texts. */
    using TextOverride = const char* (*) (const char* resourceName);
    void setTextOverrideForTests (TextOverride);

    //==============================================================================
    /** A panel's program slots with one attribute and uniform set per slot, and the quad. */
    template <typename Names, int numSlots>
    class ProgramSet
    {
    public:
        using UniformSet = Uniforms<Names>;

        ~ProgramSet() { release(); }

        /** [render thread] Builds one slot. On success the program is made current and the quad is
            built anew; on failure only this slot is left empty. */
        bool build (int slot, juce::OpenGLContext& context, ShaderText vertex, ShaderText fragment)
        {
            if (! juce::isPositiveAndBelow (slot, numSlots))
                return false;

            auto program = buildProgram (context, vertex, fragment);
            uniforms[(size_t) slot].reset();
            attributes[(size_t) slot].reset();
            programs[(size_t) slot] = std::move (program);

            if (programs[(size_t) slot] == nullptr)
                return false;

            auto& built = *programs[(size_t) slot];
            built.use();
            shape = std::make_unique<Shape> (context);
            attributes[(size_t) slot] = std::make_unique<Attributes> (context, built);
            uniforms[(size_t) slot] = std::make_unique<UniformSet> (context, built);
            return true;
        }

        /** [render thread] Makes the slot's program current and returns its uniforms, or null (and
            changes nothing) when the slot is out of range or any of its objects is missing. */
        const UniformSet* use (int slot) const
        {
            if (! isComplete (slot))
                return nullptr;

            programs[(size_t) slot]->use();
            return uniforms[(size_t) slot].get();
        }

        /** [render thread] Draws the quad with the slot's attributes; only after use() succeeded. */
        void draw (int slot) const
        {
            if (isComplete (slot))
                shape->draw (*attributes[(size_t) slot]);
        }

        bool isComplete (int slot) const
        {
            return juce::isPositiveAndBelow (slot, numSlots) && programs[(size_t) slot] != nullptr && shape != nullptr
                   && attributes[(size_t) slot] != nullptr && uniforms[(size_t) slot] != nullptr;
        }

        /** [render thread, or after the context is gone] Deletes the programs from the last to the
            first, then the quad and the handles. Releasing an empty set does nothing. */
        void release()
        {
            for (auto i = (size_t) numSlots; i > 0; --i)
                programs[i - 1].reset();

            shape.reset();

            for (auto& a : attributes)
                a.reset();

            for (auto& u : uniforms)
                u.reset();
        }

        std::array<std::unique_ptr<juce::OpenGLShaderProgram>, (size_t) numSlots> programs;
        std::unique_ptr<Shape> shape;
        std::array<std::unique_ptr<Attributes>, (size_t) numSlots> attributes;
        std::array<std::unique_ptr<UniformSet>, (size_t) numSlots> uniforms;
    };

    //==============================================================================
    /** A panel's viewport: its bounds in the editor (y from the top), the editor's height and the
        rendering scale give the GL viewport (y from the bottom); each product is formed in single
        precision and rounded to the nearest integer, halves to even. */
    juce::Rectangle<int> viewport (juce::Rectangle<int> boundsInEditor, int editorHeight, float renderingScale);

    /** [render thread] Sets the GL viewport. */
    void setViewport (juce::Rectangle<int>);

    /** What the render thread knows of the editor in a frame. */
    struct Surface
    {
        int editorHeight;
        float renderingScale;
    };

    /** A panel's bounds as the render thread reads them: stored by the message thread whenever the
        panel moves or resizes (the render thread must not read component bounds), as one 64-bit
        value so that a frame never sees half of a change. */
    class PublishedBounds
    {
    public:
        void store (juce::Rectangle<int>) noexcept;
        juce::Rectangle<int> load() const noexcept;

    private:
        std::atomic<std::uint64_t> packed { 0 };
    };
}
