// The command rows of the add-on, resolver and media-source screens.
#pragma once

#include "app/commands.h"

namespace brivanta::addons {

void add_addons_commands(app::CommandTable& table);

}  // namespace brivanta::addons
