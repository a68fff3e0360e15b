// ActiveX controls in Java windows: created, attached and sized through controlhost,
// which keeps the controls on its own thread and hands them out as interface-table cookies.
#pragma once

#include <windows.h>
#include <jni.h>

namespace nativeinvoke {

// A control of the class clsidText names, as a child of parent; its cookie goes to self.
// The control's window, or 0 (the host's reason logged; an AutomationException when
// controlhost or the interface table is missing).
jlong createControl(JNIEnv* env, jobject self, jstring clsidText, jlong parent, jint x, jint y, jint width,
                    jint height);

// Attaches the control of reference to window and keeps the window in the reference. The
// attach's HRESULT (an AutomationException when it failed); 0 for a reference without a
// control.
jint attachControl(JNIEnv* env, jobject reference, jlong window);

// Sizes and shows window, keeping its place and Z order; nothing for window 0.
void resizeControl(jlong window, jint width, jint height);

}  // namespace nativeinvoke
