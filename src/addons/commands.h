// The command rows of the add-on, resolver and media-source screens.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::addons {

void add_addons_commands(dispatch::CommandTable& table);

}  // namespace brivanta::addons
