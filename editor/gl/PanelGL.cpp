/*
 * Draws the display panels' GL quad and provides the helpers around it. The quad is one static
 * vertex/index buffer pair, and attribute and uniform handles are looked up by name, with null
 * standing for a name the program lacks. Programs are built from translated shader texts that a
 * test hook can replace, bounds are converted to GL viewports, and panel bounds are packed into
 * one atomic word. ProgramSet::build calls buildProgram, which reads its texts through textOf, and
 * then creates Shape, Attributes and uniforms. Shape::draw binds the buffers, lets Attributes
 * point into them and draws six indices. textOverride is the only shared state, and it is read on
 * every build.
 */
#include "PanelGL.h"

using namespace juce::gl;

namespace PanelGL
{
    namespace
    {
        // x, y, z, u, v: the quad covers the viewport, v runs 0 at the top to 1 at the bottom.
        constexpr float quadVertices[] = {
            // clang-format off
            -1.0f,  1.0f, 1.0f, 0.0f, 0.0f,
             1.0f,  1.0f, 1.0f, 1.0f, 0.0f,
             1.0f, -1.0f, 1.0f, 1.0f, 1.0f,
            -1.0f, -1.0f, 1.0f, 0.0f, 1.0f,
            // clang-format on
        };

        // The first triangle is top-left, top-right, bottom-right, and the second is bottom-right,
        // bottom-left, top-left.
        constexpr juce::uint32 quadIndices[] = { 0, 1, 2, 2, 3, 0 };

        constexpr int floatsPerVertex = 5;
        // The stride is 5 floats (20 bytes), and u, v start after x, y, z at byte 12.
        constexpr GLsizei vertexStride = floatsPerVertex * (GLsizei) sizeof (float);
        const auto textureCoordOffset = (const void*) (3 * sizeof (float));

        std::atomic<TextOverride> textOverride { nullptr };

        // The attribute-style location lookups return -1 for a name the program does not use.
        template <typename Handle>
        std::unique_ptr<Handle> lookUp (GLint location, juce::OpenGLShaderProgram& program, const char* name)
        {
            // A location below 0 gives null, so later code checks the pointer instead of carrying
            // an invalid id.
            return location >= 0 ? std::make_unique<Handle> (program, name) : nullptr;
        }
    }

