#include "app/commands.h"

#include "app/shell_commands.h"
#include "account/auth.h"
#include "catalog/commands.h"
#include "library/guest_library.h"
#include "iptv/commands.h"
#include "playlists/commands.h"
#include "player/commands.h"
#include "store/commands.h"
#include "update/commands.h"

namespace brivanta::app {

const dispatch::CommandTable& command_table() {
    static const dispatch::CommandTable table = [] {
        dispatch::CommandTable t;
        add_shell_commands(t);
        cloud::add_store_commands(t);
        cloud::add_account_commands(t);
        cloud::add_catalog_commands(t);
        cloud::add_guest_library_commands(t);
        iptv::add_iptv_commands(t);
        playlists::add_playlists_commands(t);
        player::add_player_commands(t);
        update::add_update_commands(t);
        return t;
    }();
    return table;
}

}  // namespace brivanta::app
