// The offscreen context of the desktop: EGL on Mesa's surfaceless platform.
#include <epoxy/egl.h>

#include "platform/sdl/gl_base.h"
#include "platform/sdl/resident_libraries.h"

namespace sky::gl {

std::unique_ptr<OffscreenContext> OffscreenContext::Create(std::string& error) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay display = EGL_NO_DISPLAY;
    // An extension's function has to be looked up at run time and may be absent. The display then
    // stays EGL_NO_DISPLAY, so the one test below covers both a missing function and a failed
    // call.
    if (getPlatformDisplay) display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error = "no EGL display for rendering without a screen";
        return nullptr;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        error = "EGL could not be initialised";
        return nullptr;
    }
    // EGL starts out with OpenGL ES as the current API; without this call the context below would
    // not be a desktop one.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = "EGL has no desktop OpenGL";
        return nullptr;
    }
    // The pbuffer bit has to be named, since EGL otherwise looks for configs that can draw to a
    // window. The sizes are minimums.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    // configs stays 0 when nothing matches, and the context is then requested without a config.
    eglChooseConfig(display, configAttributes, &config, 1, &configs);
    const EGLint contextAttributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context =
        eglCreateContext(display, configs > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = "EGL could not make an OpenGL 3.3 core context";
        // No OffscreenContext exists yet whose destructor would end the display.
        eglTerminate(display);
        return nullptr;
    }
    auto made = std::unique_ptr<OffscreenContext>(new OffscreenContext());
    made->display = display;
    made->context = context;
    made->MakeCurrent();
    KeepLoadedLibrariesResident();
    return made;
}

OffscreenContext::~OffscreenContext() {
    if (!display) return;
    // Released first, because EGL puts off destroying a context for as long as it is current.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context) eglDestroyContext(display, context);
    eglTerminate(display);
}

// No surface is bound, so there is no default framebuffer and drawing needs a framebuffer object.
void OffscreenContext::MakeCurrent() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }

std::string OffscreenContext::Description() const {
    // glGetString needs a current context and gives null on failure; that part then reads "?".
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return std::string(version ? version : "?") + " | " + (renderer ? renderer : "?");
}

}  // namespace sky::gl
