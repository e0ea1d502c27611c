#include "app/commands.h"

#include "account/commands.h"
#include "addons/commands.h"
#include "app/shell_commands.h"
#include "catalog/commands.h"
#include "debrid/commands.h"
#include "import/commands.h"
#include "library/commands.h"
#include "library/guest_library.h"
#include "library/tracker_action.h"
#include "live/commands.h"
#include "player/commands.h"
#include "playlists/commands.h"
#include "store/commands.h"
#include "streams/commands.h"
#include "trackers/commands.h"
#include "trackers/enqueue.h"
#include "update/commands.h"

namespace brivanta::app {

const dispatch::CommandTable& command_table() {
    static const dispatch::CommandTable table = [] {
        dispatch::CommandTable t;
        // Watch-state changes reach the trackers through their queue.
        library::set_tracker_action_sink(trackers::enqueue_tracker_action);
        add_shell_commands(t);
        store::add_store_commands(t);
        addons::add_addons_commands(t);
        account::add_account_commands(t);
        catalog::add_catalog_commands(t);
        library::add_guest_library_commands(t);
        import::add_iptv_commands(t);
        live::add_live_commands(t);
        debrid::add_debrid_commands(t);
        playlists::add_playlists_commands(t);
        player::add_player_commands(t);
        streams::add_streams_commands(t);
        update::add_update_commands(t);
        library::add_library_commands(t);
        trackers::add_tracker_commands(t);
        return t;
    }();
    return table;
}

}  // namespace brivanta::app
