// The demo program: the application object, the main window (which reads its form description and
// runs its creation handler), then the message loop until the window is closed.
//
//   vantor-demo                     runs the demo
//   vantor-demo --screenshot DIR    shows each page once, writes DIR/page<n>.png and exits

#include "app/HeapPages.h"
#include "app/Screenshots.h"
#include "app/Unit1.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    using namespace vantor;
    // The driver, the contexts and the scenes fill tens of megabytes before the first frame.
    PreferLargeHeapPages();
    std::string screenshots;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--screenshot" && i + 1 < argc) {
            screenshots = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--screenshot DIR]\n", argv[0]);
            return 2;
        }
    }
    try {
        Application().Initialize();
        TForm1* form = Application().CreateForm<TForm1>();
        if (!screenshots.empty()) {
            for (const std::string& file : SavePageScreenshots(*form, screenshots))
                std::printf("%s\n", file.c_str());
            Application().Terminate();
        }
        Application().Run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantor-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}
