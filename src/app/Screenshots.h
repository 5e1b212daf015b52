#pragma once
// Pictures of the demo's pages, for machines without a screen of their own.

#include "platform/XDisplay.h"
#include "scene/RGBAImage.h"

#include <string>
#include <vector>

namespace vantor {

class TForm1;

// What the screen shows inside the window, the pixels of its child windows (OpenGL views
// included) as well; top row first.
TRGBAImage ScreenImageOf(XWindow window);

// Shows the form, brings each page to the front in turn, waits until its viewer has drawn a frame
// and writes what the screen shows of the window to <directory>/page<n>.png. Answers the files
// written, in page order.
std::vector<std::string> SavePageScreenshots(TForm1& form, const std::string& directory);

} // namespace vantor