    //==============================================================================
    VertexBuffer::VertexBuffer (const float* vertices, int numFloats, const juce::uint32* indices, int indexCount)
        : numIndices (indexCount)
    {
        glGenBuffers (1, &vertexBuffer);
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        // For the quad this is 20 floats, or 80 bytes, uploaded once.
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) ((size_t) numFloats * sizeof (float)), vertices, GL_STATIC_DRAW);

        glGenBuffers (1, &indexBuffer);
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        // Six indices take 24 bytes, and this element buffer stays bound when the constructor
        // returns.
        glBufferData (GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr) ((size_t) indexCount * sizeof (juce::uint32)), indices, GL_STATIC_DRAW);
    }

    VertexBuffer::~VertexBuffer()
    {
        glDeleteBuffers (1, &vertexBuffer);
        glDeleteBuffers (1, &indexBuffer);
    }

    //==============================================================================
    Attributes::Attributes (juce::OpenGLContext&, juce::OpenGLShaderProgram& program)
    {
        const auto id = program.getProgramID();
        position = lookUp<juce::OpenGLShaderProgram::Attribute> (glGetAttribLocation (id, "position"), program, "position");
        textureCoordIn = lookUp<juce::OpenGLShaderProgram::Attribute> (glGetAttribLocation (id, "textureCoordIn"), program, "textureCoordIn");
    }

    void Attributes::enable() const
    {
        if (position != nullptr)
        {
            // The pointer offsets apply to whichever buffer is bound to GL_ARRAY_BUFFER, so this
            // must follow that binding.
            glVertexAttribPointer (position->attributeID, 3, GL_FLOAT, GL_FALSE, vertexStride, nullptr);
            glEnableVertexAttribArray (position->attributeID);
        }

        if (textureCoordIn != nullptr)
        {
            glVertexAttribPointer (textureCoordIn->attributeID, 2, GL_FLOAT, GL_FALSE, vertexStride, textureCoordOffset);
            glEnableVertexAttribArray (textureCoordIn->attributeID);
        }
    }

    void Attributes::disable() const
    {
        if (position != nullptr)
            glDisableVertexAttribArray (position->attributeID);

        if (textureCoordIn != nullptr)
            glDisableVertexAttribArray (textureCoordIn->attributeID);
    }

    //==============================================================================
    Shape::Shape (juce::OpenGLContext&)
    {
        // A single buffer pair holds the 20 floats and 6 indices of the quad.
        vertexBuffers.add (new VertexBuffer (quadVertices, (int) std::size (quadVertices), quadIndices, (int) std::size (quadIndices)));
    }

    void Shape::draw (const Attributes& attributes) const
    {
        for (auto* buffer : vertexBuffers)
        {
            glBindBuffer (GL_ARRAY_BUFFER, buffer->vertexBuffer);
            glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, buffer->indexBuffer);
            // Attributes are enabled after each buffer is bound, because their pointers capture
            // the buffer that is bound at this moment.
            attributes.enable();
            glDrawElements (GL_TRIANGLES, buffer->numIndices, GL_UNSIGNED_INT, nullptr);
            attributes.disable();
        }

        // Leaves no buffer bound for whatever draws next.
        glBindBuffer (GL_ARRAY_BUFFER, 0);
        glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    //==============================================================================
    UniformHandles::UniformHandles (juce::OpenGLShaderProgram& program, const char* const* names, int numNames)
    {
        // In release builds, names beyond maxHandles are dropped and their ids stay null.
        jassert (numNames <= maxHandles);

        for (int i = 0; i < juce::jmin (numNames, maxHandles); ++i)
            handles[(size_t) i] = lookUp<juce::OpenGLShaderProgram::Uniform> (glGetUniformLocation (program.getProgramID(), names[i]),
                                                                              program, names[i]);
    }

    const juce::OpenGLShaderProgram::Uniform* UniformHandles::handle (int id) const
    {
        // An out-of-range id or an absent uniform gives null, and each set overload then does
        // nothing.
        return juce::isPositiveAndBelow (id, maxHandles) ? handles[(size_t) id].get() : nullptr;
    }

    void UniformHandles::set (int id, GLfloat a) const
    {
        if (auto* u = handle (id))
            u->set (a);
    }

    void UniformHandles::set (int id, GLfloat a, GLfloat b) const
    {
        if (auto* u = handle (id))
            u->set (a, b);
    }

    void UniformHandles::set (int id, GLfloat a, GLfloat b, GLfloat c) const
    {
        if (auto* u = handle (id))
            u->set (a, b, c);
    }

    void UniformHandles::set (int id, GLfloat a, GLfloat b, GLfloat c, GLfloat d) const
    {
        if (auto* u = handle (id))
            u->set (a, b, c, d);
    }

    void UniformHandles::set (int id, GLint a) const
    {
        if (auto* u = handle (id))
            u->set (a);
    }

    //==============================================================================
    std::unique_ptr<juce::OpenGLShaderProgram> buildProgram (juce::OpenGLContext& context, ShaderText vertex, ShaderText fragment)
    {
        auto program = std::make_unique<juce::OpenGLShaderProgram> (context);

        // The && short-circuits, so a failed vertex shader skips the fragment shader and the link.
        const auto built = program->addShader (juce::OpenGLHelpers::translateVertexShaderToV3 (textOf (vertex)), GL_VERTEX_SHADER)
                           && program->addShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (textOf (fragment)), GL_FRAGMENT_SHADER)
                           && program->link();

        if (! built)
            return nullptr;   // deletes the GL program at once; the log goes with it

        return program;
    }

    const char* textOf (ShaderText shader)
    {
        // The override is consulted only for a named text, and a null result falls back to the
        // embedded text.
        if (auto over = textOverride.load(); over != nullptr && shader.name != nullptr)
            if (auto* text = over (shader.name))
                return text;

        return shader.text;
    }

    void setTextOverrideForTests (TextOverride over)
    {
        textOverride.store (over);
    }

    //==============================================================================
    juce::Rectangle<int> viewport (juce::Rectangle<int> b, int editorHeight, float s)
    {
        const auto scaled = [s] (int n) { return juce::roundToInt ((float) n * s); };
        // The y axis is flipped to count from the bottom, e.g. editor height 400 and bounds y 50,
        // height 100 give y 250, which becomes 500 at scale 2.
        return { scaled (b.getX()), scaled (editorHeight - b.getY() - b.getHeight()), scaled (b.getWidth()), scaled (b.getHeight()) };
    }

    void setViewport (juce::Rectangle<int> v)
    {
        glViewport (v.getX(), v.getY(), v.getWidth(), v.getHeight());
    }

    //==============================================================================
    void PublishedBounds::store (juce::Rectangle<int> b) noexcept
    {
        // Each value is kept as 16-bit two's complement, so -5 is stored as 0xFFFB; values outside
        // -32768..32767 wrap.
        const auto field = [] (int n, int shift) { return (std::uint64_t) (std::uint16_t) (std::int16_t) n << shift; };
        // Relaxed ordering is enough because the single word carries the whole rectangle and no
        // other data depends on it.
        packed.store (field (b.getX(), 0) | field (b.getY(), 16) | field (b.getWidth(), 32) | field (b.getHeight(), 48),
                      std::memory_order_relaxed);
    }

    juce::Rectangle<int> PublishedBounds::load() const noexcept
    {
        const auto p = packed.load (std::memory_order_relaxed);
        // Casting back through int16 restores the sign, so 0xFFFB reads as -5.
        const auto field = [p] (int shift) { return (int) (std::int16_t) (std::uint16_t) (p >> shift); };
        return { field (0), field (16), field (32), field (48) };
    }
}
