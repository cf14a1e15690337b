// A preloaded library (LD_PRELOAD) that counts, from outside the plug-in, the GLX contexts a process
// creates and destroys and the GL objects made in each: it stands between the framework and the
// driver's glXGetProcAddress, through which every GL function is loaded, and in front of the GLX
// calls the framework makes directly. When a context is destroyed it writes one line on stderr:
//
//     gl-context-closed: frames=F made=M live=N programs=P shaders=S buffers=B textures=T framebuffers=FB renderbuffers=RB vertex-arrays=VA
//
// (frames: buffer swaps in its lifetime; made: objects created in it; live: those of its objects not
// deleted before it went, then by kind), and at exit, if it made any context,
//
//     gl-contexts: created=C destroyed=D
//
// Object names are per context; the counting assumes one context at a time, as an editor has.

#include <GL/gl.h>
#include <GL/glx.h>
#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace
{
    enum Kind
    {
        programs,
        shaders,
        buffers,
        textures,
        framebuffers,
        renderbuffers,
        vertexArrays,
        numKinds
    };

    const char* const kindNames[numKinds] { "programs", "shaders", "buffers", "textures", "framebuffers",
                                            "renderbuffers", "vertex-arrays" };

    struct Counts
    {
        std::mutex lock;
        std::array<std::set<GLuint>, numKinds> live;
        long frames = 0;
        long made = 0;
        std::atomic<int> created { 0 }, destroyed { 0 };

        // Silent in a process that made no context (the preload reaches child processes too).
        ~Counts()
        {
            if (created.load() != 0)
                std::fprintf (stderr, "gl-contexts: created=%d destroyed=%d\n", created.load(), destroyed.load());
        }
    };

    Counts& counts()
    {
        static Counts c;
        return c;
    }

    void noteCreated (Kind kind, GLsizei n, const GLuint* names)
    {
        auto& c = counts();
        const std::lock_guard<std::mutex> l (c.lock);

        for (GLsizei i = 0; i < n; ++i)
        {
            if (names[i] != 0)
            {
                c.live[kind].insert (names[i]);
                ++c.made;
            }
        }
    }

    void noteDeleted (Kind kind, GLsizei n, const GLuint* names)
    {
        auto& c = counts();
        const std::lock_guard<std::mutex> l (c.lock);

        for (GLsizei i = 0; i < n; ++i)
            c.live[kind].erase (names[i]);
    }

    /** The driver's GLX library. The plug-in loads it privately, out of the process's global
        scope, so it is looked up by name rather than as the next definition. */
    template <typename Function>
    Function next (const char* name)
    {
        static void* const library = dlopen ("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        return library != nullptr ? reinterpret_cast<Function> (dlsym (library, name)) : nullptr;
    }

    using ProcAddress = void (*) (const GLubyte*);
    using GetProcAddress = void (*(*) (const GLubyte*) )();

    /** The driver's function of that name, looked up through the real glXGetProcAddressARB. */
    template <typename Function>
    Function real (const char* name)
    {
        static const auto getProcAddress = next<GetProcAddress> ("glXGetProcAddressARB");
        return reinterpret_cast<Function> (getProcAddress (reinterpret_cast<const GLubyte*> (name)));
    }

    using GenFunction = void (*) (GLsizei, GLuint*);
    using DeleteFunction = void (*) (GLsizei, const GLuint*);

    // One generator and one deleter per kind that comes in pairs of glGen / glDelete.
    template <Kind kind>
    struct Pair
    {
        static inline GenFunction gen = nullptr;
        static inline DeleteFunction del = nullptr;

        static void generate (GLsizei n, GLuint* names)
        {
            gen (n, names);
            noteCreated (kind, n, names);
        }
        static void remove (GLsizei n, const GLuint* names)
        {
            noteDeleted (kind, n, names);
            del (n, names);
        }
    };

    GLuint (*realCreateProgram)() = nullptr;
    void (*realDeleteProgram) (GLuint) = nullptr;
    GLuint (*realCreateShader) (GLenum) = nullptr;
    void (*realDeleteShader) (GLuint) = nullptr;

    // clang-format off
    GLuint createProgram()                  { const auto name = realCreateProgram(); noteCreated (programs, 1, &name); return name; }
    void deleteProgram (GLuint name)        { noteDeleted (programs, 1, &name); realDeleteProgram (name); }
    GLuint createShader (GLenum type)       { const auto name = realCreateShader (type); noteCreated (shaders, 1, &name); return name; }
    void deleteShader (GLuint name)         { noteDeleted (shaders, 1, &name); realDeleteShader (name); }
    // clang-format on

    using CreateContextAttribs = GLXContext (*) (Display*, GLXFBConfig, GLXContext, Bool, const int*);
    CreateContextAttribs realCreateContextAttribs = nullptr;

    GLXContext createContextAttribs (Display* d, GLXFBConfig config, GLXContext share, Bool direct, const int* attributes)
    {
        const auto context = realCreateContextAttribs (d, config, share, direct, attributes);

        if (context != nullptr)
            ++counts().created;

        return context;
    }

    template <Kind kind>
    void* wrapPair (const char* name, const char* genName, const char* deleteName)
    {
        if (std::strcmp (name, genName) == 0)
        {
            Pair<kind>::gen = real<GenFunction> (genName);
            return Pair<kind>::gen != nullptr ? reinterpret_cast<void*> (&Pair<kind>::generate) : nullptr;
        }

        if (std::strcmp (name, deleteName) == 0)
        {
            Pair<kind>::del = real<DeleteFunction> (deleteName);
            return Pair<kind>::del != nullptr ? reinterpret_cast<void*> (&Pair<kind>::remove) : nullptr;
        }

        return nullptr;
    }

    /** Our stand-in for a counted function, or null to hand out the driver's own. */
    void* wrapperFor (const char* name)
    {
        struct Single
        {
            const char* name;
            void** real;
            void* wrapper;
        };

        const Single singles[] {
            { "glCreateProgram", reinterpret_cast<void**> (&realCreateProgram), reinterpret_cast<void*> (&createProgram) },
            { "glDeleteProgram", reinterpret_cast<void**> (&realDeleteProgram), reinterpret_cast<void*> (&deleteProgram) },
            { "glCreateShader", reinterpret_cast<void**> (&realCreateShader), reinterpret_cast<void*> (&createShader) },
            { "glDeleteShader", reinterpret_cast<void**> (&realDeleteShader), reinterpret_cast<void*> (&deleteShader) },
            { "glXCreateContextAttribsARB", reinterpret_cast<void**> (&realCreateContextAttribs), reinterpret_cast<void*> (&createContextAttribs) }
        };

        for (const auto& s : singles)
        {
            if (std::strcmp (name, s.name) == 0)
            {
                *s.real = reinterpret_cast<void*> (real<void (*)()> (name));
                return *s.real != nullptr ? s.wrapper : nullptr;
            }
        }

        for (auto* wrapper : { wrapPair<buffers> (name, "glGenBuffers", "glDeleteBuffers"),
                               wrapPair<textures> (name, "glGenTextures", "glDeleteTextures"),
                               wrapPair<framebuffers> (name, "glGenFramebuffers", "glDeleteFramebuffers"),
                               wrapPair<renderbuffers> (name, "glGenRenderbuffers", "glDeleteRenderbuffers"),
                               wrapPair<vertexArrays> (name, "glGenVertexArrays", "glDeleteVertexArrays") })
            if (wrapper != nullptr)
                return wrapper;

        return nullptr;
    }

    using Proc = void (*)();

    Proc getProcAddress (const GLubyte* name)
    {
        if (auto* wrapper = wrapperFor (reinterpret_cast<const char*> (name)))
            return reinterpret_cast<Proc> (wrapper);

        return real<Proc> (reinterpret_cast<const char*> (name));
    }
}

extern "C"
{
    // clang-format off
    __attribute__ ((visibility ("default"))) Proc glXGetProcAddressARB (const GLubyte* name)  { return getProcAddress (name); }
    __attribute__ ((visibility ("default"))) Proc glXGetProcAddress (const GLubyte* name)     { return getProcAddress (name); }
    // clang-format on

    __attribute__ ((visibility ("default"))) GLXContext glXCreateNewContext (Display* d, GLXFBConfig config, int type, GLXContext share, Bool direct)
    {
        static const auto realCreate = next<GLXContext (*) (Display*, GLXFBConfig, int, GLXContext, Bool)> ("glXCreateNewContext");
        const auto context = realCreate (d, config, type, share, direct);

        if (context != nullptr)
            ++counts().created;

        return context;
    }

    __attribute__ ((visibility ("default"))) void glXSwapBuffers (Display* d, GLXDrawable drawable)
    {
        static const auto realSwap = next<void (*) (Display*, GLXDrawable)> ("glXSwapBuffers");
        realSwap (d, drawable);

        auto& c = counts();
        const std::lock_guard<std::mutex> l (c.lock);
        ++c.frames;
    }

    __attribute__ ((visibility ("default"))) void glXDestroyContext (Display* d, GLXContext context)
    {
        static const auto realDestroy = next<void (*) (Display*, GLXContext)> ("glXDestroyContext");

        if (context != nullptr)
        {
            auto& c = counts();
            const std::lock_guard<std::mutex> l (c.lock);
            size_t live = 0;

            for (const auto& names : c.live)
                live += names.size();

            std::fprintf (stderr, "gl-context-closed: frames=%ld made=%ld live=%zu", c.frames, c.made, live);

            for (int k = 0; k < numKinds; ++k)
                std::fprintf (stderr, " %s=%zu", kindNames[k], c.live[(size_t) k].size());

            std::fprintf (stderr, "\n");

            // What was left goes with the context.
            for (auto& names : c.live)
                names.clear();

            c.frames = 0;
            c.made = 0;
            ++c.destroyed;
        }

        realDestroy (d, context);
    }
}
