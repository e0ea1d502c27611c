#include <string>
#include <vector>

#include "app/start.h"

int main(int argc, char** argv) {
    brivanta::app::redirect_stdio_to_nul();
    std::vector<std::string> args(argv, argv + argc);
    return brivanta::app::run(args);
}
