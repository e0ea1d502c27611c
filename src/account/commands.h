// The account commands: sign-in and registration, the session status, the two guest
// profiles, sign-out, profile listing and selection (with the guest library hand-over),
// profile creation, change and deletion, the profile PIN and avatars, and the three device
// commands.
#pragma once

#include "dispatch/commands.h"

namespace brivanta::account {

// The sixteen account and device commands.
void add_account_commands(dispatch::CommandTable& table);

}  // namespace brivanta::account
