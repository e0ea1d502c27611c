#include "app/commands.h"

#include "app/shell_commands.h"
#include "cloud/catalog_commands.h"

namespace brivanta::app {

const CommandTable& command_table() {
    static const CommandTable table = [] {
        CommandTable t;
        add_shell_commands(t);
        cloud::add_catalog_commands(t);
        return t;
    }();
    return table;
}

}  // namespace brivanta::app
