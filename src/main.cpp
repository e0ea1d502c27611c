/*
 * Quiets the standard streams first, then makes run's result the exit status.
 */
#include <string>
#include <vector>

#include "app/start.h"

int main(int argc, char** argv) {
    brivanta::app::quiet_standard_streams();
    std::vector<std::string> args(argv, argv + argc);
    return brivanta::app::run(args);
}
