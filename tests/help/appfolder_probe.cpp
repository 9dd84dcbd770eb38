// Prints the application folder as the platform layer finds it. The folder
// test runs this through a symbolic link.
#include "platform/document.h"

#include <cstdio>

int main() {
    std::printf("%s\n", dorvella::platform::applicationFolder().toUtf8().constData());
    return 0;
}
