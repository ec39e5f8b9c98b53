// Reaching the module's interface from a script: elements by path ("DlgMenu_landscape/Home":
// the dialog's interface root, then the child path), their screen position, the element tree
// as JSON, and a screenshot of the current frame.
#pragma once

#include <string>

#include "platform/core/math.h"

namespace skymap {
class SceneObject;
}

namespace skymap::app {

// The element at a path under the canvas; null when absent.
SceneObject* FindElement(const std::string& path);
// The centre of the element's rectangle in screen pixels (origin bottom left).
bool ElementScreenCentre(const std::string& path, Vector2* out);
// The input field's text becomes `text`, with one change event.
bool SetInputFieldText(const std::string& path, const std::string& text);
// {"name":…,"active":…,"text":…,"children":[…]} under the path (the whole canvas when empty).
bool DumpUiTree(const std::string& path, std::string* out);
// Renders the current scene and canvas headless and writes a PNG.
bool SaveScreenshot(const std::string& file, std::string* why);

}  // namespace skymap::app
