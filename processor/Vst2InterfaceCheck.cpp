// Compiled with the same include path as the framework's VST wrapper: fails the build if the
// interface headers the wrapper includes are not the project's own (another set installed on the
// system must never stand in for them silently).
#include <pluginterfaces/vst2.x/aeffect.h>
#include <pluginterfaces/vst2.x/aeffectx.h>

#if ! defined(ORVANTIS_VST2_AEFFECT_H) || ! defined(ORVANTIS_VST2_AEFFECTX_H)
#error "The VST 2.4 interface headers on the include path are not the project's own"
#endif
