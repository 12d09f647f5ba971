// The shell's skin: the Fusion style with a palette and a style sheet of our
// own in soft office blues: light blue window and bar backgrounds, gradient
// buttons that glow amber under the mouse, header sections with a white to
// blue gradient. The tab bar of the main window and the skinned trees paint
// the rest themselves (page_control.h, tree_skin.h).
//
// Main thread only.
#pragma once

class QApplication;

namespace app {

// The name of the one skin, as the View menu lists it.
inline constexpr const char* kSkinName = "Office Blue";

// Gives Application the skin; call once, before the first window is made.
void ApplySkin(QApplication& Application);

}  // namespace app
